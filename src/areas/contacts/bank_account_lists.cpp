// Bank accounts inside command arguments: every field is optional and may be left off, so an empty
// object and an empty array both read as a bank account without any value.
#include "areas/contacts/bank_account_lists.h"

namespace varqesh {

const InputTable<BankAccount>& BankAccount::fields() {
  using B = BankAccount;
  static const InputTable<B> table({
      defaulted(input<&B::bank_name>("bank_name")),
      defaulted(input<&B::holder_name>("holder_name")),
      defaulted(input<&B::card_number>("card_number")),
      defaulted(input<&B::sheba_number>("sheba_number")),
      defaulted(input<&B::account_number>("account_number")),
  });
  return table;
}

}  // namespace varqesh
