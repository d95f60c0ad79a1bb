// Field declarations of the user, role and sign-in records, in the order that fixes their array
// shape.
#include "areas/auth/user_records.h"

namespace varqesh {

UserInput UserInput::read(RecordReader& r) {
  UserInput v;
  v.username = r.required<std::string>("username");
  v.full_name = r.optional<std::string>("full_name");
  v.password = r.required<SecretText>("password");
  v.role_ids = r.required<std::vector<int64_t>>("role_ids");
  return v;
}

UpdateUserInput UpdateUserInput::read(RecordReader& r) {
  UpdateUserInput v;
  v.id = r.required<int64_t>("id");
  v.username = r.required<std::string>("username");
  v.full_name = r.optional<std::string>("full_name");
  v.is_active = r.required<bool>("is_active");
  v.role_ids = r.required<std::vector<int64_t>>("role_ids");
  v.password = r.optional<SecretText>("password");
  return v;
}

RolePermissionInput RolePermissionInput::read(RecordReader& r) {
  RolePermissionInput v;
  v.role_id = r.required<int64_t>("role_id");
  v.permission_ids = r.required<std::vector<int64_t>>("permission_ids");
  return v;
}

LoginInput LoginInput::read(RecordReader& r) {
  LoginInput v;
  v.username = r.required<std::string>("username");
  v.password = r.required<SecretText>("password");
  return v;
}

ResetAdminWithRecoveryCodeInput ResetAdminWithRecoveryCodeInput::read(RecordReader& r) {
  ResetAdminWithRecoveryCodeInput v;
  v.recovery_code = r.required<SecretText>("recovery_code");
  v.new_password = r.required<SecretText>("new_password");
  return v;
}

}  // namespace varqesh
