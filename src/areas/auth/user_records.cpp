// Field tables of the user, role and sign-in records, in the order that fixes their array shape.
// They are only read: the user statements store checked names and password hashes of their own.
#include "areas/auth/user_records.h"

namespace varqesh {

const InputTable<UserInput>& UserInput::fields() {
  using U = UserInput;
  static const InputTable<U> table({
      input<&U::username>("username"),
      input<&U::full_name>("full_name"),
      input<&U::password>("password"),
      input<&U::role_ids>("role_ids"),
  });
  return table;
}

const InputTable<UpdateUserInput>& UpdateUserInput::fields() {
  using U = UpdateUserInput;
  static const InputTable<U> table({
      input<&U::id>("id"),
      input<&U::username>("username"),
      input<&U::full_name>("full_name"),
      input<&U::is_active>("is_active"),
      input<&U::role_ids>("role_ids"),
      input<&U::password>("password"),
  });
  return table;
}

const InputTable<RolePermissionInput>& RolePermissionInput::fields() {
  using P = RolePermissionInput;
  static const InputTable<P> table({
      input<&P::role_id>("role_id"),
      input<&P::permission_ids>("permission_ids"),
  });
  return table;
}

const InputTable<LoginInput>& LoginInput::fields() {
  using L = LoginInput;
  static const InputTable<L> table({
      input<&L::username>("username"),
      input<&L::password>("password"),
  });
  return table;
}

const InputTable<ResetAdminWithRecoveryCodeInput>& ResetAdminWithRecoveryCodeInput::fields() {
  using R = ResetAdminWithRecoveryCodeInput;
  static const InputTable<R> table({
      input<&R::recovery_code>("recovery_code"),
      input<&R::new_password>("new_password"),
  });
  return table;
}

}  // namespace varqesh
