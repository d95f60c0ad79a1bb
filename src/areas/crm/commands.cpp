// The CRM area's commands.
#include "areas/auth/current_user.h"
#include "areas/crm/crm.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// Registers the CRM operations under the names the page calls and ties each call's named arguments
// to the parameters of a body. Most entries point straight at the bodies. The two adding commands
// pass through wrappers, because their bodies also take a created_by that the argument records
// have no field for; the wrappers fill it from current_user_context().
int64_t add_crm_interaction_command(AppHandle& app, const CrmInteractionInput& interaction) {
  return add_crm_interaction(app, interaction, current_user_context());
}

// CrmTaskInput carries no creator either, so it is supplied here in the same way.
int64_t add_crm_task_command(AppHandle& app, const CrmTaskInput& task) {
  return add_crm_task(app, task, current_user_context());
}

// The constructor of this namespace-scope object receives the table during static initialization.
// Each entry's params follow the order of its body's parameters after app.
const CommandRegistrar crm_commands(
    "crm",
    {
        async_command("get_crm_interactions", &get_crm_interactions, param<int64_t>("contactId")),
        async_command("add_crm_interaction", &add_crm_interaction_command, param<CrmInteractionInput>("interaction")),
        async_command("update_crm_interaction", &update_crm_interaction, param<int64_t>("id"),
                      param<CrmInteractionInput>("interaction")),
        async_command("delete_crm_interaction", &delete_crm_interaction, param<int64_t>("id")),
        async_command("get_crm_interaction_reminders", &get_crm_interaction_reminders),
        async_command("dismiss_crm_interaction_reminder", &dismiss_crm_interaction_reminder, param<int64_t>("id")),
        async_command("get_crm_tasks", &get_crm_tasks),
        async_command("add_crm_task", &add_crm_task_command, param<CrmTaskInput>("task")),
        async_command("update_crm_task", &update_crm_task, param<int64_t>("id"), param<CrmTaskInput>("task")),
        async_command("delete_crm_task", &delete_crm_task, param<int64_t>("id")),
        async_command("get_overdue_crm_tasks", &get_overdue_crm_tasks),
    });

}  // namespace

}  // namespace varqesh
