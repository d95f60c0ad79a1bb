// One account's ledger as the accounts screen shows it, and the deletion of one ledger entry.
//
// Deleting an entry sets the account's balance right and, by mode, either detaches the entry's
// source (the money leaves the account, the source record stays and no longer names an account) or
// deletes the source with what hangs on it. A transfer is always removed whole, a cashed cheque can
// only be undone whole, and opening balances are never deleted here (the account form changes them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areas/accounts/account_records.h"

namespace varqesh {

class AppHandle;
class Connection;

inline constexpr const char* kLedgerEntryNotFoundText = "تراکنش یافت نشد";
inline constexpr const char* kOpeningEntryNotDeletableText =
    "موجودی اولیه از اینجا حذف نمی‌شود؛ از فرم ویرایش حساب استفاده کنید";
inline constexpr const char* kChequeNeedsFullDeleteText =
    "برای چک باید حالت «حذف کامل» انتخاب شود (چک به وضعیت قبل برمی‌گردد)";
inline constexpr const char* kDocumentPaymentNotFoundText = "پرداخت فاکتور یافت نشد";
// Refusal of a full delete that would have to bring invoices back in step while no invoice
// reconciler is installed (see below; a build without the contact-payments area): nothing is
// changed rather than leaving invoices wrong.
inline constexpr const char* kInvoiceReconcilerMissingText =
    "حذف کامل پرداخت‌های فاکتور در این نسخه پشتیبانی نمی‌شود";

// Refusal of a full delete of a manual payment while no manual-payment undo is installed (see
// below): nothing is changed rather than leaving what the payment consumed spent.
inline constexpr const char* kManualPaymentUndoMissingText =
    "حذف کامل پرداخت دستی در این نسخه پشتیبانی نمی‌شود";

// "حذف برای نوع «<source type>» پشتیبانی نمی‌شود"
std::string unsupported_source_type_text(const std::string& source_type);

// Every entry of an active account, newest date first (text order), then the newest id first, each
// with the name of the other party and, for a manual payment, the numbers of the invoices it settled
// joined by ",". "حساب یافت نشد" for an account that is missing or inactive. One consistent read.
std::vector<AccountLedgerEntry> get_account_ledger(AppHandle& app, int64_t account_id);
// The same entries as JSON text written row by row: what the command answers (Declared), and the
// LAN's form of it (Ascending).
JsonText account_ledger_text(AppHandle& app, int64_t account_id, KeyOrder order);

// Deletes one entry: detach (`cascade` false) or full delete (`cascade` true) of its source. All
// changes are one transaction; on any refusal or failure the book is as it was.
void delete_account_ledger_entry(AppHandle& app, int64_t entry_id, bool cascade);

// Full deletes that belong to the area owning the source record: an expense or an income goes
// through its own delete, which also removes the record's attachments (rows in its transaction, files
// after it). The owning area installs its delete at start-up:
//   const WholeSourceDeleteRegistrar reg(kSourceExpense, &delete_expense_whole);
// The delete takes the book's lock itself.
using WholeSourceDelete = void (*)(AppHandle& app, int64_t source_id);

// Installs the full delete of one source type and gives the one installed before (null when none was).
WholeSourceDelete install_whole_source_delete(const std::string& source_type, WholeSourceDelete fn);

struct WholeSourceDeleteRegistrar {
  WholeSourceDeleteRegistrar(const char* source_type, WholeSourceDelete fn) {
    install_whole_source_delete(source_type, fn);
  }
};

// Bringing invoices back in step after their payments were removed. The contact-payments area
// (areas/payments) owns these operations and installs them at start-up:
//   static const InvoiceReconcilerRegistrar reg({&reconcile_document_payments,
//                                                &release_manual_payment_allocation});
// Both run on the caller's connection, inside the caller's transaction, and throw AppError on failure.
struct InvoiceReconciler {
  // Fits the document's completed payments into its payable amount and rewrites its paid and
  // remaining figures.
  void (*reconcile_document_payments)(Connection& conn, int64_t document_id) = nullptr;
  // Gives `amount` of a removed allocation back to the manual payment it came from.
  void (*release_manual_payment_allocation)(Connection& conn, int64_t manual_payment_id, int64_t amount) = nullptr;
};

// Installs the reconciler and gives the one installed before (empty when none was).
InvoiceReconciler install_invoice_reconciler(InvoiceReconciler reconciler);

struct InvoiceReconcilerRegistrar {
  explicit InvoiceReconcilerRegistrar(InvoiceReconciler r) { install_invoice_reconciler(r); }
};

// The full delete of a manual payment that still exists. A payment to a contact may have consumed
// receipts, credits and debts and left a credit of its own, which only the contact ledger knows how
// to give back; it installs its undo at start-up:
//   static const ManualPaymentUndoRegistrar reg(&undo_and_delete_manual_payment);
// The undo runs on the caller's connection, inside the caller's transaction: it reverses the
// payment's entries, removes the invoice payments it made (their invoices reconciled), gives back
// what it consumed, removes its credit, keeps payments split off it as payments of their own, and
// deletes it; it throws AppError on a refusal or failure.
using ManualPaymentUndo = void (*)(Connection& conn, int64_t manual_payment_id);

// Installs the undo and gives the one installed before (null when none was).
ManualPaymentUndo install_manual_payment_undo(ManualPaymentUndo undo);

struct ManualPaymentUndoRegistrar {
  explicit ManualPaymentUndoRegistrar(ManualPaymentUndo undo) { install_manual_payment_undo(undo); }
};

}  // namespace varqesh
