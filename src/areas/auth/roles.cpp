// The role and permission commands.
#include "areas/auth/roles.h"

#include "app/app.h"
#include "areas/auth/access_control.h"
#include "areas/auth/auth_rows.h"

namespace varqesh {

std::vector<Role> get_roles(AppHandle& app) {
  auto db = app.lock_db();
  return collect_roles(db.conn());
}

std::vector<Permission> get_permissions(AppHandle& app) {
  auto db = app.lock_db();
  return collect_permissions(db.conn());
}

std::vector<int64_t> get_role_permission_ids(AppHandle& app, int64_t role_id) {
  auto db = app.lock_db();
  // Answered before the role's own rows are read, so missing grants cannot hide a permission from
  // the administrator.
  if (role_id == kAdminRoleId) return collect_all_permission_ids(db.conn());
  return collect_role_permission_ids(db.conn(), role_id);
}

void set_role_permissions(AppHandle& app, const RolePermissionInput& input) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  require_user_management(conn);
  if (input.role_id == kAdminRoleId) throw AppError(kAdminRoleFixedText);
  if (input.permission_ids.empty()) throw AppError(kNoPermissionChosenText);
  // Begun after the refusals, so a refused call writes nothing. An insert that throws skips the
  // commit, and the delete is not kept either.
  Transaction tx(conn);
  // Deleted first, because a permission that stays in the new list would otherwise clash with its
  // existing row.
  conn.execute("DELETE FROM role_permissions WHERE role_id = ?1", {input.role_id});
  for (int64_t permission_id : input.permission_ids) {
    conn.execute("INSERT INTO role_permissions (role_id, permission_id) VALUES (?1, ?2)",
                 {input.role_id, permission_id});
  }
  tx.commit();
}

}  // namespace varqesh
