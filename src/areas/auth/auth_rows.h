// Readers of the users', roles' and permissions' tables, each on the caller's connection under
// whatever lock the caller holds:
//  - the single-row readers give the first row's value, or throw AppError "Query returned no rows"
//    (ErrorKind::NoRows) or the failing column's text; a COUNT(*) always has its row;
//  - the collected readers leave a row that does not read out and end silently at a failing step;
//    only a statement that cannot be prepared or bound fails them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "areas/auth/auth_records.h"
#include "db/sqlite.h"

namespace varqesh {

// ---- Single-row readers ----

// The user's roles named exactly "admin".
int64_t count_user_admin_roles(Connection& conn, int64_t user_id);
// The first user whose name, trimmed and lower-cased by the database, is "admin".
int64_t query_admin_user_id(Connection& conn);
// The grants of the permission `key` through the user's roles.
int64_t count_user_permission(Connection& conn, int64_t user_id, std::string_view key);
// The user's row without its password hash.
UserRow query_user_row(Connection& conn, int64_t user_id);

// ---- Row mappers ----

UserRoleRow map_user_role_row(const Row& row);
UserRow map_user_row(const Row& row);

// ---- Collected readers ----

// The ids of every permission, by key.
std::vector<int64_t> collect_all_permission_ids(Connection& conn);
// The permission ids granted to one role, in the database's order.
std::vector<int64_t> collect_role_permission_ids(Connection& conn, int64_t role_id);
std::vector<Permission> collect_permissions(Connection& conn);
std::vector<Role> collect_roles(Connection& conn);
// The roles the user holds, in the database's order.
std::vector<UserRoleRow> collect_user_roles(Connection& conn, int64_t user_id);
std::vector<UserRow> collect_users(Connection& conn);
// Every permission key, by key.
std::vector<std::string> collect_all_permission_keys(Connection& conn);
// The distinct keys granted to any of the user's roles, by key.
std::vector<std::string> collect_user_permission_keys(Connection& conn, int64_t user_id);

}  // namespace varqesh
