// One-time recovery codes for the administrator user's password. An administrator issues ten at a
// time; they are shown once, in that answer, and kept only as SHA-256 hashes of their normalised
// form. Whoever holds an unspent code may give the administrator user a new password, which also
// makes that user active again; the code is then spent for good.
//
// A code is 12 characters of the alphabet "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" (no I, O, 0 or 1),
// each chosen by one byte of the system's random source (the byte AND 31: every character equally
// likely), shown as three groups of four joined by "-". As typed it is normalised first: its letters
// and digits in order, Persian and Arabic-Indic digits made Latin, letters upper-cased, everything
// else (dashes, blanks, direction marks) dropped.
//
// Codes are issued on the desktop only: over the LAN they would cross the network in the clear.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "areas/users/users_records.h"
#include "dispatch/channel.h"
#include "records/reader.h"

namespace varqesh {

class AppHandle;
class Connection;

inline constexpr std::string_view kRecoveryCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr size_t kRecoveryCodeLength = 12;
inline constexpr size_t kRecoveryCodesPerSet = 10;

inline constexpr const char* kOnlyAdminIssuesCodesText =
    "فقط مدیر می‌تواند کد بازیابی صادر کند";
inline constexpr const char* kRecoveryCodeMalformedText = "کد بازیابی نامعتبر است";
inline constexpr const char* kRecoveryCodeRefusedText = "کد بازیابی نامعتبر یا قبلاً استفاده شده است";
// Issuing codes asked for over the LAN; the LAN refuses its local-only commands in the same words.
inline constexpr const char* kIssueLocalOnlyText = "Command is local-only";

// One alphabet character per byte, in order.
std::string recovery_code_from_bytes(std::span<const uint8_t> bytes);
std::string normalize_recovery_code(std::string_view code);
// SHA-256 of the text's bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

// Replaces every code of the user, used or not, with a new set, in one transaction; answers the
// codes in shown form, in the order they were made. The random bytes are drawn before anything is
// written: when the random source fails, nothing is stored and the old set stays.
std::vector<std::string> store_recovery_codes(Connection& conn, int64_t user_id);

// The unspent codes of the administrator user, after the user-management check and the grants.
AdminRecoveryCodesInfo count_unused_recovery_codes(AppHandle& app);

// A new set of codes for the administrator user. Refused over the LAN ("Command is local-only"),
// then by the user-management check, then for a current user who is no administrator ("فقط مدیر
// می‌تواند کد بازیابی صادر کند"); "کاربر مدیر (admin) یافت نشد" without an administrator user.
std::vector<std::string> issue_admin_recovery_codes(AppHandle& app, Channel channel);

// Spends one unspent code of the administrator user on a new password: the grants batch, the
// administrator user, the code ("کد بازیابی نامعتبر است" when its normalised form is not 12
// characters, "کد بازیابی نامعتبر یا قبلاً استفاده شده است" when no unspent code matches), then the
// hash of `new_password` as given. Only once all of that has succeeded are the code spent and the
// password and active flag set, together in one transaction: a failure anywhere leaves the code
// unspent and the password as it was. No current user and no permission is looked at.
void reset_admin_password(AppHandle& app, const SecretText& recovery_code, const std::string& new_password);

// The reset command, for the desktop channel, the LAN command route and the LAN reset route alike:
// trims `new_password` of white space and refuses fewer than 4 characters ("رمز عبور باید حداقل ۴
// کاراکتر باشد") before the book is touched, then reset_admin_password with the trimmed text.
void reset_admin_password_with_recovery_code(AppHandle& app, const SecretText& recovery_code,
                                             const SecretText& new_password);

}  // namespace varqesh
