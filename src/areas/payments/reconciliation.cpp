// Document payment reconciliation: an invoice's completed payments fitted into its payable amount,
// its figures and its instalment sale's figures written from what remains, and the amounts of
// removed allocations given back to their manual payments. The full delete of an invoice payment
// from an account's ledger (ledger_source.cpp) brings its invoice back in step through these.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "areas/accounts/ledger.h"
#include "areas/payments/manual_payment_writes.h"
#include "areas/payments/payment_rows.h"
#include "areas/payments/payments.h"
#include "db/schema.h"
#include "util/money.h"

namespace varqesh {

namespace {

// A manual payment that money can go back to: none when it is missing, cancelled or of an amount
// below 1.
std::optional<ManualPaymentAmounts> manual_payment_taking_money_back(Connection& conn, int64_t manual_payment_id) {
  auto m = if_found([&] { return query_manual_payment_amounts(conn, manual_payment_id); });
  if (!m || m->amount < 1 || m->status == kManualPaymentCancelled) return std::nullopt;
  return m;
}

// A cut from a payment that a manual payment made goes back to that manual payment: the money left
// the account with the manual payment's own entry, so it stays with the contact as an open
// remainder (never above the payment's amount) instead of vanishing from the contact's figures.
// The manual payment's row is the contact ledger's, written here under a grant (manual_payment_writes.h).
void return_cut_to_manual_payment(Connection& conn, int64_t manual_payment_id, int64_t cut) {
  const auto m = manual_payment_taking_money_back(conn, manual_payment_id);
  if (!m) return;
  MoneyTotal remaining(m->remaining_amount);
  remaining += cut;
  reopen_manual_payment_with(
      conn, manual_payment_id,
      remaining.fits() && remaining.wide() <= m->amount ? remaining.saturated().value() : m->amount);
}

// Removes a payment with its entries; what it held goes back to the manual payment that made it.
void remove_payment(Connection& conn, int64_t payment_id, int64_t amount) {
  const std::optional<int64_t> manual_payment = query_document_payment_manual_payment(conn, payment_id);
  remove_invoice_payment(conn, payment_id);
  if (manual_payment && amount > 0) return_cut_to_manual_payment(conn, *manual_payment, amount);
}

// Sets a payment to a new amount, its entry following; a cut goes back to the manual payment that
// made it.
void set_payment_amount(Connection& conn, int64_t payment_id, int64_t amount, int64_t new_amount) {
  const std::optional<int64_t> manual_payment = query_document_payment_manual_payment(conn, payment_id);
  sync_document_payment_ledger(conn, payment_id, new_amount);
  conn.execute("UPDATE document_payments SET payment_amount = ?1 WHERE id = ?2", {new_amount, payment_id});
  if (manual_payment && new_amount < amount)
    return_cut_to_manual_payment(conn, *manual_payment, (Money(amount) - new_amount).value());
}

// Brings a payment of `amount` down to `left`: removed when nothing is left, else set to it.
void shrink_payment(Connection& conn, int64_t payment_id, int64_t amount, int64_t left) {
  if (left <= 0)
    remove_payment(conn, payment_id, amount);
  else
    set_payment_amount(conn, payment_id, amount, left);
}

// The only completed payment, when it is the full payment at issue, follows the payable amount.
void fit_full_payment_at_issue(Connection& conn, int64_t document_id, int64_t payable) {
  const auto payments = collect_document_payment_rows_asc(conn, document_id);
  if (payments.size() != 1) return;
  const DocumentPaymentRow& p = payments.front();
  if (!is_full_payment_at_issue(p.description) || p.payment_amount == payable) return;
  set_payment_amount(conn, p.id, p.payment_amount, payable);
}

// Cuts the excess from the issue-time payments, newest first; gives what is left of it.
Money cut_issue_time_payments(Connection& conn, int64_t document_id, Money excess) {
  for (const DocumentPaymentRow& p : collect_document_payment_rows_desc(conn, document_id)) {
    if (excess < 1) break;
    if (!is_issue_time_payment(p.description)) continue;
    if (p.payment_amount <= excess) {
      remove_payment(conn, p.id, p.payment_amount);
      excess -= p.payment_amount;
    } else {
      set_payment_amount(conn, p.id, p.payment_amount, (p.payment_amount - excess).value());
      excess = 0;
    }
  }
  return excess;
}

// `value` rounded half away from zero, saturated to the 64-bit range; not a number gives 0.
int64_t rounded_share(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Cuts the excess from every completed payment, newest first, each in proportion to its amount;
// then whatever rounding left of it from the newest payments that still hold something, so that no
// excess survives to be cut again by the next run.
void cut_in_proportion(Connection& conn, int64_t document_id, int64_t excess) {
  struct Payment {
    int64_t id, amount;  // a removed payment holds 0
  };
  std::vector<Payment> payments;
  Money total;
  for (const PaymentAmountRow& p : collect_completed_payment_amounts_desc(conn, document_id)) {
    payments.push_back({p.id, p.payment_amount});
    total += p.payment_amount;
  }
  if (total <= 0) return;
  // The share is taken of what is left of the excess, so this walk alone can leave part of it.
  int64_t rest = excess;
  for (Payment& p : payments) {
    if (rest < 1) break;
    const int64_t share =
        rounded_share(static_cast<double>(rest) * (static_cast<double>(p.amount) / static_cast<double>(total.value())));
    const int64_t cut = std::min({share, p.amount, rest});
    if (cut == 0) continue;
    const int64_t left = (Money(p.amount) - cut).value();
    shrink_payment(conn, p.id, p.amount, left);
    p.amount = std::max<int64_t>(left, 0);
    rest = (Money(rest) - cut).value();
  }
  for (Payment& p : payments) {
    if (rest < 1) break;
    if (p.amount <= 0) continue;
    const int64_t cut = std::min(p.amount, rest);
    shrink_payment(conn, p.id, p.amount, p.amount - cut);
    rest -= cut;
  }
}

struct InvoiceFigures {
  int64_t paid = 0, remaining = 0;
  const char* status = kInvoicePaid;
  const char* type = kInvoiceCash;
};

InvoiceFigures invoice_figures(int64_t payable, int64_t completed) {
  InvoiceFigures f;
  f.paid = std::min(std::max<int64_t>(completed, 0), payable);
  f.remaining = std::max<int64_t>((Money(payable) - f.paid).value(), 0);
  if (payable < 1)
    f.status = kInvoicePaid;
  else if (completed < 1)
    f.status = kInvoiceUnpaid;
  else if (completed >= payable)
    f.status = kInvoicePaid;
  else
    f.status = kInvoicePartial;
  f.type = f.remaining > 0 ? kInvoiceCredit : kInvoiceCash;
  return f;
}

// The instalment sale of the document, when it has one, takes the completed payments as paid and
// the rest of its total as remaining, "completed" once nothing remains; the row is written only
// when a figure changes.
void write_installment_sale_figures(Connection& conn, int64_t document_id, int64_t completed) {
  const auto sale = if_found([&] { return query_installment_sale_of_document(conn, document_id); });
  if (!sale) return;
  const Money rest = Money(sale->total_with_profit) - completed;
  int64_t remaining = 0;
  std::string status = kInstallmentSaleCompleted;
  if (rest >= 1) {
    remaining = rest.value();
    try {
      status = query_installment_sale_status(conn, sale->id);
    } catch (const AppError&) {
      status = kInstallmentSaleActive;
    }
  }
  conn.execute(
      "UPDATE installment_sales SET paid_amount = ?1, remaining_amount = ?2, status = ?3, "
      "updated_at = CURRENT_TIMESTAMP WHERE id = ?4 "
      "AND (paid_amount IS NOT ?1 OR remaining_amount IS NOT ?2 OR status IS NOT ?3)",
      {completed, remaining, status, sale->id});
}

}  // namespace

void reconcile_document_payments(Connection& conn, int64_t document_id) {
  DocumentPayableAndKind invoice;
  try {
    invoice = query_document_payable_and_kind(conn, document_id);
  } catch (const AppError&) {
    throw AppError(kInvoiceNotFoundText);
  }
  if (invoice.invoice_kind == kProformaKind) return;
  const int64_t payable = invoice.payable_amount;

  Savepoint unit(conn, "reconcile_document_payments");
  fit_full_payment_at_issue(conn, document_id, payable);
  const int64_t total = sum_completed_document_payments(conn, document_id);
  if (total > payable) {
    const Money excess = cut_issue_time_payments(conn, document_id, Money(total) - payable);
    if (excess >= 1) cut_in_proportion(conn, document_id, excess.value());
  }
  const int64_t completed = sum_completed_document_payments(conn, document_id);
  const InvoiceFigures f = invoice_figures(payable, completed);
  conn.execute(
      "UPDATE documents SET paid_amount = ?1, remaining_amount = ?2, payment_status = ?3, payment_type = ?4 "
      "WHERE id = ?5 AND (paid_amount IS NOT ?1 OR remaining_amount IS NOT ?2 OR payment_status IS NOT ?3 "
      "OR payment_type IS NOT ?4)",
      {f.paid, f.remaining, f.status, f.type, document_id});
  write_installment_sale_figures(conn, document_id, completed);
  unit.release();
}

void reconcile_contact_installment_documents(Connection& conn, int64_t contact_id) {
  for (const int64_t document_id : collect_installment_documents_of_contact(conn, contact_id))
    reconcile_document_payments(conn, document_id);
}

void release_manual_payment_allocation(Connection& conn, int64_t manual_payment_id, int64_t amount) {
  const auto m = manual_payment_taking_money_back(conn, manual_payment_id);
  if (!m) return;
  const Money remaining = Money(m->remaining_amount) + amount;
  if (remaining < m->amount) {
    reopen_manual_payment_with(conn, manual_payment_id, remaining.value());
    return;
  }
  reverse_ledger_entries(conn, kSourceManualPayment, manual_payment_id);
  cancel_fully_released_manual_payment(conn, manual_payment_id);
}

}  // namespace varqesh
