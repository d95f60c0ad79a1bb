// Test support for money-moving tests: the ledger's balance invariant and the postings of the
// expenses and incomes checked against their records.
#include "support/ledger_invariant.h"

#include <algorithm>

#include "dispatch/dispatcher.h"

namespace varqesh::testing {

::testing::AssertionResult ledger_balanced(Connection& conn) {
  struct Mismatch {
    int64_t id, balance, sum;
  };
  // An account's stored balance must equal the sum of its signed entries: 500 and -200 need a
  // balance of 300. COALESCE turns the missing sum of an account without entries into 0, so its
  // balance must be 0.
  const auto rows = conn.query_rows(
      "SELECT a.id, a.balance, COALESCE((SELECT SUM(e.amount) FROM account_ledger_entries e "
      "WHERE e.account_id = a.id), 0) FROM financial_accounts a ORDER BY a.id",
      {}, [](const Row& r) {
        return Mismatch{r.integer(0), r.integer(1), r.integer(2)};
      });
  std::string report;
  for (const Mismatch& m : rows)
    if (m.balance != m.sum)
      report += " account " + std::to_string(m.id) + ": balance " + std::to_string(m.balance) + ", entries sum " +
                std::to_string(m.sum) + ";";
  // Entries of an account that does not exist belong to none of the sums above, so they are
  // counted separately.
  const int64_t orphans = conn.query_row(
      "SELECT COUNT(*) FROM account_ledger_entries WHERE account_id NOT IN (SELECT id FROM financial_accounts)", {},
      [](const Row& r) { return r.integer(0); });
  if (orphans > 0) report += " " + std::to_string(orphans) + " entries name no account;";
  if (report.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ledger out of balance:" << report;
}

::testing::AssertionResult cashflow_postings_follow_records(Connection& conn) {
  std::string report;
  // What differs between the two sides: the status that allows a posting and the sign of its
  // amount. An expense of 500 is posted as -500, an income of 500 as 500. Table and column names
  // are joined into the SQL text because only values can be bound.
  struct Side {
    const char *source, *table, *date, *done, *sign;
  } sides[] = {{"expense", "expenses", "expense_date", "paid", "-"},
               {"income", "incomes", "income_date", "received", ""}};
  for (const Side& s : sides) {
    // Entries that name no record, or differ from the record they name.
    const auto bad = conn.query_rows(
        std::string("SELECT e.id FROM account_ledger_entries e LEFT JOIN ") + s.table +
            " r ON r.id = e.source_id WHERE e.source_type = ?1 AND (r.id IS NULL OR e.amount != " + s.sign +
            "r.total_amount OR e.account_id IS NOT r.account_id OR e.entry_date != r." + s.date +
            " OR r.payment_status != ?2 OR r.payment_method = 'cheque')",
        {s.source, s.done}, [](const Row& r) { return r.integer(0); });
    for (int64_t id : bad)
      report += " " + std::string(s.source) + " entry " + std::to_string(id) + " does not follow its record;";
    // A record may have one entry at most. GROUP BY puts null source ids into one group, hence the
    // optional read.
    const auto doubled = conn.query_rows(
        "SELECT source_id FROM account_ledger_entries WHERE source_type = ?1 GROUP BY source_id HAVING COUNT(*) > 1",
        {s.source}, [](const Row& r) { return r.opt_integer(0); });
    for (const auto& id : doubled)
      report += " " + std::string(s.source) + " " + (id ? std::to_string(*id) : "NULL") + " has several entries;";
  }
  if (report.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "postings out of step:" << report;
}

::testing::AssertionResult contact_summaries_follow_ledgers(AppHandle& app) {
  const Reply summaries = run_command_blocking(app, "get_contact_summaries", Json::object());
  if (!summaries.ok) return ::testing::AssertionFailure() << "get_contact_summaries: " << summaries.error;
  std::string report;
  const Json all = summaries.answer();
  // The summaries are an object keyed by contact id as text, so each key is parsed back to a
  // number for the ledger command. Only contacts listed there are compared.
  for (auto it = all.begin(); it != all.end(); ++it) {
    const Reply ledger = run_command_blocking(app, "get_contact_ledger", Json{{"contactId", std::stoll(it.key())}});
    if (!ledger.ok) {
      // A ledger that fails is noted and the loop goes on, so one report covers the remaining
      // contacts too.
      report += " contact " + it.key() + ": " + ledger.error + ";";
      continue;
    }
    const int64_t listed = it.value()["net_balance"].get<int64_t>();
    const int64_t own = ledger.answer()["net_balance"].get<int64_t>();
    if (listed != own)
      report += " contact " + it.key() + ": list " + std::to_string(listed) + ", ledger " + std::to_string(own) + ";";
  }
  if (report.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "contact list and ledgers differ:" << report;
}

::testing::AssertionResult statement_adds_up(AppHandle& app, int64_t contact_id) {
  // Rebuilds the ledger's net_balance and total_paid from the statement's lines alone, so the two
  // commands are checked against each other.
  const Reply ledger = run_command_blocking(app, "get_contact_ledger", Json{{"contactId", contact_id}});
  const Reply lines = run_command_blocking(app, "get_contact_transactions", Json{{"contactId", contact_id}});
  if (!ledger.ok || !lines.ok) return ::testing::AssertionFailure() << ledger.error << " " << lines.error;
  int64_t balance = 0, paid = 0;
  for (const Json& t : lines.answer()) {
    const bool manual = t["source"] == "manual";
    // A substring match, so a longer status containing the word counts as well; a null status is
    // not cancelled.
    const bool cancelled =
        t["status"].is_string() && t["status"].get<std::string>().find("cancelled") != std::string::npos;
    int64_t shown = t["amount"].get<int64_t>();
    if (manual) {
      // A manual line counts by its parts, not its face amount: allocations, plus what remains,
      // plus what was paid. With allocations of 300, 500 remaining and 200 paid it shows 1000. A
      // cancelled one shows 0.
      shown = 0;
      if (!cancelled) {
        for (const Json& a : t["allocations"].is_array() ? t["allocations"] : Json::array())
          shown += a["amount"].get<int64_t>();
        // A null remaining_amount means the full amount still stands; a negative one is raised to
        // 0 below.
        const int64_t base =
            t["remaining_amount"].is_null() ? t["amount"].get<int64_t>() : t["remaining_amount"].get<int64_t>();
        shown += std::max<int64_t>(base, 0) + (t["paid_amount"].is_null() ? 0 : t["paid_amount"].get<int64_t>());
      }
    }
    // Debits raise the balance and credits lower it; a line with another flow leaves it unchanged.
    if (t["flow"] == "debit") balance += shown;
    if (t["flow"] == "credit") balance -= shown;
    // Manual lines qualify by payment type, whatever their flow; the others by source and a debit
    // flow. The sum takes the line's full amount, not the shown part.
    const bool payment =
        manual ? t["manual_payment_type"] == "pay_to_customer" && !cancelled
               : (t["source"] == "document_payment" || t["source"] == "cheque_issued") && t["flow"] == "debit";
    if (payment) paid += t["amount"].get<int64_t>();
  }
  const Json summary = ledger.answer();
  std::string report;
  if (balance != summary["net_balance"].get<int64_t>())
    report += " lines add up to " + std::to_string(balance) + ", net balance " + summary["net_balance"].dump() + ";";
  if (paid != summary["total_paid"].get<int64_t>())
    report += " payments add up to " + std::to_string(paid) + ", total paid " + summary["total_paid"].dump() + ";";
  if (report.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "contact " << contact_id << ":" << report;
}

// Inserts the row directly, without a command or a ledger entry; the balance is left to the
// column's default. The type is 'bank' for every row added here.
int64_t LedgerBookTest::add_account_row(const std::string& name, bool is_default, bool is_active) {
  conn().execute(
      "INSERT INTO financial_accounts (name, account_type, is_default, is_active) VALUES (?1, 'bank', ?2, ?3)",
      {name, is_default ? 1 : 0, is_active ? 1 : 0});
  return conn().last_insert_rowid();
}

// Reads the stored balance column, not the sum of entries; ledger_balanced is what compares the
// two.
int64_t LedgerBookTest::balance_of(int64_t account_id) {
  return conn().query_row("SELECT balance FROM financial_accounts WHERE id = ?1", {account_id},
                          [](const Row& r) { return r.integer(0); });
}

int64_t LedgerBookTest::entry_count() {
  return conn().query_row("SELECT COUNT(*) FROM account_ledger_entries", {}, [](const Row& r) { return r.integer(0); });
}

int64_t LedgerBookTest::cash_box_id() {
  // Found by its stored name; should several accounts share it, the lowest id wins.
  return conn().query_row("SELECT id FROM financial_accounts WHERE name = 'صندوق' ORDER BY id LIMIT 1", {},
                          [](const Row& r) { return r.integer(0); });
}

}  // namespace varqesh::testing
