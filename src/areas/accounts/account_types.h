// The types of the financial accounts as their account_type column stores them: what
// normalize_account_type (areas/accounts/ledger.h) gives. A bank account keeps its bank's fields; a
// cash box keeps none. Books already written hold these texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

inline constexpr const char* kAccountTypeBank = "bank";  // a bank account, and any type not named here
inline constexpr const char* kAccountTypeCash = "cash";  // a cash box

inline constexpr std::array<std::string_view, 2> kAccountTypes{kAccountTypeBank, kAccountTypeCash};

}  // namespace varqesh
