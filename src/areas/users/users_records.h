// Records of the account-management side of the users: the activity report's rows, the recovery
// codes' summary, and the two small rows their bodies read (an account as the report lists it, an
// unspent recovery code). The user, role and session records themselves are the auth core's
// (areas/auth/auth_records.h, user_records.h). A result record's to_json() writes every key in
// declared order and an absent optional value as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

// What one account recorded: counts and sums of the expenses, incomes and contacts whose
// `created_by` is the account, and of its expenses entered in the last 30 days.
struct UserActivity {
  std::string username;
  std::optional<std::string> full_name;
  int64_t expense_count = 0;
  int64_t expense_total = 0;
  int64_t income_count = 0;
  int64_t income_total = 0;
  int64_t contact_count = 0;
  int64_t recent_expense_count = 0;
  int64_t recent_expense_total = 0;
  Json to_json() const;
  static constexpr const char* ts_name = "UserActivity";
  static const RecordTable<UserActivity>& table();
};

// How many recovery codes of the administrator user are still unspent.
struct AdminRecoveryCodesInfo {
  int64_t unused_count = 0;
  bool has_codes = false;
  Json to_json() const;
  static constexpr const char* ts_name = "AdminRecoveryCodesInfo";
  static const RecordTable<AdminRecoveryCodesInfo>& table();
};

// An account as the activity report lists it.
struct ActivityReportUser {
  int64_t id = 0;
  std::string username;
  std::optional<std::string> full_name;
};

// One recovery code not spent yet: its row and the hash of its normalised form.
struct RecoveryCodeRow {
  int64_t id = 0;
  std::string code_hash;
};

}  // namespace varqesh
