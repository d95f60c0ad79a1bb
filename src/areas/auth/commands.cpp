// The auth area's commands: logging in and out, the session, and the roles with their
// permissions.
#include "areas/auth/roles.h"
#include "areas/auth/session.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar auth_commands({
    async_command("login", &login, param<LoginInput>("payload")),
    async_command("logout", &logout),
    async_command("get_session_info", &get_session_info),
    async_command("get_roles", &get_roles),
    async_command("get_permissions", &get_permissions),
    async_command("get_role_permission_ids", &get_role_permission_ids, param<int64_t>("roleId")),
    async_command("set_role_permissions", &set_role_permissions, param<RolePermissionInput>("payload")),
});

}  // namespace

}  // namespace varqesh
