// The administrator user: the account whose name, trimmed of blanks and lower-cased by the
// database, is "admin". Its lookup, its creation in a book without accounts, and the check whether
// it still has the built-in default password.
#pragma once

#include <cstdint>

#include "dispatch/channel.h"
#include "records/reader.h"

namespace varqesh {

class AppHandle;
class Connection;

inline constexpr const char* kAdminUserMissingText = "کاربر مدیر (admin) یافت نشد";
inline constexpr const char* kAdminFullName = "مدیر سیستم";

// The built-in default password of the administrator user, which a book set up elsewhere may still
// carry. It is only ever compared with a stored hash (admin_password_is_default): nothing sets a
// password to it or shows it, and at three characters it is shorter than any new password the
// program accepts.
inline constexpr const char* kDefaultAdminPassword = "123";
// The setting that, where an office's build or installer gives one, replaces the built-in value
// above; without the row the built-in value holds.
inline constexpr const char* kDefaultAdminPasswordSetting = "default_admin_password";

// The administrator user's id, on a connection whose lock the caller holds. "کاربر مدیر (admin)
// یافت نشد" when there is none, and also when the lookup fails.
int64_t find_admin_user_id(Connection& conn);

// In a book without any account: the user "admin" ("مدیر سیستم"), active, with the password hashed
// as given and the administrator role, in one transaction. In a book with accounts it writes
// nothing, and the password is not hashed. A password shorter than 4 characters once trimmed is
// refused first, whatever the book holds, so the answer never tells whether accounts exist.
void create_first_admin(AppHandle& app, const SecretText& password);

// Whether the administrator user's stored hash verifies the built-in default password. False when
// there is no administrator user, the lookup fails or the stored text is no PHC string. Over the
// LAN the question needs user management (areas/auth/access_control.h), whose refusal is the
// answer: the answer tells a stranger whether the administrator can be signed in as.
bool admin_password_is_default(AppHandle& app, Channel channel);

}  // namespace varqesh
