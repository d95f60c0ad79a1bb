// The contact ledger's records: the lines of a contact's statement, the totals folded from them, the
// summary of one contact, and the money figures of every contact for the contact list. Their JSON
// forms write every key in declared order, an absent optional value as null; the LAN route sorts
// their keys. A statement, the long one, is also written as text, in the key order of the channel
// it is answered on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "areas/contacts/contact_records.h"
#include "areas/payments/payment_records.h"
#include "db/record_fields.h"
#include "util/json.h"
#include "util/money.h"

namespace varqesh {

// One line of a contact's statement, built from one row of one of its sources (invoices,
// invoice payments, manual payments, instalments, open manual debts, received and issued cheques).
// Never stored and never read from input.
struct ContactTransaction {
  std::string row_key;  // the source's prefix and the source row's id
  std::string source;
  std::string transaction_date;
  std::string title;
  Money amount;
  std::string flow;  // "debit", "credit" or "neutral"
  std::optional<int64_t> document_id;
  std::optional<std::string> invoice_number;
  std::optional<int64_t> manual_payment_id;
  std::optional<int64_t> manual_debt_id;
  std::optional<std::string> status;
  std::optional<std::string> payment_method;
  std::optional<Money> paid_amount;
  std::optional<Money> remaining_amount;
  std::optional<int64_t> cheque_id;
  std::optional<std::string> cheque_kind;
  std::optional<std::string> cheque_number;
  std::optional<std::string> cheque_due_date;
  std::optional<std::string> cheque_bank_name;
  std::optional<std::string> document_type;
  std::optional<std::string> manual_payment_type;
  // The invoices a manual payment settled, in the order the document payments were made; written
  // as null when empty (a payment that went to no invoice, and the rows of every other source).
  std::vector<InvoiceAllocation> allocations;
  std::optional<Money> credit_portion;
  Json to_json() const;
  static constexpr const char* ts_name = "ContactTransaction";
  static const RecordTable<ContactTransaction>& table();
};

// Its fields. The lines are assembled in code, never read from one row, so the table gives only
// their JSON form and text.
const RecordTable<ContactTransaction>& contact_transaction_fields();

// A statement's lines as one JSON array text, each line written as its to_json writes it, with the
// keys in the answer's order (nested allocations too), and no JSON value in between.
JsonText contact_transactions_text(const std::vector<ContactTransaction>& rows);

// A statement's lines as made, and the place of each: order[i] is the index of line i in `lines`.
struct ContactStatementLines {
  std::vector<ContactTransaction> lines;
  std::vector<uint32_t> order;
};

// The same text as contact_transactions_text of the lines put in their order.
JsonText contact_transactions_text(const ContactStatementLines& statement);

// What the fold of a statement gives: net_balance = debit_total - credit_total.
struct ContactTransactionTotals {
  Money debit_total;
  Money credit_total;
  Money net_balance;
};

// The answer of get_contact_ledger. Every member is always present and never null.
struct ContactLedgerSummary {
  Contact contact;
  Money total_sales;
  Money total_purchases;
  Money total_received;
  Money total_paid;
  Money invoice_debt;
  Money installment_debt;
  Money manual_balance;
  Money total_receivable;
  Money total_payable;
  Money net_balance;
  Json to_json() const;
  static constexpr const char* ts_name = "ContactLedgerSummary";
  static const RecordTable<ContactLedgerSummary>& table();
};

// The money figures of one contact for the contact list: ContactSummary (areas/contacts/contact_records.h).
using ContactSummaries = std::map<int64_t, ContactSummary>;

// The answer of get_contact_summaries: one member per contact that has figures, keyed by the
// contact's id in decimal digits; {} when there are none. The desktop form lists the contacts by id.
Json contact_summaries_json(const ContactSummaries& summaries);

}  // namespace varqesh
