// The CRM interactions and their next-contact reminders.
#include <string>

#include "app/app.h"
#include "areas/crm/crm.h"

namespace varqesh {

// Keeps the interactions with contacts, each operation taking the database lock through lock_db()
// and holding it until it returns. Writes get their columns and stored values from
// CrmInteractionInput::fields(); both listings extend kCrmInteractionSelect and read their rows
// with crm_interaction_fields(). Adding and updating convert the input before they take the lock.
std::vector<CrmInteraction> get_crm_interactions(AppHandle& app, int64_t contact_id) {
  auto db = app.lock_db();
  return db.conn().query_rows(
      std::string(kCrmInteractionSelect) + " WHERE i.contact_id = ?1 ORDER BY i.created_at DESC", {contact_id},
      crm_interaction_fields().reader());
}

int64_t add_crm_interaction(AppHandle& app, const CrmInteractionInput& interaction, std::optional<int64_t> created_by) {
  NamedParams params = CrmInteractionInput::fields().params(interaction);
  // The input table does not know created_by, so it is bound by hand and named to insert_sql as an
  // extra column. The two must agree.
  params.set("created_by", created_by);
  auto db = app.lock_db();
  db.conn().execute(CrmInteractionInput::fields().insert_sql("crm_interactions", {{"created_by"}}), params);
  // Read under the same hold of the lock as the insert, so that no other insert on this connection
  // can replace the id in between.
  return db.conn().last_insert_rowid();
}

void update_crm_interaction(AppHandle& app, int64_t id, const CrmInteractionInput& interaction) {
  NamedParams params = CrmInteractionInput::fields().params(interaction);
  params.set("id", id);
  auto db = app.lock_db();
  db.conn().execute(CrmInteractionInput::fields().update_sql("crm_interactions", {}, "id = :id"), params);
}

void delete_crm_interaction(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM crm_interactions WHERE id = ?1", {id});
}

std::vector<CrmInteraction> get_crm_interaction_reminders(AppHandle& app) {
  auto db = app.lock_db();
  // TRIM drops a date of spaces only, even with the flag on. Text order is date order here:
  // "2024-09-30" sorts before "2024-10-01".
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
