// Roles and their permissions: the role commands' bodies. Each locks the shared database
// state for its whole run. Only set_role_permissions checks who asks (require_user_management);
// the reads are open to every caller.
#pragma once

#include <cstdint>
#include <vector>

#include "areas/auth/auth_records.h"
#include "areas/auth/user_records.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kAdminRoleFixedText = "مجوزهای نقش مدیر قابل تغییر نیست";
inline constexpr const char* kNoPermissionChosenText = "حداقل یک دسترسی باید انتخاب شود";

// Every role by id; every permission by key. A row that does not read is left out.
std::vector<Role> get_roles(AppHandle& app);
std::vector<Permission> get_permissions(AppHandle& app);

// The administrator role: every permission id by key, whatever its grants say. Any other role: the
// ids it is granted, in the database's order; none for a role without grants or an unknown id.
std::vector<int64_t> get_role_permission_ids(AppHandle& app, int64_t role_id);

// Replaces the role's grants in one transaction: refused for the administrator role ("مجوزهای نقش
// مدیر قابل تغییر نیست") and for an empty list ("حداقل یک دسترسی باید انتخاب شود"), after the
// user-management check. An unknown or repeated id fails on the database's constraint and the
// role keeps its earlier grants.
void set_role_permissions(AppHandle& app, const RolePermissionInput& input);

}  // namespace varqesh
