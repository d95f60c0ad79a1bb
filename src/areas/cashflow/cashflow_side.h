// The two sides of the cash flow, expenses and incomes: twins served by one body each and told apart
// by CashflowKind. Everything that differs between them is named once, in the side's descriptor: its
// tables and columns (db/schema.h, which the book's schema builds from), its record names, the ledger
// source and direction it posts under, its done status and its own texts. Every table and column
// name a statement of the side is built from comes from here, never from input.
#pragma once

#include <string_view>

#include "areas/accounts/ledger.h"
#include "db/cashflow_statuses.h"
#include "db/schema.h"

namespace varqesh {

enum class CashflowKind { Expense, Income };

struct CashflowSide {
  const CashflowTable& schema;
  std::string_view input_record;  // the input's record name, "ExpenseInput"
  const char* row_record;         // the listed row's record name, "Expense"
  const char* ledger_source;      // the source type of its ledger entries, kSourceExpense
  const char* direction;          // the direction its money moves on the ledger, kLedgerOut
  const char* done_status;        // the stored status of a record whose money moved, kCashflowPaid
  const char* attachment_owner;   // the owner type of its attachments, "expense"
  const char* date_required;      // "تاریخ هزینه الزامی است"
  const char* number_required;    // "شماره هزینه الزامی است"
  const char* not_found;          // "هزینه یافت نشد"
};

inline constexpr CashflowSide kExpenseSide{kExpenseTable,
                                           "ExpenseInput",
                                           "Expense",
                                           kSourceExpense,
                                           kLedgerOut,
                                           kCashflowPaid,
                                           "expense",
                                           "تاریخ هزینه الزامی است",
                                           "شماره هزینه الزامی است",
                                           "هزینه یافت نشد"};
inline constexpr CashflowSide kIncomeSide{kIncomeTable,
                                          "IncomeInput",
                                          "Income",
                                          kSourceIncome,
                                          kLedgerIn,
                                          kCashflowReceived,
                                          "income",
                                          "تاریخ درآمد الزامی است",
                                          "شماره درآمد الزامی است",
                                          "درآمد یافت نشد"};

constexpr const CashflowSide& cashflow_side(CashflowKind kind) {
  return kind == CashflowKind::Expense ? kExpenseSide : kIncomeSide;
}

}  // namespace varqesh
