// Bank accounts inside command arguments: every field is optional and may be left off, so an empty
// object and an empty array both read as a bank account without any value.
#include "areas/contacts/bank_account_lists.h"

#include <utility>

namespace varqesh {

BankAccountArg BankAccountArg::read(RecordReader& r) {
  BankAccountArg v;
  v.account.bank_name = r.defaulted<std::optional<std::string>>("bank_name");
  v.account.holder_name = r.defaulted<std::optional<std::string>>("holder_name");
  v.account.card_number = r.defaulted<std::optional<std::string>>("card_number");
  v.account.sheba_number = r.defaulted<std::optional<std::string>>("sheba_number");
  v.account.account_number = r.defaulted<std::optional<std::string>>("account_number");
  return v;
}

std::vector<BankAccount> to_bank_accounts(std::vector<BankAccountArg> args) {
  std::vector<BankAccount> accounts;
  accounts.reserve(args.size());
  for (BankAccountArg& a : args) accounts.push_back(std::move(a.account));
  return accounts;
}

}  // namespace varqesh
