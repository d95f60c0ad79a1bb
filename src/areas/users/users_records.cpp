// JSON forms of the activity report's rows and the recovery codes' summary.
#include "areas/users/users_records.h"

namespace varqesh {

// Binds the members of the two result records to their JSON keys, one table per record, and
// to_json() hands the record to its table. The order of the entries is the order of the keys in
// the output.
const RecordTable<UserActivity>& UserActivity::table() {
  using U = UserActivity;
  // The table is built on the first call and lives until the program ends, so the returned
  // reference stays valid.
  static const RecordTable<U> table({
      computed<&U::username>("username"),
      computed<&U::full_name>("full_name"),
      computed<&U::expense_count>("expense_count"),
      computed<&U::expense_total>("expense_total"),
      computed<&U::income_count>("income_count"),
      computed<&U::income_total>("income_total"),
      computed<&U::contact_count>("contact_count"),
      computed<&U::recent_expense_count>("recent_expense_count"),
      computed<&U::recent_expense_total>("recent_expense_total"),
  });
  return table;
}

Json UserActivity::to_json() const { return table().to_json(*this); }

const RecordTable<AdminRecoveryCodesInfo>& AdminRecoveryCodesInfo::table() {
  using A = AdminRecoveryCodesInfo;
  // Both values are written as stored: whoever fills the record must set `has_codes` to agree with
  // `unused_count`, as count_unused_recovery_codes does.
  static const RecordTable<A> table({
      computed<&A::unused_count>("unused_count"),
      computed<&A::has_codes>("has_codes"),
  });
  return table;
}

Json AdminRecoveryCodesInfo::to_json() const { return table().to_json(*this); }

}  // namespace varqesh
