#include "db/table_owners.h"

#include <algorithm>
#include <string>

namespace varqesh {

const std::vector<TableOwner>& table_owners() {
  static const std::vector<TableOwner> owners = {
      // The book's settings and who is signed in.
      {"settings", "settings"},
      {"active_sessions", "settings"},
      // Users, their roles and what the roles may do.
      {"users", "users"},
      {"admin_recovery_codes", "users"},
      {"roles", "auth"},
      {"permissions", "auth"},
      {"role_permissions", "auth"},
      {"user_roles", "auth"},
      {"notifications", "notifications"},
      {"calendar_reminders", "calendar"},
      {"attachments", "attachments"},
      {"attachment_removals", "attachments"},
      {"crm_interactions", "crm"},
      {"crm_tasks", "crm"},
      {"sms_settings", "sms"},
      {"sms_templates", "sms"},
      {"sms_campaigns", "sms"},
      {"sms_campaign_recipients", "sms"},
      {"sms_log", "sms"},
      // The invoice side of the book: invoices, their items and goods, their payments, instalments
      // and cheques. Books written elsewhere carry them; this program writes only their payments'
      // figures (the payments area keeps invoices in step with their payments) and the cheques'
      // cashing undone from an account's ledger.
      {"products", "payments"},
      {"documents", "payments"},
      {"document_items", "payments"},
      {"document_payments", "payments"},
      {"stock_movements", "payments"},
      {"import_meta", "payments"},
      {"product_cost_layers", "payments"},
      {"document_item_cost_allocations", "payments"},
      {"cheques_received", "payments"},
      {"cheques_issued", "payments"},
      {"cheque_books", "payments"},
      {"cheque_print_templates", "payments"},
      {"installment_sales", "payments"},
      {"installments", "payments"},
      // Expenses, incomes and their categories; the imprest periods they fall in.
      {"expense_categories", "cashflow"},
      {"income_categories", "cashflow"},
      {"expenses", "cashflow"},
      {"incomes", "cashflow"},
      {"imprest_periods", "imprest"},
      // Accounts and their ledger.
      {"financial_accounts", "accounts"},
      {"account_ledger_entries", "accounts"},
      {"account_transfers", "accounts"},
      // Contacts, their tags, and what the contacts owe and are owed outside invoices.
      {"contacts", "contacts"},
      {"tags", "tags"},
      {"contact_tags", "tags"},
      {"contact_manual_payments", "contact_ledger"},
      {"manual_debts", "contact_ledger"},
      {"contact_payment_consumptions", "contact_ledger"},
  };
  return owners;
}

std::string_view owner_of_table(std::string_view table) {
  for (const TableOwner& o : table_owners())
    if (table == o.table) return o.area;
  return {};
}

const std::vector<WriteGrant>& write_grants() {
  static const std::vector<WriteGrant> grants = {
      {"maintenance", kEveryTable,
       "clearing all data empties every table of the book, and the sample book is written across the areas in "
       "one transaction"},
      {"contact_ledger", "expenses",
       "a payment that pays off the debt recorded from an expense marks that expense paid (its money left with the "
       "payment), and cancelling the payment marks it pending again"},
      {"payments", "contact_manual_payments",
       "an invoice payment's postings and reconciliation sit below the contact ledger and write three things of "
       "the manual payment that made the payment: the account it was posted on, the remainder a cut or removed "
       "invoice payment gives back, and its cancelling once all of it is back (payments/manual_payment_writes.h)"},
  };
  return grants;
}

bool area_may_write(std::string_view area, std::string_view table) {
  if (owner_of_table(table) == area) return true;
  return std::any_of(write_grants().begin(), write_grants().end(), [&](const WriteGrant& g) {
    return area == g.area && (std::string_view(g.table) == kEveryTable || table == g.table);
  });
}

}  // namespace varqesh
