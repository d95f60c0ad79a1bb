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

// The 12 fields of ContactFields. The array shape needs the first eight elements (optional ones as
// null); phone_fax and the three lists may be left off its end, and an absent list is empty (null is
// refused). The tags are decoded but not used by the contact commands. There is no field for the
// contact's kind: a `type` key is skipped like any other unknown key.
struct ContactInput : ContactFields {

  static constexpr std::string_view record_name = "ContactInput";
  static ContactInput read(RecordReader& r);
};

// update_contact over the LAN: {"id", "contact"}.
using UpdateContactParams = IdAndRecordParams<ContactInput, "contact">;

}  // namespace varqesh
