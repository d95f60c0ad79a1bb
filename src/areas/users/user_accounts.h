// The login accounts: listing, creating, changing and deleting them. Each body locks the shared
// database state for its whole run, runs the user-management check first (areas/auth/
// access_control.h) and answers with a value or an AppError whose text the command returns.
//
// The administrator account (one holding the role named "admin") keeps its name, stays active,
// holds the administrator role and no other, and cannot be deleted; only an administrator hands out
// the administrator role or the name "admin" (account_rules.h).
//
// Every check runs before anything is written (apart from the administrator's grants batch, which
// the list, the creation and the change run first), and the writes of one change run in one
// transaction: a failure leaves the account, its password and its roles as they were.
#pragma once

#include <cstdint>
#include <vector>

#include "areas/auth/auth_records.h"
#include "areas/auth/user_records.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kUsernameTakenText = "این نام کاربری قبلاً ثبت شده است";
inline constexpr const char* kExactlyOneRoleText = "دقیقاً یک نقش باید انتخاب شود";
inline constexpr const char* kNewUserAdminRoleText =
    "نمی‌توان نقش مدیر را به کاربر جدید اختصاص داد";
inline constexpr const char* kAdminOnlyAdminRoleText = "کاربر مدیر فقط باید نقش مدیر داشته باشد";
inline constexpr const char* kAdminStaysActiveText = "کاربر مدیر را نمی‌توان غیرفعال کرد";
inline constexpr const char* kAdminNameFixedText = "نام کاربری مدیر قابل تغییر نیست";
inline constexpr const char* kCannotDeactivateSelfText =
    "نمی‌توانید خودتان را غیرفعال کنید";
inline constexpr const char* kAtLeastOneRoleText = "حداقل یک نقش باید انتخاب شود";
inline constexpr const char* kOnlyAdminGivesAdminRoleText =
    "فقط مدیر می‌تواند نقش مدیر اختصاص دهد";
inline constexpr const char* kUnknownRoleText = "نقش انتخاب‌شده وجود ندارد";
inline constexpr const char* kRepeatedRoleText = "یک نقش بیش از یک بار انتخاب شده است";
inline constexpr const char* kCannotDeleteSelfText = "نمی‌توانید خودتان را حذف کنید";
inline constexpr const char* kAdminNotDeletableText = "کاربر مدیر قابل حذف نیست";

// Every account by id with its roles (names and ids in the database's order). A row that does not
// read is left out.
std::vector<User> list_users(AppHandle& app);

// A new active account with exactly one role, never the administrator role; answers its id. The
// name is stored trimmed and must be free in any letter case; the password is hashed as given.
// Refusals in order: the blank name, the name "admin" for a non-administrator, a taken name, a role
// count other than one, the administrator role or an id that names no role, a short password.
int64_t insert_user(AppHandle& app, const UserInput& input);

// Replaces the account's name, display name (absent clears it), active flag and whole role set,
// and its password when a non-empty one is given. Refusals in order: the administrator account's
// rules (roles [1], active, the stored name byte for byte), deactivating oneself, no role, role 1
// from a non-administrator, a role id that names no role or is listed twice, the blank name, the
// name "admin" for a non-administrator, a name taken by another account, a short password. An id
// that names no account fails on the database's foreign key, changing nothing.
void update_user_record(AppHandle& app, const UpdateUserInput& input);

// Deletes the account with its roles and recovery codes; the `created_by` of other rows keeps the
// id. Refuses oneself and the administrator account; an unknown id changes nothing.
void delete_user_record(AppHandle& app, int64_t user_id);

}  // namespace varqesh
