// The auth area's commands: logging in and out, the session, and the roles with their
// permissions.
#include "areas/auth/permission_keys.h"
#include "areas/auth/roles.h"
#include "areas/auth/session.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar auth_commands(
    "auth", {
                async_command("login", &login, param<LoginInput>("payload")),
                async_command("logout", &logout).lan_open(),
                async_command("get_session_info", &get_session_info).lan_open(),
                async_command("get_roles", &get_roles).lan_open(),
                async_command("get_permissions", &get_permissions).lan_open(),
                async_command("get_role_permission_ids", &get_role_permission_ids, param<int64_t>("roleId")).lan_open(),
                async_command("set_role_permissions", &set_role_permissions, param<RolePermissionInput>("payload"))
                    .lan(kUsersManage),
            });

}  // namespace

}  // namespace varqesh
