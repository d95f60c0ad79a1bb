// The row readers of the SMS tables: how each query's columns map, by position, onto the SMS
// records. Mappers throw at the first column that does not read, so under Connection::query_rows the
// first bad row fails the whole list; the campaign contacts are collected instead (an unreadable
// row is left out). Every reader runs on the caller's connection under whatever lock it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areas/sms/sms_records.h"
#include "db/sqlite.h"

namespace varqesh {

// Columns key (text), value (text or NULL).
SmsSetting map_sms_setting_row(const Row& row);
// Columns id, name, body, created_at.
SmsTemplate map_sms_template_row(const Row& row);
// Columns id, title, template_id, message_text, status, recipient_count, sent_count, failed_count,
// created_at, scheduled_at.
SmsCampaign map_sms_campaign_row(const Row& row);
// Columns r.id, r.contact_id, c.name, r.phone, r.status, r.error_message, r.sent_at.
SmsCampaignRecipient map_campaign_recipient_row(const Row& row);
// Columns id (integer), name (text), phone (text or NULL).
CampaignContact map_campaign_contact_row(const Row& row);

// The stored value of one sms_settings key as it lies in the table (a protected API key stays
// protected): none for a NULL value; "Query returned no rows" (ErrorKind::NoRows) for no row.
std::optional<std::string> query_sms_setting_value(Connection& conn, const std::string& key);

// The contacts among `ids` (in no particular order; an id given twice yields one row), each with its
// main phone: phone_fax trimmed of spaces when that leaves anything, else phone. Unreadable rows are
// left out.
std::vector<CampaignContact> collect_campaign_contacts(Connection& conn, const std::vector<int64_t>& ids);

}  // namespace varqesh
