// One account's ledger (order, the other party's name, the invoices a manual payment settled) and
// the deletion of one entry in both modes over every kind of source, with the balance invariant
// after every case and the book unchanged after every refusal.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>

#include "areas/accounts/account_ledger.h"
#include "areas/accounts/ledger.h"
#include "areas/accounts/ledger_sources.h"
#include "areas/accounts/transfers.h"
#include "areas/cashflow/cashflow.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"
#include "util/money.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::ledger_balanced;
using testing::without_zwnj;

// Stand-ins for an owning area's full delete: each records its call, writes, then fails when told to.
std::vector<std::string> g_calls;
bool g_fail = false;

// The row is deleted before the throw, not after, so a test that finds the book unchanged has
// shown that the caller rolled back work already done.
void fake_invoice_payment_delete(Connection& conn, const LedgerEntryToDelete& e) {
  g_calls.push_back("delete " + std::to_string(e.source_id));
  conn.execute("DELETE FROM document_payments WHERE id = ?1", {e.source_id});
  if (g_fail) throw AppError("reconcile failed");
}

// The same order of steps on contact_manual_payments: note the call, delete the row, then throw,
// so a failure leaves a write that the surrounding transaction has to take back.
void fake_undo(Connection& conn, const LedgerEntryToDelete& e) {
  g_calls.push_back("undo " + std::to_string(e.source_id));
  conn.execute("DELETE FROM contact_manual_payments WHERE id = ?1", {e.source_id});
  if (g_fail) throw AppError("undo failed");
}

// Stands in for the source's owning area for the test's length: the given full delete (the area's
// own detach kept), or none (`fake` null: as if no area registered the type). The area's own entry
// goes back afterwards.
class LedgerSourceStandIn {
 public:
  // The area's entry is taken out of the global table while the members are initialised, before
  // the body adds the replacement: the table throws on a second entry of one type. With a null
  // `fake` nothing is added, and the type stays unregistered until the destructor runs.
  LedgerSourceStandIn(const std::string& type, LedgerSourceStep fake)
      : type_(type), own_(LedgerSourceTable::global().remove(type)) {
    g_calls.clear();
    g_fail = false;
    if (fake != nullptr && own_) {
      // A copy of the area's entry with one step exchanged, so detaching behaves as in the program
      // while the full delete is the test's.
      LedgerSource stand_in = *own_;
      stand_in.delete_whole = fake;
      LedgerSourceTable::global().add(stand_in);
    }
  }
  ~LedgerSourceStandIn() {
    LedgerSourceTable::global().remove(type_);
    if (own_) LedgerSourceTable::global().add(*own_);
  }

 private:
  std::string type_;
  // The entry taken from the table, held here until it is put back; empty when the type had none.
  std::optional<LedgerSource> own_;
};

// A book with a cash box, a bank account, two contacts and three invoices. The insert_ helpers
// write source rows straight into their tables and touch neither ledger nor balance, while post()
// goes through the program's own posting and moves the balance. A test therefore pairs a source
// with its entry itself, and can leave either one out.
class AccountLedgerTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    cash_ = cash_box_id();
    bank_ = add_account_row("بانک");
    // Contact 1 has documents 1 and 3, contact 2 has document 2, and document 3 has no invoice
    // number. Category 900 is the one the expense and income rows below refer to.
    conn().execute_batch(
        "INSERT INTO contacts (id, name) VALUES (1, 'علی'), (2, 'مریم');"
        "INSERT INTO documents (id, contact_id, date, invoice_number) VALUES "
        "  (1, 1, '2024-01-01', 'F-1'), (2, 2, '2024-01-02', 'F-2'), (3, 1, '2024-01-03', NULL);"
        "INSERT INTO expense_categories (id, name) VALUES (900, 'آزمون');"
        "INSERT INTO income_categories (id, name) VALUES (900, 'آزمون');");
  }
  // Posts one entry and gives its id.
  int64_t post(int64_t account, int64_t amount, const char* direction, const std::string& source_type,
               std::optional<int64_t> source_id, const std::string& date = "2024-01-01") {
    // The amount is given positive and `direction` carries the sign: 7 with "out" is listed as -7
    // and lowers the balance by 7.
    post_ledger_entry(conn(), account, date, amount, direction, source_type, source_id, std::nullopt, std::nullopt);
    // Gives the entry's id as long as the ledger row is the last row the posting inserts on this
    // connection.
    return conn().last_insert_rowid();
  }
  // Returns the first column of the one row the query gives, so it also serves to fetch a single
  // id, such as MAX(id).
  int64_t count(const std::string& sql, const SqlParams& params = {}) {
    return conn().query_row(sql, params, [](const Row& r) { return r.integer(0); });
  }
  int64_t entries_of(const std::string& source_type, int64_t source_id) {
    return count("SELECT COUNT(*) FROM account_ledger_entries WHERE source_type = ?1 AND source_id = ?2",
                 {source_type, source_id});
  }
  // The table name is joined into the text because SQL parameters can stand for values but not for
  // names. An empty result means the row is there with a NULL account; tests use it to see that a
  // detach cleared the link.
  std::optional<int64_t> account_column(const std::string& table, int64_t id) {
    return conn().query_row("SELECT account_id FROM " + table + " WHERE id = ?1", {id},
                            [](const Row& r) { return r.opt_integer(0); });
  }
  // Every table a deletion may touch, as text, to show that a refusal changed nothing.
  std::string snapshot() {
    // Two snapshots are compared as plain strings, so the text must depend on the contents alone.
    // ORDER BY 1 fixes the order of the rows, and IFNULL is needed because joining NULL with ||
    // makes the whole row NULL in SQLite.
    std::string out;
    for (
        const char* sql :
        {"SELECT id || ':' || account_id || ':' || amount || ':' || source_type FROM account_ledger_entries",
         "SELECT id || ':' || balance FROM financial_accounts",
         "SELECT id || ':' || IFNULL(account_id, '-') FROM expenses",
         "SELECT id || ':' || IFNULL(account_id, '-') FROM document_payments",
         "SELECT id || ':' || IFNULL(account_id, '-') || ':' || IFNULL(batch_source_id, '-') FROM contact_manual_payments",
         "SELECT id FROM manual_debts", "SELECT id || ':' || status FROM cheques_received",
         "SELECT id FROM account_transfers"})
      for (const std::string& s :
           conn().query_rows(std::string(sql) + " ORDER BY 1", {}, [](const Row& r) { return r.text(0); }))
        out += s + ";";
    return out;
  }
  // Leaves the ledger alone: a test that needs an entry posts it separately. The number is built
  // from the id, so different ids give different numbers, and an empty supplier is stored as NULL.
  void insert_expense(int64_t id, std::optional<int64_t> account, const std::string& supplier = "") {
    conn().execute(
        "INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount, supplier_name, "
        "account_id) VALUES (?1, 'EXP-' || ?1, '2024-01-01', 900, 300, 300, NULLIF(?2, ''), ?3)",
        {id, supplier, account});
  }
  // The counterpart for incomes, with the same 300 and the same handling of an empty name.
  // Expenses and incomes have separate ids, so one id may stand in both tables.
  void insert_income(int64_t id, std::optional<int64_t> account, const std::string& customer = "") {
    conn().execute(
        "INSERT INTO incomes (id, income_number, income_date, category_id, amount, total_amount, customer_name, "
        "account_id) VALUES (?1, 'INC-' || ?1, '2024-01-01', 900, 300, 300, NULLIF(?2, ''), ?3)",
        {id, customer, account});
  }
  // The payment is 700 with nothing remaining, as if fully used up on invoices. A later release is
  // then visible as a remaining amount that rises from 0. `batch_source` is the payment this one
  // was split off from.
  void insert_manual_payment(int64_t id, int64_t contact, std::optional<int64_t> account,
                             std::optional<int64_t> batch_source = std::nullopt) {
    conn().execute(
        "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
        "account_id, batch_source_id) VALUES (?1, ?2, 'pay_to_customer', 700, 0, '2024-01-01', ?3, ?4)",
        {id, contact, account, batch_source});
  }
  // `manual_payment` links the invoice payment to the manual payment its money came from. Neither
  // the document's paid amount nor the manual payment's remaining amount is adjusted here.
  void insert_document_payment(int64_t id, int64_t document, int64_t amount, std::optional<int64_t> account,
                               std::optional<int64_t> manual_payment = std::nullopt) {
    conn().execute(
        "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, account_id, manual_payment_id) "
        "VALUES (?1, ?2, '2024-01-01', ?3, ?4, ?5)",
        {id, document, amount, account, manual_payment});
  }
  // Puts a received and an issued cheque under the same id, both cashed into the bank account. A
  // "cheque_cashed" entry for that id can then be told apart only by its direction: "in" is the
  // received one, "out" the issued one.
  void insert_cheques(int64_t id) {
    conn().execute(
        "INSERT INTO cheques_received (id, cheque_number, bank_name, amount, issue_date, due_date, contact_name, "
        "status, cashed_date, cashed_bank, cashed_reference, cashed_account_id) VALUES "
        "(?1, 'R1', 'ملی', 250, '2024-01-01', '2024-02-01', 'صادرکننده', 'cashed', '2024-02-01', 'ملی', 'REF', ?2)",
        {id, bank_});
    conn().execute(
        "INSERT INTO cheques_issued (id, cheque_number, bank_name, amount, issue_date, due_date, payee_name, "
        "status, cashed_date, cashed_bank, cashed_reference, cashed_account_id) VALUES "
        "(?1, 'I1', 'ملت', 90, '2024-01-01', '2024-02-01', 'گیرنده', 'cashed', '2024-02-01', 'ملت', 'REF', ?2)",
        {id, bank_});
  }
  std::vector<AccountLedgerEntry> ledger(int64_t account) { return get_account_ledger(app_, account); }

  // Ids of the cash box and the bank account, set anew by SetUp for each test.
  int64_t cash_ = 0, bank_ = 0;
};

// ---- The ledger view ----

TEST_F(AccountLedgerTest, EmptyAccountGivesNothingAndAnInactiveOneIsNotFound) {
  EXPECT_TRUE(ledger(bank_).empty());
  // With an entry in place, the refusal below cannot come from an empty ledger; it comes from the
  // account being inactive.
  post(bank_, 50, "in", "income", 1);
  conn().execute("UPDATE financial_accounts SET is_active = 0 WHERE id = ?1", {bank_});
  EXPECT_EQ(error_text_of([&] { ledger(bank_); }), without_zwnj(kAccountNotFoundText));
  // An id with no account gets the same text as an inactive account.
  EXPECT_EQ(error_text_of([&] { ledger(999); }), without_zwnj(kAccountNotFoundText));
}

TEST_F(AccountLedgerTest, NewestDateFirstByTextThenNewestIdFirst) {
  const int64_t a = post(bank_, 1, "in", "x", std::nullopt, "2024-01-02");
  const int64_t b = post(bank_, 1, "in", "x", std::nullopt, "2024-01-10");
  const int64_t c = post(bank_, 1, "in", "x", std::nullopt, "2024-01-10");
  const int64_t d = post(bank_, 1, "in", "x", std::nullopt, "1403/01/01");
  const int64_t e = post(bank_, 1, "in", "x", std::nullopt, "2024-1-5");
  post(cash_, 1, "in", "x", std::nullopt, "2099-01-01");  // another account's entry stays out
  std::vector<int64_t> ids;
  for (const AccountLedgerEntry& entry : ledger(bank_)) ids.push_back(entry.id);
  // Dates compare as text. "2024-1-5" comes first because its sixth character, 1, is above the 0
  // of "2024-01-10"; "1403/01/01" comes last because 1 is below 2. The two entries of "2024-01-10"
  // share a date, so the later id, c, goes before b.
  EXPECT_EQ(ids, (std::vector<int64_t>{e, c, b, a, d}));
}

TEST_F(AccountLedgerTest, NamesTheOtherPartyOfEverySourceAndTheInvoicesAManualPaymentSettled) {
  conn().execute("INSERT INTO manual_debts (id, contact_name, debt_type, issue_date) VALUES (30, 'رضا', 'x', '2024')");
  insert_expense(40, bank_, "تامین‌کننده");
  insert_income(41, bank_, "مشتری");
  insert_cheques(5);
  insert_document_payment(10, 2, 50, bank_);
  insert_manual_payment(20, 1, bank_);
  insert_manual_payment(21, 2, bank_);
  // Both instalments pay document 1, so "F-1" must appear once in the list for payment 20.
  // Document 2 adds "F-2", and document 3 has no number to add, which gives "F-1,F-2".
  for (int64_t dp : {11, 12}) insert_document_payment(dp, 1, 10, std::nullopt, 20);  // two instalments of F-1
  insert_document_payment(13, 2, 10, std::nullopt, 20);
  insert_document_payment(14, 3, 10, std::nullopt, 20);  // an invoice without a number
  // Payment 21 settles just the invoice without a number, so its list is expected to be absent,
  // not an empty text.
  insert_document_payment(15, 3, 10, std::nullopt, 21);

  post(bank_, 100000, "in", kSourceOpening, std::nullopt);
  transfer_between_accounts(app_, AccountTransferInput{bank_, cash_, 100, "2024-01-01", std::nullopt});
  // The cash box is renamed after the transfer. The new name in the bank's ledger shows that the
  // name is looked up when the ledger is read, not kept from the time of the transfer.
  conn().execute("UPDATE financial_accounts SET name = 'صندوق اصلی' WHERE id = ?1", {cash_});
  // What the ledger should show for an entry of this source. An empty `name` or `invoices` means
  // the field must be absent in the answer.
  struct Case {
    const char* source_type;
    const char* direction;
    int64_t source_id;
    std::optional<std::string> name;
    std::optional<std::string> invoices;
  };
  // The cases for ids 41 and 5 check that the table to look in follows from the source type, and
  // for cheques from the direction too, not from the id alone.
  const std::vector<Case> cases = {
      {"document_payment", "in", 10, "مریم", std::nullopt},
      {"manual_payment", "out", 20, "علی", "F-1,F-2"},
      {"manual_payment", "out", 21, "مریم", std::nullopt},
      {"manual_payment", "out", 22, std::nullopt, std::nullopt},  // no longer exists
      {"manual_debt_opening", "in", 30, "رضا", std::nullopt},
      {"manual_debt_payment", "out", 30, "رضا", std::nullopt},
      {"expense", "out", 40, "تامین‌کننده", std::nullopt},
      {"income", "in", 41, "مشتری", std::nullopt},
      {"expense", "out", 41, std::nullopt, std::nullopt},  // an income's id is no expense
      {"cheque_cashed", "in", 5, "صادرکننده", std::nullopt},
      {"cheque_cashed", "out", 5, "گیرنده", std::nullopt},
  };
  // Finds the case again from the id of the entry posted for it. The pointers stay valid because
  // `cases` is const and does not move.
  std::map<int64_t, const Case*> by_entry;
  for (const Case& c : cases) by_entry[post(bank_, 7, c.direction, c.source_type, c.source_id)] = &c;

  const auto rows = ledger(bank_);
  // The extra two are the opening entry and the bank's side of the transfer: 11 cases and 2 make
  // 13 rows.
  ASSERT_EQ(rows.size(), cases.size() + 2);
  for (const AccountLedgerEntry& row : rows) {
    EXPECT_EQ(row.account_id, bank_);
    if (row.source_type == kSourceOpening) {
      EXPECT_EQ(row.counterparty_account_name, std::nullopt);
      continue;
    }
    // The bank is the source of the transfer, so its side is negative and names the cash box as
    // the other party.
    if (row.source_type == kSourceTransfer) {
      EXPECT_EQ(row.amount, -100);
      EXPECT_EQ(row.counterparty_account_id, cash_);
      EXPECT_EQ(row.counterparty_account_name, "صندوق اصلی");  // the current name
      continue;
    }
    // Has to stop the test on an unknown id: the lookup below would otherwise insert a null
    // pointer and then follow it.
    ASSERT_TRUE(by_entry.count(row.id)) << row.id;
    const Case& c = *by_entry[row.id];
    EXPECT_EQ(row.source_type, c.source_type);
    EXPECT_EQ(row.counterparty_account_name, c.name) << c.source_type << " " << c.source_id;
    EXPECT_EQ(row.linked_invoice_numbers, c.invoices) << c.source_type << " " << c.source_id;
    EXPECT_EQ(row.amount, std::string(c.direction) == "out" ? -7 : 7);
  }
  // The same transfer seen from the cash box: the sign is turned round and the bank is the other
  // party.
  const auto other_side = ledger(cash_);
  ASSERT_EQ(other_side.size(), 1u);
  EXPECT_EQ(other_side[0].amount, 100);
  EXPECT_EQ(other_side[0].counterparty_account_name, "بانک");
}

// ---- Deleting an entry ----

TEST_F(AccountLedgerTest, DetachGivesTheMoneyBackAndLeavesTheSourceWithoutAnAccount) {
  // `insert` writes the source row, and `table` is where the row must still be found once its
  // entry is gone.
  struct Case {
    const char* source_type;
    const char* table;
    const char* direction;
    std::function<void()> insert;
  };
  // Each source uses id 7 in its own table, so the entries are kept apart by their source type.
  const std::vector<Case> cases = {
      {"expense", "expenses", "out", [this] { insert_expense(7, bank_); }},
      {"income", "incomes", "in", [this] { insert_income(7, bank_); }},
      {"document_payment", "document_payments", "in", [this] { insert_document_payment(7, 1, 300, bank_); }},
      {"manual_payment", "contact_manual_payments", "out", [this] { insert_manual_payment(7, 1, bank_); }},
  };
  // A starting balance that every case must come back to: an "out" entry of 300 takes it to 700
  // and an "in" entry to 1300, and the deletion has to undo either.
  post(bank_, 1000, "in", kSourceOpening, std::nullopt);
  for (const Case& c : cases) {
    c.insert();
    const int64_t entry = post(bank_, 300, c.direction, c.source_type, 7);
    // With `cascade` false the entry goes and the source keeps its row but loses its account, so
    // it no longer claims money in an account that has no entry for it.
    delete_account_ledger_entry(app_, entry, false);
    EXPECT_EQ(balance_of(bank_), 1000) << c.source_type;
    EXPECT_EQ(entries_of(c.source_type, 7), 0) << c.source_type;
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE id = 7"), 1) << c.source_type;
    EXPECT_EQ(account_column(c.table, 7), std::nullopt) << c.source_type;
    EXPECT_TRUE(ledger_balanced(conn())) << c.source_type;
  }
}

TEST_F(AccountLedgerTest, EitherEntryOfATransferInEitherModeRemovesTheWholeTransfer) {
  post(cash_, 1000, "in", kSourceOpening, std::nullopt);
  // Covers both entries with both modes. Each round makes its own transfer and must leave the book
  // as it found it, or the next round's look-ups would meet leftovers.
  for (const bool from_source_side : {true, false})
    for (const bool cascade : {false, true}) {
      transfer_between_accounts(app_, AccountTransferInput{cash_, bank_, 400, "2024-01-01", std::nullopt});
      const int64_t transfer = count("SELECT MAX(id) FROM account_transfers");
      // Gives one row because the earlier rounds removed their transfers: only the current one has
      // an entry in each account.
      const int64_t entry =
          count("SELECT id FROM account_ledger_entries WHERE source_type = 'transfer' AND account_id = ?1",
                {from_source_side ? cash_ : bank_});
      delete_account_ledger_entry(app_, entry, cascade);
      EXPECT_EQ(entries_of("transfer", transfer), 0);
      EXPECT_EQ(count("SELECT COUNT(*) FROM account_transfers"), 0);
      // The transfer took the cash box from 1000 to 600 and the bank from 0 to 400. Deleting one
      // entry must return both balances, not just that of the account it stood in.
      EXPECT_EQ(balance_of(cash_), 1000);
      EXPECT_EQ(balance_of(bank_), 0);
      EXPECT_TRUE(ledger_balanced(conn()));
    }
}

TEST_F(AccountLedgerTest, FullDeleteOfAnExpenseOrIncomeRemovesTheRecordItsEntriesAndAttachments) {
  // The attachments folder lies beside the database file, so the test needs a book stored on disk:
  // SQLite gives no usable file name for one in memory.
  const char* db_file = sqlite3_db_filename(conn().handle(), "main");
  const std::filesystem::path folder = std::filesystem::path(db_file).parent_path() / "attachments";
  std::filesystem::create_directories(folder);
  for (const CashflowKind kind : {CashflowKind::Expense, CashflowKind::Income}) {
    const bool expense = kind == CashflowKind::Expense;
    CashflowInput in;
    in.date = "2024-03-01";
    in.category_id = 900;
    in.amount = 250;
    in.account_id = bank_;
    // Unlike insert_expense and insert_income, this goes through the program's own path, which
    // posts the ledger entry too. That is why the entry is looked up afterwards and not posted
    // here.
    const int64_t id = add_cashflow(app_, kind, in, std::nullopt);
    const std::string type = expense ? "expense" : "income";
    const std::string stored = type + "-file.pdf";
    testing::write_text_file(folder / stored, "x");
    // No attachment row names this file. It must outlast the delete, which shows that files are
    // removed by their stored name and the folder is not emptied.
    testing::write_text_file(folder / "unrelated.pdf", "keep");
    conn().execute(
        "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name) VALUES (?1, ?2, 'a.pdf', ?3)",
        {type, id, stored});
    const int64_t entry =
        count("SELECT id FROM account_ledger_entries WHERE source_type = ?1 AND source_id = ?2", {type, id});
    delete_account_ledger_entry(app_, entry, true);
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + (expense ? "expenses" : "incomes") + " WHERE id = ?1", {id}),
              0);
    EXPECT_EQ(entries_of(type, id), 0);
    EXPECT_EQ(balance_of(bank_), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM attachments WHERE entity_type = ?1", {type}), 0);
    // The full delete reaches beyond the database: the file on disk has to go along with the
    // attachment row.
    EXPECT_FALSE(std::filesystem::exists(folder / stored)) << type;
    EXPECT_TRUE(std::filesystem::exists(folder / "unrelated.pdf"));
    EXPECT_TRUE(ledger_balanced(conn()));
  }
}

TEST_F(AccountLedgerTest, ManualDebtDetachTakesOneEntryAndFullDeleteTakesTheDebtWithAllItsEntries) {
  conn().execute("INSERT INTO manual_debts (id, contact_name, debt_type, issue_date) VALUES (30, 'رضا', 'x', '2024')");
  // One debt with entries of two source types in two accounts: the cash box stands at 500 and the
  // bank at -250.
  const int64_t opening = post(cash_, 500, "in", "manual_debt_opening", 30);
  const int64_t payment = post(bank_, 200, "out", "manual_debt_payment", 30);
  const int64_t second = post(bank_, 50, "out", "manual_debt_payment", 30);

  delete_account_ledger_entry(app_, payment, false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_ledger_entries WHERE id IN (?1, ?2)", {opening, second}), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_ledger_entries WHERE id = ?1", {payment}), 0);
  // Taking back the 200 payment moves the bank from -250 to -50. The debt's other entries are not
  // touched, though one shares the same type and source id.
  EXPECT_EQ(balance_of(bank_), -50);
  EXPECT_EQ(count("SELECT COUNT(*) FROM manual_debts"), 1);
  EXPECT_TRUE(ledger_balanced(conn()));

  // Deleting any one entry in full goes by the debt, not by the entry's type or account: the
  // opening entry in the cash box goes as well, and both balances return to 0.
  delete_account_ledger_entry(app_, second, true);
  EXPECT_EQ(entry_count(), 0);
  EXPECT_EQ(balance_of(cash_), 0);
  EXPECT_EQ(balance_of(bank_), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM manual_debts"), 0);
}

TEST_F(AccountLedgerTest, ChequeCashingIsUndoneOnlyInFullAndOnlyOnItsOwnTable) {
  insert_cheques(5);
  // The two entries agree in type, source id and account. Together they put the bank at 250 - 90 =
  // 160.
  const int64_t received = post(bank_, 250, "in", "cheque_cashed", 5);
  const int64_t issued = post(bank_, 90, "out", "cheque_cashed", 5);
  const std::string before = snapshot();
  // A cashed cheque has no detached form here: its cashing is either undone as a whole or left as
  // it is.
  EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, received, false); }),
            without_zwnj(kChequeNeedsFullDeleteText));
  EXPECT_EQ(snapshot(), before);

  delete_account_ledger_entry(app_, received, true);
  // 160 less the received cheque's 250 gives -90, which is the issued cheque's entry alone.
  EXPECT_EQ(balance_of(bank_), -90);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_ledger_entries WHERE id = ?1", {issued}), 1);
  using Cheque = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>,
                            std::optional<std::string>, std::optional<int64_t>>;
  // Reads the same columns from either cheque table, so one comparison covers the status and the
  // four cashing details that an undo must clear.
  auto cheque = [&](const char* table) {
    return conn().query_row(
        std::string("SELECT status, cashed_date, cashed_bank, cashed_reference, cashed_account_id FROM ") + table +
            " WHERE id = 5",
        {}, [](const Row& r) {
          return Cheque{r.text(0), r.opt_text(1), r.opt_text(2), r.opt_text(3), r.opt_integer(4)};
        });
  };
  // An undone received cheque goes back to "in_hand"; an issued one, checked further down, goes
  // back to "issued". The cheque with the same id in the other table must keep its status.
  EXPECT_EQ(cheque("cheques_received"), (Cheque{"in_hand", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(std::get<0>(cheque("cheques_issued")), "cashed");

  delete_account_ledger_entry(app_, issued, true);
  EXPECT_EQ(balance_of(bank_), 0);
  EXPECT_EQ(cheque("cheques_issued"), (Cheque{"issued", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(AccountLedgerTest, EntriesWithoutASourceGoInEitherModeAndRefusalsChangeNothing) {
  post(bank_, 1000, "in", kSourceOpening, std::nullopt);
  for (const bool cascade : {false, true}) {
    // An expense entry with no source id has nothing to detach or delete, so both modes come to
    // the same: the entry goes and the balance climbs from 880 back to 1000.
    const int64_t loose = post(bank_, 120, "out", "expense", std::nullopt);
    delete_account_ledger_entry(app_, loose, cascade);
    EXPECT_EQ(balance_of(bank_), 1000);
    EXPECT_TRUE(ledger_balanced(conn()));
  }

  const int64_t opening = count("SELECT id FROM account_ledger_entries WHERE source_type = 'opening'");
  // An adjustment of the opening balance is refused with the same text as the opening entry, even
  // though it carries a source id.
  const int64_t adjustment = post(bank_, 5, "out", kSourceOpeningAdjustment, 3);
  // A source type that no area has registered. Its entry can be posted, but it is refused in both
  // modes with a text that names the type.
  const int64_t unknown = post(bank_, 5, "in", "gift", 3);
  struct Case {
    int64_t entry;
    bool cascade;
    std::string text;
  };
  const std::vector<Case> cases = {
      {opening, false, kOpeningEntryNotDeletableText},       {opening, true, kOpeningEntryNotDeletableText},
      {adjustment, true, kOpeningEntryNotDeletableText},     {unknown, false, unsupported_source_type_text("gift")},
      {unknown, true, unsupported_source_type_text("gift")}, {99999, true, kLedgerEntryNotFoundText},
  };
  const std::string before = snapshot();
  for (const Case& c : cases) {
    EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, c.entry, c.cascade); }), without_zwnj(c.text))
        << c.entry << " " << c.cascade;
    // Checked after each refusal and not once at the end, so a failure points to the case that
    // changed something.
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(AccountLedgerTest, GivingBackABalancePastTheCeilingIsRefused) {
  post(bank_, kMaxMoneyAmount, "in", kSourceOpening, std::nullopt);
  // The balance goes from the ceiling to 5 below it, and the next entry brings it back up.
  // Removing this one would then need the ceiling plus 5, so the deletion is refused although each
  // posting was within range.
  const int64_t out = post(bank_, 5, "out", "adjust", std::nullopt);
  post(bank_, 5, "in", "adjust", std::nullopt);
  EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, out, false); }), without_zwnj(kBalanceOverflowText));
  EXPECT_EQ(balance_of(bank_), kMaxMoneyAmount);
  // The refusal keeps the entry as well as the balance; losing one without the other would break
  // their agreement.
  EXPECT_EQ(entry_count(), 3);
}

TEST_F(AccountLedgerTest, FullDeleteOfAnInvoicePaymentReconcilesTheInvoiceAndReleasesItsManualPayment) {
  // Without a WHERE this sets all three documents. The 350 is deliberately not the sum of their
  // payments, so that a recalculation can be told from a subtraction.
  conn().execute("UPDATE documents SET payable_amount = 1000, paid_amount = 350, remaining_amount = 650");
  insert_manual_payment(20, 1, bank_);
  insert_document_payment(10, 2, 300, bank_, 20);
  insert_document_payment(11, 1, 50, bank_);
  const int64_t entry = post(bank_, 300, "in", "document_payment", 10);
  const int64_t plain = post(bank_, 50, "in", "document_payment", 11);
  // Gives 1 when the document stands as wholly unpaid and 0 otherwise.
  const auto unpaid = [&](int64_t document) {
    return count(
        "SELECT COUNT(*) FROM documents WHERE id = ?1 AND paid_amount = 0 AND remaining_amount = 1000 "
        "AND payment_status = 'unpaid'",
        {document});
  };

  // Document 2 loses its one payment. Its paid amount becomes 0, not 350 - 300 = 50, so it is
  // worked out from the payments that remain and not from the stored figure.
  delete_account_ledger_entry(app_, entry, true);
  EXPECT_EQ(unpaid(2), 1);
  EXPECT_EQ(unpaid(1), 0);
  // The 300 that payment 20 had given to the invoice is free again: its remaining amount rises
  // from 0 to 300 and it counts as active.
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments WHERE id = 20 AND remaining_amount = 300 AND "
                  "status = 'active'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_payments WHERE id = 10"), 0);
  EXPECT_EQ(balance_of(bank_), 50);

  delete_account_ledger_entry(app_, plain, true);
  EXPECT_EQ(unpaid(1), 1);
  // no manual payment to release into: payment 20 is as it was
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments WHERE id = 20 AND remaining_amount = 300"), 1);
  EXPECT_EQ(balance_of(bank_), 0);

  // An entry whose invoice payment is gone cannot be deleted in full.
  const int64_t orphan = post(bank_, 10, "in", "document_payment", 77);
  // The full delete needs the invoice payment's row to know which invoice to reconcile, so it
  // refuses without one. The plain mode below still removes the entry and gives its 10 back.
  EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, orphan, true); }),
            without_zwnj(kDocumentPaymentNotFoundText));
  delete_account_ledger_entry(app_, orphan, false);
  EXPECT_EQ(balance_of(bank_), 0);
}

// With the program's own undo of a manual payment installed.
TEST_F(AccountLedgerTest, FullDeleteOfAManualPaymentUndoesItsInvoicePaymentsAndKeepsSplitOffPayments) {
  post(bank_, 5000, "in", kSourceOpening, std::nullopt);
  conn().execute("UPDATE documents SET payable_amount = 1000, paid_amount = 1000, remaining_amount = 0");
  insert_manual_payment(20, 1, bank_);
  insert_manual_payment(21, 1, bank_, 20);  // a payment split off payment 20
  // Three instalments on two invoices, the higher document first.
  insert_document_payment(10, 2, 100, bank_, 20);
  // Document 2 has two instalments with one of document 1 between them, so the undo has to handle
  // a document that comes up more than once and out of order.
  insert_document_payment(11, 1, 200, bank_, 20);
  insert_document_payment(12, 2, 300, bank_, 20);
  // Each instalment gets an entry of its own for 10, a figure unlike the payment amounts, so the
  // final balance shows what was reversed: the entries, not the payment rows.
  for (int64_t dp : {10, 11, 12}) post(bank_, 10, "in", "document_payment", dp);
  const int64_t entry = post(bank_, 700, "out", "manual_payment", 20);
  post(bank_, 40, "out", "manual_payment", 21);

  // The bank stands at 5000 + 30 - 700 - 40 = 4290 here. The delete gives back the 700 and takes
  // back the three tens, which leaves 4960.
  delete_account_ledger_entry(app_, entry, true);
  // Both invoices are reconciled with nothing paid on them; the third was not touched.
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents WHERE id IN (1, 2) AND paid_amount = 0 AND remaining_amount = 1000 "
                  "AND payment_status = 'unpaid'"),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents WHERE id = 3 AND paid_amount = 1000"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_payments"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_ledger_entries WHERE source_type = 'document_payment'"), 0);
  EXPECT_EQ(entries_of("manual_payment", 20), 0);
  EXPECT_EQ(entries_of("manual_payment", 21), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments WHERE id = 20"), 0);
  // The split-off payment outlives the one it came from, so its link must be cleared: it would
  // otherwise name a row that no longer exists.
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments WHERE id = 21 AND batch_source_id IS NULL"), 1);
  EXPECT_EQ(balance_of(bank_), 5000 - 40);
}

TEST_F(AccountLedgerTest, AFailedOrMissingInvoicePaymentDeleteChangesNothingAndTheAreasOwnLetsTheDeletesThrough) {
  insert_manual_payment(20, 1, bank_);
  insert_document_payment(10, 2, 300, bank_, 20);
  post(bank_, 300, "in", "document_payment", 10);
  const int64_t manual = post(bank_, 700, "out", "manual_payment", 20);
  const int64_t document = count("SELECT id FROM account_ledger_entries WHERE source_type = 'document_payment'");
  const std::string before = snapshot();
  {
    LedgerSourceStandIn fake("document_payment", &fake_invoice_payment_delete);
    g_fail = true;
    EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, document, true); }), "reconcile failed");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"delete 10"}));
    EXPECT_EQ(snapshot(), before);
  }
  {
    // With no entry for the type, the deletion is refused before any step can run, and the text is
    // the one for an unsupported type.
    LedgerSourceStandIn none("document_payment", nullptr);
    EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, document, true); }),
              without_zwnj(unsupported_source_type_text("document_payment")));
    EXPECT_EQ(snapshot(), before);
    // A manual payment goes through its own area's delete, which needs nothing of the invoice side.
    insert_manual_payment(22, 2, bank_);
    // Works while invoice payments have no registered delete, since payment 22 has its own area's
    // entry and no invoice was paid from it.
    delete_account_ledger_entry(app_, post(bank_, 60, "in", "manual_payment", 22), true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments WHERE id = 22"), 0);
  }
  // With the payments area's own delete: the invoice payment goes, its amount back to the manual
  // payment it came from, then the manual payment itself.
  delete_account_ledger_entry(app_, document, true);
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_payments"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments WHERE id = 20 AND remaining_amount = 300 AND "
                  "status = 'active'"),
            1);
  // Must follow the invoice payment's delete for the check above to see the released 300: once
  // this runs, payment 20 itself is gone.
  delete_account_ledger_entry(app_, manual, true);
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments"), 0);
  EXPECT_EQ(entry_count(), 0);
  // The entries of +300 and -700 left the bank at -400. The first delete took it to -700, and the
  // second to 0.
  EXPECT_EQ(balance_of(bank_), 0);
}

TEST_F(AccountLedgerTest, AManualPaymentsFullDeleteIsItsUndoInsideTheDeletesTransaction) {
  insert_manual_payment(20, 1, bank_);
  const int64_t manual = post(bank_, 700, "out", "manual_payment", 20);
  const std::string before = snapshot();
  {
    // A failing undo: what it wrote before failing goes with the rest of the delete.
    LedgerSourceStandIn fake("manual_payment", &fake_undo);
    g_fail = true;
    EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, manual, true); }), "undo failed");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"undo 20"}));
    // The undo had removed payment 20 before it threw. The snapshot covers that table, so equality
    // means the row is back along with its entry and the balance.
    EXPECT_EQ(snapshot(), before);
  }
  {
    LedgerSourceStandIn none("manual_payment", nullptr);
    EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, manual, true); }),
              without_zwnj(unsupported_source_type_text("manual_payment")));
    // Detaching is refused too: that step also belongs to the area's registered entry, so without
    // one neither mode has anything to call.
    EXPECT_EQ(error_text_of([&] { delete_account_ledger_entry(app_, manual, false); }),
              without_zwnj(unsupported_source_type_text("manual_payment")));
    EXPECT_EQ(snapshot(), before);
  }
  {
    // Detaching: the payment stays, without its account.
    delete_account_ledger_entry(app_, manual, false);
    EXPECT_EQ(account_column("contact_manual_payments", 20), std::nullopt);
    // An entry whose payment is gone goes with the payment's other entries.
    const int64_t orphan = post(bank_, 30, "out", "manual_payment", 77);
    // A second entry of the same missing payment, in another account, to show that the delete goes
    // by source and is not limited to one account.
    post(cash_, 5, "out", "manual_payment", 77);
    // A missing manual payment does not stop the full delete, whereas a missing invoice payment
    // does: there is no invoice to reconcile, so clearing the source's entries is enough.
    delete_account_ledger_entry(app_, orphan, true);
    EXPECT_EQ(entries_of("manual_payment", 77), 0);
    EXPECT_EQ(entry_count(), 0);
    EXPECT_TRUE(ledger_balanced(conn()));
  }
}

// Every source type the program meets has its owning area's entry, and the table takes no second
// entry of one type nor one without both steps.
TEST(LedgerSources, EverySourceHasItsOwnersEntryOnce) {
  // The names are expected in alphabetical order. Opening entries and adjustments are absent
  // because they have no source to detach or delete, and they are refused with a text of their
  // own.
  EXPECT_EQ(LedgerSourceTable::global().source_types(),
            (std::vector<std::string>{"cheque_cashed", "document_payment", "expense", "income", "manual_debt_opening",
                                      "manual_debt_payment", "manual_payment", "transfer"}));
  const LedgerSource* expense = LedgerSourceTable::global().find("expense");
  // Stops the test on a null result, since the lines below read through the pointer.
  ASSERT_NE(expense, nullptr);
  EXPECT_NE(expense->delete_record, nullptr);
  EXPECT_EQ(LedgerSourceTable::global().find("gift"), nullptr);
  // A second entry for a type is refused with an exception and does not replace the first, so two
  // areas cannot silently claim the same source. LedgerSourceStandIn must remove before it adds
  // for this reason.
  EXPECT_THROW(LedgerSourceTable::global().add(*expense), std::logic_error);
  EXPECT_THROW(LedgerSourceTable::global().add(LedgerSource{"gift", expense->detach, nullptr}), std::logic_error);
  // The refused entry left no trace: "gift" is still unknown after the exception.
  EXPECT_EQ(LedgerSourceTable::global().find("gift"), nullptr);
}

// ---- Through the dispatcher ----

TEST_F(AccountLedgerTest, CommandsRunThroughTheDispatcherWithTheirArgumentKeys) {
  post(cash_, 800, "in", kSourceOpening, std::nullopt);
  // The outer argument keys are in camel case, as "accountId" and "entryId" below, while the
  // fields inside the transfer record use underscores.
  Reply r = run_command_blocking(app_, "transfer_between_accounts",
                                 Json{{"transfer",
                                       {{"source_account_id", cash_},
                                        {"destination_account_id", bank_},
                                        {"amount", 300},
                                        {"transfer_date", "2024-06-01"}}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());

  r = run_command_blocking(app_, "get_account_ledger", Json{{"accountId", bank_}});
  ASSERT_TRUE(r.ok) << r.error;
  const Json listed = r.answer();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["amount"], 300);
  EXPECT_EQ(listed[0]["counterparty_account_name"], "صندوق");
  // The absent list of invoices arrives as a JSON null, not as an empty text.
  EXPECT_EQ(listed[0]["linked_invoice_numbers"], nullptr);
  const int64_t entry = listed[0]["id"].get<int64_t>();
  // For a transfer's entry the source id is the id of the transfer itself, which the cancel
  // command below takes.
  const int64_t transfer = listed[0]["source_id"].get<int64_t>();

  // `cascade` has no default: leaving it out is an error that names the missing key, so a caller
  // has to choose the mode. The entry stays, and the transfer can still be cancelled.
  r = run_command_blocking(app_, "delete_account_ledger_entry", Json{{"entryId", entry}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "invalid args `cascade` for command `delete_account_ledger_entry`: command delete_account_ledger_entry "
            "missing required key cascade");
  r = run_command_blocking(app_, "cancel_account_transfer", Json{{"transferId", transfer}});
  ASSERT_TRUE(r.ok) << r.error;
  // The cash box went from 800 to 500 with the transfer and is back at 800 once it is cancelled.
  EXPECT_EQ(balance_of(cash_), 800);
  // Both keys are given this time, so the error comes from the deletion itself: cancelling the
  // transfer had already removed this entry with it.
  r = run_command_blocking(app_, "delete_account_ledger_entry", Json{{"entryId", entry}, {"cascade", false}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(without_zwnj(r.error), without_zwnj(kLedgerEntryNotFoundText));
}

}  // namespace
}  // namespace varqesh
