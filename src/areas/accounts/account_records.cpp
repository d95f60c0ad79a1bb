// The account records: the field tables of FinancialAccount and AccountLedgerEntry,
// and the decoding of the two account input records.
#include "areas/accounts/account_records.h"

namespace varqesh {

const RecordTable<FinancialAccount>& financial_account_fields() {
  using A = FinancialAccount;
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

FinancialAccountInput FinancialAccountInput::read(RecordReader& r) {
  FinancialAccountInput v;
  v.name = r.required<std::string>("name");
  v.account_type = r.optional<std::string>("account_type");
  v.initial_balance = r.optional<int64_t>("initial_balance");
  v.bank_name = r.optional<std::string>("bank_name");
  v.account_number = r.optional<std::string>("account_number");
  v.card_number = r.optional<std::string>("card_number");
  v.iban = r.optional<std::string>("iban");
  v.branch_name = r.optional<std::string>("branch_name");
  v.color = r.optional<std::string>("color");
  v.is_default = r.optional<bool>("is_default");
  v.notes = r.optional<std::string>("notes");
  return v;
}

AccountTransferInput AccountTransferInput::read(RecordReader& r) {
  AccountTransferInput v;
  v.source_account_id = r.required<int64_t>("source_account_id");
  v.destination_account_id = r.required<int64_t>("destination_account_id");
  v.amount = r.required<int64_t>("amount");
  v.transfer_date = r.required<std::string>("transfer_date");
  v.description = r.optional<std::string>("description");
  return v;
}

}  // namespace varqesh
