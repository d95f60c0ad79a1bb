// Argument records of user management, role permissions, sign-in and the administrator's password
// reset. Passwords and recovery codes arrive in plain text; they are read as SecretText, so a
// refusal never quotes them, and the commands keep only hashes of them and never write them out.
// The records apply no limits: counts of roles, name clashes and password lengths are the
// commands' rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/input_fields.h"

namespace varqesh {

struct UserInput {
  std::string username;
  std::optional<std::string> full_name;
  SecretText password;
  std::vector<int64_t> role_ids;

  static constexpr std::string_view record_name = "UserInput";
  static const InputTable<UserInput>& fields();
};

struct UpdateUserInput {
  int64_t id = 0;
  std::string username;
  std::optional<std::string> full_name;
  bool is_active = true;  // required; null is refused
  std::vector<int64_t> role_ids;
  std::optional<SecretText> password;  // none or empty: the stored password stays

  static constexpr std::string_view record_name = "UpdateUserInput";
  static const InputTable<UpdateUserInput>& fields();
};

struct RolePermissionInput {
  int64_t role_id = 0;
  std::vector<int64_t> permission_ids;

  static constexpr std::string_view record_name = "RolePermissionInput";
  static const InputTable<RolePermissionInput>& fields();
};

struct LoginInput {
  std::string username;
  SecretText password;

  static constexpr std::string_view record_name = "LoginInput";
  static const InputTable<LoginInput>& fields();
};

struct ResetAdminWithRecoveryCodeInput {
  SecretText recovery_code;
  SecretText new_password;

  static constexpr std::string_view record_name = "ResetAdminWithRecoveryCodeInput";
  static const InputTable<ResetAdminWithRecoveryCodeInput>& fields();
};

}  // namespace varqesh
