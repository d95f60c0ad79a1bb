// The CRM interactions and their next-contact reminders.
#include <string>

#include "app/app.h"
#include "areas/crm/crm.h"
#include "util/text.h"

namespace varqesh {

namespace {

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return trim_unicode_whitespace(*text);
}

// contact_id, interaction_type, title, body, next_contact_date, reminder_enabled as stored.
SqlParams interaction_values(const CrmInteractionInput& in) {
  return {in.contact_id,
          trim_unicode_whitespace(in.interaction_type),
          trimmed(in.title),
          trimmed(in.body),
          normalize_optional_text(in.next_contact_date),
          in.reminder_enabled.value_or(false)};
}

}  // namespace

std::vector<CrmInteraction> get_crm_interactions(AppHandle& app, int64_t contact_id) {
  auto db = app.lock_db();
  return db.conn().query_rows(std::string(kCrmInteractionSelect) + " WHERE i.contact_id = ?1 ORDER BY i.created_at DESC",
                              {contact_id}, crm_interaction_fields().reader());
}

int64_t add_crm_interaction(AppHandle& app, const CrmInteractionInput& interaction,
                            std::optional<int64_t> created_by) {
  SqlParams values = interaction_values(interaction);
  values.emplace_back(created_by);
  auto db = app.lock_db();
  db.conn().execute(
      "INSERT INTO crm_interactions (contact_id, interaction_type, title, body, next_contact_date, reminder_enabled, "
      "created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      values);
  return db.conn().last_insert_rowid();
}

void update_crm_interaction(AppHandle& app, int64_t id, const CrmInteractionInput& interaction) {
  SqlParams values = interaction_values(interaction);
  values.emplace_back(id);
  auto db = app.lock_db();
  db.conn().execute(
      "UPDATE crm_interactions SET contact_id = ?1, interaction_type = ?2, title = ?3, body = ?4, "
      "next_contact_date = ?5, reminder_enabled = ?6 WHERE id = ?7",
      values);
}

void delete_crm_interaction(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM crm_interactions WHERE id = ?1", {id});
}

std::vector<CrmInteraction> get_crm_interaction_reminders(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows(std::string(kCrmInteractionSelect) +
                                  " WHERE COALESCE(i.reminder_enabled, 0) = 1 AND i.next_contact_date IS NOT NULL "
                                  "AND TRIM(i.next_contact_date) != '' ORDER BY i.next_contact_date ASC",
                              {}, crm_interaction_fields().reader());
}

void dismiss_crm_interaction_reminder(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("UPDATE crm_interactions SET reminder_enabled = 0 WHERE id = ?1", {id});
}

}  // namespace varqesh
