// The permission keys that commands are checked against: a role grants them, the LAN dispatch
// checks a served command's key (dispatch/command.h: .lan(key)) and some bodies check their own.
#pragma once

namespace varqesh {

inline constexpr const char* kCustomersManage = "customers.manage";
inline constexpr const char* kCashflowManage = "cashflow.manage";
inline constexpr const char* kSettingsManage = "settings.manage";
inline constexpr const char* kSettingsUpdate = "settings.update";
inline constexpr const char* kUsersManage = "users.manage";
inline constexpr const char* kAccountsManage = "accounts.manage";

}  // namespace varqesh
