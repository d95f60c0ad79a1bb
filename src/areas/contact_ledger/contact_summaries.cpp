// The money figures of every contact for the contact list: passes over the documents, manual
// payments, instalment sales, the other sources of a contact's ledger and cheque payments, then the
// contacts' net balances from one fold of every statement. The contact list's page read asks for
// them through the reader installed here.
#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include "app/app.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/contacts/contacts.h"
#include "areas/payments/payment_rows.h"
#include "areas/payments/payments.h"
#include "db/readers.h"
#include "db/record_fields.h"
#include "db/schema.h"
#include "util/money.h"

namespace varqesh {

namespace {

// A sale by the stored type columns as they are (no trimming), as the contact list counts them.
#define VQ_SUMMARY_SALE "COALESCE(d.document_type, d.type, 'sale') = 'sale'"

struct DocumentFigures {
  int64_t contact_id = 0;
  int64_t document_count = 0;
  int64_t purchase_total = 0;
  int64_t debt_total = 0;
};

struct ContactTotal {
  int64_t contact_id = 0;
  std::string payment_type;
  int64_t total = 0;
};

// Totals are summed in 128 bits; one beyond 64 bits reads as the nearest 64-bit value.
int64_t wide_total(const Row& r, int index) { return MoneyTotal(r.wide_integer(index)).saturated().value(); }

// Each pass's columns.
constexpr SelectColumns kDocumentFigureColumns(
    {{"contact_id", "d.contact_id"},
     {"document_count", "COUNT(*)"},
     {"purchase_total", "wide_sum(CASE WHEN " VQ_SUMMARY_SALE " THEN d.payable_amount ELSE 0 END)"},
     {"debt_total", "wide_sum(CASE WHEN NOT (" VQ_SUMMARY_SALE ") THEN 0 "
                    "WHEN COALESCE(NULLIF(TRIM(d.payment_status), ''), 'unpaid') = 'paid' THEN 0 "
                    "ELSE MAX(0, d.payable_amount - COALESCE((SELECT SUM(dp.payment_amount) FROM document_payments dp "
                    "WHERE dp.document_id = d.id AND dp.status = 'completed'), 0)) END)"}});
constexpr SelectColumns kManualTotalColumns({"contact_id", "payment_type", {"total", "wide_sum(amount)"}});
constexpr SelectColumns kInstallmentTotalColumns({{"contact_id", "d.contact_id"},
                                                  {"total", "wide_sum(ist.remaining_amount)"}});

ContactTotal map_manual_total(const Row& r) {
  constexpr const auto& C = kManualTotalColumns;
  return ContactTotal{r.integer(C["contact_id"]), r.text(C["payment_type"]), wide_total(r, C["total"])};
}

}  // namespace

ContactSummaries load_contact_summaries(Connection& conn, const std::vector<int64_t>* contacts) {
  // The listed contacts only: their ids as a JSON array, ?1 of each statement.
  const SqlParams params = contacts ? SqlParams{Json(*contacts).dump()} : SqlParams{};
  const auto only = [contacts](const char* column) {
    return contacts ? std::string(" AND ") + column + " IN (SELECT value FROM json_each(?1))" : std::string();
  };
  ContactSummaries summaries;
  for (const DocumentFigures& f :
       conn.collect_rows("SELECT " + kDocumentFigureColumns.list() +
                             " FROM documents d WHERE d.contact_id IS NOT NULL AND " VQ_NOT_PROFORMA +
                             only("d.contact_id") + " GROUP BY d.contact_id",
                         params, [](const Row& r) {
                           constexpr const auto& C = kDocumentFigureColumns;
                           return DocumentFigures{r.integer(C["contact_id"]), r.integer(C["document_count"]),
                                                  wide_total(r, C["purchase_total"]), wide_total(r, C["debt_total"])};
                         })) {
    ContactSummary s;
    s.document_count = f.document_count;
    s.purchase_total = f.purchase_total;
    s.debt_total = f.debt_total;
    summaries[f.contact_id] = s;
  }

  for (const ContactTotal& t :
       conn.collect_rows("SELECT " + kManualTotalColumns.list() +
                             " FROM contact_manual_payments WHERE status != 'cancelled' AND is_auto_credit = 0" +
                             only("contact_id") + " GROUP BY contact_id, payment_type",
                         params, map_manual_total)) {
    ContactSummary& s = summaries[t.contact_id];
    if (t.payment_type == kReceiveFromCustomer) s.manual_receipt_total = t.total;
    if (t.payment_type == kPayToCustomer) s.manual_payment_total = t.total;
  }

  for (const ContactTotal& t :
       conn.collect_rows("SELECT " + kInstallmentTotalColumns.list() +
                             " FROM installment_sales ist INNER JOIN documents d ON d.id = ist.document_id "
                             "WHERE d.contact_id IS NOT NULL AND ist.status IN ('active', 'overdue')" +
                             only("d.contact_id") + " GROUP BY d.contact_id",
                         params, [](const Row& r) {
                           constexpr const auto& C = kInstallmentTotalColumns;
                           return ContactTotal{r.integer(C["contact_id"]), "", wide_total(r, C["total"])};
                         }))
    summaries[t.contact_id].installment_debt_total = t.total;

  // A contact whose business is only an open manual debt, an automatic credit or a cheque of the
  // registers still owes or is owed: it gets a summary too, so the list shows its ledger's net
  // balance instead of zeros. Debts may name a contact that is gone; only existing contacts count.
  // The contacts are taken in the order of their ids (not of an index of theirs, such as the names'),
  // so that each source's contact index is searched from one end to the other.
  for (const int64_t contact_id : conn.collect_rows(
           "SELECT c.id FROM contacts c NOT INDEXED WHERE "
           "(EXISTS (SELECT 1 FROM manual_debts m WHERE m.contact_id = c.id AND m.status = 'active' "
           "AND m.remaining_amount > 0) "
           "OR EXISTS (SELECT 1 FROM contact_manual_payments p WHERE p.contact_id = c.id AND p.status != 'cancelled') "
           "OR EXISTS (SELECT 1 FROM cheques_received r WHERE r.contact_id = c.id) "
           "OR EXISTS (SELECT 1 FROM cheques_issued i WHERE i.contact_id = c.id))" +
               only("c.id"),
           params, first_integer))
    summaries.try_emplace(contact_id);

  for (const int64_t contact_id : conn.collect_rows(
           "SELECT contact_id FROM contact_manual_payments WHERE payment_method = 'cheque' AND status != 'cancelled'" +
               only("contact_id") +
               " UNION SELECT d.contact_id FROM document_payments dp INNER JOIN documents d ON d.id = dp.document_id "
               "WHERE dp.payment_method = 'cheque' AND d.contact_id IS NOT NULL" +
               only("d.contact_id"),
           params, first_integer)) {
    const auto it = summaries.find(contact_id);
    if (it != summaries.end()) it->second.has_cheque = true;
  }
  return summaries;
}

namespace {

// The listed contacts that have a summary in load_contact_summaries: for a contact of the book its
// sources come down to a document that is not a proforma, an open instalment sale, or one of the
// conditions of that function's last pass (a manual payment that is not cancelled covers those the
// payments' totals list).
std::unordered_set<int64_t> contacts_with_business(Connection& conn, const std::vector<int64_t>& ids) {
  std::unordered_set<int64_t> out;
  if (ids.empty()) return out;
  for (const int64_t id : conn.collect_rows(
           "SELECT c.id FROM contacts c WHERE c.id IN (SELECT value FROM json_each(?1)) AND "
           "(EXISTS (SELECT 1 FROM documents d WHERE d.contact_id = c.id AND " VQ_NOT_PROFORMA ") "
           "OR EXISTS (SELECT 1 FROM installment_sales ist INNER JOIN documents d ON d.id = ist.document_id "
           "WHERE d.contact_id = c.id AND ist.status IN ('active', 'overdue')) "
           "OR EXISTS (SELECT 1 FROM manual_debts m WHERE m.contact_id = c.id AND m.status = 'active' "
           "AND m.remaining_amount > 0) "
           "OR EXISTS (SELECT 1 FROM contact_manual_payments p WHERE p.contact_id = c.id AND p.status != 'cancelled') "
           "OR EXISTS (SELECT 1 FROM cheques_received r WHERE r.contact_id = c.id) "
           "OR EXISTS (SELECT 1 FROM cheques_issued i WHERE i.contact_id = c.id))",
           {Json(ids).dump()}, first_integer))
    out.insert(id);
  return out;
}

// What was paid by hand to each listed contact (`contacts` null: to every contact), as the
// summaries total it; a contact listed here has a summary.
std::unordered_map<int64_t, int64_t> manual_payment_totals(Connection& conn, const std::vector<int64_t>* contacts) {
  std::unordered_map<int64_t, int64_t> out;
  for (const ContactTotal& t :
       conn.collect_rows("SELECT " + kManualTotalColumns.list() +
                             " FROM contact_manual_payments "
                             "WHERE status != 'cancelled' AND is_auto_credit = 0 AND payment_type = 'pay_to_customer'" +
                             (contacts ? " AND contact_id IN (SELECT value FROM json_each(?1))" : "") +
                             " GROUP BY contact_id, payment_type",
                         contacts ? SqlParams{Json(*contacts).dump()} : SqlParams{}, map_manual_total))
    out[t.contact_id] = t.total;
  return out;
}

// Reconciles, as fill_contact_net_balances does, the instalment-sale invoices of the listed
// contacts (`contacts` null: every contact) that have a summary, and undoes it: whether it changes
// the book.
bool reconciling_changes_the_book(Connection& conn, const std::vector<int64_t>* contacts,
                                  const std::unordered_map<int64_t, ContactTransactionTotals>& listed) {
  std::vector<OfContactDocument> documents;
  for (const OfContactDocument& d : contacts ? collect_installment_documents_of_contacts(conn, *contacts)
                                             : collect_installment_documents_of_every_contact(conn))
    if (listed.count(d.contact_id)) documents.push_back(d);
  if (documents.empty()) return false;
  std::vector<int64_t> owners;
  for (const OfContactDocument& d : documents) owners.push_back(d.contact_id);
  std::sort(owners.begin(), owners.end());
  owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
  const std::unordered_set<int64_t> summarised = contacts_with_business(conn, owners);
  Savepoint trial(conn, "contact_list_trial");
  const sqlite3_int64 before = sqlite3_total_changes64(conn.handle());
  for (const OfContactDocument& d : documents)
    if (summarised.count(d.contact_id)) reconcile_document_payments(conn, d.document_id);
  return sqlite3_total_changes64(conn.handle()) != before;
}

// The contact list's figures of the listed contacts (see ContactFiguresReaders): an entry for each
// that has a summary and a figure other than 0, with its net balance as fill_contact_net_balances
// gives it (a contact with a summary and no such figure reads as one without).
//
// The summaries the page shows are the figures as they are before the instalment-sale invoices are
// reconciled, beside the net balance after. When the reconciliation changes nothing (the common
// case) the book is the same either way: it is tried and undone, the net balances come from the
// fold, whether a contact has a summary from the fold's rows (and a statement for those the rows do
// not tell), and only the page's own summaries are read later. Otherwise every listed contact's
// summary is read first, as it stands, and kept with its figures.
//
// The rows of a few contacts are read through the contact indexes; those of many, or of every
// contact, by reading the tables whole, which is quicker then.
ContactFigureMap contact_list_figures(Connection& conn, const std::vector<int64_t>& ids, bool every) {
  ContactFigureMap figures;
  if (ids.empty()) return figures;
  const bool whole = every || ids.size() * 4 > static_cast<size_t>(conn.query_integer("SELECT COUNT(*) FROM contacts"));
  const std::vector<int64_t>* only = whole ? nullptr : &ids;
  std::unordered_map<int64_t, ContactTransactionTotals> totals;
  totals.reserve(ids.size());
  for (const int64_t id : ids) totals.emplace(id, ContactTransactionTotals{});

  if (reconciling_changes_the_book(conn, only, totals)) {
    ContactSummaries listed = load_contact_summaries(conn, only);
    std::erase_if(listed, [&totals](const auto& entry) { return !totals.count(entry.first); });
    fill_contact_net_balances(conn, listed);
    for (const auto& [id, s] : listed)
      figures.emplace(id, ContactFigures{s.net_balance, s.manual_payment_total, s.to_json()});
    return figures;
  }

  const std::unordered_map<int64_t, int64_t> paid = manual_payment_totals(conn, only);
  std::unordered_set<int64_t> shown;
  fold_every_contact_statement(conn, totals, only, &shown);
  std::vector<int64_t> untold;  // a figure, and no row that tells whether there is a summary
  for (const auto& [id, t] : totals) {
    const auto p = paid.find(id);
    const int64_t payment = p == paid.end() ? 0 : p->second;
    const int64_t net = (t.debit_total - t.credit_total).value();
    if (net == 0 && payment == 0) continue;
    if (p == paid.end() && !shown.count(id)) {
      untold.push_back(id);
      continue;
    }
    figures.emplace(id, ContactFigures{net, payment, {}});
  }
  for (const int64_t id : contacts_with_business(conn, untold)) {
    const ContactTransactionTotals& t = totals.at(id);
    figures.emplace(id, ContactFigures{(t.debit_total - t.credit_total).value(), 0, {}});
  }
  return figures;
}

// The summaries of the page's contacts: those kept with their figures, else read now (the book is
// as it was when the figures were read), each with the net balance of its figures (0 without).
std::unordered_map<int64_t, Json> contact_list_summaries(Connection& conn, const std::vector<int64_t>& page,
                                                         const ContactFigureMap& figures) {
  std::unordered_map<int64_t, Json> out;
  std::vector<int64_t> unread;
  for (const int64_t id : page) {
    const auto f = figures.find(id);
    if (f != figures.end() && f->second.summary)
      out.emplace(id, *f->second.summary);
    else
      unread.push_back(id);
  }
  if (unread.empty()) return out;
  for (auto& [id, s] : load_contact_summaries(conn, &unread)) {
    const auto f = figures.find(id);
    s.net_balance = f == figures.end() ? 0 : f->second.net_balance;
    out.emplace(id, s.to_json());
  }
  return out;
}

const ContactFiguresRegistrar contact_list_figures_registrar({&contact_list_figures, &contact_list_summaries});

}  // namespace

Json get_contact_summaries(AppHandle& app) {
  ContactSummaries summaries;
  {
    auto db = app.lock_db();
    // Every figure from one reading of the book.
    Savepoint read(db.conn(), "contact_summaries");
    summaries = load_contact_summaries(db.conn());
    fill_contact_net_balances(db.conn(), summaries);
    read.release();
  }
  return contact_summaries_json(summaries);
}

}  // namespace varqesh
