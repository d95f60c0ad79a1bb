// The account records: the field tables of FinancialAccount and AccountLedgerEntry,
// and the decoding of the two account input records.
#include "areas/accounts/account_records.h"

#include "areas/accounts/account_types.h"
#include "areas/accounts/ledger.h"
#include "areas/accounts/payment_methods.h"
#include "util/text.h"

namespace varqesh {

// Ties the account structs to their outside forms: the record tables give JSON and read database
// rows, and the input tables decode requests and supply the SQL parameters for storing them. Each
// table is a function-local static, built on the first call and shared by reference from then on;
// to_json and table() only forward to it. The normalisers at the end reduce free text to the
// stored vocabulary. The input table uses the account type normaliser both for the type column and
// to decide whether bank fields are kept, so the two agree.
const RecordTable<FinancialAccount>& financial_account_fields() {
  using A = FinancialAccount;
  // Each string is the JSON key and also the column name the reader looks for, so a renamed or
  // added field has to be changed in kFinancialAccountSelect as well.
  static const RecordTable<A> table({
      field<&A::id>("id"),
      field<&A::name>("name"),
      field<&A::account_type>("account_type"),
      field<&A::initial_balance>("initial_balance"),
      field<&A::balance>("balance"),
      field<&A::bank_name>("bank_name"),
      field<&A::account_number>("account_number"),
      field<&A::card_number>("card_number"),
      field<&A::iban>("iban"),
      field<&A::branch_name>("branch_name"),
      field<&A::color>("color"),
      field<&A::is_default>("is_default"),
      field<&A::is_active>("is_active"),
      field<&A::notes>("notes"),
      field<&A::created_at>("created_at"),
  });
  return table;
}

Json FinancialAccount::to_json() const { return financial_account_fields().to_json(*this); }
const RecordTable<FinancialAccount>& FinancialAccount::table() { return financial_account_fields(); }

const RecordTable<AccountLedgerEntry>& account_ledger_entry_fields() {
  using E = AccountLedgerEntry;
  // counterparty_account_name and linked_invoice_numbers are not among the columns
  // post_ledger_entry writes, so a query read through this table has to supply them under these
  // names.
  static const RecordTable<E> table({
      field<&E::id>("id"),
      field<&E::account_id>("account_id"),
      field<&E::entry_date>("entry_date"),
      field<&E::amount>("amount"),
      field<&E::direction>("direction"),
      field<&E::source_type>("source_type"),
      field<&E::source_id>("source_id"),
      field<&E::counterparty_account_id>("counterparty_account_id"),
      field<&E::counterparty_account_name>("counterparty_account_name"),
      field<&E::description>("description"),
      field<&E::created_at>("created_at"),
      field<&E::linked_invoice_numbers>("linked_invoice_numbers"),
  });
  return table;
}

Json AccountLedgerEntry::to_json() const { return account_ledger_entry_fields().to_json(*this); }
const RecordTable<AccountLedgerEntry>& AccountLedgerEntry::table() { return account_ledger_entry_fields(); }

namespace {

// Takes the optional itself, so that an absent type is stored as "bank" and not as NULL.
SqlValue store_account_type(const std::optional<std::string>& type) { return normalize_account_type(type); }

// A bank field of a bank account, trimmed (blank: NULL); NULL for an account of any other type.
template <auto Member>
SqlValue store_bank_field(const FinancialAccountInput& in) {
  // The input still holds the raw text, so the type is normalised here too. With the type " cash "
  // a card number that was sent is dropped; with no type at all the account counts as a bank
  // account and keeps it.
  if (normalize_account_type(in.account_type) != kAccountTypeBank) return nullptr;
  return normalize_optional_text(in.*Member);
}

}  // namespace

const InputTable<FinancialAccountInput>& FinancialAccountInput::fields() {
  using A = FinancialAccountInput;
  // The unstored fields are decoded but kept out of the generated columns. The add and update
  // statements name them as extra columns and bind the values they worked out, such as a negative
  // opening balance raised to 0.
  static const InputTable<A> table({
      input<&A::name>("name", store_trimmed),
      input<&A::account_type>("account_type", store_account_type),
      input<&A::initial_balance>("initial_balance").unstored().amount_field(),
      input<&A::bank_name>("bank_name").stored_by(store_bank_field<&A::bank_name>),
      input<&A::account_number>("account_number").stored_by(store_bank_field<&A::account_number>),
      input<&A::card_number>("card_number").stored_by(store_bank_field<&A::card_number>),
      input<&A::iban>("iban").stored_by(store_bank_field<&A::iban>),
      input<&A::branch_name>("branch_name").stored_by(store_bank_field<&A::branch_name>),
      input<&A::color>("color", store_cleaned),
      input<&A::is_default>("is_default").unstored(),
      input<&A::notes>("notes", store_cleaned),
  });
  return table;
}

const InputTable<AccountTransferInput>& AccountTransferInput::fields() {
  using T = AccountTransferInput;
  static const InputTable<T> table({
      input<&T::source_account_id>("source_account_id"),
      input<&T::destination_account_id>("destination_account_id"),
      input<&T::amount>("amount").amount_field(),
      input<&T::transfer_date>("transfer_date", store_trimmed),
      input<&T::description>("description", store_cleaned),
  });
  return table;
}

// The ledger's vocabulary (areas/accounts/ledger.h): account types and payment methods as stored.
std::string normalize_account_type(const std::optional<std::string>& text) {
  if (!text) return kAccountTypeBank;
  const std::string t = trim_unicode_whitespace(*text);
  // Unknown text falls to "bank", so the result is one of the two kAccountTypes: " cash " gives
  // "cash", but "Cash" gives "bank".
  return (t == kAccountTypeCash || t == "نقد" || t == "صندوق") ? kAccountTypeCash : kAccountTypeBank;
}

// No spelling belongs to two methods, so the order of the tests does not matter. A new spelling
// needs its own test here, because unmatched text is taken for cash without an error:
// "bank_transfer" gives "transfer", while "Cheque" with a capital gives "cash".
std::string normalize_payment_method(std::string_view text) {
  const std::string t = trim_unicode_whitespace(text);
  if (t == kMethodCard || t == "card_to_card" || t == "کارت به کارت") return kMethodCard;
  if (t == kMethodCheque || t == "چک") return kMethodCheque;
  if (t == kMethodOther || t == "سایر") return kMethodOther;
  if (t == kMethodCredit || t == "اعتباری") return kMethodCredit;
  if (t == kMethodTransfer || t == "bank_transfer" || t == "واریز بانکی") return kMethodTransfer;
  return kMethodCash;
}

// Compares the normalised text, so a padded or Persian spelling of cheque is recognised too; empty
// text becomes "cash" and gives true.
bool is_non_cheque_method(std::string_view method) { return normalize_payment_method(method) != kMethodCheque; }

}  // namespace varqesh
