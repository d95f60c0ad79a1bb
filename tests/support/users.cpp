// Test support: accounts straight into the tables.
#include "support/users.h"

#include "areas/auth/password_hash.h"

namespace varqesh::testing {

const std::string& known_password_hash() {
  static const std::string hash = hash_password(kKnownPassword);
  return hash;
}

int64_t add_user_row(Connection& conn, const std::string& username, std::initializer_list<int64_t> role_ids,
                     bool is_active, const std::string& password_hash) {
  conn.execute("INSERT INTO users (username, full_name, password_hash, is_active) VALUES (?1, NULL, ?2, ?3)",
               {username, password_hash, is_active ? 1 : 0});
  const int64_t id = conn.last_insert_rowid();
  for (int64_t role : role_ids) conn.execute("INSERT INTO user_roles (user_id, role_id) VALUES (?1, ?2)", {id, role});
  return id;
}

}  // namespace varqesh::testing
