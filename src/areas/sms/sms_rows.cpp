// The campaign contact's row reader and the two queries the sending commands share.
#include "areas/sms/sms_rows.h"

#include "db/record_fields.h"

namespace varqesh {

namespace {

// A campaign contact's columns: the fax number, when there is one, is the number a message goes to.
constexpr SelectColumns kCampaignContactColumns({"id",
                                                 "name",
                                                 {"phone", "COALESCE(NULLIF(TRIM(phone_fax), ''), phone)"}});

}  // namespace

CampaignContact map_campaign_contact_row(const Row& r) {
  constexpr const auto& C = kCampaignContactColumns;
  CampaignContact c;
  c.id = r.integer(C["id"]);
  c.name = r.text(C["name"]);
  c.phone = r.opt_text(C["phone"]);
  return c;
}

std::optional<std::string> query_sms_setting_value(Connection& conn, const std::string& key) {
  return conn.query_row("SELECT value FROM sms_settings WHERE key = ?1", {key}, first_opt_text);
}

std::vector<CampaignContact> collect_campaign_contacts(Connection& conn, const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  // Only numbered placeholders are added to the text; the ids themselves are bound.
  std::string sql = "SELECT " + kCampaignContactColumns.list() + " FROM contacts WHERE id IN (";
  SqlParams params;
  params.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) sql += ",";
    sql += "?" + std::to_string(i + 1);
    params.emplace_back(ids[i]);
  }
  sql += ")";
  return conn.collect_rows(sql, params, map_campaign_contact_row);
}

}  // namespace varqesh
