// Result records of the users, roles and permissions: a role and a permission as the role commands
// list them, a user account as callers see it (User) and the session of the current user
// (SessionInfo), with the two small rows that a User is built from. A result record's to_json()
// writes every key in declared order, an absent optional value as null and the lists as arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

struct Permission {
  int64_t id = 0;
  std::string key;
  std::string title;
  Json to_json() const;
  static constexpr const char* ts_name = "Permission";
  static const RecordTable<Permission>& table();
};

// Its fields, read from the permission's columns.
const RecordTable<Permission>& permission_fields();

struct Role {
  int64_t id = 0;
  std::string name;
  std::string title;
  Json to_json() const;
  static constexpr const char* ts_name = "Role";
  static const RecordTable<Role>& table();
};

// Its fields, read from the role's columns.
const RecordTable<Role>& role_fields();

// One role a user holds: its id and name.
struct UserRoleRow {
  int64_t id = 0;
  std::string name;
};

// One row of `users` without its password hash.
struct UserRow {
  int64_t id = 0;
  std::string username;
  std::optional<std::string> full_name;
  int32_t is_active = 0;  // as stored; the account's flag is true only for 1
};

// An account: its row and its roles, names and ids in the same order.
struct User {
  int64_t id = 0;
  std::string username;
  std::optional<std::string> full_name;
  bool is_active = false;
  std::vector<std::string> roles;
  std::vector<int64_t> role_ids;
  Json to_json() const;
  static constexpr const char* ts_name = "User";
  static const RecordTable<User>& table();
};

User make_user(const UserRow& row, const std::vector<UserRoleRow>& roles);

// Who the current user is and which permission keys the user holds; no user: {"user":null,"permissions":[]}.
struct SessionInfo {
  std::optional<User> user;
  std::vector<std::string> permissions;
  Json to_json() const;
  static constexpr const char* ts_name = "SessionInfo";
  static const RecordTable<SessionInfo>& table();
};

}  // namespace varqesh
