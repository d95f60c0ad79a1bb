// The fold of a statement into its net balance, the ledger summary of one contact, and the net
// balances of the contact list.
#include "app/app.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/contact_ledger/contact_ledger_rows.h"
#include "areas/contact_ledger/statement_fold.h"
#include "areas/contacts/contact_rows.h"
#include "areas/payments/payment_rows.h"
#include "areas/payments/payments.h"
#include "db/document_vocabulary.h"
#include "db/schema.h"

namespace varqesh {

namespace {

using contact_ledger_detail::add_to_fold;

// What one line adds to its flow's total (0 or less: nothing). A manual payment counts with what
// went to invoices, what is still open and what the payments to the contact recorded of it besides.
Money fold_value(const ContactTransaction& t) {
  if (t.source == "manual")
    return manual_line_fold_value(t.paid_amount.value_or(0), &t.allocations,
                                  t.remaining_amount ? *t.remaining_amount : t.amount);
  return t.amount;
}

bool is_skipped_by_fold(const ContactTransaction& t) {
  if (t.source == "installment") return true;
  return t.source == "manual" && t.status && t.status->find(kManualPaymentCancelled) != std::string::npos;
}

// A sum of the summary that reads as 0 when it cannot be read.
template <class F>
int64_t figure_or_zero(F&& read) {
  try {
    return read();
  } catch (const AppError&) {
    return 0;
  }
}

}  // namespace

Money manual_line_fold_value(Money paid, const std::vector<InvoiceAllocation>* allocations, Money base) {
  Money value = paid;
  if (allocations)
    for (const InvoiceAllocation& a : *allocations) value += a.amount;
  if (base > 0) value += base;
  return value;
}

ContactTransactionTotals summarize_contact_transactions(const std::vector<ContactTransaction>& rows) {
  ContactTransactionTotals totals;
  for (const ContactTransaction& t : rows)
    if (!is_skipped_by_fold(t)) add_to_fold(totals, t.flow, fold_value(t));
  totals.net_balance = totals.debit_total - totals.credit_total;
  return totals;
}

Contact load_contact(Connection& conn, int64_t contact_id) {
  try {
    return query_contact_by_id(conn, contact_id);
  } catch (const AppError&) {
    throw AppError(kContactNotFoundText);
  }
}

ContactLedgerSummary build_contact_ledger(Connection& conn, int64_t contact_id) {
  ContactLedgerSummary s;
  s.contact = load_contact(conn, contact_id);
  reconcile_contact_installment_documents(conn, contact_id);
  const ContactStatementLines statement = collect_contact_statement_lines(conn, contact_id);
  // The fold adds only values above 0 to each total, so the lines as made give the totals (and the
  // same refusal) that they give in the statement's order.
  s.net_balance = summarize_contact_transactions(statement.lines).net_balance;

  // The four totals take the lines' own amounts: what was sold, bought, received and paid. A
  // cancelled manual payment was neither received nor paid, and an automatic credit is no money
  // received but part of the payment that left it. They are added in the statement's order.
  for (const uint32_t line : statement.order) {
    const ContactTransaction& t = statement.lines[line];
    if (t.source == "document") {
      const std::string canonical = canonical_document_type(t.document_type.value_or(kDocumentSale));
      if (canonical == kDocumentSale || canonical == kDocumentReturnPurchase)
        s.total_sales += t.amount;
      else
        s.total_purchases += t.amount;
    } else if (t.source == "manual") {
      if (is_skipped_by_fold(t)) continue;
      if (t.manual_payment_type == std::optional<std::string>(kPayToCustomer))
        s.total_paid += t.amount;
      else if (t.flow == "credit")
        s.total_received += t.amount;
    } else if (t.source == "document_payment") {
      if (t.flow == "credit") s.total_received += t.amount;
      if (t.flow == "debit") s.total_paid += t.amount;
    } else if (t.source == "cheque_issued" && t.flow == "debit") {
      s.total_paid += t.amount;
    }
  }

  s.installment_debt = figure_or_zero([&] { return sum_contact_installment_debt(conn, contact_id); });
  s.manual_balance = figure_or_zero([&] { return sum_contact_manual_balance(conn, contact_id); });
  s.invoice_debt = s.net_balance > 0 ? s.net_balance : 0;
  s.total_receivable = s.invoice_debt;
  s.total_payable = s.net_balance < 0 ? -s.net_balance : 0;
  return s;
}

void fill_contact_net_balances(Connection& conn, ContactSummaries& summaries) {
  if (summaries.empty()) return;
  Savepoint unit(conn, "contact_net_balances");
  for (const OfContactDocument& d : collect_installment_documents_of_every_contact(conn))
    if (summaries.count(d.contact_id)) reconcile_document_payments(conn, d.document_id);
  std::unordered_map<int64_t, ContactTransactionTotals> totals;
  totals.reserve(summaries.size());
  for (const auto& entry : summaries) totals.emplace(entry.first, ContactTransactionTotals{});
  fold_every_contact_statement(conn, totals);
  for (auto& [contact_id, summary] : summaries) {
    const ContactTransactionTotals& t = totals.at(contact_id);
    summary.net_balance = (t.debit_total - t.credit_total).value();
  }
  unit.release();
}

JsonText get_contact_transactions(AppHandle& app, int64_t contact_id) {
  ContactStatementLines statement;
  {
    auto db = app.lock_db();
    statement = collect_contact_statement_lines(db.conn(), contact_id);
  }
  return contact_transactions_text(statement);
}

ContactLedgerSummary get_contact_ledger(AppHandle& app, int64_t contact_id) {
  auto db = app.lock_db();
  return build_contact_ledger(db.conn(), contact_id);
}

}  // namespace varqesh
