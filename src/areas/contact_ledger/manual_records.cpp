// Manual debts, and the cancellation of a manual payment with everything it did undone.
#include <set>

#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/contact_ledger/contact_ledger_rows.h"
#include "areas/payments/payment_rows.h"
#include "areas/payments/payments.h"
#include "db/cashflow_statuses.h"
#include "db/unit_of_work.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {

namespace {

// A credit that a later payment has taken from (or that is settled) can no longer simply go.
void refuse_when_a_credit_was_used(const std::vector<AutoCreditRow>& credits) {
  for (const AutoCreditRow& c : credits)
    if (c.remaining_amount != c.amount || c.status == kManualPaymentSettled) throw AppError(kCreditAlreadyUsedText);
}

// The invoice payments the payment made go, with any entry they have, and their invoices are brought
// back in step with what is still paid on them.
void remove_invoice_payments_of(Connection& conn, int64_t payment_id) {
  std::set<int64_t> documents;
  for (const AllocationPaymentRow& p : collect_allocation_payments_of(conn, payment_id)) {
    remove_invoice_payment(conn, p.id);
    documents.insert(p.document_id);
  }
  for (const int64_t document_id : documents) reconcile_document_payments(conn, document_id);
}

// The open remainder of a receipt or credit grows by what goes back to it (never beyond its
// amount), and it is open again (one cancelled meanwhile stays cancelled).
void give_back_to_manual_payment(Connection& conn, int64_t manual_payment_id, int64_t amount) {
  conn.execute(
      "UPDATE contact_manual_payments SET remaining_amount = MIN(amount, remaining_amount + ?1), "
      "status = CASE WHEN status = ?2 THEN status ELSE ?3 END, updated_at = CURRENT_TIMESTAMP WHERE id = ?4",
      {amount, kManualPaymentCancelled, kManualPaymentActive, manual_payment_id});
}

// An invoice payment made from one of the contact's credits goes, and what it still holds goes back
// to that credit; its invoice is brought back in step. One already gone gave its money back then.
void remove_credit_invoice_payment(Connection& conn, int64_t invoice_payment_id) {
  const auto made = if_found([&] { return query_credit_invoice_payment(conn, invoice_payment_id); });
  if (!made) return;
  remove_invoice_payment(conn, invoice_payment_id);
  if (made->credit_id && made->amount > 0) give_back_to_manual_payment(conn, *made->credit_id, made->amount);
  reconcile_document_payments(conn, made->document_id);
}

// What the payment took from receipts and debts, and what of the contact's credits it set against
// debts and invoices, goes back to them, and they are open again.
void give_back_consumptions_of(Connection& conn, int64_t payment_id) {
  for (const PaymentConsumptionRow& c : collect_payment_consumptions(conn, payment_id)) {
    if (c.consumed_kind == kConsumedReceipt || c.consumed_kind == kCreditSpent) {
      give_back_to_manual_payment(conn, c.consumed_id, c.amount);
    } else if (c.consumed_kind == kConsumedDebt || c.consumed_kind == kCreditOnDebt) {
      conn.execute(
          "UPDATE manual_debts SET remaining_amount = MIN(amount, remaining_amount + ?1), status = ?2, "
          "updated_at = CURRENT_TIMESTAMP WHERE id = ?3",
          {c.amount, kDebtActive, c.consumed_id});
      mark_expense_of_reopened_debt(conn, c.consumed_id);
    } else if (c.consumed_kind == kCreditOnInvoice) {
      remove_credit_invoice_payment(conn, c.consumed_id);
    }
  }
  conn.execute("DELETE FROM contact_payment_consumptions WHERE payment_id = ?1", {payment_id});
}

}  // namespace

int64_t create_manual_debt(Connection& conn, const ManualDebtInput& debt) {
  if (debt.amount <= 0) throw AppError(kAmountNotPositiveText);
  ManualDebtInput::fields().check_money_ceilings(debt);
  const std::string issue_date = trim_unicode_whitespace(debt.issue_date);
  if (issue_date.empty()) throw AppError(kDebtDateRequiredText);
  const Contact contact = load_contact(conn, debt.contact_id);
  if (debt.expense_id && conn.query_integer("SELECT COUNT(*) FROM expenses WHERE id = ?1 AND payment_status = ?2",
                                            {*debt.expense_id, kCashflowPending}) == 0)
    throw AppError(kDebtExpenseNotPendingText);
  NamedParams params = ManualDebtInput::fields().params(debt);
  params.set("contact_name", contact.name).set("debt_type", kDebtPayable).set("status", kDebtActive);
  conn.execute(ManualDebtInput::fields().insert_sql(
                   "manual_debts", {{"contact_name"}, {"debt_type"}, {"remaining_amount", ":amount"}, {"status"}}),
               params);
  return conn.last_insert_rowid();
}

void cancel_manual_payment(Connection& conn, int64_t payment_id, bool hard_delete) {
  const auto status = if_found([&] { return query_manual_payment_status(conn, payment_id); });
  if (!status) throw AppError(kManualPaymentNotFoundText);
  const std::vector<AutoCreditRow> credits = collect_auto_credits_of_payment(conn, payment_id);
  refuse_when_a_credit_was_used(credits);

  UnitOfWork unit(conn, "cancel_manual_payment");
  reverse_ledger_entries(conn, kSourceManualPayment, payment_id);
  remove_invoice_payments_of(conn, payment_id);
  give_back_consumptions_of(conn, payment_id);
  for (const AutoCreditRow& c : credits) conn.execute("DELETE FROM contact_manual_payments WHERE id = ?1", {c.id});

  if (hard_delete || *status == kManualPaymentCancelled) {
    unlink_invoice_payments_of_manual_payment(conn, payment_id);
    conn.execute("UPDATE contact_manual_payments SET batch_source_id = NULL WHERE batch_source_id = ?1", {payment_id});
    conn.execute("DELETE FROM contact_manual_payments WHERE id = ?1", {payment_id});
  } else {
    conn.execute("UPDATE contact_manual_payments SET status = ?1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2",
                 {kManualPaymentCancelled, payment_id});
  }
  unit.commit();
}

int64_t create_manual_debt_command(AppHandle& app, const ManualDebtInput& debt) {
  auto db = app.lock_db();
  return create_manual_debt(db.conn(), debt);
}

void cancel_contact_manual_payment(AppHandle& app, int64_t payment_id, bool hard_delete) {
  auto db = app.lock_db();
  cancel_manual_payment(db.conn(), payment_id, hard_delete);
}

}  // namespace varqesh
