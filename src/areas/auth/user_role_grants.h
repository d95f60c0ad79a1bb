// The roles a user holds: the auth area owns user_roles, so the users area changes a user's roles
// through these. Each runs on the caller's connection inside the caller's transaction.
#pragma once

#include <cstdint>
#include <vector>

#include "db/sqlite.h"

namespace varqesh {

// Gives the user each of the roles (one row each; a role already held fails on the key).
void add_user_roles(Connection& conn, int64_t user_id, const std::vector<int64_t>& role_ids);
// The user holds exactly these roles afterwards.
void replace_user_roles(Connection& conn, int64_t user_id, const std::vector<int64_t>& role_ids);
// Gives the user the role unless already held.
void grant_user_role_if_missing(Connection& conn, int64_t user_id, int64_t role_id);

}  // namespace varqesh
