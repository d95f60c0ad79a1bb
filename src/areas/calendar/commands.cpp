// The calendar's commands: the reminder commands and the financial events.
//
// They run on the worker pool like every other command that reads the book, not in place on the
// window's main loop: each one waits for the book's lock, and a wait there (behind a backup, a LAN
// client or another command) would freeze the window. The page awaits a promise either way.
#include <string>

#include "areas/auth/permission_keys.h"
#include "areas/calendar/calendar.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar calendar_commands(
    "calendar",
    {
        async_command("get_calendar_reminders", &get_calendar_reminders, param<std::string>("startDate"),
                      param<std::string>("endDate"))
            .lan_open(),
        async_command("add_calendar_reminder", &add_calendar_reminder, param<CalendarReminderInput>("reminder"))
            .lan(kCashflowManage),
        async_command("update_calendar_reminder", &update_calendar_reminder, param<int64_t>("id"),
                      param<CalendarReminderInput>("reminder"))
            .lan(kCashflowManage),
        async_command("toggle_calendar_reminder", &toggle_calendar_reminder, param<int64_t>("id"),
                      param<bool>("isCompleted"))
            .lan(kCashflowManage),
        async_command("delete_calendar_reminder", &delete_calendar_reminder, param<int64_t>("id")).lan(kCashflowManage),
        async_command("get_financial_events", &get_financial_events, param<std::string>("startDate"),
                      param<std::string>("endDate"))
            .lan_open(),
    });

}  // namespace

}  // namespace varqesh
