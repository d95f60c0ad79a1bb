// Field declarations of the contact argument records, in the order that fixes their array shapes.
#include "areas/contacts/contact_inputs.h"

#include "areas/contacts/bank_account_lists.h"

namespace varqesh {

ContactInput ContactInput::read(RecordReader& r) {
  ContactInput v;
  v.name = r.required<std::string>("name");
  v.economic_number = r.optional<std::string>("economic_number");
  v.national_id = r.optional<std::string>("national_id");
  v.province = r.optional<std::string>("province");
  v.city = r.optional<std::string>("city");
  v.address_detail = r.optional<std::string>("address_detail");
  v.postal_code = r.optional<std::string>("postal_code");
  v.registration_number = r.optional<std::string>("registration_number");
  v.phone_fax = r.defaulted<std::optional<std::string>>("phone_fax");
  v.phones = r.defaulted<std::vector<std::string>>("phones");
  v.bank_accounts = to_bank_accounts(r.defaulted<std::vector<BankAccountArg>>("bank_accounts"));
  v.tags = r.defaulted<std::vector<std::string>>("tags");
  return v;
}

ContactQuery ContactQuery::read(RecordReader& r) {
  ContactQuery v;
  v.search = r.optional<std::string>("search");
  v.tags = r.optional<std::vector<std::string>>("tags");
  v.sort = r.optional<std::string>("sort");
  v.descending = r.optional<bool>("descending");
  v.offset = r.optional<int64_t>("offset");
  v.limit = r.optional<int64_t>("limit");
  return v;
}

}  // namespace varqesh
