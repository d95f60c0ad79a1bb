// Financial accounts: the lists and summary of the cash boxes and bank accounts, the default
// account's id, and adding, editing and deleting accounts. An account's balance is never written
// here directly: a new account reaches its opening balance through an "opening" ledger entry, and a
// later change of the opening balance is posted as an "opening_adjustment" entry for the difference.
// At most one account carries the default flag.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "areas/accounts/account_records.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kAccountNameRequiredText = "نام حساب الزامی است";
inline constexpr const char* kAccountHasEntriesText = "این حساب دارای گردش مالی است و قابل حذف نیست";
inline constexpr const char* kOpeningEntryText = "موجودی اولیه";
inline constexpr const char* kOpeningAdjustmentText = "تعدیل موجودی اولیه";

// The active accounts, default first, then by name (code point order). An unreadable row fails the
// whole list with its text.
std::vector<FinancialAccount> get_financial_accounts(AppHandle& app);

// [sum of the active accounts' balances, number of active accounts]. The sum is worked out in 128
// bits; one beyond 64 bits (balances written before the money ceiling held) is answered as the
// nearest 64-bit value, never as a failure.
std::pair<int64_t, int64_t> get_accounts_summary(AppHandle& app);

// The account a movement goes to when none is named, or none when there is no active account.
std::optional<int64_t> get_default_financial_account_id(AppHandle& app);

// Adds an active account and gives its id. The name is trimmed and must not be blank; an opening
// balance above 0 is posted as an "opening" entry dated today. With the default asked for, the new
// account becomes the only flagged one; otherwise it is flagged only when no account is active.
// Everything runs in one transaction: on failure no flag change, row or entry remains.
int64_t add_financial_account(AppHandle& app, const FinancialAccountInput& account);

// Replaces the account's editable fields; a change of the opening balance is posted as one
// "opening_adjustment" entry dated today. "حساب یافت نشد" when no account has the id. One transaction.
void update_financial_account(AppHandle& app, int64_t id, const FinancialAccountInput& account);

// Deletes an account that has no ledger entry. Deleting the flagged default passes the flag to the
// active account with the lowest id (silently skipped when there is none).
void delete_financial_account(AppHandle& app, int64_t id);

}  // namespace varqesh
