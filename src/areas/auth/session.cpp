// Login, logout and the session information.
#include "areas/auth/session.h"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>

#include "app/app.h"
#include "areas/auth/access_control.h"
#include "areas/auth/auth_rows.h"
#include "areas/auth/current_user.h"
#include "areas/auth/password_hash.h"
#include "db/record_fields.h"
#include "util/text.h"

namespace varqesh {

namespace {

struct LoginRow {
  int64_t id = 0;
  std::string password_hash;
  std::optional<int64_t> is_active;
};

// The user with exactly this name; none when there is none or the lookup fails, so that a failed
// lookup reads like an unknown name.
std::optional<LoginRow> find_login_row(Connection& conn, const std::string& username) {
  try {
    static constexpr SelectColumns C({"id", "password_hash", "is_active"});
    static const std::string sql = "SELECT " + C.list() + " FROM users WHERE username = ?1";
    return conn.query_optional(sql, {username}, [](const Row& r) {
      return LoginRow{r.integer(C["id"]), r.text(C["password_hash"]), r.opt_integer(C["is_active"])};
    });
  } catch (const AppError&) {
    return std::nullopt;
  }
}

}  // namespace

void check_login(AppHandle& app, const std::string& username, const SecretText& password) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  ensure_admin_grants(conn);
  const std::optional<LoginRow> user = find_login_row(conn, trim_unicode_whitespace(username));
  if (!user) throw AppError(kWrongCredentialsText);
  // The password first: only someone who knows it learns that the account is inactive, so a wrong
  // guess never tells a LAN host that the name belongs to an account.
  if (!verify_password(password.value, user->password_hash)) throw AppError(kWrongCredentialsText);
  if (user->is_active != 1) throw AppError(kInactiveUserText);
  record_login(user->id);
}

SessionInfo load_session_info(AppHandle& app) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  ensure_admin_grants(conn);
  SessionInfo session;
  const std::optional<int64_t> current = current_user_context();
  if (!current) return session;
  const UserRow row = query_user_row(conn, *current);
  const std::vector<UserRoleRow> roles = collect_user_roles(conn, *current);
  const bool admin = std::any_of(roles.begin(), roles.end(), [](const UserRoleRow& r) { return r.name == "admin"; });
  session.permissions = admin ? collect_all_permission_keys(conn) : collect_user_permission_keys(conn, *current);
  session.user = make_user(row, roles);
  return session;
}

std::optional<std::string> login_stamp(AppHandle& app, int64_t user_id) {
  auto db = app.lock_db();
  const std::optional<std::string> stored =
      db->query_optional("SELECT password_hash FROM users WHERE id = ?1 AND is_active = 1", {user_id}, first_text);
  if (!stored) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(stored->data(), stored->size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw AppError("password digest failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

SessionInfo login(AppHandle& app, const LoginInput& input) {
  check_login(app, input.username, input.password);
  return load_session_info(app);
}

void logout(AppHandle&) { record_logout(); }

SessionInfo get_session_info(AppHandle& app) { return load_session_info(app); }

}  // namespace varqesh
