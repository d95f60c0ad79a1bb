// The account ledger: the one way money moves on a financial account. Every movement is one row of
// account_ledger_entries, and the account's stored balance moves by the same signed amount in the
// same step, so an account's balance always equals the sum of its entries (its opening balance is
// itself an entry). Every area that moves money (expenses and incomes, accounts, transfers, contact
// payments) uses these functions; they open no transaction of their own and run inside the caller's
// lock of the book and, where the caller has one, its transaction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "areas/accounts/ledger_source_types.h"
#include "db/sqlite.h"
#include "util/money.h"

namespace varqesh {

// The direction of a ledger entry: money into the account or out of it.
inline constexpr const char* kLedgerIn = "in";
inline constexpr const char* kLedgerOut = "out";
inline constexpr std::array<std::string_view, 2> kLedgerDirections{kLedgerIn, kLedgerOut};

// Texts of the ledger's own refusals.
inline constexpr const char* kLedgerAmountNotPositiveText = "مبلغ تراکنش باید بیشتر از صفر باشد";
inline constexpr const char* kAccountNotFoundText = "حساب یافت نشد";
inline constexpr const char* kNoActiveAccountText = "هیچ حساب فعالی تعریف نشده است";
inline constexpr const char* kBalanceOverflowText = "موجودی حساب از حد مجاز فراتر می‌رود";

// Posts one entry and moves the account's balance by the stored amount. The stored amount is
// `amount` negated when `direction` is exactly kLedgerOut (no trimming, case-sensitive), else `amount`.
// Refuses an amount of zero or less with kLedgerAmountNotPositiveText and a balance that
// check_balance_move refuses with kBalanceOverflowText; in both cases nothing is written. An account or
// counterparty that does not exist fails with the database's foreign-key text. The account is not
// tested for being active. On a failure after the insert, the row stays unless the caller rolls back.
void post_ledger_entry(Connection& conn, int64_t account_id, const std::string& entry_date, int64_t amount,
                       const std::string& direction, const std::string& source_type, std::optional<int64_t> source_id,
                       std::optional<int64_t> counterparty_account_id, const std::optional<std::string>& description);

// Refuses with kBalanceOverflowText a move of the account's balance by `delta` that would leave the
// balance past the money ceiling (util/money.h) in either direction. A balance already past it (a
// book written before the ceiling held) may only move toward zero. A missing account passes: the
// statement that follows reports it. Every writer of a balance checks its move with this first.
void check_balance_move(Connection& conn, int64_t account_id, MoneyTotal delta);

// Deletes every entry of one source (source_type, source_id) and takes each stored amount back from
// its account's balance. No matching entry is no failure. An entry whose id, account or amount cannot
// be read as an integer fails with the read's text before anything is changed; a failing statement
// stops with the database's text (what was already reversed stays unless the caller rolls back).
// Entries without a source id are never found.
void reverse_ledger_entries(Connection& conn, const std::string& source_type, int64_t source_id);

// Rewrites the stored amount of one entry and moves its account's balance by the difference, so the
// balance still equals the sum of its entries. Only an invoice payment's entry is ever rewritten
// (its payment's amount changed); its direction, date, description and account stay. The same
// amount changes nothing. A move of the balance that check_balance_move refuses is refused with
// kBalanceOverflowText before anything is written; an entry that does not exist fails with the
// no-row outcome.
void set_ledger_entry_amount(Connection& conn, int64_t entry_id, int64_t stored_amount);

// The account a movement goes to. With an id: that id when the account exists and is active, else
// kAccountNotFoundText (never a fallback). Without: the active account flagged default (the lowest id
// when several are), else the active account with the lowest id, else kNoActiveAccountText.
int64_t resolve_default_account(Connection& conn, std::optional<int64_t> account_id);

// Fails with kAccountNotFoundText unless an active account has this id.
void ensure_active_account(Connection& conn, int64_t account_id);

// Clears is_default on every account (active or not) but `keep_id` when one is given.
void clear_default_flags(Connection& conn, std::optional<int64_t> keep_id);

// "cash" for the trimmed texts "cash", "نقد" and "صندوق" (exact, case-sensitive); "bank" for every
// other text and for none.
std::string normalize_account_type(const std::optional<std::string>& text);

// The canonical payment method of a text: trimmed, then compared exactly (case-sensitive) with the
// accepted spellings; "card", "cheque", "other", "credit", "transfer", and "cash" for anything else.
std::string normalize_payment_method(std::string_view text);

// True unless the method normalises to "cheque": cheques never post to the ledger.
bool is_non_cheque_method(std::string_view method);

}  // namespace varqesh
