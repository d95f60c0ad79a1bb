// The money figures of every contact for the contact list: passes over the documents, manual
// payments, instalment sales, the other sources of a contact's ledger and cheque payments, then the
// contacts' net balances from one fold of every statement. The contact list's page read asks for
// them through the reader installed here.
#include <sqlite3.h>

#include <unordered_set>

#include "app/app.h"
#include "areas/contact_ledger/checked_money.h"
#include "areas/payments/payment_readers.h"
#include "areas/payments/payments.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/contacts/contacts.h"
#include "db/readers.h"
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
int64_t wide_total(const Row& r, int index) { return saturate_to_int64(r.wide_integer(index)); }

}  // namespace

ContactSummaries load_contact_summaries(Connection& conn, const std::vector<int64_t>* contacts) {
  // The listed contacts only: their ids as a JSON array, ?1 of each statement.
  const SqlParams params = contacts ? SqlParams{Json(*contacts).dump()} : SqlParams{};
  const auto only = [contacts](const char* column) {
    return contacts ? std::string(" AND ") + column + " IN (SELECT value FROM json_each(?1))" : std::string();
  };
  ContactSummaries summaries;
  for (const DocumentFigures& f : conn.collect_rows(
           "SELECT d.contact_id, COUNT(*), "
           "wide_sum(CASE WHEN " VQ_SUMMARY_SALE " THEN d.payable_amount ELSE 0 END), "
           "wide_sum(CASE WHEN NOT (" VQ_SUMMARY_SALE ") THEN 0 "
           "WHEN COALESCE(NULLIF(TRIM(d.payment_status), ''), 'unpaid') = 'paid' THEN 0 "
           "ELSE MAX(0, d.payable_amount - COALESCE((SELECT SUM(dp.payment_amount) FROM document_payments dp "
           "WHERE dp.document_id = d.id AND dp.status = 'completed'), 0)) END) "
           "FROM documents d WHERE d.contact_id IS NOT NULL AND " VQ_NOT_PROFORMA + only("d.contact_id") +
               " GROUP BY d.contact_id",
           params, [](const Row& r) {
             return DocumentFigures{r.integer(0), r.integer(1), wide_total(r, 2), wide_total(r, 3)};
           })) {
    ContactSummary s;
    s.document_count = f.document_count;
    s.purchase_total = f.purchase_total;
    s.debt_total = f.debt_total;
    summaries[f.contact_id] = s;
  }

  for (const ContactTotal& t : conn.collect_rows(
           "SELECT contact_id, payment_type, wide_sum(amount) FROM contact_manual_payments "
           "WHERE status != 'cancelled' AND is_auto_credit = 0" + only("contact_id") +
               " GROUP BY contact_id, payment_type",
           params, [](const Row& r) { return ContactTotal{r.integer(0), r.text(1), wide_total(r, 2)}; })) {
    ContactSummary& s = summaries[t.contact_id];
    if (t.payment_type == "receive_from_customer") s.manual_receipt_total = t.total;
    if (t.payment_type == "pay_to_customer") s.manual_payment_total = t.total;
  }

  for (const ContactTotal& t : conn.collect_rows(
           "SELECT d.contact_id, wide_sum(ist.remaining_amount) FROM installment_sales ist "
           "INNER JOIN documents d ON d.id = ist.document_id "
           "WHERE d.contact_id IS NOT NULL AND ist.status IN ('active', 'overdue')" + only("d.contact_id") +
               " GROUP BY d.contact_id",
           params, [](const Row& r) { return ContactTotal{r.integer(0), "", wide_total(r, 1)}; }))
    summaries[t.contact_id].installment_debt_total = t.total;

  // A contact whose business is only an open manual debt, an automatic credit or a cheque of the
  // registers still owes or is owed: it gets a summary too, so the list shows its ledger's net
  // balance instead of zeros. Debts may name a contact that is gone; only existing contacts count.
  for (const int64_t contact_id : conn.collect_rows(
           "SELECT c.id FROM contacts c WHERE "
           "(EXISTS (SELECT 1 FROM manual_debts m WHERE m.contact_id = c.id AND m.status = 'active' "
           "AND m.remaining_amount > 0) "
           "OR EXISTS (SELECT 1 FROM contact_manual_payments p WHERE p.contact_id = c.id AND p.status != 'cancelled') "
           "OR EXISTS (SELECT 1 FROM cheques_received r WHERE r.contact_id = c.id) "
           "OR EXISTS (SELECT 1 FROM cheques_issued i WHERE i.contact_id = c.id))" + only("c.id"),
           params, [](const Row& r) { return r.integer(0); }))
    summaries.try_emplace(contact_id);

  for (const int64_t contact_id : conn.collect_rows(
           "SELECT contact_id FROM contact_manual_payments WHERE payment_method = 'cheque' AND status != 'cancelled'" +
               only("contact_id") +
               " UNION SELECT d.contact_id FROM document_payments dp INNER JOIN documents d ON d.id = dp.document_id "
               "WHERE dp.payment_method = 'cheque' AND d.contact_id IS NOT NULL" + only("d.contact_id"),
           params, [](const Row& r) { return r.integer(0); })) {
    const auto it = summaries.find(contact_id);
    if (it != summaries.end()) it->second.has_cheque = true;
  }
  return summaries;
}

namespace {

using contact_ledger_detail::checked_sub;

// The listed contacts that have a summary in load_contact_summaries, with what was paid to each by
// hand, from two statements instead of every summary: for a contact of the book the summary's
// sources come down to a document that is not a proforma, an open instalment sale, or one of the
// conditions of the last pass (a manual payment that is not cancelled covers those the payments'
// totals list).
ContactFigureMap contact_list_members(Connection& conn, const std::vector<int64_t>& ids, bool whole) {
  const SqlParams params = whole ? SqlParams{} : SqlParams{Json(ids).dump()};
  const auto only = [whole](const char* column) {
    return whole ? std::string() : std::string(" AND ") + column + " IN (SELECT value FROM json_each(?1))";
  };
  ContactFigureMap members;
  for (const int64_t id : conn.collect_rows(
           "SELECT c.id FROM contacts c WHERE "
           "(EXISTS (SELECT 1 FROM documents d WHERE d.contact_id = c.id AND " VQ_NOT_PROFORMA ") "
           "OR EXISTS (SELECT 1 FROM installment_sales ist INNER JOIN documents d ON d.id = ist.document_id "
           "WHERE d.contact_id = c.id AND ist.status IN ('active', 'overdue')) "
           "OR EXISTS (SELECT 1 FROM manual_debts m WHERE m.contact_id = c.id AND m.status = 'active' "
           "AND m.remaining_amount > 0) "
           "OR EXISTS (SELECT 1 FROM contact_manual_payments p WHERE p.contact_id = c.id AND p.status != 'cancelled') "
           "OR EXISTS (SELECT 1 FROM cheques_received r WHERE r.contact_id = c.id) "
           "OR EXISTS (SELECT 1 FROM cheques_issued i WHERE i.contact_id = c.id))" + only("c.id"),
           params, [](const Row& r) { return r.integer(0); }))
    members.try_emplace(id);
  for (const ContactTotal& t : conn.collect_rows(
           "SELECT contact_id, payment_type, wide_sum(amount) FROM contact_manual_payments "
           "WHERE status != 'cancelled' AND is_auto_credit = 0 AND payment_type = 'pay_to_customer'" +
               only("contact_id") + " GROUP BY contact_id, payment_type",
           params, [](const Row& r) { return ContactTotal{r.integer(0), r.text(1), wide_total(r, 2)}; })) {
    const auto it = members.find(t.contact_id);
    if (it != members.end()) it->second.manual_payment_total = t.total;
  }
  if (whole) {
    // Only the listed contacts.
    const std::unordered_set<int64_t> wanted(ids.begin(), ids.end());
    std::erase_if(members, [&wanted](const auto& entry) { return !wanted.count(entry.first); });
  }
  return members;
}

// Whether reconciling the listed contacts' instalment-sale invoices would change the book: tried,
// and always undone.
bool reconciling_changes_the_book(Connection& conn, const ContactFigureMap& listed) {
  Savepoint trial(conn, "contact_list_trial");
  const sqlite3_int64 before = sqlite3_total_changes64(conn.handle());
  for (const OfContactDocument& d : collect_installment_documents_of_every_contact(conn))
    if (listed.count(d.contact_id)) reconcile_document_payments(conn, d.document_id);
  return sqlite3_total_changes64(conn.handle()) != before;
}

// The contact list's figures of the listed contacts (see ContactFiguresReaders): those with business
// on record, each with its net balance as fill_contact_net_balances gives it. The summaries the page
// shows are the figures as they are before the instalment-sale invoices are reconciled, beside the
// net balance after; when the reconciliation changes nothing (the common case) they are the same
// either way and only the page's own are read later; otherwise every listed contact's summary is
// read first, as it stands, and kept with its figures.
//
// The figures of a few contacts are read through the contact indexes; those of many, or of every
// contact, by reading the tables whole, which is quicker then.
ContactFigureMap contact_list_figures(Connection& conn, const std::vector<int64_t>& ids, bool every) {
  constexpr size_t kFewContacts = 500;
  const bool whole = every || ids.size() > kFewContacts;
  ContactFigureMap figures = contact_list_members(conn, ids, whole);
  if (figures.empty()) return figures;
  if (reconciling_changes_the_book(conn, figures)) {
    std::vector<int64_t> members;
    for (const auto& entry : figures) members.push_back(entry.first);
    ContactSummaries listed = load_contact_summaries(conn, &members);
    fill_contact_net_balances(conn, listed);
    for (const auto& [id, s] : listed)
      figures[id] = ContactFigures{s.net_balance, s.manual_payment_total, s.to_json()};
    return figures;
  }
  std::unordered_map<int64_t, ContactTransactionTotals> totals;
  totals.reserve(figures.size());
  for (const auto& entry : figures) totals.emplace(entry.first, ContactTransactionTotals{});
  std::vector<int64_t> members;
  if (!whole) {
    members.reserve(figures.size());
    for (const auto& entry : figures) members.push_back(entry.first);
  }
  fold_every_contact_statement(conn, totals, whole ? nullptr : &members);
  for (auto& [id, f] : figures) {
    const ContactTransactionTotals& t = totals.at(id);
    f.net_balance = checked_sub(t.debit_total, t.credit_total);
  }
  return figures;
}

// The summaries of the page's contacts: those kept with their figures, else read now (the book is
// as it was when the figures were read), each with the net balance of its figures.
std::unordered_map<int64_t, Json> contact_list_summaries(Connection& conn, const std::vector<int64_t>& page,
                                                         const ContactFigureMap& figures) {
  std::unordered_map<int64_t, Json> out;
  std::vector<int64_t> unread;
  for (const int64_t id : page) {
    const auto f = figures.find(id);
    if (f == figures.end()) continue;
    if (f->second.summary)
      out.emplace(id, *f->second.summary);
    else
      unread.push_back(id);
  }
  if (unread.empty()) return out;
  for (auto& [id, s] : load_contact_summaries(conn, &unread)) {
    const auto f = figures.find(id);
    if (f == figures.end()) continue;
    s.net_balance = f->second.net_balance;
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
