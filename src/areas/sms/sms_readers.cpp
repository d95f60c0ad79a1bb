// Row readers of the SMS tables and the two queries the sending commands share.
#include "areas/sms/sms_readers.h"

namespace varqesh {

// Turns result rows into the area's records and holds two queries that return stored settings and
// chosen contacts. Readers take columns by position, so each SELECT must list its columns in the
// reader's order. The opt_ calls mark columns that may be NULL.
SmsSetting map_sms_setting_row(const Row& r) {
  SmsSetting s;
  s.key = r.text(0);
  s.value = r.opt_text(1);
  return s;
}

SmsTemplate map_sms_template_row(const Row& r) {
  SmsTemplate t;
  t.id = r.integer(0);
  t.name = r.text(1);
  t.body = r.text(2);
  t.created_at = r.text(3);
  return t;
}

SmsCampaign map_sms_campaign_row(const Row& r) {
  SmsCampaign c;
  c.id = r.integer(0);
  c.title = r.text(1);
  c.template_id = r.opt_integer(2);
  c.message_text = r.opt_text(3);
  c.status = r.text(4);
  c.recipient_count = r.integer(5);
  c.sent_count = r.integer(6);
  c.failed_count = r.integer(7);
  c.created_at = r.text(8);
  c.scheduled_at = r.opt_text(9);
  return c;
}

SmsCampaignRecipient map_campaign_recipient_row(const Row& r) {
  SmsCampaignRecipient p;
  p.id = r.integer(0);
  p.contact_id = r.opt_integer(1);
  p.contact_name = r.opt_text(2);
  p.phone = r.text(3);
  p.status = r.text(4);
  p.error_message = r.opt_text(5);
  p.sent_at = r.opt_text(6);
  return p;
}

CampaignContact map_campaign_contact_row(const Row& r) {
  CampaignContact c;
  c.id = r.integer(0);
  c.name = r.text(1);
  c.phone = r.opt_text(2);
  return c;
}

// Gives the value as stored, so an API key comes back still sealed. A NULL value gives none,
// whereas a missing row throws AppError of kind NoRows, which callers must handle.
std::optional<std::string> query_sms_setting_value(Connection& conn, const std::string& key) {
  return conn.query_row("SELECT value FROM sms_settings WHERE key = ?1", {key},
                        [](const Row& r) { return r.opt_text(0); });
}

// A fax-phone field that is blank after trimming counts as absent and the phone column is used
// instead. Rows come in no set order, and an id without a contact gives none.
std::vector<CampaignContact> collect_campaign_contacts(Connection& conn, const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  // Only numbered placeholders are added to the text; the ids themselves are bound.
  std::string sql = "SELECT id, name, COALESCE(NULLIF(TRIM(phone_fax), ''), phone) FROM contacts WHERE id IN (";
  SqlParams params;
  params.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) sql += ",";
    // Placeholders count from 1: ids {4, 9} give "IN (?1,?2)" with 4 and 9 bound in that order.
    sql += "?" + std::to_string(i + 1);
    params.emplace_back(ids[i]);
  }
  sql += ")";
  return conn.collect_rows(sql, params, map_campaign_contact_row);
}

}  // namespace varqesh
