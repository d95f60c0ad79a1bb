// The payment methods as every money record stores them (expenses, incomes, payments and debts of
// contacts, invoice payments): what normalize_payment_method (areas/accounts/ledger.h) gives. Books
// already written hold these texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

inline constexpr const char* kMethodCash = "cash";
inline constexpr const char* kMethodCard = "card";
inline constexpr const char* kMethodCheque = "cheque";
inline constexpr const char* kMethodOther = "other";
inline constexpr const char* kMethodCredit = "credit";
inline constexpr const char* kMethodTransfer = "transfer";

inline constexpr std::array<std::string_view, 6> kPaymentMethods{kMethodCash,  kMethodCard,   kMethodCheque,
                                                                 kMethodOther, kMethodCredit, kMethodTransfer};

}  // namespace varqesh
