/*
 * Answers whether one area may write one table, from two fixed lists that are built on first use
 * and never change afterwards. The ownership list gives a table's area, and the grant list adds
 * the exceptions to it. The permission check asks for the owner first and goes through the grants
 * only when the area is not the owner. Names are compared as exact, case-sensitive text, so both
 * lists and the callers must spell them alike.
 */
#include "db/table_owners.h"

#include <algorithm>
#include <string>

namespace varqesh {

// The list is a function-local static, so it is built once, safely even when threads race to the
// first call, and is ready for a caller that runs during static initialisation. Callers share the
// one const vector by reference and need not copy it.
const std::vector<TableOwner>& table_owners() {
  // A table's area can't be told from its name: user_roles belongs to auth, not users, and
  // document_payments to payments. Keep one row per table, because the lookup stops at the first
  // match and a second row for the same table would have no effect.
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

// Scans the list from the top. The returned view points into a string literal, so it stays valid
// after the call, whatever happens to the text passed in as the table name.
std::string_view owner_of_table(std::string_view table) {
  for (const TableOwner& o : table_owners())
    if (table == o.table) return o.area;
  // An unlisted name gives an empty view, which equals no named area, so the permission check then
  // depends on the grants alone.
  return {};
}

// Built once and shared by reference, like the owners. The areas maintenance, backup and
// announcements own no table, so these rows are all that lets them write.
const std::vector<WriteGrant>& write_grants() {
  // A grant covers one area and one table and runs one way: contact_ledger may write expenses, but
  // not incomes, though cashflow owns both. Row order does not change the result of a check, but
  // reasons ending in "as above" lean on an earlier row of the same area, so keep those together
  // when moving rows.
  static const std::vector<WriteGrant> grants = {
      {"maintenance", kEveryTable,
       "clearing all data empties every table of the book, and the sample book is written across the areas in "
       "one transaction"},
      {"contact_ledger", "expenses",
       "a payment that pays off the debt recorded from an expense marks that expense paid (its money left with the "
       "payment), and cancelling the payment marks it pending again"},
      // Commands that write through another area's public functions (db/owner_check.h).
      {"cashflow", "financial_accounts",
       "a paid expense or income posts its entry on its account's ledger, and an edit or delete moves or takes "
       "it back, through the accounts area's ledger (accounts/ledger.h), which keeps the account's balance"},
      {"cashflow", "account_ledger_entries", "an expense's or income's entry on its account's ledger, as above"},
      {"cashflow", "attachments", "deleting an expense or income deletes the files attached to it"},
      {"contact_ledger", "financial_accounts",
       "a payment to or from a contact posts its entry on its account's ledger, and cancelling it takes the entry "
       "back, through the accounts area's ledger (accounts/ledger.h)"},
      {"contact_ledger", "account_ledger_entries", "a contact payment's entry on its account's ledger, as above"},
      {"contact_ledger", "documents",
       "the payments area has no commands of its own: the contact ledger's commands pay, cut and reconcile "
       "invoices through it (payments/payments.h), which writes an invoice's paid and remaining figures"},
      {"contact_ledger", "document_payments",
       "the invoice payments a contact payment made, cut or removed through the payments area, as above"},
      {"contact_ledger", "installment_sales",
       "an instalment sale's figures follow its invoice's payments, written by the payments area, as above"},
      {"users", "user_roles", "a user is created, changed and deleted with its roles (auth/user_role_grants.h)"},
      {"users", "role_permissions",
       "the administrator's role is given every permission whenever the users' commands make sure the "
       "administrator can act (auth/access_control.h)"},
      {"tags", "contacts", "setting a contact's tags marks the contact changed"},
      {"backup", "settings", "a backup and a restore record when the book was last saved"},
      {"backup", "attachment_removals",
       "a backup takes the attachment files that are due to go out of the book's folder first"},
      {"announcements", "notifications", "a new announcement from the program's site is told as a notification"},
      {"payments", "contact_manual_payments",
       "an invoice payment's postings and reconciliation sit below the contact ledger and write three things of "
       "the manual payment that made the payment: the account it was posted on, the remainder a cut or removed "
       "invoice payment gives back, and its cancelling once all of it is back (payments/manual_payment_writes.h)"},
  };
  return grants;
}

bool area_may_write(std::string_view area, std::string_view table) {
  // Owners pass here without needing a grant row of their own.
  if (owner_of_table(table) == area) return true;
  // For users and user_roles the owner is auth, so the first test fails and the users grant then
  // allows it; for users and roles no row matches and the answer is false. The wildcard is wrapped
  // in a string_view because comparing two const char pointers would compare addresses, not text.
  // A wildcard row matches whatever table name is given, even an unlisted one.
  return std::any_of(write_grants().begin(), write_grants().end(), [&](const WriteGrant& g) {
    return area == g.area && (std::string_view(g.table) == kEveryTable || table == g.table);
  });
}

}  // namespace varqesh
