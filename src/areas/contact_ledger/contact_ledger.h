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
#include <vector>

#include "areas/contact_ledger/contact_ledger_records.h"
#include "db/sqlite.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kContactNotFoundText = "شخص یافت نشد";

// One of "sale", "purchase", "return_sale", "return_purchase": the text trimmed of white space when
// it is exactly one of the last three (case-sensitive), "sale" for anything else.
std::string canonical_document_type(std::string_view document_type);

// The contact's statement, newest date first (date texts compared byte by byte, a longer text before
// its own start); lines of one date in source order (invoices, invoice payments, manual payments,
// instalments, open manual debts, received cheques, issued cheques) and within a source in its
// reader's order. Only reads. A statement that cannot be prepared fails with the database's text;
// a row that does not read is left out (see contact_ledger_readers.h). An invoice payment that a
// manual payment made is shown inside that payment's allocations when the payment is itself a line
// of the statement, and as an invoice payment of its own otherwise, so its money always counts once.
// A figure beyond the 64-bit range fails with kAmountTooLargeText.
std::vector<ContactTransaction> build_contact_transactions(Connection& conn, int64_t contact_id);

// The fold: instalment lines and manual payments whose status mentions "cancelled" are skipped; a
// manual payment counts with its allocations plus its open remainder (its amount when it has none)
// when that is positive; every other line with its amount; values of 0 or less count nowhere.
// A total beyond the 64-bit range fails with kAmountTooLargeText.
ContactTransactionTotals summarize_contact_transactions(const std::vector<ContactTransaction>& rows);

// The contact as the contact list gives it; kContactNotFoundText when it cannot be loaded for any
// reason.
Contact load_contact(Connection& conn, int64_t contact_id);

// The summary of one contact: its instalment-sale invoices reconciled first (so this read may
// write), then the totals of its statement, its open instalment debt and its signed manual balance
// (each 0 when it cannot be read).
ContactLedgerSummary build_contact_ledger(Connection& conn, int64_t contact_id);

// Writes each listed contact's net balance into its entry, reconciling its instalment-sale invoices
// first; the first failure ends it with its text.
void fill_contact_net_balances(Connection& conn, ContactSummaries& summaries);

// ---- Command bodies ----

std::vector<ContactTransaction> get_contact_transactions(AppHandle& app, int64_t contact_id);
ContactLedgerSummary get_contact_ledger(AppHandle& app, int64_t contact_id);

}  // namespace varqesh
