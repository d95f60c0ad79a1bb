// The account bodies.
#include "areas/users/user_accounts.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "app/app.h"
#include "areas/auth/access_control.h"
#include "areas/auth/auth_rows.h"
#include "areas/auth/current_user.h"
#include "areas/auth/password_hash.h"
#include "areas/auth/user_role_grants.h"
#include "areas/users/account_rules.h"
#include "areas/users/users_rows.h"
#include "util/error.h"

namespace varqesh {

namespace {

// The lock, the user-management check and the administrator's grants: how the list, the creation
// and the change begin.
DbState::Guard lock_for_user_management(AppHandle& app) {
  auto db = app.lock_db();
  require_user_management(db.conn());
  // The grants may write, so they run after the check: a refused caller changes nothing.
  ensure_admin_grants(db.conn());
  // The guard is handed to the caller, which must keep it in a variable for its whole body, since
  // the lock lasts only as long as the guard.
  return db;
}

// A trimmed name no other account holds in any letter case, and that the current user may give.
std::string checked_free_username(Connection& conn, const std::string& username, std::optional<int64_t> account) {
  std::string name = checked_username(username);
  check_admin_name_allowed(conn, name);
  // On a change, `account` leaves the account's own row out of the count, so it can keep its name
  // or alter only the letter case. On a creation it is empty and every account counts.
  if (count_users_named_like(conn, name, account) > 0) throw AppError(kUsernameTakenText);
  return name;
}

// Every id names a role and none is listed twice.
void check_role_ids(Connection& conn, const std::vector<int64_t>& role_ids) {
  std::set<int64_t> seen;
  for (int64_t id : role_ids) {
    // The insert reports false for an id already in the set, so [2, 3, 2] is refused at its third
    // entry. The repeat is tested before the role is looked up.
    if (!seen.insert(id).second) throw AppError(kRepeatedRoleText);
    if (!query_role_name(conn, id)) throw AppError(kUnknownRoleText);
  }
}

bool is_current_user_admin(Connection& conn) {
  const std::optional<int64_t> current = current_user_context();
  // With no current user the answer is false, and is_admin_user is not asked.
  return current && is_admin_user(conn, *current);
}

}  // namespace

std::vector<User> list_users(AppHandle& app) {
  auto db = lock_for_user_management(app);
  Connection& conn = db.conn();
  std::vector<User> users;
  for (const UserRow& row : collect_users(conn)) users.push_back(make_user(row, collect_user_roles(conn, row.id)));
  return users;
}

int64_t insert_user(AppHandle& app, const UserInput& input) {
  auto db = lock_for_user_management(app);
  Connection& conn = db.conn();
  const std::string name = checked_free_username(conn, input.username, std::nullopt);
  // This check has to precede front(), which is undefined on an empty list.
  if (input.role_ids.size() != 1) throw AppError(kExactlyOneRoleText);
  const int64_t role = input.role_ids.front();
  const std::optional<std::string> role_name = query_role_name(conn, role);
  // The administrator role is recognised here by its name, and an id without a role gets the same
  // refusal text. update_user_record compares ids with kAdminRoleId instead.
  if (!role_name || *role_name == "admin") throw AppError(kNewUserAdminRoleText);
  check_new_password(input.password);
  const std::string hash = hash_password(input.password.value);

  Transaction tx(conn);
  conn.execute("INSERT INTO users (username, full_name, password_hash, is_active) VALUES (?1, ?2, ?3, 1)",
               {name, input.full_name, hash});
  // The id is read before the role rows are added, because a later insert on this connection could
  // change the last row id.
  const int64_t id = conn.last_insert_rowid();
  add_user_roles(conn, id, {role});
  tx.commit();
  return id;
}

void update_user_record(AppHandle& app, const UpdateUserInput& input) {
  auto db = lock_for_user_management(app);
  Connection& conn = db.conn();
  if (is_admin_user(conn, input.id)) {
    // The whole list is compared, so an empty list, the administrator role listed twice, or that
    // role beside another are all refused.
    if (input.role_ids != std::vector<int64_t>{kAdminRoleId}) throw AppError(kAdminOnlyAdminRoleText);
    if (!input.is_active) throw AppError(kAdminStaysActiveText);
    // The name is compared as it was sent, before any trimming, so "admin " does not pass for a
    // stored "admin".
    if (read_username(conn, input.id) != input.username) throw AppError(kAdminNameFixedText);
  }
  // An empty optional never equals an id, so without a current user this rule does not apply.
  if (current_user_context() == input.id && !input.is_active) throw AppError(kCannotDeactivateSelfText);
  if (input.role_ids.empty()) throw AppError(kAtLeastOneRoleText);
  const bool gives_admin_role =
      std::find(input.role_ids.begin(), input.role_ids.end(), kAdminRoleId) != input.role_ids.end();
  // Without a current user is_current_user_admin answers false, so the administrator role cannot
  // be given then either.
  if (gives_admin_role && !is_current_user_admin(conn)) throw AppError(kOnlyAdminGivesAdminRoleText);
  check_role_ids(conn, input.role_ids);
  const std::string name = checked_free_username(conn, input.username, input.id);
  // An empty password keeps the stored one; any other is a new password and keeps the rules.
  std::optional<std::string> hash;
  // An absent password and an empty one both leave `hash` unset, and the password update below is
  // then skipped.
  if (input.password && !input.password->value.empty()) {
    check_new_password(*input.password);
    hash = hash_password(input.password->value);
  }

  Transaction tx(conn);
  conn.execute("UPDATE users SET username = ?1, full_name = ?2, is_active = ?3 WHERE id = ?4",
               {name, input.full_name, input.is_active ? 1 : 0, input.id});
  if (hash) conn.execute("UPDATE users SET password_hash = ?1 WHERE id = ?2", {*hash, input.id});
  // For an id without an account the updates above match no row, and it is this step that fails on
  // the foreign key and abandons the transaction.
  replace_user_roles(conn, input.id, input.role_ids);
  tx.commit();
}

void delete_user_record(AppHandle& app, int64_t user_id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  require_user_management(conn);
  const std::optional<int64_t> current = current_user_context();
  // The comparison with oneself below needs a current user, so its absence is refused here rather
  // than skipped as in update_user_record.
  if (!current) throw AppError(kLoginFirstText);
  if (*current == user_id) throw AppError(kCannotDeleteSelfText);
  if (is_admin_user(conn, user_id)) throw AppError(kAdminNotDeletableText);
  // A single SQLite statement is atomic by itself, so no explicit transaction is opened.
  conn.execute("DELETE FROM users WHERE id = ?1", {user_id});
}

}  // namespace varqesh
