// The SMS templates: one statement each under the book's lock, no transaction.
#include "app/app.h"
#include "areas/sms/sms.h"

namespace varqesh {

// Lists, adds, changes and deletes SMS templates, each function holding the lock in db until it
// returns. The field tables supply the row reader and the texts and parameters of the writes.
std::vector<SmsTemplate> get_sms_templates(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows("SELECT id, name, body, created_at FROM sms_templates ORDER BY name", {},
                              sms_template_fields().reader());
}

int64_t add_sms_template(AppHandle& app, const SmsTemplateInput& input) {
  auto db = app.lock_db();
  db.conn().execute(SmsTemplateInput::fields().insert_sql("sms_templates"), SmsTemplateInput::fields().params(input));
  // The row id belongs to the connection's latest insert, so it is read before the lock is
  // released.
  return db.conn().last_insert_rowid();
}

void update_sms_template(AppHandle& app, int64_t id, const SmsTemplateInput& input) {
  auto db = app.lock_db();
  NamedParams params = SmsTemplateInput::fields().params(input);
  // The input record has no id, so the :id of the WHERE clause is added by hand.
  params.set("id", id);
  db.conn().execute(SmsTemplateInput::fields().update_sql("sms_templates", {}, "id = :id"), params);
}

void delete_sms_template(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM sms_templates WHERE id = ?1", {id});
}

}  // namespace varqesh
