/*
 * Writes user_roles rows without opening a transaction: replacing deletes first and then adds, so
 * an insert that fails midway leaves roles missing unless the caller rolls back.
 */
#include "areas/auth/user_role_grants.h"

namespace varqesh {

void add_user_roles(Connection& conn, int64_t user_id, const std::vector<int64_t>& role_ids) {
  for (int64_t role : role_ids)
    conn.execute("INSERT INTO user_roles (user_id, role_id) VALUES (?1, ?2)", {user_id, role});
}

void replace_user_roles(Connection& conn, int64_t user_id, const std::vector<int64_t>& role_ids) {
  conn.execute("DELETE FROM user_roles WHERE user_id = ?1", {user_id});
  add_user_roles(conn, user_id, role_ids);
}

// A role already held is skipped, so repeating the call changes nothing.
void grant_user_role_if_missing(Connection& conn, int64_t user_id, int64_t role_id) {
  conn.execute("INSERT OR IGNORE INTO user_roles (user_id, role_id) VALUES (?1, ?2)", {user_id, role_id});
}

}  // namespace varqesh
