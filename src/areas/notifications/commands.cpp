// The notification commands.
#include <optional>
#include <string>

#include "areas/notifications/notifications.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// get_notifications runs notifications_text, whose result is ready-made JSON text, so answers()
// states the row type that the text holds. The limit and a new notification's message are
// optional; the other parameters are required. None of these commands is marked local_only, unlike
// those of the maintenance area.
const CommandRegistrar notification_commands(
    "notifications", {
                         async_command("get_notifications", &notifications_text, param<std::optional<int64_t>>("limit"))
                             .answers<TsListOf<NotificationRow>>(),
                         async_command("get_unread_notification_count", &get_unread_notification_count),
                         async_command("add_notification", &add_notification, param<std::string>("level"),
                                       param<std::string>("title"), param<std::optional<std::string>>("message")),
                         async_command("mark_notification_read", &mark_notification_read, param<int64_t>("id")),
                         async_command("mark_all_notifications_read", &mark_all_notifications_read),
                         async_command("delete_notification", &delete_notification, param<int64_t>("id")),
                         async_command("clear_all_notifications", &clear_all_notifications),
                     });

}  // namespace

}  // namespace varqesh
