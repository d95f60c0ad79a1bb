// The contact list's summaries at scale: get_contact_summaries (through run_command_blocking, as the
// page calls it) on a book of N contacts, beside the same figures computed by one GROUP BY statement
// on a bare connection to the same file, round by round in the same run; for two sizes, so that the
// growth shows.
//
//   varqesh-bench-summaries --work DIR [--rounds N] [--contacts 3000,30000]
//
// Each contact has rows of every source that counts in its figures: a sale paid in part, a purchase
// every other contact, a proforma every tenth, an instalment sale every twentieth, a receipt that a
// payment to the contact took back, that payment with the debt it paid and the credit it left, a
// cancelled receipt every fifth, a receivable debt every third, an issued and a received cheque
// every fourth. The rows are written by SQL (the figures read them as the program writes them);
// the book is made by the program's first start in a data home of its own under DIR.
#include <sqlite3.h>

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
#include "dispatch/dispatcher.h"
#include "util/json.h"
#include "timing.h"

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
         "INSERT INTO contacts (id, name) SELECT i, 'طرف‌حساب ' || i FROM n;" + each +
         "INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, "
         "payable_amount, paid_amount, remaining_amount, payment_status) "
         "SELECT i * 10, i, '2024-01-' || printf('%02d', 1 + i % 28), 'S' || i, 'sale', 'sale', 'invoice', "
         "1000000 + (i % 7) * 1000, 300000, 700000 + (i % 7) * 1000, 'partial' FROM n "
         "UNION ALL SELECT i * 10 + 1, i, '2024-02-03', 'P' || i, 'purchase', 'purchase', 'invoice', 400000, 0, "
         "400000, 'unpaid' FROM n WHERE i % 2 = 0 "
         "UNION ALL SELECT i * 10 + 2, i, '2024-02-04', 'F' || i, 'sale', 'sale', 'proforma', 900000, 0, 900000, "
         "'unpaid' FROM n WHERE i % 10 = 0;" + each +
         "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status) "
         "SELECT i * 10, i * 10, '2024-01-20', 300000, 'cash', 'completed' FROM n;" + each +
         "INSERT INTO installment_sales (id, document_id, total_amount, installment_amount, total_with_profit, "
         "paid_amount, remaining_amount, number_of_installments, start_date, remaining_installments, status) "
         "SELECT i, i * 10, 1000000 + (i % 7) * 1000, 500000, 1000000 + (i % 7) * 1000, 300000, "
         "700000 + (i % 7) * 1000, 2, '2024-02-01', 2, 'active' FROM n WHERE i % 20 = 0;" + each +
         "INSERT INTO installments (id, installment_sale_id, document_id, installment_number, due_date, amount, "
         "remaining_amount, status) SELECT i * 10, i, i * 10, 1, '2024-02-01', 500000, 500000, 'unpaid' FROM n "
         "WHERE i % 20 = 0;" + each +
         "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
         "payment_method, status, is_auto_credit, batch_source_id) "
         "SELECT i * 10, i, 'receive_from_customer', 200000, 0, '2024-03-01', 'cash', 'settled', 0, NULL FROM n "
         "UNION ALL SELECT i * 10 + 1, i, 'pay_to_customer', 500000, 0, '2024-03-02', 'cash', 'settled', 0, NULL "
         "FROM n "
         "UNION ALL SELECT i * 10 + 2, i, 'receive_from_customer', 200000, 200000, '2024-03-02', 'cash', 'active', 1, "
         "i * 10 + 1 FROM n "
         "UNION ALL SELECT i * 10 + 3, i, 'receive_from_customer', 70000, 70000, '2024-03-03', 'card', 'cancelled', "
         "0, NULL FROM n WHERE i % 5 = 0;" + each +
         "INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, "
         "status) SELECT i * 10, i, 'x', 'payable', 100000, 0, '2024-02-10', 'paid' FROM n "
         "UNION ALL SELECT i * 10 + 1, i, 'x', 'receivable', 50000, 50000, '2024-02-11', 'active' FROM n "
         "WHERE i % 3 = 0;" + each +
         "INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount) "
         "SELECT i * 10 + 1, 'manual_payment', i * 10, 200000 FROM n "
         "UNION ALL SELECT i * 10 + 1, 'manual_debt', i * 10, 100000 FROM n;" + each +
         "INSERT INTO cheques_issued (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, "
         "payee_name, status) SELECT i, 'I' || i, 'ملت', 40000, '2024-04-01', '2024-05-01', i, 'x', 'cashed' "
         "FROM n WHERE i % 4 = 0;" + each +
         "INSERT INTO cheques_received (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, "
         "contact_name, status) SELECT i, 'R' || i, 'ملی', 60000, '2024-04-01', '2024-05-02', i, 'x', 'pending' "
         "FROM n WHERE i % 4 = 1;"
         "COMMIT;";
}

// Every figure of get_contact_summaries by one GROUP BY over the sources, as plain SQL can put
// them for this book (no text in its types to trim, no total beyond 64 bits): the summaries' own
// sums, and the net balance as the statements fold it.
const char* kGroupBy =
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
    " UNION ALL SELECT contact_id, 0, 0, 0, 0, 0, 0, 0, 0 FROM cheques_received WHERE contact_id IS NOT NULL) "
    "SELECT p.contact_id, SUM(docs), SUM(sales), SUM(debt), SUM(receipts), SUM(payments), SUM(instalments), "
    " SUM(net), MAX(cheque) FROM parts p JOIN contacts c ON c.id = p.contact_id GROUP BY p.contact_id";

struct Size {
  int contacts = 0;
  double program_ms = 0;
  double group_by_ms = 0;
};

Size run_size(const fs::path& work, int contacts, int rounds) {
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
  if (sqlite3_open_v2(book.c_str(), &bare, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("cannot open " + book.string());
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(bare, kGroupBy, -1, &stmt, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(bare));

  std::map<int64_t, int64_t> bare_net;
  std::vector<double> program, group_by;
  size_t listed = 0;
  Json answer;
  for (int round = 0; round <= rounds; ++round) {
    auto t0 = Clock::now();
    Reply r = run_command_blocking(app, "get_contact_summaries", Json::object());
    const double p = ms_since(t0);
    if (!r.ok) fail("get_contact_summaries: " + r.error);
    t0 = Clock::now();
    bare_net.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      int64_t sum = 0;
      for (int c = 1; c <= 8; ++c) sum += sqlite3_column_int64(stmt, c);
      bare_net[sqlite3_column_int64(stmt, 0)] = sqlite3_column_int64(stmt, 7) + (sum & 0);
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

  // The same figures: every contact's net balance as the GROUP BY gives it.
  size_t differ = 0;
  for (const auto& [id, net] : bare_net) {
    const std::string key = std::to_string(id);
    if (!answer.contains(key) || answer[key]["net_balance"].get<int64_t>() != net) ++differ;
  }
  if (differ != 0 || bare_net.size() != listed)
    fail(std::to_string(differ) + " contacts differ from the GROUP BY (" + std::to_string(listed) + " listed, " +
         std::to_string(bare_net.size()) + " grouped)");

  Size s{contacts, median(program), median(group_by)};
  std::printf("== %d contacts ==\n", contacts);
  line("get_contact_summaries (median)", s.program_ms, "ms");
  line("one GROUP BY on a bare connection (median)", s.group_by_ms, "ms");
  line("ratio get_contact_summaries : GROUP BY (target <= 2)", s.program_ms / s.group_by_ms, "x");
  return s;
}

int run(int argc, char** argv) {
  fs::path work;
  int rounds = 7;
  std::vector<int> sizes = {3000, 30000};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--work") {
      work = argv[i + 1];
    } else if (a == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (a == "--contacts") {
      sizes.clear();
      for (const char* p = argv[i + 1]; *p;) {
        char* end = nullptr;
        sizes.push_back(static_cast<int>(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p) break;
      }
    } else {
      fail("usage: varqesh-bench-summaries --work DIR [--rounds N] [--contacts 3000,30000]");
    }
  }
  if (work.empty() || !work.is_absolute()) fail("--work must name an absolute folder");
  std::vector<Size> results;
  for (const int n : sizes) results.push_back(run_size(work, n, rounds));
  if (results.size() >= 2) {
    const Size& a = results.front();
    const Size& b = results.back();
    const double exponent = std::log(b.program_ms / a.program_ms) / std::log(double(b.contacts) / a.contacts);
    const double bare = std::log(b.group_by_ms / a.group_by_ms) / std::log(double(b.contacts) / a.contacts);
    std::printf("== growth from %d to %d contacts ==\n", a.contacts, b.contacts);
    line("get_contact_summaries: exponent (target <= 1.05)", exponent, "");
    line("GROUP BY: exponent", bare, "");
  }
  fs::remove_all(work);
  return 0;
}

}  // namespace
}  // namespace varqesh::bench

int main(int argc, char** argv) { return varqesh::bench::run(argc, argv); }
