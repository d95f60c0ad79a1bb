// Readers of the accounts' names, the administrator user's stored password, the roles a new or
// changed account may be given, the recovery codes and the activity report's accounts. Each runs
// on the caller's connection under the lock the caller holds:
//  - single-row readers give the first row's value, or throw AppError "Query returned no rows"
//    (ErrorKind::NoRows) or the failing column's text; a COUNT(*) always has its row;
//  - map_recovery_code_row is an iterated mapper: the first row that does not read fails its query;
//  - collect_activity_report_users leaves a row that does not read out and ends silently at a
//    failing step; only a statement that cannot be prepared or bound fails it.
// Names are compared the database's way: lower(trim(...)), blanks only and ASCII letters only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areas/users/users_records.h"
#include "db/sqlite.h"

namespace varqesh {

// ---- Single-row readers ----

int64_t count_users(Connection& conn);
// The stored name of one account.
std::string read_username(Connection& conn, int64_t user_id);
// The accounts other than `except_id` (none: every account) whose name matches `username` once both
// are trimmed of blanks and lower-cased.
int64_t count_users_named_like(Connection& conn, const std::string& username, std::optional<int64_t> except_id);
// The name of the role with this id; none when there is no such role.
std::optional<std::string> query_role_name(Connection& conn, int64_t role_id);
// The stored password text of the first user whose trimmed, lower-cased name is "admin".
std::string query_admin_password_hash(Connection& conn);
int64_t count_unspent_recovery_codes(Connection& conn, int64_t user_id);

// ---- Iterated row mapper ----

RecoveryCodeRow map_recovery_code_row(const Row& row);
// The user's unspent codes in the database's order; the first row that does not read fails it.
std::vector<RecoveryCodeRow> query_unspent_recovery_codes(Connection& conn, int64_t user_id);

// ---- Collected reader ----

ActivityReportUser map_activity_report_user_row(const Row& row);
// Every account by id.
std::vector<ActivityReportUser> collect_activity_report_users(Connection& conn);

}  // namespace varqesh
