// Payments and the accounts: how payments to and from contacts post to the account ledger, and how an
// invoice's payments are kept in step with its payable amount.
//
// Postings. A manual payment posts once, in full, as source "manual_payment" (out for a payment to
// the contact, in otherwise). An invoice payment has at most one "document_payment" entry (out for
// a purchase or a returned sale, in otherwise), created on the first synchronisation that finds
// none and following the payment's amount from then on. Payments by cheque never post. An invoice
// payment that a payment to a contact made never gets an entry of its own: its money is in that
// manual payment's entry.
//
// Reconciliation. An invoice's completed payments are fitted into its payable amount, the full
// payment at issue following the payable amount, any excess cut from the issue-time payments first
// (newest first), then from every payment in proportion, and what rounding leaves from the newest
// payments, so one run removes the whole excess and a second run changes nothing. The invoice's
// paid and remaining figures and those of its instalment sale are then written from what remains.
// A cut from a payment that a manual payment made goes back to that manual payment as an open
// remainder. Each document is reconciled as one unit: a savepoint of its own, inside the caller's
// transaction when there is one, so a failure leaves the document as it was.
//
// Invoice payments made from manual payments. A payment to a contact (or one of the contact's
// credits) pays the contact's invoices with invoice payments that carry its manual_payment_id; the
// contact ledger makes and removes them through the functions below, the invoice payments' rows
// being this area's. The manual payments' own rows are the contact ledger's: the few writes on them
// that postings and reconciliation make (an account recorded, a remainder given back) are this
// area's under a written grant (areas/payments/manual_payment_writes.h).
//
// Everything here runs on the caller's connection under the caller's lock of the book, opens no
// transaction of its own and throws AppError on failure; an error in the caller's transaction makes
// it roll back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace varqesh {

struct ManualPaymentInput;  // areas/payments/payment_records.h
struct OpenInvoiceRow;      // areas/payments/payment_rows.h

inline constexpr const char* kPaymentNotFoundText = "پرداخت یافت نشد";
inline constexpr const char* kInvoiceNotFoundText = "فاکتور یافت نشد";

// ---- Postings ----

// "out" for a payment to the contact (the type exactly "pay_to_customer"), else "in".
const char* manual_payment_direction(std::string_view payment_type);
// "out" when the kind, trimmed of white space, is exactly "purchase" or "return_sale", else "in".
const char* document_payment_direction(std::string_view document_kind);

// The kind of a document: its document_type, else its type (each trimmed, blank counting as none),
// else "sale". A missing or unreadable document fails with kInvoiceNotFoundText.
std::string document_kind_of(Connection& conn, int64_t document_id);

// Posts a new manual payment in full on the account it names (which must be active) or on the
// default account, and records that account on the payment row. A cheque, or an amount of zero or
// less, writes nothing. Fails with "حساب یافت نشد" for a named account that is missing or inactive,
// "هیچ حساب فعالی تعریف نشده است" when none is named and no account is active, or the ledger's
// own refusals.
void post_manual_payment_to_ledger(Connection& conn, int64_t payment_id, const std::string& payment_type,
                                   const std::string& payment_method, std::optional<int64_t> account_id,
                                   const std::string& payment_date, int64_t amount,
                                   const std::optional<std::string>& description);

// Posts one invoice payment of a positive amount on the given account with the direction the
// document's kind gives.
void post_document_payment_to_ledger(Connection& conn, int64_t payment_id, int64_t account_id,
                                     const std::string& document_kind, const std::string& payment_date, int64_t amount,
                                     const std::optional<std::string>& description);

// Brings an invoice payment's single entry in step with `new_amount`: zero or less removes every
// entry of the payment (a cheque's too); otherwise a cheque is left as it is, an existing entry is
// rewritten to the new amount with its account's balance moved by the difference, and a payment
// without one gets one on the account it names or the default account, recorded on the payment row
// (one a manual payment made gets none). Fails with kPaymentNotFoundText for a payment that is
// missing or unreadable, kInvoiceNotFoundText for a missing document, and the account texts above.
void sync_document_payment_ledger(Connection& conn, int64_t payment_id, int64_t new_amount);

// ---- Reconciliation ----

// Fits the document's completed payments into its payable amount and rewrites its paid and
// remaining figures, payment status and type, and those of its instalment sale (each row written
// only when a figure changes, so a second run writes nothing). A proforma invoice is left untouched. Fails with
// kInvoiceNotFoundText when the document or its payable amount cannot be read; any other failure
// passes on and leaves the document, its payments and their entries as they were.
void reconcile_document_payments(Connection& conn, int64_t document_id);

// Reconciles every document of the contact that has an instalment sale, lowest document id first,
// each as its own unit. The first failure stops with its text; the documents reconciled before it
// stay reconciled.
void reconcile_contact_installment_documents(Connection& conn, int64_t contact_id);

// Gives `amount` of a deleted invoice payment back to the manual payment it was made from: its
// remainder grows and it becomes "active" again; when nothing of it stays matched, its ledger
// entries are reversed and it becomes "cancelled" with remainder 0. A missing or cancelled manual
// payment, or one of amount below 1, is left as it is.
void release_manual_payment_allocation(Connection& conn, int64_t manual_payment_id, int64_t amount);

// ---- Invoice payments made from manual payments ----

// Records a completed invoice payment of `amount` on the invoice, made from the manual payment
// `manual_payment_id`: the given date, method and account (none: no account named), the texts of
// `in`, and the description "پرداخت دستی — فاکتور " with the invoice's number (its id when it has
// none), followed by " — " and `in`'s description when there is one. It gets no ledger entry: its
// money is in the manual payment's own. Gives the new payment's id.
int64_t add_invoice_payment_from_manual_payment(Connection& conn, const OpenInvoiceRow& invoice, int64_t amount,
                                                const std::string& date, const std::string& method,
                                                std::optional<int64_t> account, const ManualPaymentInput& in,
                                                int64_t manual_payment_id);

// Removes one invoice payment and every ledger entry it has. Its invoice is not reconciled here:
// the caller does that once it has removed what it removes.
void remove_invoice_payment(Connection& conn, int64_t payment_id);

// The invoice payments made from the manual payment no longer name it (before it is deleted).
void unlink_invoice_payments_of_manual_payment(Connection& conn, int64_t manual_payment_id);

}  // namespace varqesh
