// Payment records: the rows through which money between the business and a contact is recorded
// outside the account ledger, and the words they are written with.
//
//  - A manual payment (contact_manual_payments) is money paid to a contact ("pay_to_customer") or
//    received from one ("receive_from_customer", also the automatic credit left by an overpayment);
//    its remaining_amount is the part not yet matched against anything.
//  - A manual debt (manual_debts) is money owed between the business and a contact outside any
//    invoice: "payable" (the business owes) or "receivable" (the contact owes).
//  - An invoice payment (document_payments) is a payment on a sales or purchase invoice of the
//    sibling sales program. Only "completed" ones count; those the sibling program writes when it
//    issues an invoice are known by their description alone (the issue-time texts below); those a
//    payment to a contact made carry its manual_payment_id, and their money is in that manual
//    payment's single ledger entry.
//
// Payment methods are the ledger's vocabulary (normalize_payment_method, areas/accounts/ledger.h).
// Also here: the records the page sends for a payment and a debt, and the invoices a manual
// payment was spread over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/record_fields.h"
#include "records/input_fields.h"
#include "util/json.h"
#include "util/json_text.h"

namespace varqesh {

// ---- Manual payments ----

inline constexpr const char* kPayToCustomer = "pay_to_customer";
inline constexpr const char* kReceiveFromCustomer = "receive_from_customer";
inline constexpr std::array<std::string_view, 2> kManualPaymentTypes{kPayToCustomer, kReceiveFromCustomer};

inline constexpr const char* kManualPaymentActive = "active";
inline constexpr const char* kManualPaymentSettled = "settled";
inline constexpr const char* kManualPaymentCancelled = "cancelled";

// ---- Manual debts ----

inline constexpr const char* kDebtPayable = "payable";
inline constexpr const char* kDebtReceivable = "receivable";
inline constexpr std::array<std::string_view, 2> kDebtTypes{kDebtPayable, kDebtReceivable};
inline constexpr const char* kDebtActive = "active";
inline constexpr const char* kDebtPaid = "paid";

// ---- Invoice payments and the figures kept in step with them ----

inline constexpr const char* kDocumentPaymentCompleted = "completed";

// The descriptions of the payments the sibling program writes when it issues an invoice.
inline constexpr const char* kFullPaymentAtIssueText = "پرداخت کامل هنگام صدور فاکتور";
inline constexpr const char* kInitialPaymentAtIssueText = "پرداخت اولیه هنگام صدور فاکتور";
inline constexpr const char* kInstallmentDownPaymentText = "پیش‌پرداخت فروش اقساطی";

// True when `description` is, as a whole text, one of the three issue-time texts (compared with the
// zero-width non-joiner left out on both sides). No description is no issue-time payment.
bool is_issue_time_payment(const std::optional<std::string>& description);
// True when `description` is, as a whole text, the full payment at issue (compared likewise).
bool is_full_payment_at_issue(const std::optional<std::string>& description);

// An invoice's payment_status and payment_type.
inline constexpr const char* kInvoicePaid = "paid";
inline constexpr const char* kInvoicePartial = "partial";
inline constexpr const char* kInvoiceUnpaid = "unpaid";
inline constexpr const char* kInvoiceCash = "cash";
inline constexpr const char* kInvoiceCredit = "credit";
// The invoice kind that is never reconciled.
inline constexpr const char* kProformaKind = "proforma";

// An instalment sale's status once nothing remains, the one written when its own cannot be read, and
// the other open status, which the contact list counts with the active sales.
inline constexpr const char* kInstallmentSaleCompleted = "completed";
inline constexpr const char* kInstallmentSaleActive = "active";
inline constexpr const char* kInstallmentSaleOverdue = "overdue";

// An instalment's status: unpaid (the table's default) until it is paid. Only the sibling sales
// program writes instalments; a paid one falls due no more.
inline constexpr const char* kInstallmentUnpaid = "unpaid";
inline constexpr const char* kInstallmentPaid = "paid";
inline constexpr std::array<std::string_view, 2> kInstallmentStatuses{kInstallmentUnpaid, kInstallmentPaid};

// ---- Records the page sends ----

// The contact paid is not a field: it travels beside the record (`contactId`).
struct ManualPaymentInput {
  std::string payment_date;
  int64_t payment_amount = 0;
  std::string payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> bank_name;
  std::optional<std::string> account_number;
  std::optional<std::string> cheque_number;
  std::optional<std::string> cheque_date;
  std::optional<std::string> description;
  std::optional<int64_t> account_id;  // none: the default account

  static constexpr std::string_view record_name = "ManualPaymentInput";
  // Read by its table; its three statements (the payment, a credit for what it left over, the
  // invoice payments it made) each store the texts with values of their own, and keep their own
  // column lists.
  static const InputTable<ManualPaymentInput>& fields();
};

struct ManualDebtInput {
  int64_t contact_id = 0;
  int64_t amount = 0;
  std::string issue_date;
  std::optional<std::string> due_date;
  std::optional<std::string> description;
  // The pending expense the debt was recorded from, if any; older senders leave it out.
  std::optional<int64_t> expense_id;

  static constexpr std::string_view record_name = "ManualDebtInput";
  // Stored: the contact and amount as sent, the issue date trimmed, the other texts trimmed with a
  // blank one as NULL; the contact's name, the kind, the remaining amount and the status are the
  // statement's own.
  static const InputTable<ManualDebtInput>& fields();
};

// ---- Records the page receives ----

// One invoice that part of a manual payment went to.
struct InvoiceAllocation {
  int64_t document_id = 0;
  std::optional<std::string> invoice_number;  // none when the invoice has none or is gone
  int64_t amount = 0;
  Json to_json() const;
  static constexpr const char* ts_name = "InvoiceAllocation";
  static const RecordTable<InvoiceAllocation>& table();
};

// Its fields, read from the columns document_id, invoice_number and payment_amount.
const RecordTable<InvoiceAllocation>& invoice_allocation_fields();

}  // namespace varqesh
