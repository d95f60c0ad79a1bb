// The SMS readers that are not a record's field table (sms_records.h): a campaign contact's row, a
// stored setting's value and the contacts a campaign is addressed to. The campaign contacts are
// collected (an unreadable row is left out). Every reader runs on the caller's connection under
// whatever lock it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areas/sms/sms_records.h"
#include "db/sqlite.h"

namespace varqesh {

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
