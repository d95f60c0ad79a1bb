// The users area's commands: the accounts, the administrator's bootstrap and default password, the
// recovery codes and the activity report. The two whose rule depends on the channel have bodies
// that are given it. The user-management bodies check "users.manage" themselves as well; the LAN
// side names it too, so that each declaration says what its command needs.
#include "areas/auth/permission_keys.h"
#include "areas/users/activity_report.h"
#include "areas/users/administrator.h"
#include "areas/users/recovery_codes.h"
#include "areas/users/user_accounts.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

void reset_with_recovery_code(AppHandle& app, const ResetAdminWithRecoveryCodeInput& input) {
  reset_admin_password_with_recovery_code(app, input.recovery_code, input.new_password);
}

const CommandRegistrar users_commands(
    "users", {
                 async_command("bootstrap_admin", &create_first_admin, param<SecretText>("password")).lan(kUsersManage),
                 async_command("is_admin_password_default", &admin_password_is_default).lan(kUsersManage),
                 async_command("get_admin_recovery_codes_info", &count_unused_recovery_codes).lan(kUsersManage),
                 async_command("generate_admin_recovery_codes", &issue_admin_recovery_codes).lan(kUsersManage),
                 async_command("reset_admin_password_with_recovery_code", &reset_with_recovery_code,
                               param<ResetAdminWithRecoveryCodeInput>("payload"))
                     .lan(kUsersManage),
                 async_command("get_users", &list_users).lan(kUsersManage),
                 async_command("create_user", &insert_user, param<UserInput>("payload")).lan(kUsersManage),
                 async_command("update_user", &update_user_record, param<UpdateUserInput>("payload")).lan(kUsersManage),
                 async_command("delete_user", &delete_user_record, param<int64_t>("userId")).lan(kUsersManage),
                 async_command("get_activity_report", &build_activity_report).lan(kUsersManage),
             });

}  // namespace

}  // namespace varqesh
