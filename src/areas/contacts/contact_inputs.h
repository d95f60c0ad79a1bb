// The argument records of the contact commands: a contact as the form or the spreadsheet import
// sends it to add_contact and update_contact (and update_contact's LAN parameters), and the query of
// a page of the contact list. They check shape only; trimming, dropping blank entries and the limits
// are the commands' work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/contacts/contact_records.h"
#include "records/input_fields.h"

namespace varqesh {

// The fields of ContactFields. The array shape needs the first eight elements (optional ones as
// null); phone_fax and the three lists may be left off its end, and an absent list is empty (null is
// refused). The tags are decoded but not used by the contact commands. There is no field for the
// contact's kind: a `type` key is skipped like any other unknown key.
//
// Stored: the name trimmed, the other texts trimmed with a blank one as NULL, the phones and bank
// accounts as their cleaned JSON lists; phone_fax is stored as the main phone, which the statement
// works out (the first phone kept, else phone_fax), and the tags are not stored with the contact.
struct ContactInput : ContactFields {
  static constexpr std::string_view record_name = "ContactInput";
  static const InputTable<ContactInput>& fields();
};

// ContactQuery: which contacts one page of the contact list shows, and in which order. Every key may
// be left out or null. `search` is matched as a search key (util/text.h) inside the contact's name,
// the parts of its address line with their labels, its tag names, its main phone, its national id
// and its economic number; `tags` keeps the contacts that carry any of these tag names (an empty list
// keeps none); `sort` is "name" (a Persian reader's order), "phone" (its digits by value), "debt",
// "credit" or "payment" (the contact's figures, ties in name order), or none: by name in byte order,
// as the whole list; `descending` turns the order round; `offset` and `limit` cut the page out of
// the matching contacts (records/page_query.h).
struct ContactQuery {
  static constexpr std::string_view record_name = "ContactQuery";
  std::optional<std::string> search;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> sort;
  std::optional<bool> descending;
  std::optional<int64_t> offset;
  std::optional<int64_t> limit;
  static const InputTable<ContactQuery>& fields();
};

}  // namespace varqesh
