// Readers of the contact ledger's sources and figures.
#include "areas/contact_ledger/contact_ledger_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <string_view>

#include "areas/payments/payment_records.h"
#include "db/readers.h"
#include "util/json.h"

namespace varqesh {

namespace {

// The row's id (its first column) as text for a report; "?" when even that does not read.
std::string id_for_report(const Row& row) {
  try {
    return std::to_string(row.integer(0));
  } catch (const AppError&) {
    return "?";
  }
}

// How a row left out of a source's statement is told.
auto left_out_of(std::string_view source) {
  return [source](const Row& row, const AppError& e) {
    std::cerr << "[ContactLedger] " << source << " row " << id_for_report(row) << " left out: " << e.what()
              << std::endl;
  };
}

// The rows of a source's statement, as the header says: one contact's (`params` its id) or every
// contact's (no parameters).
template <class F>
auto collect_source_rows(Connection& conn, std::string_view source, std::string_view sql, const SqlParams& params,
                         F&& mapper) {
  return conn.collect_rows(sql, params, std::forward<F>(mapper), left_out_of(source));
}

// The rows of many contacts (see the header), given one at a time to `each`: the source's row and,
// in the column after the row's own, its contact.
template <class R, int ContactColumn>
void each_contact_row(Connection& conn, std::string_view source, std::string_view sql, const SqlParams& params,
                      R (*mapper)(const Row&), const EachOfContact<R>& each) {
  conn.each_collected_row(
      sql, params, [mapper](const Row& r) { return OfContact<R>{r.integer(ContactColumn), mapper(r)}; },
      [&each](OfContact<R>&& o) { each(o.contact_id, o.row); }, left_out_of(source));
}

// The choice of contacts of a statement of many contacts, on `column`: every contact that one names,
// read in the table's order (the unary + keeps SQLite from walking the contact index, which would
// fetch every row of the table on its own instead of page after page), or the listed ones (?1, a
// JSON array of their ids), through the contact index.
std::string contact_choice(const std::vector<int64_t>* contacts, const char* column) {
  if (!contacts) return std::string("+") + column + " IS NOT NULL";
  return std::string(column) + " IN (SELECT value FROM json_each(?1))";
}

SqlParams contact_choice_params(const std::vector<int64_t>* contacts) {
  if (!contacts) return {};
  return {Json(*contacts).dump()};
}

// What the payments to the contacts recorded of the kinds listed, by the manual payment or debt it
// names in `key` (payment_id or consumed_id): the key and the amount, lowest key first, from the
// index of the key with the kinds and the amounts; the statement goes on with a further condition.
#define VQ_CONSUMPTION_AMOUNTS(key, kinds)                                                                  \
  std::string("SELECT " key ", amount FROM contact_payment_consumptions WHERE consumed_kind IN (" kinds ")")
#define VQ_CONSUMPTION_ORDER(key) " ORDER BY " key

// The condition that keeps the records of the listed contacts' manual payments (none: every record).
std::string payments_of_choice(const std::vector<int64_t>* contacts, const char* key) {
  if (!contacts) return {};
  return std::string(" AND ") + key + " IN (SELECT id FROM contact_manual_payments WHERE " +
         contact_choice(contacts, "contact_id") + ")";
}

// The sums by id of a statement of (id, amount) rows, lowest id first, each row read once and each
// sum then found by its id, so that a row of a source takes its sums without searching an index. A
// sum is what wide_sum gives of the same amounts: each amount as SQLite reads it as an integer (NULL
// adds nothing), added in 128 bits (which no number of rows a book can hold goes beyond). A record
// whose id is no integer names no row (an id is one) and is passed over. Preparing and stepping may
// fail with the database's text: figures without some of their sums are never given.
class TotalsById {
 public:
  TotalsById(Connection& conn, const std::string& sql, const SqlParams& params) {
    Statement stmt(conn, sql);
    stmt.bind(params);
    sqlite3_stmt* const s = stmt.handle();
    while (stmt.step()) {
      if (sqlite3_column_type(s, 0) != SQLITE_INTEGER) continue;
      const int64_t id = sqlite3_column_int64(s, 0);
      if (totals_.empty() || totals_.back().first != id) totals_.emplace_back(id, 0);
      if (sqlite3_column_type(s, 1) != SQLITE_NULL) totals_.back().second += sqlite3_column_int64(s, 1);
    }
  }

  // The sum of `id`, 0 without one (as wide_sum of no rows gives it).
  __int128 of(int64_t id) const {
    const auto it = std::lower_bound(totals_.begin(), totals_.end(), id,
                                     [](const std::pair<int64_t, __int128>& t, int64_t key) { return t.first < key; });
    return it != totals_.end() && it->first == id ? it->second : 0;
  }

 private:
  std::vector<std::pair<int64_t, __int128>> totals_;
};

ContactInvoiceRow map_invoice(const Row& r) {
  ContactInvoiceRow d;
  d.id = r.integer(0);
  d.date = r.text(1);
  d.invoice_number = r.opt_text(2);
  d.payable_amount = r.integer(3);
  d.payment_status = r.text(4);
  d.paid_amount = r.integer(5);
  d.remaining_amount = r.integer(6);
  d.document_type = r.text(7);
  return d;
}

ContactInvoicePaymentRow map_invoice_payment(const Row& r) {
  ContactInvoicePaymentRow p;
  p.id = r.integer(0);
  p.payment_date = r.text(1);
  p.payment_amount = r.integer(2);
  p.payment_method = r.text(3);
  p.description = r.opt_text(4);
  p.status = r.text(5);
  p.document_id = r.integer(6);
  p.invoice_number = r.opt_text(7);
  p.document_type = r.text(8);
  p.manual_payment_id = r.opt_integer(9);
  return p;
}

ContactManualPaymentRow map_manual_payment(const Row& r) {
  ContactManualPaymentRow m;
  m.id = r.integer(0);
  m.payment_type = r.text(1);
  m.payment_date = r.text(2);
  m.amount = r.integer(3);
  m.payment_method = r.text(4);
  m.description = r.opt_text(5);
  m.status = r.text(6);
  m.remaining_amount = r.integer(7);
  m.is_auto_credit = r.integer(8);
  m.batch_source_id = r.opt_integer(9);
  m.settled = r.wide_integer(10);
  m.taken = r.wide_integer(11);
  return m;
}

// A text column checked as Row::text and Row::opt_text check it, without keeping it.
void check_text(const Row& r, int index) { r.text_view(index); }
void check_opt_text(const Row& r, int index) {
  if (!r.is_null(index)) r.text_view(index);
}

// The fold's copy of a manual payment's row (see the header): columns 0 to 9 of the statement,
// checked as map_manual_payment checks them; of the payment type only whether it is a payment to
// the contact, of the status only whether it mentions "cancelled".
ContactManualPaymentRow map_manual_payment_for_fold(const Row& r) {
  ContactManualPaymentRow m;
  m.id = r.integer(0);
  if (r.text_view(1) == kPayToCustomer) m.payment_type = kPayToCustomer;
  check_text(r, 2);
  m.amount = r.integer(3);
  check_text(r, 4);
  check_opt_text(r, 5);
  if (r.text_view(6).find("cancelled") != std::string_view::npos) m.status = "cancelled";
  m.remaining_amount = r.integer(7);
  m.is_auto_credit = r.integer(8);
  m.batch_source_id = r.opt_integer(9);
  return m;
}

ContactInstallmentRow map_installment(const Row& r) {
  ContactInstallmentRow i;
  i.id = r.integer(0);
  i.due_date = r.text(1);
  i.amount = r.integer(2);
  i.remaining_amount = r.integer(3);
  i.status = r.text(4);
  i.installment_number = r.int32(5);
  i.document_id = r.integer(6);
  i.invoice_number = r.opt_text(7);
  return i;
}

// Columns 0 to 7 of a debt's statement.
ContactManualDebtRow map_manual_debt_columns(const Row& r, bool keep_every_text) {
  ContactManualDebtRow d;
  d.id = r.integer(0);
  d.debt_type = r.text(1);
  d.amount = r.integer(2);
  d.remaining_amount = r.integer(3);
  if (keep_every_text) {
    d.issue_date = r.text(4);
    d.due_date = r.opt_text(5);
    d.description = r.opt_text(6);
  } else {
    check_text(r, 4);
    check_opt_text(r, 5);
    check_opt_text(r, 6);
  }
  d.status = r.text(7);
  return d;
}

ContactManualDebtRow map_manual_debt(const Row& r) {
  ContactManualDebtRow d = map_manual_debt_columns(r, true);
  d.paid_by_payments = r.wide_integer(8);
  return d;
}

ContactChequeRow map_cheque(const Row& r) {
  ContactChequeRow c;
  c.id = r.integer(0);
  c.cheque_number = r.text(1);
  c.bank_name = r.text(2);
  c.amount = r.integer(3);
  c.issue_date = r.text(4);
  c.due_date = r.text(5);
  c.document_id = r.opt_integer(6);
  c.document_number = r.opt_text(7);
  c.status = r.text(8);
  c.description = r.opt_text(9);
  return c;
}

// Each source's statement up to its choice of contacts, which follows: the row's columns, then the
// contact's.
#define VQ_INVOICE_ROWS                                                                                        \
  "SELECT d.id, d.date, d.invoice_number, d.payable_amount, d.payment_status, d.paid_amount, d.remaining_amount, " \
  VQ_DOCUMENT_TYPE ", d.contact_id FROM documents d WHERE " VQ_NOT_PROFORMA " AND " VQ_TRADING_TYPE " AND "
#define VQ_INVOICE_PAYMENT_ROWS                                                                                 \
  "SELECT dp.id, dp.payment_date, dp.payment_amount, dp.payment_method, dp.description, dp.status, dp.document_id, " \
  "d.invoice_number, " VQ_DOCUMENT_TYPE ", dp.manual_payment_id, d.contact_id "                                \
  "FROM document_payments dp INNER JOIN documents d ON d.id = dp.document_id WHERE " VQ_NOT_PROFORMA " AND "
#define VQ_MANUAL_PAYMENT_COLUMNS                                                                  \
  "SELECT m.id, m.payment_type, m.payment_date, m.amount, m.payment_method, m.description, m.status, " \
  "m.remaining_amount, m.is_auto_credit, m.batch_source_id, "
#define VQ_MANUAL_PAYMENT_ROWS                                                                                     \
  VQ_MANUAL_PAYMENT_COLUMNS                                                                                        \
  "(SELECT wide_sum(c.amount) FROM contact_payment_consumptions c WHERE c.payment_id = m.id "                     \
  "AND c.consumed_kind IN ('" VQ_CONSUMED_RECEIPT "', '" VQ_CONSUMED_DEBT "')), "                                  \
  "(SELECT wide_sum(c.amount) FROM contact_payment_consumptions c WHERE c.consumed_id = m.id "                    \
  "AND c.consumed_kind IN ('" VQ_CONSUMED_RECEIPT "', '" VQ_CREDIT_SPENT "')), m.contact_id "                      \
  "FROM contact_manual_payments m WHERE "
// A debt's statement is closed by VQ_DEBT_ROWS_END after its choice of contacts. The LIMIT keeps
// SQLite from merging the inner statement into the outer one, which would work `paid` out twice for
// each debt, once for the condition and once for the column.
#define VQ_DEBT_ROWS                                                                                        \
  "SELECT id, debt_type, amount, remaining_amount, issue_date, due_date, description, status, paid, contact_id " \
  "FROM (SELECT m.id, m.debt_type, m.amount, m.remaining_amount, m.issue_date, m.due_date, m.description, "    \
  "m.status, m.contact_id, (SELECT wide_sum(c.amount) FROM contact_payment_consumptions c "                    \
  "WHERE c.consumed_id = m.id AND c.consumed_kind IN ('" VQ_CONSUMED_DEBT "', '" VQ_CREDIT_ON_DEBT "')) AS paid " \
  "FROM manual_debts m WHERE "
#define VQ_DEBT_ROWS_END " LIMIT -1 OFFSET 0) WHERE ((status = 'active' AND remaining_amount > 0) OR paid > 0)"
#define VQ_CHEQUE_COLUMNS \
  "SELECT id, cheque_number, bank_name, amount, issue_date, due_date, document_id, document_number, status, " \
  "description, contact_id FROM "
#define VQ_CHEQUE_ORDER " WHERE contact_id = ?1 ORDER BY due_date DESC, id DESC"

}  // namespace

std::vector<ContactInvoiceRow> collect_contact_invoice_rows(Connection& conn, int64_t contact_id) {
  return collect_source_rows(conn, "document", VQ_INVOICE_ROWS "d.contact_id = ?1 ORDER BY d.date DESC, d.id DESC",
                             {contact_id}, map_invoice);
}

std::vector<ContactInvoicePaymentRow> collect_contact_invoice_payment_rows(Connection& conn, int64_t contact_id) {
  return collect_source_rows(conn, "document_payment",
                             VQ_INVOICE_PAYMENT_ROWS "d.contact_id = ?1 ORDER BY dp.payment_date DESC, dp.id DESC",
                             {contact_id}, map_invoice_payment);
}

std::vector<ContactManualPaymentRow> collect_contact_manual_payment_rows(Connection& conn, int64_t contact_id) {
  return collect_source_rows(conn, "manual",
                             VQ_MANUAL_PAYMENT_ROWS "m.contact_id = ?1 ORDER BY m.payment_date DESC, m.id DESC",
                             {contact_id}, map_manual_payment);
}

std::vector<ContactInstallmentRow> collect_contact_installment_rows(Connection& conn, int64_t contact_id) {
  return collect_source_rows(conn, "installment",
                             "SELECT i.id, i.due_date, i.amount, i.remaining_amount, i.status, i.installment_number, "
                             "d.id, d.invoice_number FROM installments i INNER JOIN documents d ON d.id = i.document_id "
                             "WHERE d.contact_id = ?1 ORDER BY i.due_date DESC, i.id DESC",
                             {contact_id}, map_installment);
}

std::vector<ContactManualDebtRow> collect_contact_debt_rows(Connection& conn, int64_t contact_id) {
  return collect_source_rows(conn, "manual_debt",
                             VQ_DEBT_ROWS "m.contact_id = ?1" VQ_DEBT_ROWS_END " ORDER BY issue_date DESC, id DESC",
                             {contact_id}, map_manual_debt);
}

std::vector<ContactChequeRow> collect_contact_cheque_rows(Connection& conn, ChequeRegister which, int64_t contact_id) {
  if (which == ChequeRegister::Received)
    return collect_source_rows(conn, "cheque_received", VQ_CHEQUE_COLUMNS "cheques_received" VQ_CHEQUE_ORDER,
                               {contact_id}, map_cheque);
  return collect_source_rows(conn, "cheque_issued", VQ_CHEQUE_COLUMNS "cheques_issued" VQ_CHEQUE_ORDER, {contact_id},
                             map_cheque);
}

void each_contact_invoice_row(Connection& conn, const std::vector<int64_t>* contacts,
                              const EachOfContact<ContactInvoiceRow>& each) {
  each_contact_row<ContactInvoiceRow, 8>(conn, "document", VQ_INVOICE_ROWS + contact_choice(contacts, "d.contact_id"),
                                         contact_choice_params(contacts), map_invoice, each);
}

void each_contact_invoice_payment_row(Connection& conn, const std::vector<int64_t>* contacts,
                                      const EachOfContact<ContactInvoicePaymentRow>& each) {
  each_contact_row<ContactInvoicePaymentRow, 10>(conn, "document_payment",
                                                 VQ_INVOICE_PAYMENT_ROWS + contact_choice(contacts, "d.contact_id"),
                                                 contact_choice_params(contacts), map_invoice_payment, each);
}

void each_contact_manual_payment_row(Connection& conn, const std::vector<int64_t>* contacts,
                                     const EachOfContact<ContactManualPaymentRow>& each) {
  const SqlParams params = contact_choice_params(contacts);
  const TotalsById settled(conn,
                           VQ_CONSUMPTION_AMOUNTS("payment_id", "'" VQ_CONSUMED_RECEIPT "', '" VQ_CONSUMED_DEBT "'") +
                               payments_of_choice(contacts, "payment_id") + VQ_CONSUMPTION_ORDER("payment_id"),
                           params);
  const TotalsById taken(conn,
                         VQ_CONSUMPTION_AMOUNTS("consumed_id", "'" VQ_CONSUMED_RECEIPT "', '" VQ_CREDIT_SPENT "'") +
                             payments_of_choice(contacts, "consumed_id") + VQ_CONSUMPTION_ORDER("consumed_id"),
                         params);
  // In the contact index's order: a contact's rows come together, as its fold takes them.
  const std::string choice = contacts ? contact_choice(contacts, "m.contact_id") : "m.contact_id IS NOT NULL";
  conn.each_collected_row(
      VQ_MANUAL_PAYMENT_COLUMNS "m.contact_id FROM contact_manual_payments m WHERE " + choice +
          " ORDER BY m.contact_id, m.id",
      params,
      [](const Row& r) { return OfContact<ContactManualPaymentRow>{r.integer(10), map_manual_payment_for_fold(r)}; },
      [&](OfContact<ContactManualPaymentRow>&& o) {
        o.row.settled = settled.of(o.row.id);
        o.row.taken = taken.of(o.row.id);
        each(o.contact_id, o.row);
      },
      left_out_of("manual"));
}

void each_contact_debt_row(Connection& conn, const std::vector<int64_t>* contacts,
                           const EachOfContact<ContactManualDebtRow>& each) {
  const SqlParams params = contact_choice_params(contacts);
  std::string debts_of_choice;
  if (contacts) debts_of_choice = " AND consumed_id IN (SELECT id FROM manual_debts WHERE " + contact_choice(contacts, "contact_id") + ")";
  const TotalsById paid(conn,
                        VQ_CONSUMPTION_AMOUNTS("consumed_id", "'" VQ_CONSUMED_DEBT "', '" VQ_CREDIT_ON_DEBT "'") +
                            debts_of_choice + VQ_CONSUMPTION_ORDER("consumed_id"),
                        params);
  // The debt's own half of the statement's condition is worked out by SQLite (column 8), as the
  // statement of one contact's debts works it out, and what payments paid of it is added here: a
  // debt that is neither open nor paid by payments is no row of the fold, not even one left out.
  conn.each_collected_row(
      "SELECT m.id, m.debt_type, m.amount, m.remaining_amount, m.issue_date, m.due_date, m.description, m.status, "
      "m.status = 'active' AND m.remaining_amount > 0, m.contact_id FROM manual_debts m WHERE " +
          contact_choice(contacts, "m.contact_id"),
      params,
      [&](const Row& r) -> std::optional<OfContact<ContactManualDebtRow>> {
        // The id is the row's own, always an integer; the condition is 0, 1 or NULL.
        const __int128 by_payments = paid.of(r.integer(0));
        // SQL compares a total beyond 64 bits, which it holds as text, above every number.
        const bool paid_by_payments = by_payments > 0 || by_payments < std::numeric_limits<int64_t>::min();
        if (r.opt_integer(8).value_or(0) == 0 && !paid_by_payments) return std::nullopt;
        OfContact<ContactManualDebtRow> o{r.integer(9), map_manual_debt_columns(r, false)};
        o.row.paid_by_payments = by_payments;
        return o;
      },
      [&](std::optional<OfContact<ContactManualDebtRow>>&& o) {
        if (o) each(o->contact_id, o->row);
      },
      left_out_of("manual_debt"));
}

void each_contact_issued_cheque_row(Connection& conn, const std::vector<int64_t>* contacts,
                                    const EachOfContact<ContactChequeRow>& each) {
  each_contact_row<ContactChequeRow, 10>(conn, "cheque_issued",
                                         VQ_CHEQUE_COLUMNS "cheques_issued WHERE " + contact_choice(contacts, "contact_id"),
                                         contact_choice_params(contacts), map_cheque, each);
}

std::vector<OpenItemRow> collect_open_receipts_of_contact(Connection& conn, int64_t contact_id) {
  return conn.collect_rows(
      "SELECT id, remaining_amount FROM contact_manual_payments WHERE contact_id = ?1 AND "
      "payment_type = 'receive_from_customer' AND is_auto_credit = 0 AND status = 'active' AND "
      "remaining_amount > 0 ORDER BY payment_date ASC, id ASC",
      {contact_id}, [](const Row& r) { return OpenItemRow{r.integer(0), r.integer(1)}; });
}

std::vector<OpenCreditRow> collect_open_credits_of_contact(Connection& conn, int64_t contact_id) {
  return conn.collect_rows(
      "SELECT id, remaining_amount, payment_method, account_id FROM contact_manual_payments WHERE contact_id = ?1 AND "
      "is_auto_credit != 0 AND status = 'active' AND remaining_amount > 0 ORDER BY payment_date ASC, id ASC",
      {contact_id}, [](const Row& r) { return OpenCreditRow{r.integer(0), r.integer(1), r.opt_text(2).value_or("cash"), r.opt_integer(3)}; });
}

std::vector<OpenItemRow> collect_open_payable_debts_of_contact(Connection& conn, int64_t contact_id) {
  return conn.collect_rows(
      "SELECT id, remaining_amount FROM manual_debts WHERE contact_id = ?1 AND debt_type = ?2 AND "
      "status = 'active' AND remaining_amount > 0 ORDER BY issue_date ASC, id ASC",
      {contact_id, "payable"}, [](const Row& r) { return OpenItemRow{r.integer(0), r.integer(1)}; });
}

std::vector<PaymentConsumptionRow> collect_payment_consumptions(Connection& conn, int64_t payment_id) {
  return conn.query_rows(
      "SELECT consumed_kind, consumed_id, amount FROM contact_payment_consumptions WHERE payment_id = ?1 "
      "ORDER BY id",
      {payment_id}, [](const Row& r) { return PaymentConsumptionRow{r.text(0), r.integer(1), r.integer(2)}; });
}

std::vector<AutoCreditRow> collect_auto_credits_of_payment(Connection& conn, int64_t payment_id) {
  return conn.query_rows(
      "SELECT id, amount, remaining_amount, status FROM contact_manual_payments "
      "WHERE batch_source_id = ?1 AND is_auto_credit != 0 ORDER BY id",
      {payment_id}, [](const Row& r) { return AutoCreditRow{r.integer(0), r.integer(1), r.integer(2), r.text(3)}; });
}

std::vector<AllocationPaymentRow> collect_allocation_payments_of(Connection& conn, int64_t manual_payment_id) {
  return conn.query_rows("SELECT id, document_id FROM document_payments WHERE manual_payment_id = ?1 ORDER BY id",
                           {manual_payment_id},
                           [](const Row& r) { return AllocationPaymentRow{r.integer(0), r.integer(1)}; });
}

CreditInvoicePaymentRow query_credit_invoice_payment(Connection& conn, int64_t invoice_payment_id) {
  return conn.query_row("SELECT document_id, manual_payment_id, payment_amount FROM document_payments WHERE id = ?1",
                        {invoice_payment_id},
                        [](const Row& r) { return CreditInvoicePaymentRow{r.integer(0), r.opt_integer(1), r.integer(2)}; });
}

std::string query_manual_payment_status(Connection& conn, int64_t manual_payment_id) {
  return conn.query_row("SELECT status FROM contact_manual_payments WHERE id = ?1", {manual_payment_id},
                        [](const Row& r) { return r.text(0); });
}

int64_t sum_contact_installment_debt(Connection& conn, int64_t contact_id) {
  return conn.query_integer(
      "SELECT COALESCE(SUM(ist.remaining_amount), 0) "
      "FROM installment_sales ist "
      "INNER JOIN documents d ON d.id = ist.document_id "
      "WHERE d.contact_id = ?1 AND ist.remaining_amount > 0",
      {contact_id});
}

int64_t sum_contact_manual_balance(Connection& conn, int64_t contact_id) {
  return conn.query_integer(
      "SELECT COALESCE(SUM(CASE WHEN payment_type = 'pay_to_customer' OR is_auto_credit != 0 THEN remaining_amount "
      "WHEN payment_type = 'receive_from_customer' THEN -remaining_amount "
      "ELSE 0 END), 0) "
      "FROM contact_manual_payments WHERE contact_id = ?1 AND status = 'active'",
      {contact_id});
}

}  // namespace varqesh
