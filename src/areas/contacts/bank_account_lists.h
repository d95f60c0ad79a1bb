// Reading a bank account of a contact as it arrives inside a command argument (an element of the
// `bank_accounts` list of a ContactInput). The stored list in the contacts table is read by
// parse_bank_accounts_json (areas/contacts/contact_records.h), which refuses a field given twice; here the
// JSON value has already kept one value per key.
#pragma once

#include "areas/contacts/contact_records.h"
#include "records/input_fields.h"

namespace varqesh {

// One element of a `bank_accounts` argument list is read by BankAccount::fields(), whose table is
// in bank_account_lists.cpp: an object (the five known keys take a string or null, other keys are
// skipped) or an array of at most five strings or nulls in field order, a short array leaving the
// rest without value. Anything else fails with the expected-text "struct BankAccount".

}  // namespace varqesh
