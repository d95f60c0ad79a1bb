// The contact ledger: a contact's statement built from every source that concerns the contact, the
// one fold that gives a contact's net balance, and the ledger summary of one contact. The bodies of
// get_contact_transactions and get_contact_ledger, also called by the LAN dispatch.
//
// A statement line's flow says which way it moves the balance: "debit" towards the contact owing
// the business (an invoice sold to it, money paid to it), "credit" towards the business owing the
// contact (an invoice bought from it, money received from it), "neutral" counts in no balance. The
// net balance is the debit total less the credit total: positive, the contact owes the business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "areas/contact_ledger/contact_ledger_records.h"
#include "areas/payments/payment_records.h"
#include "db/sqlite.h"
#include "util/json.h"
#include "util/money.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kContactNotFoundText = "شخص یافت نشد";
inline constexpr const char* kPaymentDateRequiredText = "تاریخ پرداخت الزامی است";
inline constexpr const char* kDebtDateRequiredText = "تاریخ الزامی است";
inline constexpr const char* kManualPaymentNotFoundText = "پرداخت دستی یافت نشد";
inline constexpr const char* kCreditAlreadyUsedText =
    "اعتبار مازاد این پرداخت در پرداخت دیگری به کار رفته است؛ ابتدا آن پرداخت را لغو کنید";
// The description of a payment to the contact that has none of its own, taken by its credit.
inline constexpr const char* kPayToCustomerText = "پرداخت به مشتری";
// The title of an automatic credit's line.
inline constexpr const char* kAutoCreditText = "اعتبار مازاد پرداختی (طلب از طرف‌حساب)";

// One of "sale", "purchase", "return_sale", "return_purchase": the text trimmed of white space when
// it is exactly one of the last three (case-sensitive), "sale" for anything else.
std::string canonical_document_type(std::string_view document_type);

// The contact's statement, newest date first (date texts compared byte by byte, a longer text before
// its own start); lines of one date in source order (invoices, invoice payments, manual payments,
// instalments, open manual debts, received cheques, issued cheques) and within a source in its
// reader's order. Only reads. A statement that cannot be prepared fails with the database's text;
// a row that does not read is left out (see contact_ledger_rows.h). Every manual payment is a
// line, a payment to the contact with nothing open too, but not one that is also cancelled (its
// status mentions "cancelled"). An invoice payment that a manual payment made is shown inside that
// payment's allocations when the payment is itself a line of the statement, and as an invoice
// payment of its own otherwise, so its money always counts once. What the payments to the contact
// recorded of a manual payment beyond its allocations and open remainder is its `paid_amount`
// (see append_manual_payments); the automatic credit a payment left is inside the payment's line
// and its own line is neutral; a debt that payments paid stays a line with what they paid of it;
// instalments are neutral. So each line moves the balance by what it did, and the lines add up.
// A figure beyond the 64-bit range fails with kAmountTooLargeText.
std::vector<ContactTransaction> build_contact_transactions(Connection& conn, int64_t contact_id);

// The same lines as made, source after source, with the order they are shown in: `order[i]` is the
// index in `lines` of the statement's line i. The statement's text is written in that order without
// moving the lines.
ContactStatementLines collect_contact_statement_lines(Connection& conn, int64_t contact_id);

// The fold: instalment lines and manual payments whose status mentions "cancelled" are skipped; a
// manual payment counts with its allocations, plus its open remainder (its amount when it has none)
// when that is positive, plus its paid_amount; every other line with its amount; values of 0 or less
// count nowhere; "debit" lines add, "credit" lines take away, others count nowhere.
// A total beyond the 64-bit range fails with kAmountTooLargeText.
ContactTransactionTotals summarize_contact_transactions(const std::vector<ContactTransaction>& rows);

// What the fold counts of a manual payment's line that is not cancelled: its paid_amount (0 when it
// has none), its allocations (none: null) and its open remainder `base` when positive.
Money manual_line_fold_value(Money paid, const std::vector<InvoiceAllocation>* allocations, Money base);

// The fold of many contacts' statements at once: adds to each entry of `totals` the debit and credit
// totals that summarize_contact_transactions(build_contact_transactions(conn, id)) gives the contact
// (net_balance is left for the caller), with the same rules, the same rows left out and the same
// refusals, from one reading of each source that counts for all of them. Rows of a contact without
// an entry are passed over. `contacts`, when given, lists the contacts whose rows are read (through
// the contact indexes; for a few contacts of a large book), else every contact's rows are read in
// the tables' order. `shown`, when given, gets each contact with an entry that a row of the fold
// shows to have business on record as load_contact_summaries counts it: an invoice, an invoice
// payment counted on its own, a manual payment not cancelled, an open active debt or an issued
// cheque (a debt no longer open does not show it: its payments may be gone). Only reads; call it
// inside one transaction for figures of one moment.
void fold_every_contact_statement(Connection& conn, std::unordered_map<int64_t, ContactTransactionTotals>& totals,
                                  const std::vector<int64_t>* contacts = nullptr,
                                  std::unordered_set<int64_t>* shown = nullptr);

// The contact as the contact list gives it; kContactNotFoundText when it cannot be loaded for any
// reason.
Contact load_contact(Connection& conn, int64_t contact_id);

// The summary of one contact: its instalment-sale invoices reconciled first (so this read may
// write), then the totals of its statement, its open instalment debt and its signed manual balance
// (each 0 when it cannot be read).
ContactLedgerSummary build_contact_ledger(Connection& conn, int64_t contact_id);

// Writes each listed contact's net balance into its entry, as build_contact_ledger gives it, after
// reconciling the listed contacts' instalment-sale invoices; all of it in one transaction (a
// savepoint inside the caller's), set-wise (fold_every_contact_statement). The first failure ends it
// with its text and leaves nothing reconciled.
void fill_contact_net_balances(Connection& conn, ContactSummaries& summaries);

// ---- Paying a contact ----

// Records a payment to the contact and spreads it, oldest first, over the contact's open receipts
// and credits, then its open payable debts, then its open purchase invoices (each invoice paid and
// reconciled); the whole amount posts once to the account ledger unless it is a cheque, and what is
// left becomes an automatic credit. Every receipt and debt it takes from is recorded against the
// payment (contact_payment_consumptions), so that cancelling it can give the money back. Gives the
// credit's id when one was written, else the payment's. Runs as one unit: its own transaction, or a
// savepoint inside the caller's, so a failure leaves nothing of the payment. Refuses, before
// writing anything: an amount below 1 (kAmountNotPositiveText) or beyond the money ceiling, a blank
// date (kPaymentDateRequiredText), a contact that cannot be loaded (kContactNotFoundText).
int64_t apply_contact_payment_out(Connection& conn, int64_t contact_id, const ManualPaymentInput& payment);

// ---- Manual debts and cancellation ----

// Records what the business owes the contact outside any invoice ("payable", all of it open) and
// gives its id. Refuses an amount below 1 or beyond the money ceiling, a blank issue date
// (kDebtDateRequiredText) and a contact that cannot be loaded (kContactNotFoundText). A debt that
// names the expense it was recorded from (`expense_id`) is refused unless that expense exists and is
// still pending (kDebtExpenseNotPendingText): its money must leave once, through the debt or through
// the expense. Posts nothing.
int64_t create_manual_debt(Connection& conn, const ManualDebtInput& debt);

// ---- Debts recorded from an expense ----
//
// An unpaid expense may be owed to a contact as a payable debt that names it. Its money then leaves
// the accounts once, whichever way it is paid: payments to the contact that pay the debt off mark the
// expense paid without its own posting, and cancelling them marks it pending again; an expense marked
// paid while nothing of its debt is paid posts as usual and settles the debt with it.

inline constexpr const char* kDebtExpenseNotPendingText =
    "بدهی فقط برای هزینه در انتظار پرداخت ثبت می‌شود";

// How an expense's change of status stands with the debt recorded from it.
enum class ExpenseDebtOutcome {
  NoDebt,           // no debt names the expense: it posts by its own rule
  PostsItself,      // the expense posts by its own rule (the debt was settled or reopened to match)
  PaidThroughDebt,  // payments to the contact paid the expense: it reads paid and posts nothing
};

// Brings the debt recorded from expense `expense_id` in step with the expense's new stored status
// (`done`: paid; `pending`: pending; neither: cancelled), inside the caller's transaction:
//   - nothing of the debt paid yet: marked paid, the debt is settled with it (nothing open, no line
//     of the contact's statement); marked pending again, a debt so settled is open again whole;
//   - the debt paid off by payments to the contact: marked paid, PaidThroughDebt; any other status
//     is refused with a text saying when and to whom it was paid;
//   - part of the debt paid by payments: marked paid is refused (the rest is paid from the
//     contact's card); any other status keeps the debt as it is.
ExpenseDebtOutcome follow_expense_status_with_debt(Connection& conn, int64_t expense_id, bool done, bool pending);

// A payment's side of it: once debt `debt_id` is paid off, the pending expense it was recorded from
// reads paid; once a cancellation opens it again, that expense reads pending again, unless it posted
// its money itself. Nothing for a debt that names no expense.
void mark_expense_of_paid_debt(Connection& conn, int64_t debt_id);
void mark_expense_of_reopened_debt(Connection& conn, int64_t debt_id);

// Cancels a manual payment (or deletes it: with `hard_delete`, or when it is cancelled already)
// and undoes everything it did, in one unit: its ledger entries are reversed; the receipts and debts
// it consumed get their money back and are open again; the invoice payments it made are removed and
// their invoices reconciled; its automatic credit is removed while nothing has used it (otherwise
// kCreditAlreadyUsedText, and nothing changes). kManualPaymentNotFoundText for an unknown id.
void cancel_manual_payment(Connection& conn, int64_t payment_id, bool hard_delete);

// ---- Contact summaries ----

// The figures of every contact with documents, manual payments or open instalment sales, all but
// the net balance (left 0); of the listed contacts only when `contacts` is given. A statement that
// cannot run fails with the database's text; a row that does not read is left out.
ContactSummaries load_contact_summaries(Connection& conn, const std::vector<int64_t>* contacts = nullptr);

// ---- Command bodies ----

// The contact's statement as JSON text, in the answer's key order.
JsonText get_contact_transactions(AppHandle& app, int64_t contact_id);
ContactLedgerSummary get_contact_ledger(AppHandle& app, int64_t contact_id);
int64_t apply_contact_payment_out_command(AppHandle& app, int64_t contact_id, const ManualPaymentInput& payment);
int64_t create_manual_debt_command(AppHandle& app, const ManualDebtInput& debt);
void cancel_contact_manual_payment(AppHandle& app, int64_t payment_id, bool hard_delete);
// Every contact's summary with its net balance: {"<id>": ContactSummary, ...}.
Json get_contact_summaries(AppHandle& app);

}  // namespace varqesh
