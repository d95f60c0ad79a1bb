// Who may manage users, and the administrator's standing grants. Each routine runs on the
// connection of the shared database state that the calling body has locked, and fails with an
// AppError whose text the command answers unchanged (database errors pass on as their texts).
//
// Three notions of administrator, each tested one way:
//  - the administrator user: the user whose name, trimmed and lower-cased by the database, is "admin";
//  - the administrator role: the role with id 1;
//  - an administrator: a user holding a role whose name is exactly "admin".
// Only the permission key "users.manage" is ever enforced.
#pragma once

#include <cstdint>

namespace varqesh {

class Connection;

inline constexpr int64_t kAdminRoleId = 1;
inline constexpr const char* kLoginFirstText = "لطفاً ابتدا وارد شوید";
inline constexpr const char* kNoUserManagementText = "دسترسی مدیریت کاربران ندارید";

// True when the user holds a role named "admin".
bool is_admin_user(Connection& conn, int64_t user_id);

// Passes when the current user is an administrator or holds "users.manage" through a role.
// "لطفاً ابتدا وارد شوید" with no current user, "دسترسی مدیریت کاربران ندارید" otherwise.
void require_user_management(Connection& conn);

// Gives the administrator user the administrator role, and the administrator role every
// permission. Only adds rows; a failure of the second statement leaves the first one's rows.
void ensure_admin_grants(Connection& conn);

}  // namespace varqesh
