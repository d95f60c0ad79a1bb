// Test support for the users, roles and sessions: accounts written straight into the tables, and
// one stored hash of a known password made once per test program (hashing takes a while).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "db/sqlite.h"

namespace varqesh::testing {

inline constexpr const char* kKnownPassword = "pass word";

// hash_password(kKnownPassword), made on first use.
const std::string& known_password_hash();

// Adds a user holding `role_ids`, with the known password unless another stored text is given;
// gives its id.
int64_t add_user_row(Connection& conn, const std::string& username, std::initializer_list<int64_t> role_ids = {},
                     bool is_active = true, const std::string& password_hash = known_password_hash());

}  // namespace varqesh::testing
