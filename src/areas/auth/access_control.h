// Who may manage users, and the administrator's standing grants. Each routine runs on the
// connection of the shared database state that the calling body has locked, and fails with an
// AppError whose text the command answers unchanged (database errors pass on as their texts).
//
// Three notions of administrator, each tested one way:
//  - the administrator user: the user whose name, trimmed and lower-cased by the database, is "admin";
//  - the administrator role: the role with id 1;
//  - an administrator: a user holding a role whose name is exactly "admin".
// The bodies enforce "users.manage" themselves; the LAN dispatch checks each remote command against
// the key of the screen it belongs to (require_permission), so that a LAN session can do no more
// than its role allows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "areas/auth/permission_keys.h"

namespace varqesh {

class Connection;

inline constexpr int64_t kAdminRoleId = 1;
inline constexpr const char* kLoginFirstText = "لطفاً ابتدا وارد شوید";
inline constexpr const char* kNoUserManagementText = "دسترسی مدیریت کاربران ندارید";

// The refusal for a user who lacks `key`: "دسترسی " + the permission's title + " ندارید", as the
// user-management refusal reads ("دسترسی مدیریت کاربران ندارید"). The titles are the seeds' fixed
// ones, so the text does not follow a title changed in the book.
std::string permission_refusal_text(std::string_view key);

// True when the user holds a role named "admin".
bool is_admin_user(Connection& conn, int64_t user_id);

// Passes when the current user is an administrator or holds `key` through a role. "لطفاً ابتدا وارد
// شوید" with no current user, permission_refusal_text(key) otherwise.
void require_permission(Connection& conn, std::string_view key);

// require_permission for "users.manage": "دسترسی مدیریت کاربران ندارید" when refused.
void require_user_management(Connection& conn);

// Gives the administrator user the administrator role, and the administrator role every
// permission. Only adds rows; a failure of the second statement leaves the first one's rows.
void ensure_admin_grants(Connection& conn);

}  // namespace varqesh
