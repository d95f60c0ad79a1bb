// Every reader's query against the book's real tables: on a fresh book each one either gives its
// value or finds no row; none may fail to prepare over a misnamed table or column.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "areas/accounts/account_rows.h"
#include "areas/auth/auth_rows.h"
#include "areas/contact_ledger/contact_ledger_rows.h"
#include "areas/contacts/contact_rows.h"
#include "areas/payments/payment_rows.h"
#include "areas/sms/sms_rows.h"
#include "areas/users/users_rows.h"
#include "db/readers.h"
#include "support/temp_home.h"

using namespace varqesh;

// Runs a list of database readers one after another on a single book and checks only how each call
// ends. Every list entry pairs a label with a closure that calls a reader on the fixture's
// connection and drops its result. A loop then runs the closures and accepts a normal return or an
// AppError of kind NoRows. Last, the integrity check is called again, this time for its value.
class ReadersOnBook : public varqesh::testing::BookTest {};

// The list is kept by hand: a new reader is covered only once it has an entry here, and nothing
// reports one that was left out. The test adds no rows of its own, so an id such as 1 need not
// belong to anything.
TEST_F(ReadersOnBook, EveryQueryRunsOnTheRealTables) {
  // The closures below capture this reference by reference, so they may run only inside this test
  // body.
  Connection& db = conn();
  struct Case {
    // Used only in the failure message, so it must tell apart two cases of one function, as the
    // received and issued cheque registers do.
    const char* name;
    // Returning void lets readers with different result types share one list; the values they
    // return are dropped.
    std::function<void()> run;
  };
  // Building the list runs no query; the calls happen in the loop below, in this order and on one
  // connection. The contact list entry has no reader function to call, so it joins the shared
  // select text with an ORDER BY and reads rows through contact_fields.
  const std::vector<Case> cases = {
      {"count_active_account_by_id", [&] { count_active_account_by_id(db, 1); }},
      {"query_default_active_account_id", [&] { query_default_active_account_id(db); }},
      {"query_first_active_account_id", [&] { query_first_active_account_id(db); }},
      {"query_ledger_entry_account_id", [&] { query_ledger_entry_account_id(db, 1); }},
      {"query_ledger_entry_of_document_payment", [&] { query_ledger_entry_of_document_payment(db, 1); }},
      {"query_document_payment_for_ledger", [&] { query_document_payment_for_ledger(db, 1); }},
      {"query_document_payment_manual_payment", [&] { query_document_payment_manual_payment(db, 1); }},
      {"query_document_type", [&] { query_document_type(db, 1); }},
      {"query_contact_by_id", [&] { query_contact_by_id(db, 1); }},
      {"query_manual_payment_amounts", [&] { query_manual_payment_amounts(db, 1); }},
      {"query_manual_payment_status", [&] { query_manual_payment_status(db, 1); }},
      {"sum_completed_document_payments", [&] { sum_completed_document_payments(db, 1); }},
      {"query_installment_sale_of_document", [&] { query_installment_sale_of_document(db, 1); }},
      {"query_installment_sale_status", [&] { query_installment_sale_status(db, 1); }},
      {"query_document_payable_and_kind", [&] { query_document_payable_and_kind(db, 1); }},
      {"sum_contact_installment_debt", [&] { sum_contact_installment_debt(db, 1); }},
      {"sum_contact_manual_balance", [&] { sum_contact_manual_balance(db, 1); }},
      {"count_user_admin_roles", [&] { count_user_admin_roles(db, 1); }},
      {"query_admin_user_id", [&] { query_admin_user_id(db); }},
      {"count_user_permission", [&] { count_user_permission(db, 1, "users.manage"); }},
      {"query_sms_setting_value", [&] { query_sms_setting_value(db, "sender"); }},
      {"contact list",
       [&] { db.query_rows(std::string(kContactSelectSql) + " ORDER BY c.name", {}, contact_fields().reader()); }},
      {"collect_integrity_check_messages", [&] { collect_integrity_check_messages(db); }},
      {"collect_completed_payment_amounts_desc", [&] { collect_completed_payment_amounts_desc(db, 1); }},
      {"collect_document_payment_rows_desc", [&] { collect_document_payment_rows_desc(db, 1); }},
      {"collect_document_payment_rows_asc", [&] { collect_document_payment_rows_asc(db, 1); }},
      {"collect_manual_payment_allocations", [&] { collect_manual_payment_allocations(db, 1); }},
      {"collect_contact_manual_payment_allocations", [&] { collect_contact_manual_payment_allocations(db, 1); }},
      {"collect_installment_documents_of_contact", [&] { collect_installment_documents_of_contact(db, 1); }},
      {"collect_contact_invoice_rows", [&] { collect_contact_invoice_rows(db, 1); }},
      {"collect_contact_invoice_payment_rows", [&] { collect_contact_invoice_payment_rows(db, 1); }},
      {"collect_contact_manual_payment_rows", [&] { collect_contact_manual_payment_rows(db, 1); }},
      {"collect_contact_installment_rows", [&] { collect_contact_installment_rows(db, 1); }},
      {"collect_contact_debt_rows", [&] { collect_contact_debt_rows(db, 1); }},
      {"collect_contact_cheque_rows received", [&] { collect_contact_cheque_rows(db, ChequeRegister::Received, 1); }},
      {"collect_contact_cheque_rows issued", [&] { collect_contact_cheque_rows(db, ChequeRegister::Issued, 1); }},
      {"collect_open_invoices_of_contact", [&] { collect_open_invoices_of_contact(db, 1, "purchase"); }},
      {"collect_ledger_entries_of_source", [&] { collect_ledger_entries_of_source(db, "expense", 1); }},
      {"collect_all_permission_ids", [&] { collect_all_permission_ids(db); }},
      {"collect_permissions", [&] { collect_permissions(db); }},
      {"collect_roles", [&] { collect_roles(db); }},
      {"collect_user_roles", [&] { collect_user_roles(db, 1); }},
      {"collect_users", [&] { collect_users(db); }},
      {"collect_activity_report_users", [&] { collect_activity_report_users(db); }},
      {"collect_campaign_contacts",
       [&] {
         // The one case that passes a list of ids, here with two elements, so its query is tried
         // with more than one value.
         collect_campaign_contacts(db, {1, 2});
       }},
      {"collect_contacts_with_legacy_tags", [&] { collect_contacts_with_legacy_tags(db); }},
      {"collect_service_products_with_document_lines", [&] { collect_service_products_with_document_lines(db); }},
      {"collect_product_document_lines", [&] { collect_product_document_lines(db, 1); }},
  };
  for (const Case& c : cases) {
    // The try sits inside the loop so that a reader that throws AppError does not keep the later
    // ones from running. An exception of another type is not caught here and would end the test.
    try {
      c.run();
    } catch (const AppError& e) {
      // A reader that throws because its row is absent has still run its query, so NoRows passes.
      // Any other kind, such as one raised for a misnamed column, fails with the label and the
      // error text, and the loop goes on to the next case.
      EXPECT_EQ(e.kind(), ErrorKind::NoRows) << c.name << ": " << e.what();
    }
  }
  // A fresh book is sound.
  EXPECT_EQ(collect_integrity_check_messages(db), std::vector<std::string>{"ok"});
}
