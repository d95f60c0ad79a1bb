// Reading a bank account of a contact as it arrives inside a command argument (an element of the
// `bank_accounts` list of a ContactInput). The stored list in the contacts table is read by
// parse_bank_accounts_json (areas/contacts/contact_records.h), which refuses a field given twice; here the
// JSON value has already kept one value per key.
#pragma once

#include <string_view>
#include <vector>

#include "areas/contacts/contact_records.h"
#include "records/reader.h"

namespace varqesh {

// One element of a `bank_accounts` argument list: an object (the five known keys take a string or
// null, other keys are skipped) or an array of at most five strings or nulls in field order, a
// short array leaving the rest without value. Anything else fails with the expected-text
// "struct BankAccount".
struct BankAccountArg {
  BankAccount account;

  static constexpr std::string_view record_name = "BankAccount";
  static BankAccountArg read(RecordReader& r);
};

std::vector<BankAccount> to_bank_accounts(std::vector<BankAccountArg> args);

}  // namespace varqesh
