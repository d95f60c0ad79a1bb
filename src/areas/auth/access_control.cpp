// The user-management check and the administrator's grants.
#include "areas/auth/access_control.h"

#include <algorithm>
#include <iterator>

#include "areas/auth/auth_rows.h"
#include "areas/auth/current_user.h"
#include "db/sqlite.h"
#include "util/error.h"

namespace varqesh {

// Decides whether the current user may go on, by reading the user's roles and grants on the
// caller's connection. A check takes the user from current_user_context(), lets a holder of a role
// named "admin" pass, and otherwise needs a grant of the key through a role. Refusals leave as an
// AppError with Persian text.
bool is_admin_user(Connection& conn, int64_t user_id) { return count_user_admin_roles(conn, user_id) > 0; }

std::string permission_refusal_text(std::string_view key) {
  struct Title {
    std::string_view key;
    const char* title;
  };
  static constexpr Title kTitles[] = {
      {"customers.manage", "مدیریت طرف‌حساب‌ها"},
      {"cashflow.manage", "مدیریت هزینه و شارژ تنخواه"},
      {"settings.manage", "مدیریت تنظیمات"},
      {"settings.view", "مشاهده تنظیمات"},
      {"settings.update", "ویرایش تنظیمات"},
      {"settings.backup.create", "گرفتن پشتیبان"},
      {"settings.backup.restore", "بازیابی پشتیبان"},
      {"users.manage", "مدیریت کاربران"},
      {"accounts.manage", "مدیریت حساب‌های بانکی و صندوق"},
  };
  std::string text = "دسترسی ";
  const auto* it = std::find_if(std::begin(kTitles), std::end(kTitles), [&](const Title& t) { return t.key == key; });
  // A key outside the table still gives a full sentence: "reports.view" reads "دسترسی reports.view
  // ندارید".
  if (it != std::end(kTitles)) {
    text += it->title;
  } else {
    text += key;
  }
  text += " ندارید";
  return text;
}

void require_permission(Connection& conn, std::string_view key) {
  const std::optional<int64_t> user = current_user_context();
  if (!user) throw AppError(kLoginFirstText);
  // This comes before the grant lookup, so an administrator passes even for a key that has no row
  // in role_permissions.
  if (is_admin_user(conn, *user)) return;
  if (count_user_permission(conn, *user, key) == 0) throw AppError(permission_refusal_text(key));
}

void require_user_management(Connection& conn) { require_permission(conn, kUsersManage); }

void ensure_admin_grants(Connection& conn) {
  // The literal 1 is kAdminRoleId and must change with it.
  conn.execute_batch(
      "INSERT OR IGNORE INTO user_roles (user_id, role_id) "
      "SELECT id, 1 FROM users WHERE lower(trim(username)) = 'admin';"
      "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) SELECT 1, id FROM permissions;");
}

}  // namespace varqesh
