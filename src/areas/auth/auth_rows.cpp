// Readers of the users', roles' and permissions' tables.
#include "areas/auth/auth_rows.h"

#include "db/record_fields.h"

namespace varqesh {

namespace {

// Turns rows of the users, roles and permissions tables into records, ids, keys or counts, on the
// caller's connection. For users and their roles, one column list supplies both the SELECT text
// and the positions that the mapper looks up by name, so a column added or moved here stays in
// step in both. Permissions and roles are read through the field tables of auth_records instead.
constexpr SelectColumns kUserColumns({"id", "username", "full_name", "is_active"});
constexpr SelectColumns kUserRoleColumns({"id", "name"});

}  // namespace

// Gives 0 for a user without roles or an unknown id, so callers test for more than zero.
int64_t count_user_admin_roles(Connection& conn, int64_t user_id) {
  return conn.query_integer(
      "SELECT COUNT(*) FROM user_roles ur "
      "JOIN roles r ON r.id = ur.role_id "
      "WHERE ur.user_id = ?1 AND r.name = 'admin'",
      {user_id});
}

// A stored " Admin " matches too. With no match it throws instead of giving an id.
int64_t query_admin_user_id(Connection& conn) {
  return conn.query_integer("SELECT id FROM users WHERE lower(trim(username)) = 'admin' LIMIT 1");
}

// Counts grants, not keys: a permission held through two roles gives 2, so only zero against
// non-zero has meaning.
int64_t count_user_permission(Connection& conn, int64_t user_id, std::string_view key) {
  return conn.query_integer(
      "SELECT COUNT(*) FROM user_roles ur "
      "JOIN role_permissions rp ON rp.role_id = ur.role_id "
      "JOIN permissions p ON p.id = rp.permission_id "
      "WHERE ur.user_id = ?1 AND p.key = ?2",
      {user_id, std::string(key)});
}

UserRow query_user_row(Connection& conn, int64_t user_id) {
  // Built once, on the first call, and reused by later ones.
  static const std::string sql = "SELECT " + kUserColumns.list() + " FROM users WHERE id = ?1";
  return conn.query_row(sql, {user_id}, map_user_row);
}

UserRoleRow map_user_role_row(const Row& r) {
  UserRoleRow role;
  role.id = r.integer(kUserRoleColumns["id"]);
  role.name = r.text(kUserRoleColumns["name"]);
  return role;
}

UserRow map_user_row(const Row& r) {
  UserRow u;
  u.id = r.integer(kUserColumns["id"]);
  u.username = r.text(kUserColumns["username"]);
  u.full_name = r.opt_text(kUserColumns["full_name"]);
  // Kept as the stored number: a 2 arrives here as 2, and make_user then turns it into an inactive
  // account.
  u.is_active = r.int32(kUserColumns["is_active"]);
  return u;
}

std::vector<int64_t> collect_all_permission_ids(Connection& conn) {
  return conn.collect_rows("SELECT id FROM permissions ORDER BY key", {}, first_integer);
}

std::vector<int64_t> collect_role_permission_ids(Connection& conn, int64_t role_id) {
  return conn.collect_rows("SELECT permission_id FROM role_permissions WHERE role_id = ?1", {role_id}, first_integer);
}

std::vector<Permission> collect_permissions(Connection& conn) {
  return conn.collect_rows("SELECT id, key, title FROM permissions ORDER BY key", {}, permission_fields().reader());
}

std::vector<Role> collect_roles(Connection& conn) {
  return conn.collect_rows("SELECT id, name, title FROM roles ORDER BY id", {}, role_fields().reader());
}

// Both tables are joined, so the columns carry the prefix r to come from roles. Each row holds an
// id with its name, which lets make_user fill its two lists in the same order.
std::vector<UserRoleRow> collect_user_roles(Connection& conn, int64_t user_id) {
  return conn.collect_rows("SELECT " + kUserRoleColumns.list("r") +
                               " FROM user_roles ur JOIN roles r ON r.id = ur.role_id WHERE ur.user_id = ?1",
                           {user_id}, map_user_role_row);
}

std::vector<UserRow> collect_users(Connection& conn) {
  return conn.collect_rows("SELECT " + kUserColumns.list() + " FROM users ORDER BY id", {}, map_user_row);
}

std::vector<std::string> collect_all_permission_keys(Connection& conn) {
  return conn.collect_rows("SELECT key FROM permissions ORDER BY key", {}, first_text);
}

// DISTINCT is needed because two roles may grant the same key. Only real grants are listed: a role
// named "admin" adds nothing by its name, although require_permission lets its holder pass.
std::vector<std::string> collect_user_permission_keys(Connection& conn, int64_t user_id) {
  return conn.collect_rows(
      "SELECT DISTINCT p.key FROM user_roles ur "
      "JOIN role_permissions rp ON rp.role_id = ur.role_id "
      "JOIN permissions p ON p.id = rp.permission_id "
      "WHERE ur.user_id = ?1 ORDER BY p.key",
      {user_id}, first_text);
}

}  // namespace varqesh
