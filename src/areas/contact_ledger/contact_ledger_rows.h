// Row readers of the contact ledger: the sources of a contact's statement, each read by its
// statement's named columns into a small row, and the single figures the ledger summary and the
// cancellation read.
// One query each, on the caller's connection under whatever lock the caller holds.
//  - Single-row readers give the first row's value, or throw AppError with the outcome text
//    ("Query returned no rows" with ErrorKind::NoRows, or the failing column's text).
//  - The source readers keep the rows that read, in the query's order. A row that does not read is
//    left out with one "[ContactLedger]" line on standard error naming the source and the row's id;
//    a failing step ends the list silently. Preparing or binding can still fail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "util/money.h"

namespace varqesh {

// ---- Rows of the sources ----

// An invoice of the contact (a trading document that is not a proforma).
struct ContactInvoiceRow {
  int64_t id = 0;
  std::string date;
  std::optional<std::string> invoice_number;
  int64_t payable_amount = 0;
  std::string payment_status;
  int64_t paid_amount = 0;
  int64_t remaining_amount = 0;
  std::string document_type;  // document_type, else type, else "sale"
};

// A payment on one of the contact's invoices that are not proformas, of any type and status.
struct ContactInvoicePaymentRow {
  int64_t id = 0;
  std::string payment_date;
  int64_t payment_amount = 0;
  std::string payment_method;
  std::optional<std::string> description;
  std::string status;
  int64_t document_id = 0;
  std::optional<std::string> invoice_number;
  std::string document_type;
  std::optional<int64_t> manual_payment_id;
};

// A manual payment of the contact, of any status, with what the payments to the contact recorded
// of it (contact_payment_consumptions).
struct ContactManualPaymentRow {
  int64_t id = 0;
  std::string payment_type;
  std::string payment_date;
  int64_t amount = 0;
  std::string payment_method;
  std::optional<std::string> description;
  std::string status;
  int64_t remaining_amount = 0;
  int64_t is_auto_credit = 0;
  std::optional<int64_t> batch_source_id;
  MoneyTotal settled;  // what its own money took back of receipts and paid of debts
  MoneyTotal taken;    // what payments to the contact took of it (a receipt, or a credit)
};

// An instalment on one of the contact's documents, of any status and kind.
struct ContactInstallmentRow {
  int64_t id = 0;
  std::string due_date;
  int64_t amount = 0;
  int64_t remaining_amount = 0;
  std::string status;
  int32_t installment_number = 0;
  int64_t document_id = 0;
  std::optional<std::string> invoice_number;
};

// A manual debt of the contact that is active with something open, or that payments to the contact
// paid (in part).
struct ContactManualDebtRow {
  int64_t id = 0;
  std::string debt_type;
  int64_t amount = 0;
  int64_t remaining_amount = 0;
  std::string issue_date;
  std::optional<std::string> due_date;
  std::optional<std::string> description;
  std::string status;
  MoneyTotal paid_by_payments;  // what payments to the contact paid of it, with their money or a credit
};

// A cheque received from or issued to the contact, of any status.
struct ContactChequeRow {
  int64_t id = 0;
  std::string cheque_number;
  std::string bank_name;
  int64_t amount = 0;
  std::string issue_date;
  std::string due_date;
  std::optional<int64_t> document_id;
  std::optional<std::string> document_number;
  std::string status;
  std::optional<std::string> description;
};

enum class ChequeRegister { Received, Issued };

// ---- Source readers, each in its statement's order ----

// Newest date first, then the highest id.
std::vector<ContactInvoiceRow> collect_contact_invoice_rows(Connection& conn, int64_t contact_id);
// Newest payment date first, then the highest id.
std::vector<ContactInvoicePaymentRow> collect_contact_invoice_payment_rows(Connection& conn, int64_t contact_id);
// Newest payment date first, then the highest id.
std::vector<ContactManualPaymentRow> collect_contact_manual_payment_rows(Connection& conn, int64_t contact_id);
// Latest due date first, then the highest id.
std::vector<ContactInstallmentRow> collect_contact_installment_rows(Connection& conn, int64_t contact_id);
// Latest issue date first, then the highest id.
std::vector<ContactManualDebtRow> collect_contact_debt_rows(Connection& conn, int64_t contact_id);
// Latest due date first, then the highest id.
std::vector<ContactChequeRow> collect_contact_cheque_rows(Connection& conn, ChequeRegister which, int64_t contact_id);

// ---- The same sources for many contacts at once ----
// Each gives `each` the rows of every contact that names one (`contacts` null), or of the listed
// contacts only, one row at a time beside its contact's id, with the columns, the conditions and the
// rows left out of its reader above (the same line on standard error); the statements that count
// towards a net balance only. The rows are not held: `each` may move from them. What `each` throws
// ends the read and goes to the caller.
// The manual payments' and the debts' rows are the fold's copies: every column is checked as above,
// but a text the fold does not read is left empty (a manual payment's type is kPayToCustomer or
// empty, its status "cancelled" when it mentions it or empty). What the payments to the contacts
// recorded of them is read first, summed by the payment or debt it names (a failure of that read
// fails the whole read).

template <class R>
using EachOfContact = std::function<void(int64_t contact_id, R& row)>;

// A source's row beside its contact.
template <class R>
struct OfContact {
  int64_t contact_id = 0;
  R row;
};

void each_contact_invoice_row(Connection& conn, const std::vector<int64_t>* contacts,
                              const EachOfContact<ContactInvoiceRow>& each);
void each_contact_invoice_payment_row(Connection& conn, const std::vector<int64_t>* contacts,
                                      const EachOfContact<ContactInvoicePaymentRow>& each);
// By contact id, lowest first, and within a contact by id, lowest first.
void each_contact_manual_payment_row(Connection& conn, const std::vector<int64_t>* contacts,
                                     const EachOfContact<ContactManualPaymentRow>& each);
void each_contact_debt_row(Connection& conn, const std::vector<int64_t>* contacts,
                           const EachOfContact<ContactManualDebtRow>& each);
void each_contact_issued_cheque_row(Connection& conn, const std::vector<int64_t>* contacts,
                                    const EachOfContact<ContactChequeRow>& each);

// ---- Pools a payment to the contact is spread over, and what it consumed ----
// The pools are collected silently: a row that does not read is left out, a failing step ends the
// list. What a payment made or consumed is read whole: the first row that does not read fails the
// read, so a cancellation never undoes only part of a payment.

// An open item of a pool: a receipt (or automatic credit) or a payable debt.
struct OpenItemRow {
  int64_t id = 0;
  int64_t open_amount = 0;
};

// The contact's active receipts (money received from it, not automatic credits) with something
// open, oldest payment date first, then the lowest id.
std::vector<OpenItemRow> collect_open_receipts_of_contact(Connection& conn, int64_t contact_id);

// An open automatic credit: what is open of it, and the method and account of the payment that
// left it, which the invoice payments made from it carry.
struct OpenCreditRow {
  int64_t id = 0;
  int64_t open_amount = 0;
  std::string payment_method;
  std::optional<int64_t> account_id;
};
// The contact's active automatic credits with something open, oldest payment date first, then the
// lowest id.
std::vector<OpenCreditRow> collect_open_credits_of_contact(Connection& conn, int64_t contact_id);
// The contact's active payable debts with something open, oldest issue date first, then the lowest id.
std::vector<OpenItemRow> collect_open_payable_debts_of_contact(Connection& conn, int64_t contact_id);

// What one payment to the contact did with the money of the contact's open items
// (contact_payment_consumptions): what its own money took back of a receipt and paid of a debt, and
// what of the contact's open credits it set against debts and invoices with it.
// The kinds are also written into the statements' SQL text, hence the macros.
#define VQ_CONSUMED_RECEIPT "manual_payment"
#define VQ_CONSUMED_DEBT "manual_debt"
#define VQ_CREDIT_ON_DEBT "credit_debt"
#define VQ_CREDIT_SPENT "credit"
inline constexpr const char* kConsumedReceipt = VQ_CONSUMED_RECEIPT;  // a receipt (id) its money took back
inline constexpr const char* kConsumedDebt = VQ_CONSUMED_DEBT;        // a debt (id) its money paid
inline constexpr const char* kCreditOnDebt = VQ_CREDIT_ON_DEBT;       // a debt (id) paid with a credit
inline constexpr const char* kCreditSpent = VQ_CREDIT_SPENT;          // a credit (id) spent on those debts
// An invoice payment (id) made from a credit; what it still holds goes back to its credit.
inline constexpr const char* kCreditOnInvoice = "credit_invoice_payment";
struct PaymentConsumptionRow {
  std::string consumed_kind;  // one of the kinds above
  int64_t consumed_id = 0;
  int64_t amount = 0;
};
std::vector<PaymentConsumptionRow> collect_payment_consumptions(Connection& conn, int64_t payment_id);

// An automatic credit a payment to the contact left.
struct AutoCreditRow {
  int64_t id = 0;
  int64_t amount = 0;
  int64_t remaining_amount = 0;
  std::string status;
};
std::vector<AutoCreditRow> collect_auto_credits_of_payment(Connection& conn, int64_t payment_id);

// The invoice payments a payment to the contact made: (payment id, document id), lowest id first.
struct AllocationPaymentRow {
  int64_t id = 0;
  int64_t document_id = 0;
};
std::vector<AllocationPaymentRow> collect_allocation_payments_of(Connection& conn, int64_t manual_payment_id);

// An invoice payment made from a credit: its invoice, the credit (none once unlinked) and what it
// holds now.
struct CreditInvoicePaymentRow {
  int64_t document_id = 0;
  std::optional<int64_t> credit_id;
  int64_t amount = 0;
};

// ---- Single-row readers ----

CreditInvoicePaymentRow query_credit_invoice_payment(Connection& conn, int64_t invoice_payment_id);

std::string query_manual_payment_status(Connection& conn, int64_t manual_payment_id);
// The open remainders of the instalment sales on the contact's documents; 0 when there are none.
int64_t sum_contact_installment_debt(Connection& conn, int64_t contact_id);
// The active manual payments' remainders: paid to the customer and automatic credits (money of ours
// the contact holds) count positive, received from the customer negative.
int64_t sum_contact_manual_balance(Connection& conn, int64_t contact_id);

}  // namespace varqesh
