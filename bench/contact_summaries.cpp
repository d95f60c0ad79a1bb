// The contacts' reads at scale, each beside what plain SQL does for the same answer, round by round in
// the same run, at several sizes so that the growth shows:
//  - get_contact_summaries (through run_command_blocking, as the page calls it) on a book of N
//    contacts, beside the same figures computed by one GROUP BY statement on a bare connection to
//    the same file;
//  - get_contacts_page, the contact screen's page of 20 rows (the first page, read again and after a
//    change of the book, and a search by a name word, by a name and a number, by a phone), beside one statement of the count and the totals of
//    the same matches and the statement of the same 20 rows, on a connection of the program's own
//    (which has the search and order functions the page's filter uses);
//  - get_contact_transactions and get_contact_ledger of one contact of 5,000 and 15,000 lines, each
//    the first call of a program just started on the book (a fresh host), beside `sqlite3 -readonly
//    -json` running the same statements (process start included).
//
//   varqesh-bench-summaries --work DIR [--rounds N] [--contacts 3000,10000,30000,100000] [--pages 3000,30000]
//                           [--lines 5000,15000]
//
// Each contact has rows of every source that counts in its figures: a sale paid in part, a purchase
// every other contact, a proforma every tenth, an instalment sale every twentieth, a receipt that a
// payment to the contact took back, that payment with the debt it paid and the credit it left, a
// cancelled receipt every fifth, a receivable debt every third, an issued and a received cheque
// every fourth; a phone, and a name with a number and one of two family names. The rows are
// written by SQL (the figures read them as the program writes them); the book is made by the
// program's first start in a data home of its own under DIR.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "areas/contacts/contact_rows.h"
#include "db/sqlite.h"
#include "dispatch/dispatcher.h"
#include "timing.h"
#include "util/json.h"
#include "util/text.h"

namespace varqesh::bench {
namespace {

namespace fs = std::filesystem;
void line(const std::string& name, double value, const char* unit) {
  std::printf("%-52s %12.2f %s\n", (name + ":").c_str(), value, unit);
}

[[noreturn]] void fail(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "[Bench] %s\n", what.c_str());
  std::exit(1);
}

// The rows of N contacts; ids are the contact's id times 10 plus the row's place.
std::string fill_sql(int contacts) {
  const std::string n = std::to_string(contacts);
  const std::string each = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ") ";
  return "BEGIN;" + each +
         "INSERT INTO contacts (id, name, phone_fax) SELECT i, 'طرف‌حساب ' || i || CASE WHEN i % 10 = 0 THEN ' رضایی' "
         "ELSE ' کریمی' END, '0912' || printf('%07d', i) FROM n;" +
         each +
         "INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, "
         "payable_amount, paid_amount, remaining_amount, payment_status) "
         "SELECT i * 10, i, '2024-01-' || printf('%02d', 1 + i % 28), 'S' || i, 'sale', 'sale', 'invoice', "
         "1000000 + (i % 7) * 1000, 300000, 700000 + (i % 7) * 1000, 'partial' FROM n "
         "UNION ALL SELECT i * 10 + 1, i, '2024-02-03', 'P' || i, 'purchase', 'purchase', 'invoice', 400000, 0, "
         "400000, 'unpaid' FROM n WHERE i % 2 = 0 "
         "UNION ALL SELECT i * 10 + 2, i, '2024-02-04', 'F' || i, 'sale', 'sale', 'proforma', 900000, 0, 900000, "
         "'unpaid' FROM n WHERE i % 10 = 0;" +
         each +
         "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status) "
         "SELECT i * 10, i * 10, '2024-01-20', 300000, 'cash', 'completed' FROM n;" +
         each +
         "INSERT INTO installment_sales (id, document_id, total_amount, installment_amount, total_with_profit, "
         "paid_amount, remaining_amount, number_of_installments, start_date, remaining_installments, status) "
         "SELECT i, i * 10, 1000000 + (i % 7) * 1000, 500000, 1000000 + (i % 7) * 1000, 300000, "
         "700000 + (i % 7) * 1000, 2, '2024-02-01', 2, 'active' FROM n WHERE i % 20 = 0;" +
         each +
         "INSERT INTO installments (id, installment_sale_id, document_id, installment_number, due_date, amount, "
         "remaining_amount, status) SELECT i * 10, i, i * 10, 1, '2024-02-01', 500000, 500000, 'unpaid' FROM n "
         "WHERE i % 20 = 0;" +
         each +
         "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
         "payment_method, status, is_auto_credit, batch_source_id) "
         "SELECT i * 10, i, 'receive_from_customer', 200000, 0, '2024-03-01', 'cash', 'settled', 0, NULL FROM n "
         "UNION ALL SELECT i * 10 + 1, i, 'pay_to_customer', 500000, 0, '2024-03-02', 'cash', 'settled', 0, NULL "
         "FROM n "
         "UNION ALL SELECT i * 10 + 2, i, 'receive_from_customer', 200000, 200000, '2024-03-02', 'cash', 'active', 1, "
         "i * 10 + 1 FROM n "
         "UNION ALL SELECT i * 10 + 3, i, 'receive_from_customer', 70000, 70000, '2024-03-03', 'card', 'cancelled', "
         "0, NULL FROM n WHERE i % 5 = 0;" +
         each +
         "INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, "
         "status) SELECT i * 10, i, 'x', 'payable', 100000, 0, '2024-02-10', 'paid' FROM n "
         "UNION ALL SELECT i * 10 + 1, i, 'x', 'receivable', 50000, 50000, '2024-02-11', 'active' FROM n "
         "WHERE i % 3 = 0;" +
         each +
         "INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount) "
         "SELECT i * 10 + 1, 'manual_payment', i * 10, 200000 FROM n "
         "UNION ALL SELECT i * 10 + 1, 'manual_debt', i * 10, 100000 FROM n;" +
         each +
         "INSERT INTO cheques_issued (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, "
         "payee_name, status) SELECT i, 'I' || i, 'ملت', 40000, '2024-04-01', '2024-05-01', i, 'x', 'cashed' "
         "FROM n WHERE i % 4 = 0;" +
         each +
         "INSERT INTO cheques_received (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, "
         "contact_name, status) SELECT i, 'R' || i, 'ملی', 60000, '2024-04-01', '2024-05-02', i, 'x', 'pending' "
         "FROM n WHERE i % 4 = 1;"
         "COMMIT;";
}

// Every figure of get_contact_summaries by one GROUP BY over the sources, as plain SQL can put
// them for this book (no text in its types to trim, no total beyond 64 bits): the summaries' own
// sums, and the net balance as the statements fold it.
const std::string kParts =
    "WITH listed AS (SELECT id, contact_id FROM contact_manual_payments "
    "  WHERE NOT (payment_type = 'pay_to_customer' AND remaining_amount = 0 AND status LIKE '%cancelled%')), "
    "parts(contact_id, docs, sales, debt, receipts, payments, instalments, net, cheque) AS ("
    " SELECT d.contact_id, 1, CASE WHEN COALESCE(d.document_type, d.type, 'sale') = 'sale' THEN d.payable_amount "
    "  ELSE 0 END, CASE WHEN COALESCE(d.document_type, d.type, 'sale') != 'sale' OR d.payment_status = 'paid' "
    "  THEN 0 ELSE MAX(0, d.payable_amount - COALESCE((SELECT SUM(p.payment_amount) FROM document_payments p "
    "  WHERE p.document_id = d.id AND p.status = 'completed'), 0)) END, 0, 0, 0, "
    "  CASE WHEN d.payable_amount <= 0 THEN 0 WHEN d.document_type IN ('purchase', 'return_sale') "
    "  THEN -d.payable_amount ELSE d.payable_amount END, 0 "
    " FROM documents d WHERE d.contact_id IS NOT NULL AND COALESCE(d.invoice_kind, 'invoice') != 'proforma' "
    " UNION ALL SELECT d.contact_id, 0, 0, 0, 0, 0, 0, CASE WHEN dp.payment_amount <= 0 THEN 0 "
    "  WHEN d.document_type IN ('purchase', 'return_sale') THEN dp.payment_amount ELSE -dp.payment_amount END, "
    "  dp.payment_method = 'cheque' "
    " FROM document_payments dp JOIN documents d ON d.id = dp.document_id "
    " WHERE d.contact_id IS NOT NULL AND COALESCE(d.invoice_kind, 'invoice') != 'proforma' AND NOT EXISTS "
    "  (SELECT 1 FROM listed l WHERE l.id = dp.manual_payment_id AND l.contact_id = d.contact_id) "
    " UNION ALL SELECT m.contact_id, 0, 0, 0, "
    "  CASE WHEN m.payment_type = 'receive_from_customer' AND m.is_auto_credit = 0 AND m.status != 'cancelled' "
    "  THEN m.amount ELSE 0 END, CASE WHEN m.payment_type = 'pay_to_customer' AND m.is_auto_credit = 0 "
    "  AND m.status != 'cancelled' THEN m.amount ELSE 0 END, 0, "
    "  CASE WHEN m.status LIKE '%cancelled%' THEN 0 "
    "  WHEN m.is_auto_credit != 0 AND EXISTS (SELECT 1 FROM contact_manual_payments b WHERE b.id = m.batch_source_id "
    "   AND b.contact_id = m.contact_id AND b.payment_type = 'pay_to_customer' AND b.is_auto_credit = 0 "
    "   AND b.status NOT LIKE '%cancelled%') THEN 0 "
    "  ELSE (CASE WHEN m.payment_type = 'pay_to_customer' AND m.is_auto_credit = 0 THEN 1 ELSE -1 END) * ("
    "   COALESCE((SELECT SUM(a.payment_amount) FROM document_payments a WHERE a.manual_payment_id = m.id), 0) "
    "   + MAX(m.remaining_amount, 0) + CASE WHEN m.payment_type = 'pay_to_customer' AND m.is_auto_credit = 0 THEN "
    "   COALESCE((SELECT SUM(c.amount) FROM contact_payment_consumptions c WHERE c.payment_id = m.id "
    "    AND c.consumed_kind IN ('manual_payment', 'manual_debt')), 0) "
    "   + COALESCE((SELECT SUM(k.amount) FROM contact_manual_payments k WHERE k.batch_source_id = m.id "
    "    AND k.is_auto_credit != 0 AND k.contact_id = m.contact_id AND k.status NOT LIKE '%cancelled%'), 0) "
    "   ELSE COALESCE((SELECT SUM(c.amount) FROM contact_payment_consumptions c WHERE c.consumed_id = m.id "
    "    AND c.consumed_kind IN ('manual_payment', 'credit')), 0) END) END, "
    "  m.payment_method = 'cheque' AND m.status != 'cancelled' "
    " FROM contact_manual_payments m "
    " UNION ALL SELECT d.contact_id, 0, 0, 0, 0, 0, ist.remaining_amount, 0, 0 FROM installment_sales ist "
    "  JOIN documents d ON d.id = ist.document_id WHERE d.contact_id IS NOT NULL AND ist.status IN ('active', 'overdue') "
    " UNION ALL SELECT contact_id, 0, 0, 0, 0, 0, 0, (CASE WHEN debt_type = 'payable' THEN -1 ELSE 1 END) * ("
    "  CASE WHEN status = 'active' AND remaining_amount > 0 THEN remaining_amount ELSE 0 END + paid), 0 FROM ("
    "  SELECT m.*, COALESCE((SELECT SUM(c.amount) FROM contact_payment_consumptions c WHERE c.consumed_id = m.id "
    "  AND c.consumed_kind IN ('manual_debt', 'credit_debt')), 0) AS paid FROM manual_debts m "
    "  WHERE m.contact_id IS NOT NULL) WHERE (status = 'active' AND remaining_amount > 0) OR paid > 0 "
    " UNION ALL SELECT contact_id, 0, 0, 0, 0, 0, 0, CASE WHEN document_id IS NULL AND amount > 0 "
    "  AND TRIM(status) IN ('issued', 'cashed', 'delivered') THEN amount ELSE 0 END, 0 FROM cheques_issued "
    "  WHERE contact_id IS NOT NULL "
    " UNION ALL SELECT contact_id, 0, 0, 0, 0, 0, 0, 0, 0 FROM cheques_received WHERE contact_id IS NOT NULL) ";
// The same figures by one GROUP BY that reads each source once: what the payments to the contacts
// recorded, what the invoice payments paid of each invoice and of each manual payment, and the
// credits each payment to a contact left, each grouped once from its table (through the indexes
// that give them in order), beside the rows of every source (a manual payment that a row names
// found by its id), then every contact's parts summed.
// This is the anchor of get_contact_summaries: plain SQL at its quickest for these figures.
const std::string kGroupBy =
    "WITH settled AS (SELECT payment_id AS id, SUM(amount) AS amount FROM contact_payment_consumptions "
    "  WHERE consumed_kind IN ('manual_payment', 'manual_debt') GROUP BY payment_id), "
    "taken AS (SELECT consumed_id AS id, "
    "  SUM(CASE WHEN consumed_kind IN ('manual_payment', 'credit') THEN amount ELSE 0 END) AS of_payment, "
    "  SUM(CASE WHEN consumed_kind IN ('manual_debt', 'credit_debt') THEN amount ELSE 0 END) AS of_debt "
    "  FROM contact_payment_consumptions GROUP BY consumed_id), "
    "done AS (SELECT document_id AS id, SUM(payment_amount) AS amount FROM document_payments "
    "  WHERE status = 'completed' GROUP BY document_id), "
    "made AS (SELECT manual_payment_id AS id, SUM(payment_amount) AS amount FROM document_payments "
    "  WHERE manual_payment_id IS NOT NULL GROUP BY manual_payment_id), "
    "credits AS (SELECT batch_source_id AS id, contact_id, SUM(amount) AS amount FROM contact_manual_payments "
    "  WHERE is_auto_credit != 0 AND status NOT LIKE '%cancelled%' AND batch_source_id IS NOT NULL "
    "  GROUP BY batch_source_id, contact_id), "
    "parts(contact_id, docs, sales, debt, receipts, payments, instalments, net, cheque) AS ("
    " SELECT d.contact_id, 1, CASE WHEN COALESCE(d.document_type, d.type, 'sale') = 'sale' THEN d.payable_amount "
    "  ELSE 0 END, CASE WHEN COALESCE(d.document_type, d.type, 'sale') != 'sale' OR d.payment_status = 'paid' "
    "  THEN 0 ELSE MAX(0, d.payable_amount - COALESCE(done.amount, 0)) END, 0, 0, 0, "
    "  CASE WHEN d.payable_amount <= 0 THEN 0 WHEN d.document_type IN ('purchase', 'return_sale') "
    "  THEN -d.payable_amount ELSE d.payable_amount END, 0 "
    " FROM documents d LEFT JOIN done ON done.id = d.id "
    " WHERE d.contact_id IS NOT NULL AND COALESCE(d.invoice_kind, 'invoice') != 'proforma' "
    " UNION ALL SELECT d.contact_id, 0, 0, 0, 0, 0, 0, CASE WHEN dp.payment_amount <= 0 THEN 0 "
    "  WHEN d.document_type IN ('purchase', 'return_sale') THEN dp.payment_amount ELSE -dp.payment_amount END, "
    "  dp.payment_method = 'cheque' "
    " FROM document_payments dp JOIN documents d ON d.id = dp.document_id LEFT JOIN contact_manual_payments l "
    "  ON l.id = dp.manual_payment_id AND l.contact_id = d.contact_id "
    "  AND NOT (l.payment_type = 'pay_to_customer' AND l.remaining_amount = 0 AND l.status LIKE '%cancelled%') "
    " WHERE d.contact_id IS NOT NULL AND COALESCE(d.invoice_kind, 'invoice') != 'proforma' AND l.id IS NULL "
    " UNION ALL SELECT m.contact_id, 0, 0, 0, "
    "  CASE WHEN m.payment_type = 'receive_from_customer' AND m.is_auto_credit = 0 AND m.status != 'cancelled' "
    "  THEN m.amount ELSE 0 END, CASE WHEN (m.payment_type = 'pay_to_customer' AND m.is_auto_credit = 0) AND m.status != 'cancelled' THEN m.amount ELSE 0 END, 0, "
    "  CASE WHEN m.status LIKE '%cancelled%' THEN 0 WHEN m.is_auto_credit != 0 AND b.id IS NOT NULL THEN 0 "
    "  ELSE (CASE WHEN (m.payment_type = 'pay_to_customer' AND m.is_auto_credit = 0) THEN 1 ELSE -1 END) * (COALESCE(made.amount, 0) + MAX(m.remaining_amount, 0) "
    "   + CASE WHEN (m.payment_type = 'pay_to_customer' AND m.is_auto_credit = 0) THEN COALESCE(settled.amount, 0) + COALESCE(k.amount, 0) "
    "   ELSE COALESCE(taken.of_payment, 0) END) END, "
    "  m.payment_method = 'cheque' AND m.status != 'cancelled' "
    " FROM contact_manual_payments m LEFT JOIN contact_manual_payments b ON b.id = m.batch_source_id "
    "  AND b.contact_id = m.contact_id AND b.payment_type = 'pay_to_customer' AND b.is_auto_credit = 0 "
    "  AND b.status NOT LIKE '%cancelled%' LEFT JOIN made ON made.id = m.id LEFT JOIN settled ON settled.id = m.id "
    "  LEFT JOIN taken ON taken.id = m.id LEFT JOIN credits k ON k.id = m.id AND k.contact_id = m.contact_id "
    " UNION ALL SELECT d.contact_id, 0, 0, 0, 0, 0, ist.remaining_amount, 0, 0 FROM installment_sales ist "
    "  JOIN documents d ON d.id = ist.document_id WHERE d.contact_id IS NOT NULL AND ist.status IN ('active', 'overdue') "
    " UNION ALL SELECT m.contact_id, 0, 0, 0, 0, 0, 0, (CASE WHEN m.debt_type = 'payable' THEN -1 ELSE 1 END) * ("
    "  CASE WHEN m.status = 'active' AND m.remaining_amount > 0 THEN m.remaining_amount ELSE 0 END "
    "  + COALESCE(taken.of_debt, 0)), 0 FROM manual_debts m LEFT JOIN taken ON taken.id = m.id "
    "  WHERE m.contact_id IS NOT NULL AND ((m.status = 'active' AND m.remaining_amount > 0) OR taken.of_debt > 0) "
    " UNION ALL SELECT contact_id, 0, 0, 0, 0, 0, 0, CASE WHEN document_id IS NULL AND amount > 0 "
    "  AND TRIM(status) IN ('issued', 'cashed', 'delivered') THEN amount ELSE 0 END, 0 FROM cheques_issued "
    "  WHERE contact_id IS NOT NULL "
    " UNION ALL SELECT contact_id, 0, 0, 0, 0, 0, 0, 0, 0 FROM cheques_received WHERE contact_id IS NOT NULL) "
    "SELECT p.contact_id, SUM(docs), SUM(sales), SUM(debt), SUM(receipts), SUM(payments), SUM(instalments), "
    " SUM(net), MAX(cheque) FROM parts p JOIN contacts c ON c.id = p.contact_id GROUP BY p.contact_id";

// ---- The contacts page ----

// The page's filter of a search, as get_contacts_page writes it: the search key (?1) inside the
// name, the address line's parts with their labels, the tag names, the main phone, the national id
// and the economic number.
const char* kSearchFilter =
    " WHERE 1 AND (search_key_has(c.name, ?1) OR search_key_has('استان: ' || NULLIF(TRIM(c.province), ''), ?1) "
    "OR search_key_has('شهرستان: ' || NULLIF(TRIM(c.city), ''), ?1) OR search_key_has(c.address_detail, ?1) "
    "OR search_key_has('کد پستی: ' || NULLIF(TRIM(c.postal_code), ''), ?1) "
    "OR EXISTS (SELECT 1 FROM contact_tags ct INNER JOIN tags t ON t.id = ct.tag_id "
    "WHERE ct.contact_id = c.id AND search_key_has(t.name, ?1)) "
    "OR search_key_has(COALESCE(NULLIF(TRIM(c.phone_fax), ''), c.phone), ?1) OR search_key_has(c.national_id, ?1) "
    "OR search_key_has(c.economic_number, ?1))";

// The parts of the GROUP BY with the contacts the filter matches (`matching`) chosen in each of its
// sources, so that a search that keeps a few contacts reads their rows alone.
std::string parts_of_matches(const std::string& filter) {
  std::string sql = kParts;
  const auto replace_all = [&sql](const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = sql.find(from, at)) != std::string::npos; at += to.size())
      sql.replace(at, from.size(), to);
  };
  replace_all("contact_id IS NOT NULL", "contact_id IN (SELECT id FROM matching)");
  replace_all("FROM contact_manual_payments m  UNION ALL",
              "FROM contact_manual_payments m WHERE m.contact_id IN (SELECT id FROM matching) UNION ALL");
  replace_all("WITH listed AS", "WITH matching AS (SELECT c.id FROM contacts c" + filter + "), listed AS");
  return sql;
}

struct PageCase {
  const char* name;
  std::string search;         // empty: the first page
  bool after_change = false;  // each round's read follows a change of the book
};

// The first page again and again (the book as it was: what the screen reads when it comes back to
// the list or pages through it), the first page after a change of the book (what it reads after the
// user saved something), and the searches.
std::vector<PageCase> page_cases() {
  return {{"first page", ""},
          {"first page after a change", "", true},
          {"search by a name word", "رضایی"},
          {"search by a name and a number", "طرف‌حساب 123"},
          {"search by a phone", "09120001234"}};
}

struct PageFigures {
  double program_ms = 0;
  double anchor_ms = 0;
};

// The page's totals and count beside one statement's, and the same 20 rows; the run fails when
// they differ.
PageFigures run_page(AppHandle& app, Connection& plain, const PageCase& c, int rounds) {
  const std::string filter = c.search.empty() ? " WHERE 1" : kSearchFilter;
  const SqlParams params = c.search.empty() ? SqlParams{} : SqlParams{search_key(c.search)};
  const std::string totals_sql =
      // The first page: every contact, its sources read whole.
      (c.search.empty() ? kParts + ", matching AS (SELECT c.id FROM contacts c) " : parts_of_matches(filter)) +
      "SELECT (SELECT COUNT(*) FROM matching), COALESCE(SUM(MAX(net, 0)), 0), COALESCE(SUM(MAX(-net, 0)), 0), "
      "COALESCE(SUM(paid), 0) FROM (SELECT contact_id, SUM(net) AS net, SUM(payments) AS paid FROM parts "
      "WHERE contact_id IN (SELECT id FROM matching) GROUP BY contact_id)";
  const std::string rows_sql = std::string(kFewContactsSelectSql) + filter + " ORDER BY c.name, c.id LIMIT 20";
  Json query = Json::object();
  query["limit"] = 20;
  if (!c.search.empty()) query["search"] = c.search;
  const Json args = Json{{"query", query}};
  std::vector<double> program, anchor;
  for (int round = 0; round <= rounds; ++round) {
    // A change that leaves every figure as it was but is a change of the book all the same.
    if (c.after_change) app.lock_db().conn().execute("UPDATE contacts SET name = name WHERE id = 1");
    auto t0 = Clock::now();
    Reply r = run_command_blocking(app, "get_contacts_page", args);
    const double p = ms_since(t0);
    if (!r.ok) fail("get_contacts_page: " + r.error);
    t0 = Clock::now();
    std::vector<int64_t> totals;
    size_t rows = 0;
    {
      Transaction tx(plain);
      totals = plain.query_row(totals_sql, params, [](const Row& row) {
        return std::vector<int64_t>{row.integer(0), row.integer(1), row.integer(2), row.integer(3)};
      });
      rows = plain.query_rows(rows_sql, params, [](const Row& row) { return row.integer(0); }).size();
      tx.commit();
    }
    const double a = ms_since(t0);
    const Json answer = r.answer();
    const Json expected = Json{{"debt", totals[1]}, {"credit", totals[2]}, {"payment", totals[3]}};
    if (answer["total"].get<int64_t>() != totals[0] || answer["totals"] != expected || answer["rows"].size() != rows)
      fail(std::string(c.name) + ": the page (" + answer["totals"].dump() + ", " + answer["total"].dump() +
           " matches) differs from the statement (" + expected.dump() + ", " + std::to_string(totals[0]) + ")");
    if (round == 0) continue;
    program.push_back(p);
    anchor.push_back(a);
  }
  return {median(program), median(anchor)};
}

// ---- One contact's statement ----

// A contact of `lines` lines: a quarter invoices, a quarter payments on them, a quarter receipts,
// an eighth open debts, an eighth issued cheques; its rows' ids start at `base`.
std::string statement_sql(int64_t contact_id, int lines, int64_t base) {
  const std::string id = std::to_string(contact_id);
  const std::string b = std::to_string(base);
  const auto each = [](int count) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ") ";
  };
  const std::string day =
      "'20' || printf('%02d', 20 + i % 5) || '-' || printf('%02d', 1 + i % 12) || '-' || "
      "printf('%02d', 1 + i % 28)";
  const int q = lines / 4;
  return "BEGIN; INSERT INTO contacts (id, name) VALUES (" + id + ", 'پرکار " + id + "');" + each(q) +
         "INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, "
         "payable_amount, paid_amount, remaining_amount, payment_status) SELECT " +
         b + " + i, " + id + ", " + day +
         ", 'L' || i, 'sale', 'sale', 'invoice', 500000 + i, 200000, 300000 + i, 'partial' FROM n;" + each(q) +
         "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status, "
         "description) SELECT " +
         b + " + i, " + b + " + i, " + day +
         ", 200000, 'cash', 'completed', "
         "'دریافت نقدی فاکتور ' || i FROM n;" +
         each(q) +
         "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
         "payment_method, status, is_auto_credit, description) SELECT " +
         b + " + i, " + id + ", 'receive_from_customer', 90000, 90000, " + day +
         ", 'card', 'active', 0, 'واریز ' || i FROM n;" + each(q / 2) +
         "INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, "
         "status) SELECT " +
         b + " + i, " + id + ", 'x', 'receivable', 70000, 70000, " + day + ", 'active' FROM n;" +
         each(lines - 3 * q - q / 2) +
         "INSERT INTO cheques_issued (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, "
         "payee_name, status) SELECT " +
         b + " + i, 'Q' || i, 'ملت', 40000, " + day + ", " + day + ", " + id + ", 'x', 'issued' FROM n; COMMIT;";
}

// The statements get_contact_transactions runs for the contact, as the sqlite3 tool runs them (its
// SUM for the program's wide_sum, the same totals for this book), and for get_contact_ledger the
// contact's row and the two sums besides.
std::string statement_queries(int64_t contact_id, bool ledger) {
  const std::string id = std::to_string(contact_id);
  const std::string type = "COALESCE(NULLIF(TRIM(d.document_type), ''), NULLIF(TRIM(d.type), ''), 'sale')";
  const std::string invoice = "COALESCE(NULLIF(TRIM(d.invoice_kind), ''), 'invoice') != 'proforma'";
  std::string sql =
      "SELECT d.id, d.date, d.invoice_number, d.payable_amount, d.payment_status, d.paid_amount, d.remaining_amount, " +
      type + ", d.contact_id FROM documents d WHERE " + invoice + " AND " + type +
      " IN ('sale', 'purchase', 'return_sale', 'return_purchase') AND d.contact_id = " + id +
      " ORDER BY d.date DESC, d.id DESC;\n"
      "SELECT dp.id, dp.payment_date, dp.payment_amount, dp.payment_method, dp.description, dp.status, dp.document_id, "
      "d.invoice_number, " +
      type +
      ", dp.manual_payment_id, d.contact_id FROM document_payments dp INNER JOIN "
      "documents d ON d.id = dp.document_id WHERE " +
      invoice + " AND d.contact_id = " + id +
      " ORDER BY dp.payment_date DESC, dp.id DESC;\n"
      "SELECT m.id, m.payment_type, m.payment_date, m.amount, m.payment_method, m.description, m.status, "
      "m.remaining_amount, m.is_auto_credit, m.batch_source_id, (SELECT SUM(c.amount) FROM "
      "contact_payment_consumptions c WHERE c.payment_id = m.id AND c.consumed_kind IN ('manual_payment', "
      "'manual_debt')), (SELECT SUM(c.amount) FROM contact_payment_consumptions c WHERE c.consumed_id = m.id AND "
      "c.consumed_kind IN ('manual_payment', 'credit')), m.contact_id FROM contact_manual_payments m WHERE "
      "m.contact_id = " +
      id +
      " ORDER BY m.payment_date DESC, m.id DESC;\n"
      "SELECT dp.document_id, d.invoice_number, dp.payment_amount, dp.manual_payment_id FROM document_payments dp "
      "LEFT JOIN documents d ON d.id = dp.document_id WHERE dp.manual_payment_id IN (SELECT id FROM "
      "contact_manual_payments WHERE contact_id = " +
      id +
      ") ORDER BY dp.manual_payment_id ASC, dp.id ASC;\n"
      "SELECT i.id, i.due_date, i.amount, i.remaining_amount, i.status, i.installment_number, d.id, d.invoice_number "
      "FROM installments i INNER JOIN documents d ON d.id = i.document_id WHERE d.contact_id = " +
      id +
      " ORDER BY i.due_date DESC, i.id DESC;\n"
      "SELECT id, debt_type, amount, remaining_amount, issue_date, due_date, description, status, paid, contact_id "
      "FROM (SELECT m.id, m.debt_type, m.amount, m.remaining_amount, m.issue_date, m.due_date, m.description, "
      "m.status, m.contact_id, (SELECT SUM(c.amount) FROM contact_payment_consumptions c WHERE c.consumed_id = m.id "
      "AND c.consumed_kind IN ('manual_debt', 'credit_debt')) AS paid FROM manual_debts m WHERE m.contact_id = " +
      id +
      " LIMIT -1 OFFSET 0) WHERE ((status = 'active' AND remaining_amount > 0) OR paid > 0) "
      "ORDER BY issue_date DESC, id DESC;\n";
  for (const char* table : {"cheques_received", "cheques_issued"})
    sql += std::string(
               "SELECT id, cheque_number, bank_name, amount, issue_date, due_date, document_id, "
               "document_number, status, description, contact_id FROM ") +
           table + " WHERE contact_id = " + id + " ORDER BY due_date DESC, id DESC;\n";
  if (ledger)
    sql += std::string(kFewContactsSelectSql) + " WHERE c.id = " + id +
           ";\nSELECT COALESCE(SUM(ist.remaining_amount), 0) FROM installment_sales ist INNER JOIN documents d "
           "ON d.id = ist.document_id WHERE d.contact_id = " +
           id +
           " AND ist.remaining_amount > 0;\n"
           "SELECT COALESCE(SUM(CASE WHEN payment_type = 'pay_to_customer' OR is_auto_credit != 0 THEN "
           "remaining_amount WHEN payment_type = 'receive_from_customer' THEN -remaining_amount ELSE 0 END), 0) "
           "FROM contact_manual_payments WHERE contact_id = " +
           id + " AND status = 'active';\n";
  return sql;
}

// Runs a command line, its output read to the end; gives the output.
std::string output_of(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) fail("cannot run " + command);
  std::string out;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  if (pclose(p) != 0) fail("failed: " + command);
  return out;
}

std::string self_path() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) fail("cannot find this program's path");
  return std::string(path, static_cast<size_t>(n));
}

// The first call of a program just started on the book in `home`: its time in ms (the answer
// written as the page receives it) and the answer's size.
int fresh_call(const char* home, const char* command, const char* contact_id) {
  setenv("XDG_DATA_HOME", home, 1);
  AppHandle app;
  install_database_state(app);
  const Json args = Json{{"contactId", std::strtoll(contact_id, nullptr, 10)}};
  const auto t0 = Clock::now();
  Reply r = run_command_blocking(app, command, args);
  if (!r.ok) fail(std::string(command) + ": " + r.error);
  const std::string text = std::move(r).envelope_text();
  const double ms = ms_since(t0);
  std::printf("%.3f %zu\n", ms, text.size());
  return 0;
}

struct StatementFigures {
  int lines = 0;
  double transactions_ms = 0, transactions_tool_ms = 0;
  double ledger_ms = 0, ledger_tool_ms = 0;
};

StatementFigures run_statement(const fs::path& home, const fs::path& book, int64_t contact_id, int lines, int rounds) {
  StatementFigures f;
  f.lines = lines;
  const std::string self = self_path();
  for (const bool ledger : {false, true}) {
    const fs::path queries = home / (std::to_string(contact_id) + (ledger ? "-ledger.sql" : "-statement.sql"));
    {
      FILE* out = std::fopen(queries.c_str(), "w");
      if (!out) fail("cannot write " + queries.string());
      const std::string sql = statement_queries(contact_id, ledger);
      std::fwrite(sql.data(), 1, sql.size(), out);
      std::fclose(out);
    }
    const std::string command = ledger ? "get_contact_ledger" : "get_contact_transactions";
    const std::string program =
        "'" + self + "' --fresh-call '" + home.string() + "' " + command + " " + std::to_string(contact_id);
    const std::string tool = "sqlite3 -readonly -json '" + book.string() + "' < '" + queries.string() + "'";
    std::vector<double> mine, theirs;
    for (int round = 0; round <= rounds; ++round) {
      const double p = std::strtod(output_of(program).c_str(), nullptr);
      const auto t0 = Clock::now();
      const size_t size = output_of(tool).size();
      const double t = ms_since(t0);
      if (size < static_cast<size_t>(lines) * 50) fail("the sqlite3 tool answered too little");
      if (round == 0) continue;
      mine.push_back(p);
      theirs.push_back(t);
    }
    (ledger ? f.ledger_ms : f.transactions_ms) = median(mine);
    (ledger ? f.ledger_tool_ms : f.transactions_tool_ms) = median(theirs);
  }
  return f;
}

double exponent_of(double t1, double t2, double n1, double n2) { return std::log(t2 / t1) / std::log(n2 / n1); }

struct Size {
  int contacts = 0;
  double program_ms = 0;
  double group_by_ms = 0;
  std::vector<PageFigures> pages;  // by page_cases(), when measured at this size
};

Size run_size(const fs::path& work, int contacts, int rounds, bool pages) {
  const fs::path home = work / ("summaries-" + std::to_string(contacts));
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  AppHandle app;
  install_database_state(app);
  fs::path book;
  {
    auto db = app.lock_db();
    db->execute_batch(fill_sql(contacts));
    db->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    book = db->query_row("PRAGMA database_list", {}, [](const Row& r) { return r.text(2); });
  }
  sqlite3* bare = nullptr;
  if (sqlite3_open_v2(book.c_str(), &bare, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    fail("cannot open " + book.string());
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(bare, kGroupBy.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(bare));

  // Each contact's figures as the GROUP BY gives them, in the answer's order of keys.
  std::map<int64_t, std::vector<int64_t>> grouped;
  std::vector<double> program, group_by;
  size_t listed = 0;
  Json answer;
  for (int round = 0; round <= rounds; ++round) {
    auto t0 = Clock::now();
    Reply r = run_command_blocking(app, "get_contact_summaries", Json::object());
    const double p = ms_since(t0);
    if (!r.ok) fail("get_contact_summaries: " + r.error);
    t0 = Clock::now();
    grouped.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<int64_t>& figures = grouped[sqlite3_column_int64(stmt, 0)];
      for (int c = 1; c <= 8; ++c) figures.push_back(sqlite3_column_int64(stmt, c));
    }
    sqlite3_reset(stmt);
    const double g = ms_since(t0);
    if (round == 0) {
      answer = r.answer();
      listed = answer.size();
      continue;  // the first round of each warms the page cache and the kept statements
    }
    program.push_back(p);
    group_by.push_back(g);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(bare);

  // The same figures: every figure of every contact as the GROUP BY gives it.
  size_t differ = 0;
  for (const auto& [id, figures] : grouped) {
    const std::string key = std::to_string(id);
    if (!answer.contains(key)) {
      ++differ;
      continue;
    }
    const Json& s = answer[key];
    const std::vector<int64_t> mine = {
        s["document_count"].get<int64_t>(),       s["purchase_total"].get<int64_t>(),
        s["debt_total"].get<int64_t>(),           s["manual_receipt_total"].get<int64_t>(),
        s["manual_payment_total"].get<int64_t>(), s["installment_debt_total"].get<int64_t>(),
        s["net_balance"].get<int64_t>(),          s["has_cheque"].get<bool>() ? 1 : 0};
    if (mine != figures) ++differ;
  }
  if (differ != 0 || grouped.size() != listed)
    fail(std::to_string(differ) + " contacts differ from the GROUP BY (" + std::to_string(listed) + " listed, " +
         std::to_string(grouped.size()) + " grouped)");

  Size s{contacts, median(program), median(group_by), {}};
  std::printf("== %d contacts ==\n", contacts);
  line("get_contact_summaries (median)", s.program_ms, "ms");
  line("one GROUP BY on a bare connection (median)", s.group_by_ms, "ms");
  line("ratio get_contact_summaries : GROUP BY (target <= 1.5)", s.program_ms / s.group_by_ms, "x");
  if (pages) {
    Connection plain(book.string(), SQLITE_OPEN_READONLY);
    for (const PageCase& c : page_cases()) {
      const PageFigures f = run_page(app, plain, c, rounds);
      s.pages.push_back(f);
      line(std::string("get_contacts_page, ") + c.name + " (median)", f.program_ms, "ms");
      line("  count and totals statement and the 20 rows (median)", f.anchor_ms, "ms");
      line("  ratio (target <= 1.2)", f.program_ms / f.anchor_ms, "x");
    }
  }
  fs::remove_all(home);
  return s;
}

// One contact's statement at each number of lines, in a book of 3,000 other contacts.
void run_statements(const fs::path& work, const std::vector<int>& sizes, int rounds) {
  const fs::path home = work / "statements";
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  fs::path book;
  std::vector<int64_t> ids;
  {
    AppHandle app;
    install_database_state(app);
    auto db = app.lock_db();
    db->execute_batch(fill_sql(3000));
    for (size_t i = 0; i < sizes.size(); ++i) {
      ids.push_back(900000 + static_cast<int64_t>(i));
      db->execute_batch(statement_sql(ids.back(), sizes[i], 100000000 * static_cast<int64_t>(i + 1)));
    }
    db->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    book = db->query_row("PRAGMA database_list", {}, [](const Row& r) { return r.text(2); });
  }
  std::vector<StatementFigures> figures;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const StatementFigures f = run_statement(home, book, ids[i], sizes[i], rounds);
    figures.push_back(f);
    std::printf("== one contact's statement of %d lines, each the first call of a fresh program ==\n", f.lines);
    line("get_contact_transactions (median)", f.transactions_ms, "ms");
    line("  sqlite3 -json, the same statements (median)", f.transactions_tool_ms, "ms");
    line("  ratio (target <= 1.1)", f.transactions_ms / f.transactions_tool_ms, "x");
    line("get_contact_ledger (median)", f.ledger_ms, "ms");
    line("  sqlite3 -json, the same statements (median)", f.ledger_tool_ms, "ms");
    line("  ratio (target <= 1.1)", f.ledger_ms / f.ledger_tool_ms, "x");
  }
  if (figures.size() >= 2) {
    const StatementFigures& a = figures.front();
    const StatementFigures& b = figures.back();
    std::printf("== growth from %d to %d lines ==\n", a.lines, b.lines);
    line("get_contact_transactions: exponent (target <= 1.05)",
         exponent_of(a.transactions_ms, b.transactions_ms, a.lines, b.lines), "");
    line("get_contact_ledger: exponent (target <= 1.05)", exponent_of(a.ledger_ms, b.ledger_ms, a.lines, b.lines), "");
    line("sqlite3 -json: exponent", exponent_of(a.transactions_tool_ms, b.transactions_tool_ms, a.lines, b.lines), "");
  }
  fs::remove_all(home);
}

std::vector<int> size_list(const char* text) {
  std::vector<int> sizes;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) break;
    sizes.push_back(static_cast<int>(n));
    p = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

int run(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--fresh-call") return fresh_call(argv[2], argv[3], argv[4]);
  fs::path work;
  int rounds = 7;
  std::vector<int> sizes = {3000, 10000, 30000, 100000};
  std::vector<int> page_sizes = {3000, 30000};
  std::vector<int> lines = {5000, 15000};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--work") {
      work = argv[i + 1];
    } else if (a == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (a == "--contacts") {
      sizes = size_list(argv[i + 1]);
    } else if (a == "--pages") {
      page_sizes = size_list(argv[i + 1]);
    } else if (a == "--lines") {
      lines = size_list(argv[i + 1]);
    } else {
      fail(
          "usage: varqesh-bench-summaries --work DIR [--rounds N] [--contacts 3000,10000,30000,100000] "
          "[--pages 3000,30000] [--lines 5000,15000]");
    }
  }
  if (work.empty() || !work.is_absolute()) fail("--work must name an absolute folder");
  // The sizes of the pages are measured on the books of the summaries; a size of its own gets a book.
  for (const int n : page_sizes)
    if (std::find(sizes.begin(), sizes.end(), n) == sizes.end()) sizes.push_back(n);
  std::sort(sizes.begin(), sizes.end());
  std::vector<Size> results;
  for (const int n : sizes)
    results.push_back(
        run_size(work, n, rounds, std::find(page_sizes.begin(), page_sizes.end(), n) != page_sizes.end()));
  if (results.size() >= 2) {
    std::printf("== growth of the summaries ==\n");
    for (size_t i = 1; i < results.size(); ++i) {
      const Size& a = results[i - 1];
      const Size& b = results[i];
      const std::string span = " from " + std::to_string(a.contacts) + " to " + std::to_string(b.contacts);
      line("get_contact_summaries: exponent" + span, exponent_of(a.program_ms, b.program_ms, a.contacts, b.contacts),
           "");
      line("GROUP BY: exponent" + span, exponent_of(a.group_by_ms, b.group_by_ms, a.contacts, b.contacts), "");
    }
    const Size& a = results.front();
    const Size& b = results.back();
    line("get_contact_summaries: exponent, smallest to largest (target <= 1.05)",
         exponent_of(a.program_ms, b.program_ms, a.contacts, b.contacts), "");
  }
  std::vector<const Size*> paged;
  for (const Size& r : results)
    if (!r.pages.empty()) paged.push_back(&r);
  if (paged.size() >= 2) {
    const Size& a = *paged.front();
    const Size& b = *paged.back();
    std::printf("== growth of the contacts page from %d to %d contacts ==\n", a.contacts, b.contacts);
    const std::vector<PageCase> cases = page_cases();
    for (size_t i = 0; i < cases.size(); ++i)
      line(std::string(cases[i].name) + ": exponent" + (i < 2 ? " (target <= 0.3)" : ""),
           exponent_of(a.pages[i].program_ms, b.pages[i].program_ms, a.contacts, b.contacts), "");
    line("count and totals statement: exponent",
         exponent_of(a.pages[0].anchor_ms, b.pages[0].anchor_ms, a.contacts, b.contacts), "");
  }
  if (!lines.empty()) run_statements(work, lines, rounds);
  fs::remove_all(work);
  return 0;
}

}  // namespace
}  // namespace varqesh::bench

int main(int argc, char** argv) { return varqesh::bench::run(argc, argv); }
