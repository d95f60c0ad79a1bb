// The argument record of add_contact and update_contact: a contact as the form or the spreadsheet
// import sends it, and update_contact's LAN parameters. It checks shape only; trimming, dropping
// blank entries and the limits are the commands' work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/contacts/contact_records.h"
#include "records/lan_params.h"
#include "records/reader.h"

namespace varqesh {

// 12 fields. The array shape needs the first eight elements (optional ones as null); phone_fax and
// the three lists may be left off its end. There is no field for the contact's kind: a `type` key
// is skipped like any other unknown key.
struct ContactInput {
  std::string name;
  std::optional<std::string> economic_number;
  std::optional<std::string> national_id;
  std::optional<std::string> province;
  std::optional<std::string> city;
  std::optional<std::string> address_detail;
  std::optional<std::string> postal_code;
  std::optional<std::string> registration_number;
  std::optional<std::string> phone_fax;
  std::vector<std::string> phones;          // absent: empty; null is refused
  std::vector<BankAccount> bank_accounts;   // absent: empty; null is refused
  std::vector<std::string> tags;            // decoded, not used by the contact commands

  static constexpr std::string_view record_name = "ContactInput";
  static ContactInput read(RecordReader& r);
};

// update_contact over the LAN: {"id", "contact"}.
using UpdateContactParams = IdAndRecordParams<ContactInput, "contact">;

}  // namespace varqesh
