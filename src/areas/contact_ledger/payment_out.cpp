// Paying a contact: the payment's own row, then what it settles oldest first (receipts and credits,
// payable debts, purchase invoices), one ledger entry for the whole amount, and a credit for the rest.
#include <algorithm>

#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/contact_ledger/contact_ledger_rows.h"
#include "areas/payments/payment_rows.h"
#include "areas/payments/payments.h"
#include "db/document_vocabulary.h"
#include "db/unit_of_work.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {

namespace {

// The payment row: all of it matched when it is written, so "settled" with nothing open.
int64_t insert_pay_to_customer_payment(Connection& conn, int64_t contact_id, const ManualPaymentInput& in,
                                       const std::string& date, const std::string& method) {
  conn.execute(
      "INSERT INTO contact_manual_payments (contact_id, payment_type, amount, remaining_amount, payment_date, "
      "payment_method, reference_number, bank_name, account_number, cheque_number, cheque_date, description, status) "
      "VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      {contact_id, kPayToCustomer, in.payment_amount, date, method, in.reference_number, in.bank_name,
       in.account_number, in.cheque_number, in.cheque_date, in.description, kManualPaymentSettled});
  return conn.last_insert_rowid();
}

// The business's claim on the contact for what the payment found nothing to settle.
int64_t insert_auto_credit_payment(Connection& conn, int64_t contact_id, int64_t amount, const ManualPaymentInput& in,
                                   const std::string& date, const std::string& method, int64_t source_payment_id) {
  const std::string description = in.description ? *in.description : std::string(kPayToCustomerText);
  conn.execute(
      "INSERT INTO contact_manual_payments (contact_id, payment_type, amount, remaining_amount, payment_date, "
      "payment_method, reference_number, bank_name, account_number, cheque_number, cheque_date, description, status, "
      "account_id, is_auto_credit, batch_source_id) "
      "VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 1, ?14)",
      {contact_id, kReceiveFromCustomer, amount, date, method, in.reference_number, in.bank_name, in.account_number,
       in.cheque_number, in.cheque_date, description, kManualPaymentActive, in.account_id, source_payment_id});
  return conn.last_insert_rowid();
}

void record_consumption(Connection& conn, int64_t payment_id, const char* kind, int64_t consumed_id, int64_t amount) {
  conn.execute(
      "INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount) "
      "VALUES (?1, ?2, ?3, ?4)",
      {payment_id, kind, consumed_id, amount});
}

}  // namespace

int64_t apply_contact_payment_out(Connection& conn, int64_t contact_id, const ManualPaymentInput& in) {
  if (in.payment_amount < 1) throw AppError(kAmountNotPositiveText);
  ManualPaymentInput::fields().check_money_ceilings(in);
  const std::string date = trim_unicode_whitespace(in.payment_date);
  if (date.empty()) throw AppError(kPaymentDateRequiredText);
  load_contact(conn, contact_id);
  const std::string method = normalize_payment_method(in.payment_method);

  const std::vector<OpenItemRow> receipts = collect_open_receipts_of_contact(conn, contact_id);
  std::vector<OpenCreditRow> credits = collect_open_credits_of_contact(conn, contact_id);
  const std::vector<OpenItemRow> debts = collect_open_payable_debts_of_contact(conn, contact_id);
  const std::vector<OpenInvoiceRow> invoices = collect_open_invoices_of_contact(conn, contact_id, kDocumentPurchase);

  UnitOfWork unit(conn, "apply_contact_payment_out");
  const int64_t payment_id = insert_pay_to_customer_payment(conn, contact_id, in, date, method);
  int64_t rest = in.payment_amount;

  // Money received from the contact and not yet matched goes back to it first, from the payment.
  for (const OpenItemRow& receipt : receipts) {
    if (rest <= 0) break;
    const int64_t take = std::min(receipt.open_amount, rest);
    const int64_t left = receipt.open_amount - take;
    conn.execute(
        "UPDATE contact_manual_payments SET remaining_amount = ?1, status = ?2, updated_at = CURRENT_TIMESTAMP "
        "WHERE id = ?3",
        {left, left <= 0 ? kManualPaymentSettled : kManualPaymentActive, receipt.id});
    record_consumption(conn, payment_id, kConsumedReceipt, receipt.id, take);
    rest -= take;
  }

  // What the business owes the contact (payable debts, then purchase invoices) is paid with the
  // contact's open credits first, money of ours it already holds, and then with the payment. A
  // credit is never set against the payment itself: the payment adds to what the contact holds.
  const auto spend_credits = [&](int64_t owed, const auto& use) {
    for (OpenCreditRow& credit : credits) {
      if (owed <= 0) break;
      const int64_t take = std::min(credit.open_amount, owed);
      if (take <= 0) continue;
      use(credit, take);
      credit.open_amount -= take;
      owed -= take;
    }
    return owed;
  };

  for (const OpenItemRow& debt : debts) {
    int64_t owed = spend_credits(debt.open_amount, [&](const OpenCreditRow& credit, int64_t take) {
      record_consumption(conn, payment_id, kCreditOnDebt, debt.id, take);
      record_consumption(conn, payment_id, kCreditSpent, credit.id, take);
    });
    if (owed > 0 && rest > 0) {
      const int64_t take = std::min(owed, rest);
      record_consumption(conn, payment_id, kConsumedDebt, debt.id, take);
      rest -= take;
      owed -= take;
    }
    if (owed == debt.open_amount) break;  // no money left for this debt or any later one
    conn.execute(
        "UPDATE manual_debts SET remaining_amount = ?1, status = ?2, updated_at = CURRENT_TIMESTAMP WHERE id = ?3",
        {owed <= 0 ? 0 : owed, owed <= 0 ? kDebtPaid : kDebtActive, debt.id});
    if (owed <= 0) mark_expense_of_paid_debt(conn, debt.id);
  }

  for (const OpenInvoiceRow& invoice : invoices) {
    int64_t owed = spend_credits(invoice.remaining_amount, [&](const OpenCreditRow& credit, int64_t take) {
      const int64_t made = add_invoice_payment_from_manual_payment(conn, invoice, take, date, credit.payment_method,
                                                                   credit.account_id, in, credit.id);
      record_consumption(conn, payment_id, kCreditOnInvoice, made, take);
    });
    if (owed > 0 && rest > 0) {
      const int64_t take = std::min(owed, rest);
      // The invoice payment's money is in the payment's own entry; it gets none of its own, and only
      // records the account that entry goes to.
      const std::optional<int64_t> account = is_non_cheque_method(method)
                                                 ? std::optional<int64_t>(resolve_default_account(conn, in.account_id))
                                                 : in.account_id;
      add_invoice_payment_from_manual_payment(conn, invoice, take, date, method, account, in, payment_id);
      rest -= take;
      owed -= take;
    }
    if (owed == invoice.remaining_amount) break;  // no money left
    reconcile_document_payments(conn, invoice.id);
  }

  for (const OpenCreditRow& credit : credits)
    conn.execute(
        "UPDATE contact_manual_payments SET remaining_amount = ?1, status = ?2, updated_at = CURRENT_TIMESTAMP "
        "WHERE id = ?3 AND remaining_amount != ?1",
        {credit.open_amount, credit.open_amount <= 0 ? kManualPaymentSettled : kManualPaymentActive, credit.id});

  post_manual_payment_to_ledger(conn, payment_id, kPayToCustomer, method, in.account_id, date, in.payment_amount,
                                in.description);
  const int64_t result =
      rest > 0 ? insert_auto_credit_payment(conn, contact_id, rest, in, date, method, payment_id) : payment_id;
  unit.commit();
  return result;
}

int64_t apply_contact_payment_out_command(AppHandle& app, int64_t contact_id, const ManualPaymentInput& payment) {
  auto db = app.lock_db();
  return apply_contact_payment_out(db.conn(), contact_id, payment);
}

}  // namespace varqesh
