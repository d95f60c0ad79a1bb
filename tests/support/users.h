// Test support for the users, roles and sessions: accounts written straight into the tables, one
// stored hash of a known password made once per test program (hashing takes a while), and a book
// fixture whose commands run as a chosen current user.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "db/sqlite.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace varqesh::testing {

inline constexpr const char* kKnownPassword = "pass word";

// Role ids of the seeds.
inline constexpr int64_t kAdminRole = 1, kSalesOperatorRole = 2, kCashierRole = 3, kWarehouseKeeperRole = 4,
                         kAccountantRole = 5, kViewerRole = 6;

// hash_password(kKnownPassword), made on first use.
const std::string& known_password_hash();

// Adds a user holding `role_ids`, with the known password unless another stored text is given;
// gives its id.
int64_t add_user_row(Connection& conn, const std::string& username, std::initializer_list<int64_t> role_ids = {},
                     bool is_active = true, const std::string& password_hash = known_password_hash());

// A refusal as UsersBookTest::run gives it: "error: " and the text without U+200C.
std::string refusal(const std::string& text);

// A fresh book with no current user before and after each test.
class UsersBookTest : public BookTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes `user` the desktop's current user, as a login would.
  void act_as(int64_t user);
  // The command's answer as JSON text, or "error: " and its text without U+200C.
  std::string run(const std::string& name, const Json& args = Json::object());
  int64_t count(const std::string& sql, const SqlParams& params = {});
  // Every row of the users, user_roles and admin_recovery_codes tables as text, to show that a
  // refused or failed change wrote nothing.
  std::string accounts_dump();
};

}  // namespace varqesh::testing
