// The account records: the JSON forms and row readers of FinancialAccount and AccountLedgerEntry,
// and the decoding of the two account input records.
#include "areas/accounts/account_records.h"

namespace varqesh {

Json FinancialAccount::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["account_type"] = account_type;
  j["initial_balance"] = initial_balance;
  j["balance"] = balance;
  j["bank_name"] = json_or_null(bank_name);
  j["account_number"] = json_or_null(account_number);
  j["card_number"] = json_or_null(card_number);
  j["iban"] = json_or_null(iban);
  j["branch_name"] = json_or_null(branch_name);
  j["color"] = json_or_null(color);
  j["is_default"] = is_default;
  j["is_active"] = is_active;
  j["notes"] = json_or_null(notes);
  j["created_at"] = created_at;
  return j;
}

FinancialAccount map_financial_account_row(const Row& r) {
  FinancialAccount a;
  a.id = r.integer(0);
  a.name = r.text(1);
  a.account_type = r.text(2);
  a.initial_balance = r.integer(3);
  a.balance = r.integer(4);
  a.bank_name = r.opt_text(5);
  a.account_number = r.opt_text(6);
  a.card_number = r.opt_text(7);
  a.iban = r.opt_text(8);
  a.branch_name = r.opt_text(9);
  a.color = r.opt_text(10);
  a.is_default = r.integer(11) != 0;
  a.is_active = r.integer(12) != 0;
  a.notes = r.opt_text(13);
  a.created_at = r.text(14);
  return a;
}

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
