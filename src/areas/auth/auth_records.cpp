// JSON forms of the users', roles' and permissions' result records.
#include "areas/auth/auth_records.h"

namespace varqesh {

const RecordTable<Permission>& permission_fields() {
  using P = Permission;
  static const RecordTable<P> table({field<&P::id>("id"), field<&P::key>("key"), field<&P::title>("title")});
  return table;
}

Json Permission::to_json() const { return permission_fields().to_json(*this); }
const RecordTable<Permission>& Permission::table() { return permission_fields(); }

const RecordTable<Role>& role_fields() {
  using R = Role;
  static const RecordTable<R> table({field<&R::id>("id"), field<&R::name>("name"), field<&R::title>("title")});
  return table;
}

Json Role::to_json() const { return role_fields().to_json(*this); }
const RecordTable<Role>& Role::table() { return role_fields(); }

// A user is built by hand from its row and its roles (make_user), its flag true only for a stored 1,
// which a table's reader of flags (any non-zero) would not give; so its table only writes it.
const RecordTable<User>& User::table() {
  using U = User;
  static const RecordTable<U> table({
      computed<&U::id>("id"),
      computed<&U::username>("username"),
      computed<&U::full_name>("full_name"),
      computed<&U::is_active>("is_active"),
      computed<&U::roles>("roles"),
      computed<&U::role_ids>("role_ids"),
  });
  return table;
}

Json User::to_json() const { return table().to_json(*this); }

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

const RecordTable<SessionInfo>& SessionInfo::table() {
  using S = SessionInfo;
  static const RecordTable<S> table({computed<&S::user>("user"), computed<&S::permissions>("permissions")});
  return table;
}

Json SessionInfo::to_json() const { return table().to_json(*this); }

}  // namespace varqesh
