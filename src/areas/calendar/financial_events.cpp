// The financial events calendar: its sources read in a fixed order, each by one statement that does
// all of its filtering (range, status, kind, proforma), each selected row turned into one event with
// its Persian title and description, and the whole list stable-sorted by date.
//
// The tables belong to the whole book (the sibling products fill the cheques, instalments, invoices
// and manual debts); each source's statement names its columns once, they are read here by those
// names with fixed kinds, and a value of another kind fails the list with a text naming the column.
// Two columns that the schema lets be NULL are read leniently, so one such row does not fail a whole
// month: an expense's or income's payment status (NULL gives an event without status) and an
// invoice's payable amount (NULL counts as 0).
#include <algorithm>
#include <functional>
#include <optional>

#include "app/app.h"
#include "areas/calendar/amount_texts.h"
#include "areas/calendar/calendar.h"
#include "areas/payments/cheque_statuses.h"
#include "areas/payments/payment_records.h"
#include "db/document_vocabulary.h"
#include "db/record_fields.h"
#include "db/sql_text.h"
#include "util/error.h"
#include "util/money.h"

namespace varqesh {

namespace {

// An invoice's kind: document_type, else type, else the source's default, each trimmed and taken
// only when not blank.
std::string document_kind_sql(const char* default_kind) {
  return "COALESCE(NULLIF(TRIM(d.document_type), ''), NULLIF(TRIM(d.type), ''), " + sql_quoted(default_kind) + ")";
}

// Proformas are never events; a NULL or blank invoice_kind is an invoice.
const std::string kNotProformaSql = "COALESCE(TRIM(d.invoice_kind), '') <> " + sql_quoted(kProformaKind);

// The SQL list of two document kinds.
std::string kinds_sql(const char* first, const char* second) {
  return "(" + sql_quoted(first) + ", " + sql_quoted(second) + ")";
}

// An invoice's payment status, NULL counting as unpaid.
#define VQ_PAYMENT_STATUS_SQL "COALESCE(d.payment_status, 'unpaid')"
constexpr const char* kPaymentStatusSql = VQ_PAYMENT_STATUS_SQL;
// The columns every invoice source reads first: the id, the date (the source's own column), the
// number, the payable amount and the payment status; the names given with AS are those an error
// about a column's kind gives.
constexpr SelectColumns kInvoiceHeadColumns({"id",
                                             given_column("date"),
                                             "invoice_number",
                                             {"payable_amount", "COALESCE(d.payable_amount, 0) AS payable_amount"},
                                             {"payment_status", VQ_PAYMENT_STATUS_SQL " AS payment_status"}});

// The row's event, or none when the row gives no event.
using EventOfRow = std::function<std::optional<FinancialEvent>(const Row&)>;

// Runs one source's statement over the range and appends the events of its rows in statement order.
void append_source(Connection& conn, const std::string& sql, const std::string& start_date, const std::string& end_date,
                   const EventOfRow& event_of, std::vector<FinancialEvent>& events) {
  Statement stmt(conn, sql);
  stmt.bind({start_date, end_date});
  while (stmt.step()) {
    if (auto event = event_of(stmt.row())) events.push_back(std::move(*event));
  }
}

// What the events of one source share.
struct EventKind {
  const char* id_prefix;
  const char* event_type;
  const char* color;
};

// A new event of the kind for one row, with its id (the prefix and the row's id) and date.
FinancialEvent event_of_kind(const EventKind& kind, int64_t row_id, std::string event_date) {
  FinancialEvent e;
  e.id = kind.id_prefix + std::to_string(row_id);
  e.event_date = std::move(event_date);
  e.event_type = kind.event_type;
  e.color = kind.color;
  return e;
}

// Received and issued cheques, by due date, while they still fall due.
struct ChequeSource {
  const char* table;
  const char* party_column;
  EventKind kind;
  const char* title;
};

void append_cheques(Connection& conn, const ChequeSource& s, const std::string& start, const std::string& end,
                    std::vector<FinancialEvent>& events) {
  // The party is the register's own column.
  static constexpr SelectColumns C(
      {"id", "due_date", "cheque_number", "bank_name", "amount", given_column("party"), "status"});
  const std::string sql = "SELECT " + C.list({}, {s.party_column}) + " FROM " + s.table +
                          " WHERE due_date >= ?1 AND due_date <= ?2 AND status NOT IN (" + sql_quoted(kChequeCashed) +
                          ", " + sql_quoted(kChequeCancelled) + ", " + sql_quoted(kChequeReturned) +
                          ") ORDER BY due_date ASC, id ASC";
  append_source(
      conn, sql, start, end,
      [&](const Row& r) -> std::optional<FinancialEvent> {
        FinancialEvent e = event_of_kind(s.kind, r.integer(C["id"]), r.text(C["due_date"]));
        e.title = s.title + r.text(C["cheque_number"]);
        e.description = "بانک: " + r.text(C["bank_name"]);
        e.amount = r.integer(C["amount"]);
        e.contact_name = r.text(C["party"]);
        e.status = r.text(C["status"]);
        return e;
      },
      events);
}

// Instalments not yet paid, by due date, with the invoice they belong to and its contact.
void append_installments(Connection& conn, const std::string& start, const std::string& end,
                         std::vector<FinancialEvent>& events) {
  static constexpr SelectColumns C({"id",
                                    "due_date",
                                    "installment_number",
                                    "amount",
                                    "status",
                                    "remaining_amount",
                                    {"invoice_number", "d.invoice_number"},
                                    {"contact_name", "c.name"}});
  static const std::string sql =
      "SELECT " + C.list("i") +
      " FROM installments i JOIN documents d ON d.id = i.document_id LEFT JOIN contacts c ON c.id = "
      "d.contact_id WHERE i.due_date >= ?1 AND i.due_date <= ?2 AND i.status <> " +
      sql_quoted(kInstallmentPaid) + " ORDER BY i.due_date ASC, i.id ASC";
  append_source(
      conn, sql, start, end,
      [](const Row& r) -> std::optional<FinancialEvent> {
        static const EventKind kInstallment{"installment_", "installment", "#faad14"};
        FinancialEvent e = event_of_kind(kInstallment, r.integer(C["id"]), r.text(C["due_date"]));
        const int64_t number = r.integer(C["installment_number"]);
        const int64_t amount = r.integer(C["amount"]);
        e.status = r.text(C["status"]);
        e.amount = r.integer(C["remaining_amount"]);
        const std::optional<std::string> invoice_number = r.opt_text(C["invoice_number"]);
        e.contact_name = r.opt_text(C["contact_name"]);
        e.title = "قسط " + to_persian_digits(std::to_string(number)) + " — " +
                  (invoice_number ? "فاکتور #" + *invoice_number : std::string("فاکتور"));
        e.description =
            "مبلغ قسط: " + format_thousands(amount) + " — باقی‌مانده: " + format_thousands(e.amount);
        return e;
      },
      events);
}

// Expenses and incomes by their date, whatever their payment status, titled by their category.
struct CashflowSource {
  const char* table;
  const char* category_table;
  const char* date_column;
  EventKind kind;
  const char* title;
};

void append_cashflow(Connection& conn, const CashflowSource& s, const std::string& start, const std::string& end,
                     std::vector<FinancialEvent>& events) {
  // The date is the side's own column.
  static constexpr SelectColumns C(
      {"id", given_column("date"), "description", "total_amount", "payment_status", {"category", "c.name"}});
  const std::string date = std::string("e.") + s.date_column;
  const std::string sql = "SELECT " + C.list("e", {date}) + " FROM " + s.table + " e LEFT JOIN " + s.category_table +
                          " c ON c.id = e.category_id WHERE " + date + " >= ?1 AND " + date + " <= ?2 ORDER BY " +
                          date + " ASC, e.id ASC";
  append_source(
      conn, sql, start, end,
      [&](const Row& r) -> std::optional<FinancialEvent> {
        FinancialEvent e = event_of_kind(s.kind, r.integer(C["id"]), r.text(C["date"]));
        e.description = r.opt_text(C["description"]);
        e.amount = r.integer(C["total_amount"]);
        e.status = r.opt_text(C["payment_status"]);
        e.title = s.title + r.opt_text(C["category"]).value_or("متفرقه");
        return e;
      },
      events);
}

// Invoices still owed, by due date: what is left of the payable amount after every payment
// recorded against the invoice.
struct OpenInvoiceSource {
  const char* default_kind;
  const char* other_kind;  // selected with the default kind
  EventKind kind;
  const char* title;
};

void append_open_invoices(Connection& conn, const OpenInvoiceSource& s, const std::string& start,
                          const std::string& end, std::vector<FinancialEvent>& events) {
  static constexpr auto C = kInvoiceHeadColumns.then(
      {{"contact_name", "c.name"},
       {"paid_amount",
        "COALESCE((SELECT SUM(p.payment_amount) FROM document_payments p WHERE p.document_id = d.id), "
        "0) AS paid_amount"}});
  const std::string sql =
      "SELECT " + C.list("d", {"d.due_date"}) + " FROM documents d LEFT JOIN contacts c ON c.id = d.contact_id WHERE " +
      document_kind_sql(s.default_kind) + " IN " + kinds_sql(s.default_kind, s.other_kind) + " AND " + kNotProformaSql +
      " AND " + kPaymentStatusSql + " IN (" + sql_quoted(kInvoiceUnpaid) + ", " + sql_quoted(kInvoicePartial) +
      ") AND d.due_date IS NOT NULL AND TRIM(d.due_date) <> '' AND d.due_date >= ?1 AND "
      "d.due_date <= ?2 ORDER BY d.due_date ASC, d.id ASC";
  append_source(
      conn, sql, start, end,
      [&](const Row& r) -> std::optional<FinancialEvent> {
        FinancialEvent e = event_of_kind(s.kind, r.integer(C["id"]), r.text(C["date"]));
        const std::optional<std::string> invoice_number = r.opt_text(C["invoice_number"]);
        const Money payable = r.integer(C["payable_amount"]);
        e.status = r.text(C["payment_status"]);
        e.contact_name = r.opt_text(C["contact_name"]);
        const int64_t remaining = (payable - r.integer(C["paid_amount"])).value();
        if (remaining <= 0) return std::nullopt;
        e.amount = remaining;
        e.title = invoice_number ? std::string(s.title) + " #" + *invoice_number : std::string(s.title);
        e.description = "مانده: " + format_thousands(remaining);
        return e;
      },
      events);
}

// Open manual debts, by due date.
void append_manual_debts(Connection& conn, const std::string& start, const std::string& end,
                         std::vector<FinancialEvent>& events) {
  static constexpr SelectColumns C({"id", "debt_type", "due_date", "contact_name", "remaining_amount"});
  static const std::string sql =
      "SELECT " + C.list() + " FROM manual_debts WHERE status = " + sql_quoted(kDebtActive) +
      " AND remaining_amount > 0 AND due_date IS NOT NULL AND TRIM(due_date) <> '' AND due_date >= ?1 AND "
      "due_date <= ?2 ORDER BY due_date ASC, id ASC";
  append_source(
      conn, sql, start, end,
      [](const Row& r) -> std::optional<FinancialEvent> {
        static const EventKind kReceivable{"manual_receivable_", "manual_receivable", "#fa8c16"};
        static const EventKind kPayable{"manual_payable_", "manual_payable", "#f5222d"};
        const int64_t row_id = r.integer(C["id"]);
        const bool receivable = r.text(C["debt_type"]) == kDebtReceivable;
        FinancialEvent e = event_of_kind(receivable ? kReceivable : kPayable, row_id, r.text(C["due_date"]));
        e.contact_name = r.opt_text(C["contact_name"]);
        e.amount = r.integer(C["remaining_amount"]);
        e.title = receivable ? "طلب دستی" : "بدهی دستی";
        const std::string remaining = "مانده: " + format_thousands(e.amount);
        e.description = e.contact_name ? *e.contact_name + " — " + remaining : remaining;
        e.status = kDebtActive;
        return e;
      },
      events);
}

// Sales and purchase invoices by their own date, paid or not, unless cancelled; newest id first
// within a day.
struct InvoiceSource {
  const char* default_kind;
  const char* return_kind;  // selected with the default kind
  EventKind kind;
  const char* title;
  const char* return_title;
};

void append_invoices(Connection& conn, const InvoiceSource& s, const std::string& start, const std::string& end,
                     std::vector<FinancialEvent>& events) {
  const std::string kind = document_kind_sql(s.default_kind);
  // The kind falls back on the source's own default.
  static constexpr auto C = kInvoiceHeadColumns.then({given_column("document_kind"), {"contact_name", "c.name"}});
  const std::string sql = "SELECT " + C.list("d", {"d.date", kind + " AS document_kind"}) +
                          " FROM documents d LEFT JOIN contacts c ON c.id = d.contact_id "
                          "WHERE d.date >= ?1 AND d.date <= ?2 AND " +
                          kind + " IN " + kinds_sql(s.default_kind, s.return_kind) + " AND " + kNotProformaSql +
                          " AND COALESCE(NULLIF(TRIM(d.status), ''), " + sql_quoted(kDocumentConfirmed) + ") <> " +
                          sql_quoted(kDocumentCancelled) + " ORDER BY d.date ASC, d.id DESC";
  append_source(
      conn, sql, start, end,
      [&](const Row& r) -> std::optional<FinancialEvent> {
        const int64_t row_id = r.integer(C["id"]);
        FinancialEvent e = event_of_kind(s.kind, row_id, r.text(C["date"]));
        const std::optional<std::string> invoice_number = r.opt_text(C["invoice_number"]);
        e.amount = r.integer(C["payable_amount"]);
        e.status = r.text(C["payment_status"]);
        const bool is_return = r.text(C["document_kind"]) == s.return_kind;
        e.contact_name = r.opt_text(C["contact_name"]);
        e.title =
            std::string(is_return ? s.return_title : s.title) + " #" + invoice_number.value_or(std::to_string(row_id));
        return e;
      },
      events);
}

}  // namespace

std::vector<FinancialEvent> build_financial_events(Connection& conn, const std::string& start_date,
                                                   const std::string& end_date) {
  static const ChequeSource kReceived{
      "cheques_received", "contact_name", {"cheque_recv_", "cheque_received", "#52c41a"}, "سررسید چک دریافتی #"};
  static const ChequeSource kIssued{
      "cheques_issued", "payee_name", {"cheque_iss_", "cheque_issued", "#ff4d4f"}, "سررسید چک پرداختی #"};
  static const CashflowSource kExpenses{
      "expenses", "expense_categories", "expense_date", {"expense_", "expense", "#eb2f96"}, "هزینه: "};
  static const CashflowSource kIncomes{
      "incomes", "income_categories", "income_date", {"income_", "income", "#13c2c2"}, "درآمد: "};
  static const OpenInvoiceSource kReceivable{
      kDocumentSale, kDocumentReturnPurchase, {"receivable_", "receivable", "#fa8c16"}, "طلب فاکتور"};
  static const OpenInvoiceSource kPayable{
      kDocumentPurchase, kDocumentReturnSale, {"payable_", "payable", "#f5222d"}, "بدهی فاکتور"};
  static const InvoiceSource kSales{
      kDocumentSale, kDocumentReturnSale, {"sale_", "sale", "#1677ff"}, "فروش فاکتور", "برگشت فروش"};
  static const InvoiceSource kPurchases{
      kDocumentPurchase, kDocumentReturnPurchase, {"purchase_", "purchase", "#722ed1"}, "خرید فاکتور", "برگشت خرید"};

  std::vector<FinancialEvent> events;
  append_cheques(conn, kReceived, start_date, end_date, events);
  append_cheques(conn, kIssued, start_date, end_date, events);
  append_installments(conn, start_date, end_date, events);
  append_cashflow(conn, kExpenses, start_date, end_date, events);
  append_cashflow(conn, kIncomes, start_date, end_date, events);
  append_open_invoices(conn, kReceivable, start_date, end_date, events);
  append_open_invoices(conn, kPayable, start_date, end_date, events);
  append_manual_debts(conn, start_date, end_date, events);
  append_invoices(conn, kSales, start_date, end_date, events);
  append_invoices(conn, kPurchases, start_date, end_date, events);
  std::stable_sort(events.begin(), events.end(),
                   [](const FinancialEvent& a, const FinancialEvent& b) { return a.event_date < b.event_date; });
  return events;
}

std::vector<FinancialEvent> get_financial_events(AppHandle& app, const std::string& start_date,
                                                 const std::string& end_date) {
  auto db = app.lock_db();
  return build_financial_events(db.conn(), start_date, end_date);
}

}  // namespace varqesh
