// Each record's field table against literals: fixture rows read through the area's own read give
// exactly the literal as their JSON form, the text written straight from the statement (or from the
// records, for those assembled in code) is the same literal in declared order and the literal with
// its keys sorted in ascending order, on rows with nulls, awkward text and the int64 extremes. And a
// table whose columns the statement does not hold is a program fault, never a row left out.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "areas/accounts/account_ledger.h"
#include "areas/accounts/accounts.h"
#include "areas/attachments/attachments.h"
#include "areas/auth/auth_rows.h"
#include "areas/calendar/calendar.h"
#include "areas/cashflow/cashflow.h"
#include "areas/contact_ledger/contact_ledger_records.h"
#include "areas/contacts/contacts.h"
#include "areas/crm/crm.h"
#include "areas/imprest/imprest.h"
#include "areas/notifications/notifications.h"
#include "areas/payments/payment_rows.h"
#include "areas/sms/sms.h"
#include "areas/tags/tags.h"
#include "db/record_fields.h"
#include "support/temp_home.h"
#include "support/texts.h"

namespace varqesh {
namespace {

using testing::BookTest;
using testing::kAwkward;

// The same text as a JSON string.
const std::string kAwkwardJson =
    R"("\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f\u0010\u0011\u0012\u0013)"
    R"(\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f\"'\\/)"
    "\x7f"
    "سلام\u200cعلیکم 😀 \u2028\u2029\"";

// The literal with each @ standing for the awkward text.
std::string literal(const std::string& with_marks) {
  std::string out;
  for (const char c : with_marks) {
    if (c == '@')
      out += kAwkwardJson;
    else
      out += c;
  }
  return out;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class RecordFormsTest : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    conn().execute("INSERT INTO financial_accounts (id, name, is_active) VALUES (60, 'صندوق', 1), (61, ?1, 1)",
                   {kAwkward});
    conn().execute("INSERT INTO expense_categories (id, name) VALUES (900, ?1)", {kAwkward});
    conn().execute("INSERT INTO income_categories (id, name) VALUES (901, 'شارژ')");

    // An expense with every optional column null and the smallest amounts, one with every text
    // awkward and the largest integers; an income with empty texts.
    const std::string expense =
        "INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount, description, "
        "payment_method, payment_status, reference_number, receipt_number, supplier_name, supplier_phone, "
        "supplier_address, tax_amount, notes, created_at, imprest_period_id, account_id) "
        "VALUES (?1, ?2, ?3, 900, ?4, ?4, ?5, ?6, ?7, ?5, ?5, ?5, ?5, ?5, ?4, ?5, ?8, ?9, ?10)";
    conn().execute(expense,
                   {1, "N-1", "2024-01-01", kMin, nullptr, "cash", "paid", "2024-01-01 10:00:00", nullptr, nullptr});
    conn().execute(expense, {kMax, kAwkward, "2024-01-02", kMax, kAwkward, kAwkward, kAwkward, kAwkward, kMax, 60});
    conn().execute(
        "INSERT INTO incomes (id, income_number, income_date, category_id, amount, total_amount, description, "
        "payment_method, payment_status, reference_number, receipt_number, customer_name, customer_phone, "
        "customer_address, tax_amount, notes, created_at, imprest_period_id, account_id) VALUES "
        "(3, 'INC-3', '1403/01/02', 901, 0, 0, '', 'card', 'received', '', NULL, 'مشتری \"ویژه\"', NULL, '', 0, '', "
        "'', NULL, 60)");

    // A contact's manual payment spread over two numbered invoices and one without a number.
    conn().execute_batch(
        "INSERT INTO contacts (id, name) VALUES (7, 'رضا \"ر\"');"
        "INSERT INTO contact_manual_payments (id, contact_id, payment_type, payment_date) "
        "VALUES (8, 7, 'out', '2024-01-01');"
        "INSERT INTO documents (id, contact_id, date, invoice_number) VALUES (9, 7, '2024-01-01', 'F-1'), "
        "(10, 7, '2024-01-01', 'F-2'), (11, 7, '2024-01-01', NULL);"
        "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) VALUES "
        "(20, 9, '2024-01-01', 9223372036854775807, 8), (21, 10, '2024-01-02', -9223372036854775808, 8), "
        "(22, 11, '2024-01-02', 0, 8);");

    // Account 60's ledger: an opening, a transfer from the awkwardly named account, and the manual payment.
    const std::string entry =
        "INSERT INTO account_ledger_entries (id, account_id, entry_date, amount, direction, source_type, source_id, "
        "counterparty_account_id, description, created_at) VALUES (?1, 60, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
    conn().execute(entry, {1, "2024-01-01", kMin, "in", "opening", nullptr, nullptr, nullptr, "2024-01-01 00:00:00"});
    conn().execute(entry, {2, "2024-01-02", kMax, "out", "transfer", 3, 61, kAwkward, kAwkward});
    conn().execute(entry, {kMax, "2024-01-03", 0, "out", "manual_payment", 8, nullptr, nullptr, "2024-01-04"});

    const std::string notification =
        "INSERT INTO notifications (id, level, title, message, is_read, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
    conn().execute(notification, {10, "info", kAwkward, nullptr, 0, "2024-01-01"});
    conn().execute(notification, {11, "error", "", kAwkward, 7, "2024-01-02"});

    conn().execute("INSERT INTO sms_campaigns (id, title) VALUES (?1, ?2)", {kMax, kAwkward});
    const std::string sms =
        "INSERT INTO sms_log (id, contact_id, phone, message, direction, status, campaign_id, "
        "response, sent_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
    conn().execute(sms, {1, nullptr, "0912", "سلام", "outbound", "sent", nullptr, nullptr, "2024-01-01 10:00:00"});
    conn().execute(sms, {kMax, 7, kAwkward, kAwkward, kAwkward, kAwkward, kMax, kAwkward, "2024-01-02 10:00:00"});
  }

  Json json_array_of(CashflowKind kind) {
    Json out = Json::array();
    for (const CashflowRecord& r : list_cashflow(app_, kind)) out.push_back(to_json(kind, r));
    return out;
  }
};

// Statement lines are assembled in code: one with nothing optional (its allocations written as
// null), one with every member set.
std::vector<ContactTransaction> statement_lines() {
  ContactTransaction bare;
  bare.amount = kMin;
  ContactTransaction full;
  full.row_key = "manual-8";
  full.source = "manual";
  full.transaction_date = "1403/01/02";
  full.title = kAwkward;
  full.amount = kMax;
  full.flow = "debit";
  full.document_id = kMax;
  full.invoice_number = kAwkward;
  full.manual_payment_id = 8;
  full.manual_debt_id = kMin;
  full.status = "active (مانده: 0)";
  full.payment_method = "cash";
  full.paid_amount = kMin;
  full.remaining_amount = 0;
  full.cheque_id = 1;
  full.cheque_kind = "received";
  full.cheque_number = kAwkward;
  full.cheque_due_date = "1403/02/01";
  full.cheque_bank_name = "ملت";
  full.document_type = "sale";
  full.manual_payment_type = "pay_to_customer";
  full.allocations = {{kMax, kAwkward, kMin}, {1, std::nullopt, 0}};
  full.credit_portion = 0;
  return {bare, full};
}

TEST_F(RecordFormsTest, EachRecordsFormsAreItsLiteral) {
  struct Case {
    const char* kind;
    std::function<Json()> records;      // the area's own read, as JSON forms
    std::function<std::string()> text;  // the text written straight, in the answer's key order
    std::string expected;               // with @ for the awkward text
  };
  const std::vector<Case> cases = {
      {"expenses", [&] { return json_array_of(CashflowKind::Expense); },
       [&] { return list_cashflow_text(app_, CashflowKind::Expense).text; },
       R"([{"id":9223372036854775807,"expense_number":@,"expense_date":"2024-01-02","category_id":900,)"
       R"("category_name":@,"amount":9223372036854775807,"total_amount":9223372036854775807,"description":@,)"
       R"("payment_method":@,"payment_status":@,"reference_number":@,"receipt_number":@,"supplier_name":@,)"
       R"("supplier_phone":@,"supplier_address":@,"tax_amount":9223372036854775807,"notes":@,"created_at":@,)"
       R"("imprest_period_id":9223372036854775807,"account_id":60},)"
       R"({"id":1,"expense_number":"N-1","expense_date":"2024-01-01","category_id":900,"category_name":@,)"
       R"("amount":-9223372036854775808,"total_amount":-9223372036854775808,"description":null,)"
       R"("payment_method":"cash","payment_status":"paid","reference_number":null,"receipt_number":null,)"
       R"("supplier_name":null,"supplier_phone":null,"supplier_address":null,"tax_amount":-9223372036854775808,)"
       R"("notes":null,"created_at":"2024-01-01 10:00:00","imprest_period_id":null,"account_id":null}])"},
      {"incomes", [&] { return json_array_of(CashflowKind::Income); },
       [&] { return list_cashflow_text(app_, CashflowKind::Income).text; },
       R"([{"id":3,"income_number":"INC-3","income_date":"1403/01/02","category_id":901,"category_name":"شارژ",)"
       R"("amount":0,"total_amount":0,"description":"","payment_method":"card","payment_status":"received",)"
       R"("reference_number":"","receipt_number":null,"customer_name":"مشتری \"ویژه\"","customer_phone":null,)"
       R"("customer_address":"","tax_amount":0,"notes":"","created_at":"","imprest_period_id":null,"account_id":60}])"},
      {"an account's ledger", [&] { return json_array(get_account_ledger(app_, 60)); },
       [&] { return account_ledger_text(app_, 60).text; },
       R"([{"id":9223372036854775807,"account_id":60,"entry_date":"2024-01-03","amount":0,"direction":"out",)"
       R"("source_type":"manual_payment","source_id":8,"counterparty_account_id":null,)"
       R"("counterparty_account_name":"رضا \"ر\"","description":null,"created_at":"2024-01-04",)"
       R"("linked_invoice_numbers":"F-1,F-2"},)"
       R"({"id":2,"account_id":60,"entry_date":"2024-01-02","amount":9223372036854775807,"direction":"out",)"
       R"("source_type":"transfer","source_id":3,"counterparty_account_id":61,"counterparty_account_name":@,)"
       R"("description":@,"created_at":@,"linked_invoice_numbers":null},)"
       R"({"id":1,"account_id":60,"entry_date":"2024-01-01","amount":-9223372036854775808,"direction":"in",)"
       R"("source_type":"opening","source_id":null,"counterparty_account_id":null,)"
       R"("counterparty_account_name":null,"description":null,"created_at":"2024-01-01 00:00:00",)"
       R"("linked_invoice_numbers":null}])"},
      {"notifications", [&] { return json_array(get_notifications(app_, -1)); },
       [&] { return notifications_text(app_, -1).text; },
       R"([{"id":11,"level":"error","title":"","message":@,"is_read":true,"created_at":"2024-01-02"},)"
       R"({"id":10,"level":"info","title":@,"message":null,"is_read":false,"created_at":"2024-01-01"}])"},
      {"the SMS log", [&] { return json_array(get_sms_log(app_, -1, std::nullopt, std::nullopt, std::nullopt)); },
       [&] { return sms_log_text(app_, -1, std::nullopt, std::nullopt, std::nullopt).text; },
       R"([{"id":9223372036854775807,"contact_id":7,"contact_name":"رضا \"ر\"","phone":@,"message":@,)"
       R"("direction":@,"status":@,"campaign_id":9223372036854775807,"campaign_title":@,"response":@,)"
       R"("sent_at":"2024-01-02 10:00:00"},)"
       R"({"id":1,"contact_id":null,"contact_name":null,"phone":"0912","message":"سلام","direction":"outbound",)"
       R"("status":"sent","campaign_id":null,"campaign_title":null,"response":null,)"
       R"("sent_at":"2024-01-01 10:00:00"}])"},
      {"a manual payment's allocations", [&] { return json_array(collect_manual_payment_allocations(conn(), 8)); },
       [&] {
         std::string out;
         invoice_allocation_fields().append_json_array(out, collect_manual_payment_allocations(conn(), 8));
         return out;
       },
       R"([{"document_id":9,"invoice_number":"F-1","amount":9223372036854775807},)"
       R"({"document_id":10,"invoice_number":"F-2","amount":-9223372036854775808},)"
       R"({"document_id":11,"invoice_number":null,"amount":0}])"},
      {"a contact's statement", [&] { return json_array(statement_lines()); },
       [&] { return contact_transactions_text(statement_lines()).text; },
       R"([{"row_key":"","source":"","transaction_date":"","title":"","amount":-9223372036854775808,"flow":"",)"
       R"("document_id":null,"invoice_number":null,"manual_payment_id":null,"manual_debt_id":null,"status":null,)"
       R"("payment_method":null,"paid_amount":null,"remaining_amount":null,"cheque_id":null,"cheque_kind":null,)"
       R"("cheque_number":null,"cheque_due_date":null,"cheque_bank_name":null,"document_type":null,)"
       R"("manual_payment_type":null,"allocations":null,"credit_portion":null},)"
       R"({"row_key":"manual-8","source":"manual","transaction_date":"1403/01/02","title":@,)"
       R"("amount":9223372036854775807,"flow":"debit","document_id":9223372036854775807,"invoice_number":@,)"
       R"x("manual_payment_id":8,"manual_debt_id":-9223372036854775808,"status":"active (مانده: 0)",)x"
       R"("payment_method":"cash","paid_amount":-9223372036854775808,"remaining_amount":0,"cheque_id":1,)"
       R"("cheque_kind":"received","cheque_number":@,"cheque_due_date":"1403/02/01","cheque_bank_name":"ملت",)"
       R"("document_type":"sale","manual_payment_type":"pay_to_customer",)"
       R"("allocations":[{"document_id":9223372036854775807,"invoice_number":@,"amount":-9223372036854775808},)"
       R"({"document_id":1,"invoice_number":null,"amount":0}],"credit_portion":0}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string expected = literal(c.expected);
    EXPECT_EQ(c.records().dump(), expected);
    EXPECT_EQ(c.text(), expected);
    // The plain JSON type keeps its keys sorted in byte order, nested objects included.
    const AnswerKeyOrderScope lan_order(KeyOrder::Ascending);
    EXPECT_EQ(c.text(), nlohmann::json::parse(expected).dump());
  }
}

TEST_F(RecordFormsTest, AColumnMissingOrHeldTwiceIsAProgramFaultNotAnUnreadableRow) {
  const RecordTable<NotificationRow>& fields = notification_fields();
  const std::string missing = "SELECT id, level, title, message, is_read FROM notifications";
  const std::string twice = "SELECT id, level, title, message, is_read, created_at, created_at FROM notifications";
  for (const std::string& sql : {missing, twice}) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(conn().query_rows(sql, {}, fields.reader()), std::logic_error);
    // A collected read leaves out a row that does not read; this must not be taken for one.
    EXPECT_THROW(conn().collect_rows(sql, {}, fields.reader()), std::logic_error);
    // The text writer finds its columns before the first step, so even no row is no excuse.
    EXPECT_THROW(query_json_rows(conn(), sql + " WHERE 0", {}, fields), std::logic_error);
  }
  // Columns the table does not read may stand beside its own, in any order.
  EXPECT_EQ(conn()
                .query_rows("SELECT 'x' AS remote, created_at, is_read, message, title, level, id FROM notifications "
                            "WHERE id = 10",
                            {}, fields.reader())
                .at(0)
                .to_json()
                .dump(),
            literal(R"({"id":10,"level":"info","title":@,"message":null,"is_read":false,"created_at":"2024-01-01"})"));
}

// ---- The records that are read into lists and answered as JSON forms, never written straight ----
// (Their LAN form is the same JSON form with its keys sorted.)

TEST_F(RecordFormsTest, EachListedRecordIsItsLiteral) {
  // Contact 7's interactions: one with every optional column null (its reminder flag too), one with
  // every text awkward; a task without a contact and one with the integer extremes.
  const std::string interaction =
      "INSERT INTO crm_interactions (id, contact_id, interaction_type, title, body, next_contact_date, "
      "reminder_enabled, created_at, created_by) VALUES (?1, 7, ?2, ?3, ?3, ?4, ?5, ?6, ?7)";
  conn().execute(interaction, {1, "call", nullptr, nullptr, nullptr, "2024-01-01", nullptr});
  conn().execute(interaction, {kMax, kAwkward, kAwkward, kAwkward, 1, kAwkward, kMin});
  const std::string task =
      "INSERT INTO crm_tasks (id, contact_id, title, description, due_date, status, created_at, "
      "created_by) VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7)";
  conn().execute(task, {kMin, nullptr, "", nullptr, "pending", "2024-01-01", nullptr});
  conn().execute(task, {kMax, 7, kAwkward, kAwkward, kAwkward, kAwkward, kMax});

  // SMS: settings, templates, the log's campaign with every column set and one with nothing
  // optional, and its recipients, one without a contact.
  conn().execute("INSERT INTO sms_settings (key, value) VALUES (?1, NULL), ('sender', ?1)", {kAwkward});
  conn().execute(
      "INSERT INTO sms_templates (id, name, body, created_at) VALUES (?1, ?2, ?2, ?2), "
      "(1, 'خوش‌آمد', '', '2024-01-01')",
      {kMax, kAwkward});
  conn().execute(
      "UPDATE sms_campaigns SET template_id = ?1, message_text = ?2, status = ?2, recipient_count = ?1, "
      "sent_count = ?3, failed_count = 0, created_at = '2024-01-02', scheduled_at = ?2 WHERE id = ?1",
      {kMax, kAwkward, kMin});
  conn().execute(
      "INSERT INTO sms_campaigns (id, title, template_id, message_text, status, recipient_count, "
      "sent_count, failed_count, created_at, scheduled_at) "
      "VALUES (1, 'ساده', NULL, NULL, 'pending', 0, 0, 0, '2024-01-01', NULL)");
  conn().execute(
      "INSERT INTO sms_campaign_recipients (id, campaign_id, contact_id, phone, status, error_message, "
      "sent_at) VALUES (1, ?1, NULL, '0912', 'sent', NULL, NULL), (?1, ?1, 7, ?2, 'failed', ?2, ?2)",
      {kMax, kAwkward});

  // The book's own roles and permissions make way for one plain and one awkward of each.
  conn().execute_batch("DELETE FROM permissions; DELETE FROM roles;");
  conn().execute("INSERT INTO permissions (id, key, title) VALUES (1, 'users.manage', 'مدیریت'), (?1, ?2, ?2)",
                 {kMax, kAwkward});
  conn().execute("INSERT INTO roles (id, name, title) VALUES (?1, 'admin', 'مدیر'), (?2, ?3, ?3)",
                 {kMin, kMax, kAwkward});

  // Contact 7 with nothing optional and a phone list that does not read; one with every text
  // awkward, two phones, a bank account and two tags, one of them padded.
  conn().execute("UPDATE contacts SET created_at = '2024-01-01', phones = 'not json' WHERE id = 7");
  conn().execute(
      "INSERT INTO contacts (id, name, economic_number, national_id, province, city, address_detail, "
      "postal_code, registration_number, phone_fax, phone, phones, bank_accounts, created_at, created_by) "
      "VALUES (?1, ?2, ?2, ?2, ?2, ?2, ?2, ?2, ?2, '  ', ?2, ?3, ?4, ?2, ?5)",
      {kMax, kAwkward, write_contact_phones_json({kAwkward, "0912"}),
       write_bank_accounts_json({{"ملت", kAwkward, "6104", std::nullopt, kAwkward}}), kMin});
  conn().execute("INSERT INTO tags (id, name) VALUES (50, 'تأمین \"الف\"'), (51, ' vip ')");
  conn().execute("INSERT INTO contact_tags (contact_id, tag_id, slot) VALUES (?1, 50, 2), (?1, 51, 1)", {kMax});

  struct Case {
    const char* kind;
    std::function<Json()> records;  // the area's own read, as JSON forms
    std::string expected;           // with @ for the awkward text
  };
  const std::vector<Case> cases = {
      {"a contact's interactions", [&] { return json_array(get_crm_interactions(app_, 7)); },
       R"([{"id":1,"contact_id":7,"contact_name":"رضا \"ر\"","interaction_type":"call","title":null,"body":null,)"
       R"("next_contact_date":null,"reminder_enabled":false,"created_at":"2024-01-01","created_by":null},)"
       R"({"id":9223372036854775807,"contact_id":7,"contact_name":"رضا \"ر\"","interaction_type":@,"title":@,)"
       R"("body":@,"next_contact_date":@,"reminder_enabled":true,"created_at":@,)"
       R"("created_by":-9223372036854775808}])"},
      {"tasks", [&] { return json_array(get_crm_tasks(app_)); },
       R"([{"id":-9223372036854775808,"contact_id":null,"contact_name":null,"title":"","description":null,)"
       R"("due_date":null,"status":"pending","created_at":"2024-01-01","created_by":null},)"
       R"({"id":9223372036854775807,"contact_id":7,"contact_name":"رضا \"ر\"","title":@,"description":@,)"
       R"("due_date":@,"status":@,"created_at":@,"created_by":9223372036854775807}])"},
      {"SMS settings", [&] { return json_array(get_sms_settings(app_)); },
       R"([{"key":@,"value":null},{"key":"sender","value":@}])"},
      {"SMS templates", [&] { return json_array(get_sms_templates(app_)); },
       R"([{"id":9223372036854775807,"name":@,"body":@,"created_at":@},)"
       R"({"id":1,"name":"خوش‌آمد","body":"","created_at":"2024-01-01"}])"},
      {"SMS campaigns", [&] { return json_array(get_sms_campaigns(app_)); },
       R"([{"id":9223372036854775807,"title":@,"template_id":9223372036854775807,"message_text":@,"status":@,)"
       R"("recipient_count":9223372036854775807,"sent_count":-9223372036854775808,"failed_count":0,)"
       R"("created_at":"2024-01-02","scheduled_at":@},)"
       R"({"id":1,"title":"ساده","template_id":null,"message_text":null,"status":"pending","recipient_count":0,)"
       R"("sent_count":0,"failed_count":0,"created_at":"2024-01-01","scheduled_at":null}])"},
      {"a campaign's recipients", [&] { return json_array(get_sms_campaign_recipients(app_, kMax, std::nullopt)); },
       R"([{"id":9223372036854775807,"contact_id":7,"contact_name":"رضا \"ر\"","phone":@,"status":"failed",)"
       R"("error_message":@,"sent_at":@},)"
       R"({"id":1,"contact_id":null,"contact_name":null,"phone":"0912","status":"sent","error_message":null,)"
       R"("sent_at":null}])"},
      {"permissions", [&] { return json_array(collect_permissions(conn())); },
       R"([{"id":9223372036854775807,"key":@,"title":@},{"id":1,"key":"users.manage","title":"مدیریت"}])"},
      {"roles", [&] { return json_array(collect_roles(conn())); },
       R"([{"id":-9223372036854775808,"name":"admin","title":"مدیر"},)"
       R"({"id":9223372036854775807,"name":@,"title":@}])"},
      {"contacts", [&] { return json_array(get_contacts(app_)); },
       R"([{"id":9223372036854775807,"name":@,"economic_number":@,"national_id":@,"province":@,"city":@,)"
       R"("address_detail":@,"postal_code":@,"registration_number":@,"phone_fax":@,"phones":[@,"0912"],)"
       R"("bank_accounts":[{"bank_name":"ملت","holder_name":@,"card_number":"6104","sheba_number":null,)"
       R"("account_number":@}],"tags":["vip","تأمین \"الف\""],"created_at":@,)"
       R"("created_by":-9223372036854775808},)"
       R"({"id":7,"name":"رضا \"ر\"","economic_number":null,"national_id":null,"province":null,"city":null,)"
       R"("address_detail":null,"postal_code":null,"registration_number":null,"phone_fax":null,"phones":[],)"
       R"("bank_accounts":[],"tags":[],"created_at":"2024-01-01","created_by":null}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.records().dump(), literal(c.expected));
  }
  // A contact's lists are parsed from their columns, so its rows are never written straight as text.
  EXPECT_THROW(query_json_rows(conn(), kContactSelectSql, {}, contact_fields()), std::logic_error);
}

// The records read whole from their tables' rows (the lists of tags, categories, accounts,
// reminders, attachments and imprest periods), on rows beside those of the fixture: one with
// nothing optional, one with awkward text and the int64 extremes. A period's totals are worked out
// in 128 bits before they are saturated, so two expenses of the largest amount and a top-up of it
// leave it with nothing remaining.
TEST_F(RecordFormsTest, EachTableReadRecordIsItsLiteral) {
  // The book's own categories and accounts would only lengthen the literals.
  conn().execute_batch(
      "DELETE FROM expense_categories WHERE id < 900; DELETE FROM income_categories WHERE id < 900;"
      "DELETE FROM financial_accounts WHERE id < 60;");
  conn().execute("INSERT INTO tags (id, name, created_at) VALUES (1, ?1, ?1), (?2, '', '2024-01-01')",
                 {kAwkward, kMax});
  conn().execute(
      "INSERT INTO expense_categories (id, name, description, parent_id, sort_order, is_active) "
      "VALUES (902, 'نان', ?1, 900, ?2, 0), (903, 'x', NULL, NULL, ?3, NULL)",
      {kAwkward, kMax, kMin});
  conn().execute("UPDATE expense_categories SET is_active = 7 WHERE id = 900");
  conn().execute(
      "UPDATE financial_accounts SET account_type = ?1, initial_balance = ?2, balance = ?3, bank_name = ?1, "
      "account_number = ?1, card_number = ?1, iban = ?1, branch_name = ?1, color = ?1, is_default = 7, notes = ?1, "
      "created_at = ?1 WHERE id = 61",
      {kAwkward, kMin, kMax});
  conn().execute("UPDATE financial_accounts SET account_type = 'cash', created_at = '2024-01-01' WHERE id = 60");
  conn().execute(
      "INSERT INTO calendar_reminders (id, event_date, title, description, event_type, color, "
      "is_completed, created_at, updated_at) VALUES (?1, '1403/01/01', ?2, ?2, ?2, ?2, 7, ?2, ?2), "
      "(1, '1403/01/01', 'یادآوری', NULL, 'reminder', '#1677ff', 0, '2024-01-01', '2024-01-02')",
      {kMax, kAwkward});
  conn().execute(
      "INSERT INTO attachments (id, entity_type, entity_id, file_name, stored_name, mime_type, size_bytes, "
      "description, created_at) VALUES (1, 'expense', ?1, 'a.pdf', 'a.pdf', NULL, 0, NULL, NULL), "
      "(?2, 'expense', ?1, ?3, ?4, ?3, ?2, ?3, ?3)",
      {kMin, kMax, kAwkward, "ب \"ج\".pdf"});
  conn().execute(
      "INSERT INTO imprest_periods (id, period_number, title, holder_contact_id, holder_name, account_id, "
      "start_date, end_date, cap_amount, opening_amount, status, settled_at, settlement_amount, notes, "
      "created_at) VALUES (?1, ?2, ?2, 7, ?2, 60, ?2, ?2, ?1, ?1, ?2, ?2, ?3, ?2, ?2), "
      "(1, NULL, 'تنخواه', NULL, NULL, NULL, '1403/01/01', NULL, 0, ?3, 'open', NULL, NULL, NULL, NULL)",
      {kMax, kAwkward, kMin});
  conn().execute(
      "INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount, "
      "payment_method, payment_status, imprest_period_id) "
      "VALUES (2, 'EXP-2', '2024-01-03', 900, 0, ?1, 'cash', 'paid', ?1)",
      {kMax});
  conn().execute(
      "INSERT INTO incomes (id, income_number, income_date, category_id, amount, total_amount, "
      "description, payment_method, payment_status, imprest_period_id) "
      "VALUES (4, ?1, '2024-01-04', 901, ?2, ?3, NULL, ?1, ?1, ?3)",
      {kAwkward, kMin, kMax});

  struct Case {
    const char* kind;
    std::function<Json()> records;  // the area's own read, as JSON forms
    std::string expected;           // with @ for the awkward text
  };
  const std::vector<Case> cases = {
      {"tags", [&] { return json_array(get_tags(app_)); },
       R"([{"id":9223372036854775807,"name":"","created_at":"2024-01-01"},{"id":1,"name":@,"created_at":@}])"},
      {"expense categories", [&] { return json_array(list_categories(app_, CashflowKind::Expense)); },
       R"([{"id":903,"name":"x","description":null,"parent_id":null,"parent_name":null,)"
       R"("sort_order":-9223372036854775808,"is_active":true},{"id":900,"name":@,"description":null,)"
       R"("parent_id":null,"parent_name":null,"sort_order":0,"is_active":true},{"id":902,"name":"نان",)"
       R"("description":@,"parent_id":900,"parent_name":@,"sort_order":9223372036854775807,"is_active":false}])"},
      {"income categories", [&] { return json_array(list_categories(app_, CashflowKind::Income)); },
       R"([{"id":901,"name":"شارژ","description":null,"parent_id":null,"parent_name":null,"sort_order":0,)"
       R"("is_active":true}])"},
      {"accounts", [&] { return json_array(get_financial_accounts(app_)); },
       R"([{"id":61,"name":@,"account_type":@,"initial_balance":-9223372036854775808,)"
       R"("balance":9223372036854775807,"bank_name":@,"account_number":@,"card_number":@,"iban":@,)"
       R"("branch_name":@,"color":@,"is_default":true,"is_active":true,"notes":@,"created_at":@},{"id":60,)"
       R"("name":"صندوق","account_type":"cash","initial_balance":0,"balance":0,"bank_name":null,)"
       R"("account_number":null,"card_number":null,"iban":null,"branch_name":null,"color":null,)"
       R"("is_default":false,"is_active":true,"notes":null,"created_at":"2024-01-01"}])"},
      {"reminders", [&] { return json_array(get_calendar_reminders(app_, "1403/01/01", "1403/01/01")); },
       R"([{"id":9223372036854775807,"event_date":"1403/01/01","title":@,"description":@,"event_type":@,)"
       R"("color":@,"is_completed":true,"created_at":@,"updated_at":@},{"id":1,"event_date":"1403/01/01",)"
       R"("title":"یادآوری","description":null,"event_type":"reminder","color":"#1677ff","is_completed":false,)"
       R"("created_at":"2024-01-01","updated_at":"2024-01-02"}])"},
      {"attachments", [&] { return json_array(list_entity_attachments(conn(), "/book/attachments", "expense", kMin)); },
       R"([{"id":1,"entity_type":"expense","entity_id":-9223372036854775808,"file_name":"a.pdf",)"
       R"("stored_name":"a.pdf","mime_type":null,"size_bytes":0,"description":null,"created_at":null,)"
       R"("full_path":"/book/attachments/a.pdf"},{"id":9223372036854775807,"entity_type":"expense",)"
       R"("entity_id":-9223372036854775808,"file_name":@,"stored_name":"ب \"ج\".pdf","mime_type":@,)"
       R"("size_bytes":9223372036854775807,"description":@,"created_at":@,)"
       R"("full_path":"/book/attachments/ب \"ج\".pdf"}])"},
      {"imprest periods", [&] { return json_array(get_imprest_periods(app_)); },
       R"([{"id":9223372036854775807,"period_number":@,"title":@,"holder_contact_id":7,"holder_name":@,)"
       R"("account_id":60,"start_date":@,"end_date":@,"cap_amount":9223372036854775807,)"
       R"("opening_amount":9223372036854775807,"status":@,"settled_at":@,)"
       R"("settlement_amount":-9223372036854775808,"notes":@,"created_at":@,"spent_amount":9223372036854775807,)"
       R"("charged_amount":9223372036854775807,"remaining_amount":0,"expense_count":2},{"id":1,)"
       R"("period_number":null,"title":"تنخواه","holder_contact_id":null,"holder_name":null,"account_id":null,)"
       R"("start_date":"1403/01/01","end_date":null,"cap_amount":0,"opening_amount":-9223372036854775808,)"
       R"("status":"open","settled_at":null,"settlement_amount":null,"notes":null,"created_at":null,)"
       R"("spent_amount":0,"charged_amount":0,"remaining_amount":-9223372036854775808,"expense_count":0}])"},
      {"a period's expenses", [&] { return json_array(get_imprest_period_expenses(app_, kMax)); },
       R"([{"id":9223372036854775807,"expense_number":@,"expense_date":"2024-01-02","category_name":@,)"
       R"("amount":9223372036854775807,"total_amount":9223372036854775807,"description":@,"supplier_name":@,)"
       R"("payment_method":@,"payment_status":@},{"id":2,"expense_number":"EXP-2","expense_date":"2024-01-03",)"
       R"("category_name":@,"amount":0,"total_amount":9223372036854775807,"description":null,)"
       R"("supplier_name":null,"payment_method":"cash","payment_status":"paid"}])"},
      {"a period's top-ups", [&] { return json_array(get_imprest_period_incomes(app_, kMax)); },
       R"([{"id":4,"income_number":@,"income_date":"2024-01-04","category_name":"شارژ",)"
       R"("amount":-9223372036854775808,"total_amount":9223372036854775807,"description":null,)"
       R"("payment_method":@,"payment_status":@}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.records().dump(), literal(c.expected));
  }

  // The columns of a period's totals are found by name as its fields' are, and its rows cannot be
  // written as text past the step that works the totals out.
  const RecordTable<ImprestPeriod>& periods = imprest_period_fields();
  EXPECT_THROW(conn().query_rows("SELECT *, 0 AS spent, 0 AS charged FROM imprest_periods", {}, periods.reader()),
               std::logic_error);
  EXPECT_THROW(
      query_json_rows(conn(), "SELECT *, 0 AS spent, 0 AS charged, 0 AS cnt FROM imprest_periods", {}, periods),
      std::logic_error);
}

// A statement's named columns: the SELECT list each statement writes from its list, and the
// positions its reads take, fixed when the program is built.
TEST(SelectColumnsTest, TheListWritesTheSelectAndTheNamesGiveThePositions) {
  static constexpr SelectColumns kOwn({"id", {"kind", "COALESCE(d.kind, 'sale')"}, given_column("day")});
  static constexpr auto kWithContact = kOwn.then({{"contact_id", "c.id"}, "note"});
  static_assert(kWithContact["id"] == 0 && kWithContact["kind"] == 1 && kWithContact["day"] == 2 &&
                kWithContact["contact_id"] == 3 && kWithContact["note"] == 4);
  static_assert(kWithContact.sql("contact_id") == "c.id");
  struct Case {
    const char* name;
    std::string list;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", kOwn.list({}, {"d.date"}), "id, COALESCE(d.kind, 'sale'), d.date"},
      // Only a column written as its name takes the alias; an expression and a given text do not.
      {"aliased", kWithContact.list("d", {"d.due_date AS day"}),
       "d.id, COALESCE(d.kind, 'sale'), d.due_date AS day, c.id, d.note"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.list, c.expected) << c.name;
  // A statement that gives more or fewer texts than the list has given columns is a fault of the
  // program, not a statement to send.
  EXPECT_THROW(kOwn.list(), std::logic_error);
  EXPECT_THROW(kOwn.list({}, {"d.date", "d.due_date"}), std::logic_error);
}

}  // namespace
}  // namespace varqesh
