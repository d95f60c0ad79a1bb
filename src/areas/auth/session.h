// Logging in and out, and the session of the current user. The LAN login route runs check_login
// and load_session_info inside the remote scope it opened (areas/auth/current_user.h), so the
// login names the scope's user and the session read next is that user's, while the desktop's
// login stays as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "areas/auth/auth_records.h"
#include "areas/auth/user_records.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kWrongCredentialsText = "نام کاربری یا رمز عبور نادرست است";
inline constexpr const char* kInactiveUserText = "کاربر غیرفعال است";

// Under the database lock: the administrator's grants, then the user whose name equals the trimmed
// `username` exactly, then the password exactly as given against the stored hash. Refusals:
// "نام کاربری یا رمز عبور نادرست است" for an unknown name (or a failed lookup) and for a wrong
// password (an inactive user's too), the hash check's own text for a stored hash that does not
// read, and "کاربر غیرفعال است" for an inactive user whose password matched. On success the user
// becomes the current user (record_login); a refusal leaves the current user as it was.
void check_login(AppHandle& app, const std::string& username, const SecretText& password);

// Under the database lock: the administrator's grants, then the current user's row, roles and
// permission keys (every key for a holder of the role named "admin", else the distinct keys of the
// user's roles, both by key). No current user: {"user":null,"permissions":[]}. A current user
// whose row is gone fails with the database's no-row text.
SessionInfo load_session_info(AppHandle& app);

// What a LAN session remembers of its user's sign-in: a digest of the stored password hash of user
// `user_id` while that user exists and is active (is_active = 1); none for a user who is gone or
// inactive. A new password (even the same one, hashed with a new salt) gives a new stamp, so a
// session whose stamp no longer matches belongs to a sign-in that is no longer valid. Under the
// database lock; a database failure throws its AppError.
std::optional<std::string> login_stamp(AppHandle& app, int64_t user_id);

// The commands.
SessionInfo login(AppHandle& app, const LoginInput& input);
void logout(AppHandle& app);
SessionInfo get_session_info(AppHandle& app);

}  // namespace varqesh
