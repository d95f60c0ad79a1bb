// The money figures of every contact for the contact list: passes over the documents, manual
// payments, instalment sales, the other sources of a contact's ledger and cheque payments, then the
// contacts' net balances from one fold of every statement. The contact list's page read asks for
// them through the reader installed here.
#include "app/app.h"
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

ContactSummaries load_contact_summaries(Connection& conn) {
  ContactSummaries summaries;
  for (const DocumentFigures& f : conn.collect_rows(
           "SELECT d.contact_id, COUNT(*), "
           "wide_sum(CASE WHEN " VQ_SUMMARY_SALE " THEN d.payable_amount ELSE 0 END), "
           "wide_sum(CASE WHEN NOT (" VQ_SUMMARY_SALE ") THEN 0 "
           "WHEN COALESCE(NULLIF(TRIM(d.payment_status), ''), 'unpaid') = 'paid' THEN 0 "
           "ELSE MAX(0, d.payable_amount - COALESCE((SELECT SUM(dp.payment_amount) FROM document_payments dp "
           "WHERE dp.document_id = d.id AND dp.status = 'completed'), 0)) END) "
           "FROM documents d WHERE d.contact_id IS NOT NULL AND " VQ_NOT_PROFORMA " GROUP BY d.contact_id",
           {}, [](const Row& r) {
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
           "WHERE status != 'cancelled' AND is_auto_credit = 0 GROUP BY contact_id, payment_type",
           {}, [](const Row& r) { return ContactTotal{r.integer(0), r.text(1), wide_total(r, 2)}; })) {
    ContactSummary& s = summaries[t.contact_id];
    if (t.payment_type == "receive_from_customer") s.manual_receipt_total = t.total;
    if (t.payment_type == "pay_to_customer") s.manual_payment_total = t.total;
  }

  for (const ContactTotal& t : conn.collect_rows(
           "SELECT d.contact_id, wide_sum(ist.remaining_amount) FROM installment_sales ist "
           "INNER JOIN documents d ON d.id = ist.document_id "
           "WHERE d.contact_id IS NOT NULL AND ist.status IN ('active', 'overdue') GROUP BY d.contact_id",
           {}, [](const Row& r) { return ContactTotal{r.integer(0), "", wide_total(r, 1)}; }))
    summaries[t.contact_id].installment_debt_total = t.total;

  // A contact whose business is only an open manual debt, an automatic credit or a cheque of the
  // registers still owes or is owed: it gets a summary too, so the list shows its ledger's net
  // balance instead of zeros. Debts may name a contact that is gone; only existing contacts count.
  for (const int64_t contact_id : conn.collect_rows(
           "SELECT c.id FROM contacts c WHERE "
           "EXISTS (SELECT 1 FROM manual_debts m WHERE m.contact_id = c.id AND m.status = 'active' "
           "AND m.remaining_amount > 0) "
           "OR EXISTS (SELECT 1 FROM contact_manual_payments p WHERE p.contact_id = c.id AND p.status != 'cancelled') "
           "OR EXISTS (SELECT 1 FROM cheques_received r WHERE r.contact_id = c.id) "
           "OR EXISTS (SELECT 1 FROM cheques_issued i WHERE i.contact_id = c.id)",
           {}, [](const Row& r) { return r.integer(0); }))
    summaries.try_emplace(contact_id);

  for (const int64_t contact_id : conn.collect_rows(
           "SELECT contact_id FROM contact_manual_payments WHERE payment_method = 'cheque' AND status != 'cancelled' "
           "UNION SELECT d.contact_id FROM document_payments dp INNER JOIN documents d ON d.id = dp.document_id "
           "WHERE dp.payment_method = 'cheque' AND d.contact_id IS NOT NULL",
           {}, [](const Row& r) { return r.integer(0); })) {
    const auto it = summaries.find(contact_id);
    if (it != summaries.end()) it->second.has_cheque = true;
  }
  return summaries;
}

namespace {

// The contact list's figures of the listed contacts: the summaries of those with business on
// record, each with its net balance; only their ledgers are built.
std::unordered_map<int64_t, ContactFigures> contact_list_figures(Connection& conn, const std::vector<int64_t>& ids) {
  const ContactSummaries all = load_contact_summaries(conn);
  ContactSummaries listed;
  for (const int64_t id : ids) {
    const auto it = all.find(id);
    if (it != all.end()) listed.emplace(id, it->second);
  }
  fill_contact_net_balances(conn, listed);
  std::unordered_map<int64_t, ContactFigures> figures;
  figures.reserve(listed.size());
  for (const auto& [id, s] : listed) figures.emplace(id, ContactFigures{s.net_balance, s.manual_payment_total, s.to_json()});
  return figures;
}

const ContactFiguresRegistrar contact_list_figures_registrar(&contact_list_figures);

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
