// The administrator user's lookup, bootstrap and default-password check.
#include "areas/users/administrator.h"

#include <string>

#include "app/app.h"
#include "app/book.h"
#include "areas/auth/access_control.h"
#include "areas/auth/auth_rows.h"
#include "areas/auth/password_hash.h"
#include "areas/auth/user_role_grants.h"
#include "areas/users/account_rules.h"
#include "areas/users/users_rows.h"
#include "util/error.h"

namespace varqesh {

// Serves the account named "admin" in three ways: finding its id, creating it in an empty book,
// and testing its stored hash against the default password. The lookup works on a connection its
// caller has already locked, while the other two take the book's lock themselves and hold it to
// their end.
int64_t find_admin_user_id(Connection& conn) {
  try {
    return query_admin_user_id(conn);
  } catch (const AppError&) {
    throw AppError(kAdminUserMissingText);
  }
}

void create_first_admin(AppHandle& app, const SecretText& password) {
  check_new_password(password);
  auto db = app.lock_db();
  Connection& conn = db.conn();
  // The count is read under the same lock as the insert below, so two bootstraps cannot both find
  // the book empty.
  if (count_users(conn) > 0) return;
  const std::string hash = hash_password(password.value);
  Transaction tx(conn);
  conn.execute("INSERT INTO users (username, full_name, password_hash, is_active) VALUES ('admin', ?1, ?2, 1)",
               {kAdminFullName, hash});
  grant_user_role_if_missing(conn, conn.last_insert_rowid(), kAdminRoleId);
  tx.commit();
}

bool admin_password_is_default(AppHandle& app, Channel channel) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  // This check stays outside the try block: inside it, a refusal would be caught and answered as
  // false.
  if (channel == Channel::Lan) require_user_management(conn);
  try {
    const std::string hash = query_admin_password_hash(conn);
    const std::string default_password =
        query_setting_value(conn, kDefaultAdminPasswordSetting).value_or(kDefaultAdminPassword);
    return verify_password(default_password, hash);
  } catch (const AppError&) {
    return false;
  }
}

}  // namespace varqesh
