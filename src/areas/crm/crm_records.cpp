// The CRM records: field declarations of the argument records, in the order that fixes their array
// shape, and the field tables of the listed records.
#include "areas/crm/crm_records.h"

#include "areas/crm/crm.h"
#include "util/text.h"

namespace varqesh {

namespace {

// A text trimmed, a blank one kept as "" (not NULL).
SqlValue store_crm_trimmed(const std::optional<std::string>& text) {
  // An absent text becomes NULL while "  " becomes "", so the column keeps apart a field that was
  // not sent and one that was sent blank.
  if (!text) return nullptr;
  return trim_unicode_whitespace(*text);
}

// Writing false for an absent flag means that adding and updating leave no NULL in the column.
SqlValue store_crm_reminder(const std::optional<bool>& enabled) { return enabled.value_or(false); }

// Only an absent status gives "pending". An empty text is a status of its own, stored as sent, and
// get_crm_tasks then ranks it last.
SqlValue store_crm_status(const std::optional<std::string>& status) { return status.value_or(kCrmTaskPending); }

}  // namespace

// The same entries supply the bound values and the column lists of both the INSERT and the UPDATE,
// so a column added here reaches both statements.
const InputTable<CrmInteractionInput>& CrmInteractionInput::fields() {
  using I = CrmInteractionInput;
  // The defaulted entries must stay at the end: an array of four elements is read as contact_id,
  // interaction_type, title and body, and the date and flag count as absent.
  static const InputTable<I> table({
      input<&I::contact_id>("contact_id"),
      input<&I::interaction_type>("interaction_type", store_trimmed),
      input<&I::title>("title", store_crm_trimmed),
      input<&I::body>("body", store_crm_trimmed),
      defaulted(input<&I::next_contact_date>("next_contact_date", store_cleaned)),
      defaulted(input<&I::reminder_enabled>("reminder_enabled", store_crm_reminder)),
  });
  return table;
}

const InputTable<CrmTaskInput>& CrmTaskInput::fields() {
  using T = CrmTaskInput;
  // due_date has no store function, so a blank text stays as it is and does not become NULL. The
  // overdue marking depends on that difference: it skips NULL but counts "" as earlier than today.
  static const InputTable<T> table({
      input<&T::contact_id>("contact_id"),
      input<&T::title>("title", store_trimmed),
      input<&T::description>("description", store_crm_trimmed),
      input<&T::due_date>("due_date"),
      input<&T::status>("status", store_crm_status),
  });
  return table;
}

// Each key here must also be a column name in kCrmInteractionSelect, which is why that select
// gives c.name the alias contact_name and its COALESCE expression the alias reminder_enabled.
const RecordTable<CrmInteraction>& crm_interaction_fields() {
  using I = CrmInteraction;
  static const RecordTable<I> table({
      field<&I::id>("id"),
      field<&I::contact_id>("contact_id"),
      field<&I::contact_name>("contact_name"),
      field<&I::interaction_type>("interaction_type"),
      field<&I::title>("title"),
      field<&I::body>("body"),
      field<&I::next_contact_date>("next_contact_date"),
      // Read ahead of the other columns, so its error wins over theirs.
      read_first(field<&I::reminder_enabled>("reminder_enabled")),
      field<&I::created_at>("created_at"),
      field<&I::created_by>("created_by"),
  });
  return table;
}

Json CrmInteraction::to_json() const { return crm_interaction_fields().to_json(*this); }
const RecordTable<CrmInteraction>& CrmInteraction::table() { return crm_interaction_fields(); }

// Goes with kCrmTaskSelect: a field added here needs a column of the same name there.
const RecordTable<CrmTask>& crm_task_fields() {
  using T = CrmTask;
  static const RecordTable<T> table({
      field<&T::id>("id"),
      field<&T::contact_id>("contact_id"),
      field<&T::contact_name>("contact_name"),
      field<&T::title>("title"),
      field<&T::description>("description"),
      field<&T::due_date>("due_date"),
      field<&T::status>("status"),
      field<&T::created_at>("created_at"),
      field<&T::created_by>("created_by"),
  });
  return table;
}

Json CrmTask::to_json() const { return crm_task_fields().to_json(*this); }
const RecordTable<CrmTask>& CrmTask::table() { return crm_task_fields(); }

}  // namespace varqesh
