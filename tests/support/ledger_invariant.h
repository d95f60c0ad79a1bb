// Test support for every test that moves money: the ledger's balance invariant (every account's
// stored balance equals the sum of its ledger entries; an opening balance is itself an entry), and
// a book fixture that checks it after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "db/sqlite.h"
#include "support/temp_home.h"
#include "support/texts.h"
#include "util/error.h"

namespace varqesh::testing {

// Success when every account's balance equals the sum of its entries; otherwise a failure naming
// each account that differs with both figures.
::testing::AssertionResult ledger_balanced(Connection& conn);

// Success when the expenses' and incomes' entries follow their records: every entry of source
// "expense" ("income") names a record that exists and may post (done status, not a cheque), carries
// minus (plus) its total on the account the record names, with its date, and no record has more
// than one entry. A record that may post but has no entry is allowed (its entry can be detached).
::testing::AssertionResult cashflow_postings_follow_records(Connection& conn);

// Success when every contact that has a summary in get_contact_summaries has there the net balance
// of its own ledger (get_contact_ledger); otherwise a failure naming each contact that differs.
::testing::AssertionResult contact_summaries_follow_ledgers(AppHandle& app);

// Success when the contact's statement, read as the ledger screen reads it, adds up to its ledger:
// the debit lines less the credit lines, each by what its columns show (a manual payment: nothing
// once cancelled, else its allocations, what is open of it and its paid_amount; any other line its
// amount), give get_contact_ledger's net balance, and the payments to the contact (those not
// cancelled, the invoice payments and issued cheques on the debit side) give its total_paid.
::testing::AssertionResult statement_adds_up(AppHandle& app, int64_t contact_id);

// The text of the AppError that `f` throws, without U+200C; empty when it throws nothing.
template <class F>
std::string error_text_of(F&& f) {
  try {
    f();
  } catch (const AppError& e) {
    return without_zwnj(e.what());
  }
  return "";
}

// A fresh book whose ledger invariant is checked when the test ends.
class LedgerBookTest : public BookTest {
 protected:
  void TearDown() override { EXPECT_TRUE(ledger_balanced(conn())); }

  // Adds an account straight into the table with balance 0 and no entry; gives its id.
  int64_t add_account_row(const std::string& name, bool is_default = false, bool is_active = true);
  int64_t balance_of(int64_t account_id);
  int64_t entry_count();
  // The id of the seeded cash box "صندوق".
  int64_t cash_box_id();
};

}  // namespace varqesh::testing
