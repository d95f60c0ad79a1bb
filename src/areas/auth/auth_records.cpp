// JSON forms of the users', roles' and permissions' result records.
#include "areas/auth/auth_records.h"

namespace varqesh {

Json Permission::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["key"] = key;
  j["title"] = title;
  return j;
}

Json Role::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["title"] = title;
  return j;
}

Json User::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["username"] = username;
  j["full_name"] = json_or_null(full_name);
  j["is_active"] = is_active;
  j["roles"] = roles;
  j["role_ids"] = role_ids;
  return j;
}

User make_user(const UserRow& row, const std::vector<UserRoleRow>& roles) {
  User u;
  u.id = row.id;
  u.username = row.username;
  u.full_name = row.full_name;
  u.is_active = row.is_active == 1;
  for (const UserRoleRow& role : roles) {
    u.roles.push_back(role.name);
    u.role_ids.push_back(role.id);
  }
  return u;
}

Json SessionInfo::to_json() const {
  Json j = Json::object();
  j["user"] = user ? user->to_json() : Json(nullptr);
  j["permissions"] = permissions;
  return j;
}

}  // namespace varqesh
