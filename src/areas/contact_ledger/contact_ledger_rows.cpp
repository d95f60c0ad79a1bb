// Readers of the contact ledger's sources and figures.
#include "areas/contact_ledger/contact_ledger_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <string_view>

#include "areas/payments/payment_records.h"
#include "db/readers.h"
#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

namespace {

// The row's id (its column `id_column`) as text for a report; "?" when even that does not read.
std::string id_for_report(const Row& row, int id_column) {
  try {
    return std::to_string(row.integer(id_column));
  } catch (const AppError&) {
    return "?";
  }
}

// How a row left out of a source's statement (whose columns are C) is told.
template <const auto& C>
auto left_out_of(std::string_view source) {
  return [source](const Row& row, const AppError& e) {
    std::cerr << "[ContactLedger] " << source << " row " << id_for_report(row, C["id"]) << " left out: " << e.what()
              << std::endl;
  };
}

// The rows of a source's statement (whose columns are C), as the header says: one contact's
// (`params` its id) or every contact's (no parameters).
template <const auto& C, class F>
auto collect_source_rows(Connection& conn, std::string_view source, std::string_view sql, const SqlParams& params,
                         F&& mapper) {
  return conn.collect_rows(sql, params, std::forward<F>(mapper), left_out_of<C>(source));
}

// The rows of many contacts (see the header) of a statement whose columns are C, given one at a time
// to `each`: the source's row and its contact (the column contact_id).
template <const auto& C, class R>
void each_contact_row(Connection& conn, std::string_view source, std::string_view sql, const SqlParams& params,
                      R (*mapper)(const Row&), const EachOfContact<R>& each) {
  conn.each_collected_row(
      sql, params,
      [mapper](const Row& r) {
        return OfContact<R>{r.integer(C["contact_id"]), mapper(r)};
      },
      [&each](OfContact<R>&& o) { each(o.contact_id, o.row); }, left_out_of<C>(source));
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

// What the payments to the contacts recorded, by the manual payment or debt that a row names (its
// payment_id or its consumed_id): that id and the amount, from the index of the id with the kinds
// and the amounts.
constexpr SelectColumns kAmountsByPayment({{"id", "payment_id"}, "amount"});
constexpr SelectColumns kAmountsByConsumed({{"id", "consumed_id"}, "amount"});

// The statement of the amounts (kAmountsByPayment or kAmountsByConsumed) of the kinds listed,
// lowest id first; `condition` narrows it further.
template <const auto& C>
std::string consumption_amounts(const char* kinds, const std::string& condition) {
  return "SELECT " + C.list() + " FROM contact_payment_consumptions WHERE consumed_kind IN (" + kinds + ")" +
         condition + " ORDER BY " + std::string(C.sql("id"));
}

// The condition that keeps the records of the listed contacts' manual payments (none: every record).
std::string payments_of_choice(const std::vector<int64_t>* contacts, const char* key) {
  if (!contacts) return {};
  return std::string(" AND ") + key + " IN (SELECT id FROM contact_manual_payments WHERE " +
         contact_choice(contacts, "contact_id") + ")";
}

// The sums by id of a statement of (id, amount) rows (its columns C, kAmountsByPayment or
// kAmountsByConsumed), lowest id first, each row read once and each sum then found by its id, so
// that a row of a source takes its sums without searching an index. A sum is what wide_sum gives of
// the same amounts: each amount as SQLite reads it as an integer (NULL adds nothing), added in 128
// bits (which no number of rows a book can hold goes beyond). A record whose id is no integer names
// no row (an id is one) and is passed over. Preparing and stepping may fail with the database's
// text: figures without some of their sums are never given.
class TotalsById {
 public:
  template <const auto& C>
  static TotalsById of_statement(Connection& conn, const std::string& sql, const SqlParams& params) {
    TotalsById out;
    Statement stmt(conn, sql);
    stmt.bind(params);
    sqlite3_stmt* const s = stmt.handle();
    while (stmt.step()) {
      if (sqlite3_column_type(s, C["id"]) != SQLITE_INTEGER) continue;
      const int64_t id = sqlite3_column_int64(s, C["id"]);
      if (out.totals_.empty() || out.totals_.back().first != id) out.totals_.emplace_back(id, MoneyTotal());
      if (sqlite3_column_type(s, C["amount"]) != SQLITE_NULL)
        out.totals_.back().second += Money(sqlite3_column_int64(s, C["amount"]));
    }
    return out;
  }

  // The sum of `id`, 0 without one (as wide_sum of no rows gives it).
  MoneyTotal of(int64_t id) const {
    const auto it =
        std::lower_bound(totals_.begin(), totals_.end(), id,
                         [](const std::pair<int64_t, MoneyTotal>& t, int64_t key) { return t.first < key; });
    return it != totals_.end() && it->first == id ? it->second : MoneyTotal();
  }

 private:
  std::vector<std::pair<int64_t, MoneyTotal>> totals_;
};

// Each source's columns: the row's own, then its contact's. The statement of one contact's rows and
// that of many contacts' rows share them.
constexpr SelectColumns kInvoiceColumns({"id",
                                         "date",
                                         "invoice_number",
                                         "payable_amount",
                                         "payment_status",
                                         "paid_amount",
                                         "remaining_amount",
                                         {"document_type", VQ_DOCUMENT_TYPE},
                                         "contact_id"});
constexpr SelectColumns kInvoicePaymentColumns({"id",
                                                "payment_date",
                                                "payment_amount",
                                                "payment_method",
                                                "description",
                                                "status",
                                                "document_id",
                                                {"invoice_number", "d.invoice_number"},
                                                {"document_type", VQ_DOCUMENT_TYPE},
                                                "manual_payment_id",
                                                {"contact_id", "d.contact_id"}});
// A manual payment's own columns, which the fold reads (with its contact's) without the sums.
constexpr SelectColumns kManualPaymentOwnColumns({"id", "payment_type", "payment_date", "amount", "payment_method",
                                                  "description", "status", "remaining_amount", "is_auto_credit",
                                                  "batch_source_id"});
constexpr auto kManualPaymentFoldColumns = kManualPaymentOwnColumns.then({"contact_id"});
constexpr auto kManualPaymentColumns = kManualPaymentOwnColumns.then(
    {{"settled",
      "(SELECT wide_sum(c.amount) FROM contact_payment_consumptions c WHERE c.payment_id = m.id "
      "AND c.consumed_kind IN ('" VQ_CONSUMED_RECEIPT "', '" VQ_CONSUMED_DEBT "'))"},
     {"taken",
      "(SELECT wide_sum(c.amount) FROM contact_payment_consumptions c WHERE c.consumed_id = m.id "
      "AND c.consumed_kind IN ('" VQ_CONSUMED_RECEIPT "', '" VQ_CREDIT_SPENT "'))"},
     "contact_id"});
constexpr SelectColumns kInstallmentColumns({"id",
                                             "due_date",
                                             "amount",
                                             "remaining_amount",
                                             "status",
                                             "installment_number",
                                             {"document_id", "d.id"},
                                             {"invoice_number", "d.invoice_number"}});
// A debt's own columns; one contact's debts take what payments paid of each from the inner
// statement, the fold works out only whether the debt is open (and adds what was paid itself).
constexpr SelectColumns kDebtOwnColumns({"id", "debt_type", "amount", "remaining_amount", "issue_date", "due_date",
                                         "description", "status"});
constexpr auto kDebtColumns = kDebtOwnColumns.then({"paid", "contact_id"});
constexpr auto kDebtInnerColumns =
    kDebtOwnColumns.then({"contact_id",
                          {"paid",
                           "(SELECT wide_sum(c.amount) FROM contact_payment_consumptions c WHERE c.consumed_id = m.id "
                           "AND c.consumed_kind IN ('" VQ_CONSUMED_DEBT "', '" VQ_CREDIT_ON_DEBT "')) AS paid"}});
constexpr auto kDebtFoldColumns =
    kDebtOwnColumns.then({{"open", "m.status = 'active' AND m.remaining_amount > 0"}, "contact_id"});
constexpr SelectColumns kChequeColumns({"id", "cheque_number", "bank_name", "amount", "issue_date", "due_date",
                                        "document_id", "document_number", "status", "description", "contact_id"});

ContactInvoiceRow map_invoice(const Row& r) {
  constexpr const auto& C = kInvoiceColumns;
  ContactInvoiceRow d;
  d.id = r.integer(C["id"]);
  d.date = r.text(C["date"]);
  d.invoice_number = r.opt_text(C["invoice_number"]);
  d.payable_amount = r.integer(C["payable_amount"]);
  d.payment_status = r.text(C["payment_status"]);
  d.paid_amount = r.integer(C["paid_amount"]);
  d.remaining_amount = r.integer(C["remaining_amount"]);
  d.document_type = r.text(C["document_type"]);
  return d;
}

ContactInvoicePaymentRow map_invoice_payment(const Row& r) {
  constexpr const auto& C = kInvoicePaymentColumns;
  ContactInvoicePaymentRow p;
  p.id = r.integer(C["id"]);
  p.payment_date = r.text(C["payment_date"]);
  p.payment_amount = r.integer(C["payment_amount"]);
  p.payment_method = r.text(C["payment_method"]);
  p.description = r.opt_text(C["description"]);
  p.status = r.text(C["status"]);
  p.document_id = r.integer(C["document_id"]);
  p.invoice_number = r.opt_text(C["invoice_number"]);
  p.document_type = r.text(C["document_type"]);
  p.manual_payment_id = r.opt_integer(C["manual_payment_id"]);
  return p;
}

ContactManualPaymentRow map_manual_payment(const Row& r) {
  constexpr const auto& C = kManualPaymentColumns;
  ContactManualPaymentRow m;
  m.id = r.integer(C["id"]);
  m.payment_type = r.text(C["payment_type"]);
  m.payment_date = r.text(C["payment_date"]);
  m.amount = r.integer(C["amount"]);
  m.payment_method = r.text(C["payment_method"]);
  m.description = r.opt_text(C["description"]);
  m.status = r.text(C["status"]);
  m.remaining_amount = r.integer(C["remaining_amount"]);
  m.is_auto_credit = r.integer(C["is_auto_credit"]);
  m.batch_source_id = r.opt_integer(C["batch_source_id"]);
  m.settled = MoneyTotal(r.wide_integer(C["settled"]));
  m.taken = MoneyTotal(r.wide_integer(C["taken"]));
  return m;
}

// A text column checked as Row::text and Row::opt_text check it, without keeping it.
void check_text(const Row& r, int index) { r.text_view(index); }
void check_opt_text(const Row& r, int index) {
  if (!r.is_null(index)) r.text_view(index);
}

// The fold's copy of a manual payment's row (see the header): its own columns, checked as
// map_manual_payment checks them; of the payment type only whether it is a payment to the contact,
// of the status only whether it mentions "cancelled".
ContactManualPaymentRow map_manual_payment_for_fold(const Row& r) {
  constexpr const auto& C = kManualPaymentFoldColumns;
  ContactManualPaymentRow m;
  m.id = r.integer(C["id"]);
  if (r.text_view(C["payment_type"]) == kPayToCustomer) m.payment_type = kPayToCustomer;
  check_text(r, C["payment_date"]);
  m.amount = r.integer(C["amount"]);
  check_text(r, C["payment_method"]);
  check_opt_text(r, C["description"]);
  if (r.text_view(C["status"]).find(kManualPaymentCancelled) != std::string_view::npos)
    m.status = kManualPaymentCancelled;
  m.remaining_amount = r.integer(C["remaining_amount"]);
  m.is_auto_credit = r.integer(C["is_auto_credit"]);
  m.batch_source_id = r.opt_integer(C["batch_source_id"]);
  return m;
}

ContactInstallmentRow map_installment(const Row& r) {
  constexpr const auto& C = kInstallmentColumns;
  ContactInstallmentRow i;
  i.id = r.integer(C["id"]);
  i.due_date = r.text(C["due_date"]);
  i.amount = r.integer(C["amount"]);
  i.remaining_amount = r.integer(C["remaining_amount"]);
  i.status = r.text(C["status"]);
  i.installment_number = r.int32(C["installment_number"]);
  i.document_id = r.integer(C["document_id"]);
  i.invoice_number = r.opt_text(C["invoice_number"]);
  return i;
}

// A debt's own columns (kDebtOwnColumns) of a statement whose columns are C.
template <const auto& C>
ContactManualDebtRow map_manual_debt_columns(const Row& r, bool keep_every_text) {
  ContactManualDebtRow d;
  d.id = r.integer(C["id"]);
  d.debt_type = r.text(C["debt_type"]);
  d.amount = r.integer(C["amount"]);
  d.remaining_amount = r.integer(C["remaining_amount"]);
  if (keep_every_text) {
    d.issue_date = r.text(C["issue_date"]);
    d.due_date = r.opt_text(C["due_date"]);
    d.description = r.opt_text(C["description"]);
  } else {
    check_text(r, C["issue_date"]);
    check_opt_text(r, C["due_date"]);
    check_opt_text(r, C["description"]);
  }
  d.status = r.text(C["status"]);
  return d;
}

ContactManualDebtRow map_manual_debt(const Row& r) {
  ContactManualDebtRow d = map_manual_debt_columns<kDebtColumns>(r, true);
  d.paid_by_payments = MoneyTotal(r.wide_integer(kDebtColumns["paid"]));
  return d;
}

ContactChequeRow map_cheque(const Row& r) {
  constexpr const auto& C = kChequeColumns;
  ContactChequeRow c;
  c.id = r.integer(C["id"]);
  c.cheque_number = r.text(C["cheque_number"]);
  c.bank_name = r.text(C["bank_name"]);
  c.amount = r.integer(C["amount"]);
  c.issue_date = r.text(C["issue_date"]);
  c.due_date = r.text(C["due_date"]);
  c.document_id = r.opt_integer(C["document_id"]);
  c.document_number = r.opt_text(C["document_number"]);
  c.status = r.text(C["status"]);
  c.description = r.opt_text(C["description"]);
  return c;
}

// Each source's statement up to its choice of contacts, which follows.
const std::string& invoice_rows() {
  static const std::string sql = "SELECT " + kInvoiceColumns.list("d") +
                                 " FROM documents d WHERE " VQ_NOT_PROFORMA " AND " VQ_TRADING_TYPE " AND ";
  return sql;
}
const std::string& invoice_payment_rows() {
  static const std::string sql =
      "SELECT " + kInvoicePaymentColumns.list("dp") +
      " FROM document_payments dp INNER JOIN documents d ON d.id = dp.document_id WHERE " VQ_NOT_PROFORMA " AND ";
  return sql;
}
// A debt's statement is closed by kDebtRowsEnd after its choice of contacts. The LIMIT keeps SQLite
// from merging the inner statement into the outer one, which would work `paid` out twice for each
// debt, once for the condition and once for the column.
const std::string& debt_rows() {
  static const std::string sql =
      "SELECT " + kDebtColumns.list() + " FROM (SELECT " + kDebtInnerColumns.list("m") + " FROM manual_debts m WHERE ";
  return sql;
}
constexpr const char* kDebtRowsEnd =
    " LIMIT -1 OFFSET 0) WHERE ((status = 'active' AND remaining_amount > 0) OR paid > 0)";
// The cheques of a register (`table`), in the order given after it.
std::string cheque_rows(const char* table) { return "SELECT " + kChequeColumns.list() + " FROM " + table; }
#define VQ_CHEQUE_ORDER " WHERE contact_id = ?1 ORDER BY due_date DESC, id DESC"

}  // namespace

std::vector<ContactInvoiceRow> collect_contact_invoice_rows(Connection& conn, int64_t contact_id) {
  static const std::string sql = invoice_rows() + "d.contact_id = ?1 ORDER BY d.date DESC, d.id DESC";
  return collect_source_rows<kInvoiceColumns>(conn, "document", sql, {contact_id}, map_invoice);
}

std::vector<ContactInvoicePaymentRow> collect_contact_invoice_payment_rows(Connection& conn, int64_t contact_id) {
  static const std::string sql = invoice_payment_rows() + "d.contact_id = ?1 ORDER BY dp.payment_date DESC, dp.id DESC";
  return collect_source_rows<kInvoicePaymentColumns>(conn, "document_payment", sql, {contact_id}, map_invoice_payment);
}

std::vector<ContactManualPaymentRow> collect_contact_manual_payment_rows(Connection& conn, int64_t contact_id) {
  static const std::string sql = "SELECT " + kManualPaymentColumns.list("m") +
                                 " FROM contact_manual_payments m WHERE m.contact_id = ?1 "
                                 "ORDER BY m.payment_date DESC, m.id DESC";
  return collect_source_rows<kManualPaymentColumns>(conn, "manual", sql, {contact_id}, map_manual_payment);
}

std::vector<ContactInstallmentRow> collect_contact_installment_rows(Connection& conn, int64_t contact_id) {
  static const std::string sql = "SELECT " + kInstallmentColumns.list("i") +
                                 " FROM installments i INNER JOIN documents d ON d.id = i.document_id "
                                 "WHERE d.contact_id = ?1 ORDER BY i.due_date DESC, i.id DESC";
  return collect_source_rows<kInstallmentColumns>(conn, "installment", sql, {contact_id}, map_installment);
}

std::vector<ContactManualDebtRow> collect_contact_debt_rows(Connection& conn, int64_t contact_id) {
  static const std::string sql =
      debt_rows() + "m.contact_id = ?1" + kDebtRowsEnd + " ORDER BY issue_date DESC, id DESC";
  return collect_source_rows<kDebtColumns>(conn, "manual_debt", sql, {contact_id}, map_manual_debt);
}

std::vector<ContactChequeRow> collect_contact_cheque_rows(Connection& conn, ChequeRegister which, int64_t contact_id) {
  static const std::string received = cheque_rows("cheques_received") + VQ_CHEQUE_ORDER;
  static const std::string issued = cheque_rows("cheques_issued") + VQ_CHEQUE_ORDER;
  if (which == ChequeRegister::Received)
    return collect_source_rows<kChequeColumns>(conn, "cheque_received", received, {contact_id}, map_cheque);
  return collect_source_rows<kChequeColumns>(conn, "cheque_issued", issued, {contact_id}, map_cheque);
}

void each_contact_invoice_row(Connection& conn, const std::vector<int64_t>* contacts,
                              const EachOfContact<ContactInvoiceRow>& each) {
  each_contact_row<kInvoiceColumns>(conn, "document", invoice_rows() + contact_choice(contacts, "d.contact_id"),
                                    contact_choice_params(contacts), map_invoice, each);
}

void each_contact_invoice_payment_row(Connection& conn, const std::vector<int64_t>* contacts,
                                      const EachOfContact<ContactInvoicePaymentRow>& each) {
  each_contact_row<kInvoicePaymentColumns>(conn, "document_payment",
                                           invoice_payment_rows() + contact_choice(contacts, "d.contact_id"),
                                           contact_choice_params(contacts), map_invoice_payment, each);
}

void each_contact_manual_payment_row(Connection& conn, const std::vector<int64_t>* contacts,
                                     const EachOfContact<ContactManualPaymentRow>& each) {
  const SqlParams params = contact_choice_params(contacts);
  const TotalsById settled = TotalsById::of_statement<kAmountsByPayment>(
      conn,
      consumption_amounts<kAmountsByPayment>("'" VQ_CONSUMED_RECEIPT "', '" VQ_CONSUMED_DEBT "'",
                                             payments_of_choice(contacts, "payment_id")),
      params);
  const TotalsById taken = TotalsById::of_statement<kAmountsByConsumed>(
      conn,
      consumption_amounts<kAmountsByConsumed>("'" VQ_CONSUMED_RECEIPT "', '" VQ_CREDIT_SPENT "'",
                                              payments_of_choice(contacts, "consumed_id")),
      params);
  // In the contact index's order: a contact's rows come together, as its fold takes them.
  const std::string choice = contacts ? contact_choice(contacts, "m.contact_id") : "m.contact_id IS NOT NULL";
  constexpr const auto& C = kManualPaymentFoldColumns;
  conn.each_collected_row(
      "SELECT " + C.list("m") + " FROM contact_manual_payments m WHERE " + choice + " ORDER BY m.contact_id, m.id",
      params,
      [](const Row& r) {
        return OfContact<ContactManualPaymentRow>{r.integer(C["contact_id"]), map_manual_payment_for_fold(r)};
      },
      [&](OfContact<ContactManualPaymentRow>&& o) {
        o.row.settled = settled.of(o.row.id);
        o.row.taken = taken.of(o.row.id);
        each(o.contact_id, o.row);
      },
      left_out_of<C>("manual"));
}

void each_contact_debt_row(Connection& conn, const std::vector<int64_t>* contacts,
                           const EachOfContact<ContactManualDebtRow>& each) {
  const SqlParams params = contact_choice_params(contacts);
  std::string debts_of_choice;
  if (contacts)
    debts_of_choice =
        " AND consumed_id IN (SELECT id FROM manual_debts WHERE " + contact_choice(contacts, "contact_id") + ")";
  const TotalsById paid = TotalsById::of_statement<kAmountsByConsumed>(
      conn, consumption_amounts<kAmountsByConsumed>("'" VQ_CONSUMED_DEBT "', '" VQ_CREDIT_ON_DEBT "'", debts_of_choice),
      params);
  // The debt's own half of the statement's condition is worked out by SQLite (the column open), as
  // the statement of one contact's debts works it out, and what payments paid of it is added here:
  // a debt that is neither open nor paid by payments is no row of the fold, not even one left out.
  constexpr const auto& C = kDebtFoldColumns;
  conn.each_collected_row(
      "SELECT " + C.list("m") + " FROM manual_debts m WHERE " + contact_choice(contacts, "m.contact_id"), params,
      [&](const Row& r) -> std::optional<OfContact<ContactManualDebtRow>> {
        // The id is the row's own, always an integer; the condition is 0, 1 or NULL.
        const MoneyTotal by_payments = paid.of(r.integer(C["id"]));
        // SQL compares a total beyond 64 bits, which it holds as text, above every number.
        const bool paid_by_payments = by_payments > MoneyTotal() || by_payments < MoneyTotal(INT64_MIN);
        if (r.opt_integer(C["open"]).value_or(0) == 0 && !paid_by_payments) return std::nullopt;
        OfContact<ContactManualDebtRow> o{r.integer(C["contact_id"]), map_manual_debt_columns<C>(r, false)};
        o.row.paid_by_payments = by_payments;
        return o;
      },
      [&](std::optional<OfContact<ContactManualDebtRow>>&& o) {
        if (o) each(o->contact_id, o->row);
      },
      left_out_of<C>("manual_debt"));
}

void each_contact_issued_cheque_row(Connection& conn, const std::vector<int64_t>* contacts,
                                    const EachOfContact<ContactChequeRow>& each) {
  each_contact_row<kChequeColumns>(conn, "cheque_issued",
                                   cheque_rows("cheques_issued") + " WHERE " + contact_choice(contacts, "contact_id"),
                                   contact_choice_params(contacts), map_cheque, each);
}

namespace {

// The columns of the pools' open items and of what a payment to the contact did.
constexpr SelectColumns kOpenItemColumns({"id", "remaining_amount"});
constexpr SelectColumns kOpenCreditColumns({"id", "remaining_amount", "payment_method", "account_id"});
constexpr SelectColumns kConsumptionColumns({"consumed_kind", "consumed_id", "amount"});
constexpr SelectColumns kAutoCreditColumns({"id", "amount", "remaining_amount", "status"});
constexpr SelectColumns kAllocationPaymentColumns({"id", "document_id"});
constexpr SelectColumns kCreditInvoicePaymentColumns({"document_id", "manual_payment_id", "payment_amount"});

OpenItemRow map_open_item(const Row& r) {
  return OpenItemRow{r.integer(kOpenItemColumns["id"]), r.integer(kOpenItemColumns["remaining_amount"])};
}

}  // namespace

std::vector<OpenItemRow> collect_open_receipts_of_contact(Connection& conn, int64_t contact_id) {
  static const std::string sql = "SELECT " + kOpenItemColumns.list() +
                                 " FROM contact_manual_payments WHERE contact_id = ?1 AND "
                                 "payment_type = 'receive_from_customer' AND is_auto_credit = 0 AND "
                                 "status = 'active' AND remaining_amount > 0 ORDER BY payment_date ASC, id ASC";
  return conn.collect_rows(sql, {contact_id}, map_open_item);
}

std::vector<OpenCreditRow> collect_open_credits_of_contact(Connection& conn, int64_t contact_id) {
  constexpr const auto& C = kOpenCreditColumns;
  static const std::string sql = "SELECT " + C.list() +
                                 " FROM contact_manual_payments WHERE contact_id = ?1 AND "
                                 "is_auto_credit != 0 AND status = 'active' AND remaining_amount > 0 "
                                 "ORDER BY payment_date ASC, id ASC";
  return conn.collect_rows(sql, {contact_id}, [](const Row& r) {
    return OpenCreditRow{r.integer(C["id"]), r.integer(C["remaining_amount"]),
                         r.opt_text(C["payment_method"]).value_or("cash"), r.opt_integer(C["account_id"])};
  });
}

std::vector<OpenItemRow> collect_open_payable_debts_of_contact(Connection& conn, int64_t contact_id) {
  static const std::string sql = "SELECT " + kOpenItemColumns.list() +
                                 " FROM manual_debts WHERE contact_id = ?1 AND debt_type = ?2 AND "
                                 "status = 'active' AND remaining_amount > 0 ORDER BY issue_date ASC, id ASC";
  return conn.collect_rows(sql, {contact_id, kDebtPayable}, map_open_item);
}

std::vector<PaymentConsumptionRow> collect_payment_consumptions(Connection& conn, int64_t payment_id) {
  constexpr const auto& C = kConsumptionColumns;
  static const std::string sql =
      "SELECT " + C.list() + " FROM contact_payment_consumptions WHERE payment_id = ?1 ORDER BY id";
  return conn.query_rows(sql, {payment_id}, [](const Row& r) {
    return PaymentConsumptionRow{r.text(C["consumed_kind"]), r.integer(C["consumed_id"]), r.integer(C["amount"])};
  });
}

std::vector<AutoCreditRow> collect_auto_credits_of_payment(Connection& conn, int64_t payment_id) {
  constexpr const auto& C = kAutoCreditColumns;
  static const std::string sql = "SELECT " + C.list() +
                                 " FROM contact_manual_payments "
                                 "WHERE batch_source_id = ?1 AND is_auto_credit != 0 ORDER BY id";
  return conn.query_rows(sql, {payment_id}, [](const Row& r) {
    return AutoCreditRow{r.integer(C["id"]), r.integer(C["amount"]), r.integer(C["remaining_amount"]),
                         r.text(C["status"])};
  });
}

std::vector<AllocationPaymentRow> collect_allocation_payments_of(Connection& conn, int64_t manual_payment_id) {
  constexpr const auto& C = kAllocationPaymentColumns;
  static const std::string sql =
      "SELECT " + C.list() + " FROM document_payments WHERE manual_payment_id = ?1 ORDER BY id";
  return conn.query_rows(sql, {manual_payment_id}, [](const Row& r) {
    return AllocationPaymentRow{r.integer(C["id"]), r.integer(C["document_id"])};
  });
}

CreditInvoicePaymentRow query_credit_invoice_payment(Connection& conn, int64_t invoice_payment_id) {
  constexpr const auto& C = kCreditInvoicePaymentColumns;
  static const std::string sql = "SELECT " + C.list() + " FROM document_payments WHERE id = ?1";
  return conn.query_row(sql, {invoice_payment_id}, [](const Row& r) {
    return CreditInvoicePaymentRow{r.integer(C["document_id"]), r.opt_integer(C["manual_payment_id"]),
                                   r.integer(C["payment_amount"])};
  });
}

std::string query_manual_payment_status(Connection& conn, int64_t manual_payment_id) {
  return conn.query_row("SELECT status FROM contact_manual_payments WHERE id = ?1", {manual_payment_id}, first_text);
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
