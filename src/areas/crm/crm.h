// CRM: the recorded contact moments with customers and suppliers (interactions), each with an
// optional next-contact date that stays a reminder until it is dismissed, and the follow-up tasks
// with their due dates and statuses. The bodies of the CRM commands, served on the desktop only.
//
// Every body is one statement under the book's lock, except the overdue listing, which marks and
// then lists under one hold of the lock. Database errors pass on unchanged (a contact id that names
// no contact fails with "FOREIGN KEY constraint failed"). Dates are Gregorian "YYYY-MM-DD" texts
// compared as text; "today" is local_today() (util/clock.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "areas/crm/crm_records.h"
#include "areas/crm/task_statuses.h"

namespace varqesh {

class AppHandle;

// ---- Interactions ----

// The contact's interactions, newest created_at first; empty for a contact with none or no contact.
std::vector<CrmInteraction> get_crm_interactions(AppHandle& app, int64_t contact_id);

// Stores a new interaction and gives its id. The type is trimmed; a title or body is trimmed and
// kept even when nothing is left; a next-contact date is trimmed and a blank one stored as NULL; the
// reminder flag is stored as given (off when absent), whether or not there is a date. created_by is
// `created_by` and never changes afterwards.
int64_t add_crm_interaction(AppHandle& app, const CrmInteractionInput& interaction, std::optional<int64_t> created_by);

// Rewrites the interaction's contact, type, title, body, date and flag as adding stores them. An id
// that names no interaction changes nothing.
void update_crm_interaction(AppHandle& app, int64_t id, const CrmInteractionInput& interaction);

// An id that names no interaction changes nothing.
void delete_crm_interaction(AppHandle& app, int64_t id);

// The active reminders of all contacts (flag on, a non-blank next-contact date), earliest date
// first. Past, today's and future dates alike: which are due is the page's reading.
std::vector<CrmInteraction> get_crm_interaction_reminders(AppHandle& app);

// Turns the reminder off and keeps the date. An id that names no interaction changes nothing.
void dismiss_crm_interaction_reminder(AppHandle& app, int64_t id);

// ---- Tasks ----

// Every task: "pending" first, then "overdue", then "done", then any other status (compared exactly,
// so "Pending" is another status); within one rank by due date, tasks without one first.
std::vector<CrmTask> get_crm_tasks(AppHandle& app);

// Stores a new task and gives its id. The title is trimmed (a blank one stays the empty text); a
// description is trimmed and kept even when nothing is left; the due date and the status are stored
// exactly as given, the status "pending" when absent. created_by never changes afterwards.
int64_t add_crm_task(AppHandle& app, const CrmTaskInput& task, std::optional<int64_t> created_by);

// Rewrites every field as adding stores them, so an absent status sets the task back to
// "pending". An id that names no task changes nothing.
void update_crm_task(AppHandle& app, int64_t id, const CrmTaskInput& task);

// An id that names no task changes nothing.
void delete_crm_task(AppHandle& app, int64_t id);

// Marks every "pending" task whose due date lies before today as "overdue" (an empty due date is
// before every day; a task due today stays pending), then lists the open tasks ("pending" and
// "overdue") by due date, undated first. A failed marking is logged and the list still answers the
// statuses as they are; only a failed listing fails the call.
std::vector<CrmTask> get_overdue_crm_tasks(AppHandle& app);

}  // namespace varqesh
