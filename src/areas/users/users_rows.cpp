// Readers of the account-management tables.
#include "areas/users/users_rows.h"

#include "db/record_fields.h"

namespace varqesh {

namespace {

// Holds the SQL that reads accounts, role names and recovery codes for the bodies of this area.
// Each function works on a connection passed in and takes no lock, so the caller must already hold
// it. For the rows read into records, one column list both builds the SELECT and gives the mapper
// its positions, so a column added or moved there stays in step in both places.
constexpr SelectColumns kRecoveryCodeColumns({"id", "code_hash"});
constexpr SelectColumns kActivityReportUserColumns({"id", "username", "full_name"});

}  // namespace

int64_t count_users(Connection& conn) { return conn.query_integer("SELECT COUNT(*) FROM users"); }

std::string read_username(Connection& conn, int64_t user_id) {
  return conn.query_row("SELECT username FROM users WHERE id = ?1", {user_id}, first_text);
}

int64_t count_users_named_like(Connection& conn, const std::string& username, std::optional<int64_t> except_id) {
  // IS NOT treats NULL as an ordinary value: with no `except_id` the condition holds for every
  // row, where <> would yield NULL and count none. Both sides are trimmed and lower-cased, so "
  // Ali " and "ali" are the same name.
  return conn.query_integer("SELECT COUNT(*) FROM users WHERE lower(trim(username)) = lower(trim(?1)) AND id IS NOT ?2",
                            {username, except_id});
}

std::optional<std::string> query_role_name(Connection& conn, int64_t role_id) {
  return conn.query_optional("SELECT name FROM roles WHERE id = ?1", {role_id}, first_text);
}

std::string query_admin_password_hash(Connection& conn) {
  return conn.query_row("SELECT password_hash FROM users WHERE lower(trim(username)) = 'admin' LIMIT 1", {},
                        first_text);
}

int64_t count_unspent_recovery_codes(Connection& conn, int64_t user_id) {
  // The condition for an unspent code matches the one in query_unspent_recovery_codes; if they
  // differed, the summary could count codes that the reset would not accept.
  return conn.query_integer("SELECT COUNT(*) FROM admin_recovery_codes WHERE user_id = ?1 AND used_at IS NULL",
                            {user_id});
}

RecoveryCodeRow map_recovery_code_row(const Row& r) {
  RecoveryCodeRow c;
  c.id = r.integer(kRecoveryCodeColumns["id"]);
  c.code_hash = r.text(kRecoveryCodeColumns["code_hash"]);
  return c;
}

std::vector<RecoveryCodeRow> query_unspent_recovery_codes(Connection& conn, int64_t user_id) {
  // The text is put together once, on the first call, and reused afterwards. No order is asked
  // for, as the search through these rows compares hashes and does not depend on it.
  static const std::string sql =
      "SELECT " + kRecoveryCodeColumns.list() + " FROM admin_recovery_codes WHERE user_id = ?1 AND used_at IS NULL";
  return conn.query_rows(sql, {user_id}, map_recovery_code_row);
}

ActivityReportUser map_activity_report_user_row(const Row& r) {
  ActivityReportUser u;
  constexpr const auto& C = kActivityReportUserColumns;
  u.id = r.integer(C["id"]);
  u.username = r.text(C["username"]);
  // A NULL display name is read as an absent value, which stays distinct from an empty one.
  u.full_name = r.opt_text(C["full_name"]);
  return u;
}

std::vector<ActivityReportUser> collect_activity_report_users(Connection& conn) {
  return conn.collect_rows("SELECT " + kActivityReportUserColumns.list() + " FROM users ORDER BY id", {},
                           map_activity_report_user_row);
}

}  // namespace varqesh
