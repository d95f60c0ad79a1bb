// The SMS templates: one statement each under the book's lock, no transaction.
#include "app/app.h"
#include "areas/sms/sms.h"
#include "util/text.h"

namespace varqesh {

std::vector<SmsTemplate> get_sms_templates(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows("SELECT id, name, body, created_at FROM sms_templates ORDER BY name", {},
                              sms_template_fields().reader());
}

int64_t add_sms_template(AppHandle& app, const SmsTemplateInput& input) {
  auto db = app.lock_db();
  db.conn().execute("INSERT INTO sms_templates (name, body) VALUES (?1, ?2)",
                    {trim_unicode_whitespace(input.name), trim_unicode_whitespace(input.body)});
  return db.conn().last_insert_rowid();
}

void update_sms_template(AppHandle& app, int64_t id, const SmsTemplateInput& input) {
  auto db = app.lock_db();
  db.conn().execute("UPDATE sms_templates SET name = ?1, body = ?2 WHERE id = ?3",
                    {trim_unicode_whitespace(input.name), trim_unicode_whitespace(input.body), id});
}

void delete_sms_template(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM sms_templates WHERE id = ?1", {id});
}

}  // namespace varqesh
