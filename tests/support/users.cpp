// Test support: accounts straight into the tables, and the users' book fixture.
#include "support/users.h"

#include <optional>

#include "areas/auth/current_user.h"
#include "areas/auth/password_hash.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"

namespace varqesh::testing {

// Puts accounts straight into the users and user_roles tables and runs commands under a chosen
// current user. The known password is hashed on the first call only: the function-local static
// keeps the result, and later calls return a reference to it. The fixture clears the current user
// on both sides of a test, so a user set by act_as does not carry over into the next one.
const std::string& known_password_hash() {
  static const std::string hash = hash_password(kKnownPassword);
  return hash;
}

int64_t add_user_row(Connection& conn, const std::string& username, std::initializer_list<int64_t> role_ids,
                     bool is_active, const std::string& password_hash) {
  conn.execute("INSERT INTO users (username, full_name, password_hash, is_active) VALUES (?1, NULL, ?2, ?3)",
               {username, password_hash, is_active ? 1 : 0});
  // Read before the roles are linked, because a later insert on the same connection can change the
  // last row id.
  const int64_t id = conn.last_insert_rowid();
  for (int64_t role : role_ids) conn.execute("INSERT INTO user_roles (user_id, role_id) VALUES (?1, ?2)", {id, role});
  return id;
}

std::string refusal(const std::string& text) { return "error: " + without_zwnj(text); }

void UsersBookTest::SetUp() {
  BookTest::SetUp();
  set_local_user(std::nullopt);
}

void UsersBookTest::TearDown() { set_local_user(std::nullopt); }

void UsersBookTest::act_as(int64_t user) { set_local_user(user); }

std::string UsersBookTest::run(const std::string& name, const Json& args) {
  const Reply r = run_command_blocking(app_, name, args);
  // A successful answer keeps its joiners; only the error text goes through refusal(), so a test
  // can build the expected value with the same function.
  return r.ok ? r.value.dump() : refusal(r.error);
}

int64_t UsersBookTest::count(const std::string& sql, const SqlParams& params) {
  return conn().query_integer(sql, params);
}

std::string UsersBookTest::accounts_dump() {
  const auto rows = [&](const char* sql) {
    std::string out;
    for (const std::string& row : conn().query_rows(sql, {}, [](const Row& r) { return r.text(0); })) {
      out += row + "\n";
    }
    return out;
  };
  // In SQLite, joining NULL with || makes the whole text NULL, so the nullable columns are
  // coalesced first. The fixed row order lets two dumps be compared as plain strings.
  return rows(
             "SELECT id || '|' || username || '|' || COALESCE(full_name, 'NULL') || '|' || password_hash || '|' || "
             "COALESCE(is_active, 'NULL') FROM users ORDER BY id") +
         rows("SELECT user_id || '|' || role_id FROM user_roles ORDER BY user_id, role_id") +
         rows(
             "SELECT id || '|' || user_id || '|' || code_hash || '|' || COALESCE(used_at, 'NULL') "
             "FROM admin_recovery_codes ORDER BY id");
}

}  // namespace varqesh::testing
