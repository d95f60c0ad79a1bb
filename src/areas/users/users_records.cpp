// JSON forms of the activity report's rows and the recovery codes' summary.
#include "areas/users/users_records.h"

namespace varqesh {

Json UserActivity::to_json() const {
  Json j = Json::object();
  j["username"] = username;
  j["full_name"] = json_or_null(full_name);
  j["expense_count"] = expense_count;
  j["expense_total"] = expense_total;
  j["income_count"] = income_count;
  j["income_total"] = income_total;
  j["contact_count"] = contact_count;
  j["recent_expense_count"] = recent_expense_count;
  j["recent_expense_total"] = recent_expense_total;
  return j;
}

Json AdminRecoveryCodesInfo::to_json() const {
  Json j = Json::object();
  j["unused_count"] = unused_count;
  j["has_codes"] = has_codes;
  return j;
}

}  // namespace varqesh
