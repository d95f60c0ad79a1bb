// The CRM records: an interaction with a contact and a follow-up task, each as the page sends it
// (the argument records) and as it is listed (the result records, written with every key in
// declared order, an absent value as null), with the field tables that also read their listings.
//
// The argument records carry no defaults: trimming, the "pending" status of a task and the
// reminder's "off" are the commands' work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/record_fields.h"
#include "records/input_fields.h"
#include "util/json.h"

namespace varqesh {

// The last two fields may be left off the end of the array shape (at least four elements).
struct CrmInteractionInput {
  int64_t contact_id = 0;
  std::string interaction_type;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> next_contact_date;
  std::optional<bool> reminder_enabled;  // none: off

  static constexpr std::string_view record_name = "CrmInteractionInput";
  // Stored: the type trimmed, the title and body trimmed (a blank one kept as ""), the next contact
  // date trimmed with a blank one as NULL, no reminder as off.
  static const InputTable<CrmInteractionInput>& fields();
};

struct CrmTaskInput {
  std::optional<int64_t> contact_id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> due_date;
  std::optional<std::string> status;  // none: "pending"

  static constexpr std::string_view record_name = "CrmTaskInput";
  // Stored: the title and description trimmed (a blank description kept as ""), the due date as
  // sent, no status as "pending".
  static const InputTable<CrmTaskInput>& fields();
};

// One stored interaction; contact_name is null when no contact row matches.
struct CrmInteraction {
  int64_t id = 0;
  int64_t contact_id = 0;
  std::optional<std::string> contact_name;
  std::string interaction_type;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> next_contact_date;
  bool reminder_enabled = false;
  std::string created_at;
  std::optional<int64_t> created_by;
  Json to_json() const;
  static constexpr const char* ts_name = "CrmInteraction";
  static const RecordTable<CrmInteraction>& table();
};

// One stored task; contact_name is null when the task has no contact or no contact row matches.
struct CrmTask {
  int64_t id = 0;
  std::optional<int64_t> contact_id;
  std::optional<std::string> contact_name;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> due_date;
  std::string status;
  std::string created_at;
  std::optional<int64_t> created_by;
  Json to_json() const;
  static constexpr const char* ts_name = "CrmTask";
  static const RecordTable<CrmTask>& table();
};

// Their fields, each read from the column of its key. A row's reader throws at the first column
// that does not read, so under Connection::query_rows the first bad row fails the whole list.
const RecordTable<CrmInteraction>& crm_interaction_fields();
const RecordTable<CrmTask>& crm_task_fields();

// The columns of both interaction listings, in CrmInteraction's order, over crm_interactions i left
// joined with contacts c. A NULL reminder flag reads as off.
inline constexpr const char* kCrmInteractionSelect =
    "SELECT i.id, i.contact_id, c.name AS contact_name, i.interaction_type, i.title, i.body, i.next_contact_date, "
    "COALESCE(i.reminder_enabled, 0) AS reminder_enabled, i.created_at, i.created_by "
    "FROM crm_interactions i LEFT JOIN contacts c ON c.id = i.contact_id";

// The columns of both task listings, in CrmTask's order, over crm_tasks t left joined with contacts c.
inline constexpr const char* kCrmTaskSelect =
    "SELECT t.id, t.contact_id, c.name AS contact_name, t.title, t.description, t.due_date, t.status, t.created_at, "
    "t.created_by FROM crm_tasks t LEFT JOIN contacts c ON c.id = t.contact_id";

}  // namespace varqesh
