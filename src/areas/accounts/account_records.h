// Records of the financial accounts: the account as the form sends it (FinancialAccountInput), a
// transfer between two accounts (AccountTransferInput), one account as the lists answer it
// (FinancialAccount) and one entry of an account's ledger (AccountLedgerEntry), with their row
// readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/record_fields.h"
#include "db/sqlite.h"
#include "records/input_fields.h"
#include "util/json.h"

namespace varqesh {

struct FinancialAccountInput {
  std::string name;
  std::optional<std::string> account_type;
  std::optional<int64_t> initial_balance;
  std::optional<std::string> bank_name;
  std::optional<std::string> account_number;
  std::optional<std::string> card_number;
  std::optional<std::string> iban;
  std::optional<std::string> branch_name;
  std::optional<std::string> color;
  std::optional<bool> is_default;
  std::optional<std::string> notes;

  static constexpr std::string_view record_name = "FinancialAccountInput";
  // The fields in declaration order, by snake_case key or by position. Stored: the name trimmed, the
  // type normalised, the other texts trimmed with a blank one as NULL, and the bank fields only for
  // a bank account (NULL for any other); the opening balance and the default flag are the
  // statement's own.
  static const InputTable<FinancialAccountInput>& fields();
};

struct AccountTransferInput {
  int64_t source_account_id = 0;
  int64_t destination_account_id = 0;
  int64_t amount = 0;
  std::string transfer_date;
  std::optional<std::string> description;

  static constexpr std::string_view record_name = "AccountTransferInput";
  // Stored as sent, the date trimmed and a blank description as NULL.
  static const InputTable<AccountTransferInput>& fields();
};

struct FinancialAccount {
  int64_t id = 0;
  std::string name;
  std::string account_type;
  int64_t initial_balance = 0;
  int64_t balance = 0;
  std::optional<std::string> bank_name;
  std::optional<std::string> account_number;
  std::optional<std::string> card_number;
  std::optional<std::string> iban;
  std::optional<std::string> branch_name;
  std::optional<std::string> color;
  bool is_default = false;
  bool is_active = true;
  std::optional<std::string> notes;
  std::string created_at;

  // Every key in declared order; absent texts as null.
  Json to_json() const;
  static constexpr const char* ts_name = "FinancialAccount";
  static const RecordTable<FinancialAccount>& table();
};

// The account row query: the columns of its fields, in FinancialAccount's order (a failure
// names the column's index). Callers append their own
// condition (" WHERE id = ?1", " WHERE is_active = 1 ORDER BY ...").
inline constexpr const char* kFinancialAccountSelect =
    "SELECT id, name, account_type, initial_balance, balance, bank_name, account_number, card_number, iban, "
    "branch_name, color, is_default, is_active, notes, created_at FROM financial_accounts";

// The account's fields: its JSON form and its row reader, by column name; the flags are true when
// not 0. A column that cannot be read as its field's kind fails with the database layer's text.
const RecordTable<FinancialAccount>& financial_account_fields();

struct AccountLedgerEntry {
  int64_t id = 0;
  int64_t account_id = 0;
  std::string entry_date;
  int64_t amount = 0;  // signed: negative for money out
  std::string direction;
  std::string source_type;
  std::optional<int64_t> source_id;
  std::optional<int64_t> counterparty_account_id;
  std::optional<std::string> counterparty_account_name;
  std::optional<std::string> description;
  std::string created_at;
  std::optional<std::string> linked_invoice_numbers;
  Json to_json() const;
  static constexpr const char* ts_name = "AccountLedgerEntry";
  static const RecordTable<AccountLedgerEntry>& table();
};

// Its fields, read from the columns of the same names; the first column that does not read fails
// the whole view.
const RecordTable<AccountLedgerEntry>& account_ledger_entry_fields();

}  // namespace varqesh
