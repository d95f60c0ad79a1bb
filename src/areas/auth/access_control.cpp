// The user-management check and the administrator's grants.
#include "areas/auth/access_control.h"

#include "areas/auth/auth_readers.h"
#include "areas/auth/current_user.h"
#include "db/sqlite.h"
#include "util/error.h"

namespace varqesh {

bool is_admin_user(Connection& conn, int64_t user_id) { return count_user_admin_roles(conn, user_id) > 0; }

void require_user_management(Connection& conn) {
  const std::optional<int64_t> user = current_user_context();
  if (!user) throw AppError(kLoginFirstText);
  if (is_admin_user(conn, *user)) return;
  if (count_user_permission(conn, *user) == 0) throw AppError(kNoUserManagementText);
}

void ensure_admin_grants(Connection& conn) {
  conn.execute_batch(
      "INSERT OR IGNORE INTO user_roles (user_id, role_id) "
      "SELECT id, 1 FROM users WHERE lower(trim(username)) = 'admin';"
      "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) SELECT 1, id FROM permissions;");
}

}  // namespace varqesh
