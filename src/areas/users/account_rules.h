// The rules every account name and every new password keeps, wherever it is set: creating or
// changing an account, the administrator's bootstrap and the reset with a recovery code.
//  - A name is stored trimmed of white space at both ends (every Unicode white-space character)
//    and may not be blank.
//  - A new password needs at least 4 characters (Unicode characters, not bytes) once trimmed, the
//    same rule and text as the reset with a recovery code. The password is checked trimmed but kept
//    as given, except by the reset, which stores the trimmed text.
//  - The name "admin" (any letter case, blanks around it) makes an account the administrator user,
//    whom the grants batch hands the administrator role (areas/auth/access_control.h); only an
//    administrator may therefore give an account that name.
#pragma once

#include <string>
#include <string_view>

#include "records/reader.h"

namespace varqesh {

class Connection;

inline constexpr const char* kBlankUsernameText = "نام کاربری نمی‌تواند خالی باشد";
inline constexpr const char* kPasswordTooShortText = "رمز عبور باید حداقل ۴ کاراکتر باشد";
inline constexpr const char* kAdminNameReservedText =
    "فقط مدیر می‌تواند نام کاربری admin را به حسابی بدهد";
inline constexpr size_t kMinPasswordCharacters = 4;

// The name trimmed; "نام کاربری نمی‌تواند خالی باشد" when nothing is left.
std::string checked_username(std::string_view username);

// Refuses a password with fewer than 4 characters once trimmed ("رمز عبور باید حداقل ۴ کاراکتر
// باشد"); the refusal never quotes it.
void check_new_password(const SecretText& password);

// True for a trimmed name that is "admin" in any letter case of its ASCII letters.
bool is_admin_username(std::string_view trimmed_name);

// Refuses the name "admin" (see is_admin_username) unless the current user is an administrator.
void check_admin_name_allowed(Connection& conn, std::string_view trimmed_name);

}  // namespace varqesh
