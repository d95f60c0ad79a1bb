// The LAN dispatch: that names outside the served commands are unknown, how each served command reads
// its parameters and with which texts it refuses them, the permission each command needs, and that a command runs for the user of
// its own channel. The commands run through the real command table against a fresh book, as the
// user of a remote scope, the way the invoke route runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "areas/accounts/account_ledger.h"
#include "areas/attachments/attachments.h"
#include "areas/auth/current_user.h"
#include "areas/cashflow/cashflow.h"
#include "dispatch/lan_params.h"
#include "dispatch/registry.h"
#include "server/lan_dispatch.h"
#include "support/ledger_invariant.h"
#include "support/users.h"
#include "util/json_text.h"

namespace varqesh {
namespace {

using testing::add_user_row;
using testing::without_zwnj;

class LanDispatchTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    set_local_user(std::nullopt);
    admin_ = add_user_row(conn(), "boss", {testing::kAdminRole});
    conn().execute("INSERT INTO expense_categories (name, parent_id, sort_order) VALUES ('lan', NULL, 99)");
    category_ = conn().last_insert_rowid();
  }
  void TearDown() override {
    set_local_user(std::nullopt);
    LedgerBookTest::TearDown();
  }

  // The dispatch's answer as the invoke route sends it on: the value as JSON text with its keys in
  // ascending order (a long list's text as it was written), or "error: " and the text without U+200C.
  std::string run_as(std::optional<int64_t> user, const std::string& command, const Json& payload) {
    RemoteUserScope scope(user);
    const Reply r = lan_dispatch(app_, command, payload);
    if (!r.ok) return "error: " + without_zwnj(r.error);
    if (r.text) return r.text->text;
    std::string out;
    append_json_tree(out, r.value, KeyOrder::Ascending);
    return out;
  }
  std::string run(const std::string& command, const Json& payload = nullptr) {
    return run_as(admin_, command, payload);
  }

  Json expense(int64_t amount = 1000) const {
    return Json{{"expense_date", "1403/05/01"}, {"category_id", category_}, {"amount", amount}};
  }
  int64_t count(const std::string& sql) { return conn().query_integer(sql); }

  int64_t admin_ = 0;
  int64_t category_ = 0;
};

TEST_F(LanDispatchTest, NamesOutsideTheServedListAreUnknown) {
  const char* names[] = {"GET_EXPENSES",    " get_expenses",       "get_expenses ",     "login",
                         "force_exit",      "get_imprest_periods", "get_notifications", "sync_remote_announcements",
                         "get_crm_tasks",   "open_attachment",     "get_sms_settings",  "",
                         "show_open_dialog"};
  for (const char* name : names) {
    EXPECT_EQ(run(name, Json{{"id", 1}}), std::string("error: Unknown command: ") + name) << name;
  }
  // Unknown even to a user who may run nothing.
  EXPECT_EQ(run_as(std::nullopt, "open_attachment", Json{{"id", 1}}), "error: Unknown command: open_attachment");
}

TEST_F(LanDispatchTest, CommandsWithoutParametersIgnoreThePayload) {
  ASSERT_NE(run("add_expense", Json{{"expense", expense()}}).rfind("error", 0), 0u);
  for (const Json& payload : {Json(nullptr), Json::object(), Json::array({1, 2}), Json(5), Json("x")}) {
    const Json list = Json::parse(run("get_expenses", payload));
    ASSERT_TRUE(list.is_array()) << payload.dump();
    EXPECT_EQ(list.size(), 1u) << payload.dump();
  }
}

TEST_F(LanDispatchTest, ParameterFormsAndTheirTexts) {
  struct Case {
    const char* command;
    Json payload;
    std::string expected;  // the answer's text, or its beginning when `prefix`
    bool prefix = false;
  };
  const Case cases[] = {
      // One value under one key.
      {"delete_expense", Json::object(), "error: Invalid param (id): invalid type: null, expected i64"},
      {"delete_expense", nullptr, "error: Invalid param (id): invalid type: null, expected i64"},
      {"delete_expense", Json{{"id", "7"}}, "error: Invalid param (id): invalid type: string \"7\", expected i64"},
      {"delete_expense", Json{{"id", 7.0}},
       "error: Invalid param (id): invalid type: floating point `7.0`, expected i64"},
      {"delete_expense", Json{{"id", true}}, "error: Invalid param (id): invalid type: boolean `true`, expected i64"},
      {"delete_tag", Json::array({4}), "error: Invalid param (id): invalid type: null, expected i64"},
      {"get_account_ledger", Json{{"accountId", 1}},
       "error: Invalid param (account_id): invalid type: null, expected i64"},
      {"cancel_account_transfer", Json::object(),
       "error: Invalid param (transfer_id): invalid type: null, expected i64"},
      {"delete_user", Json{{"id", 1}}, "error: Invalid param (user_id): invalid type: null, expected i64"},
      {"get_setting", Json{{"key", 5}}, "error: Invalid param (key): invalid type: integer `5`, expected a string"},
      {"get_settings", Json{{"keys", "theme"}},
       "error: Invalid param (keys): invalid type: string \"theme\", expected a sequence"},
      {"get_attachment_counts", Json::object(),
       "error: Invalid param (entity_type): invalid type: null, expected a string"},
      {"remove_connection_session", Json::object(),
       "error: Invalid param (client_id): invalid type: null, expected a string"},
      {"add_tag", Json{{"name", nullptr}}, "error: Invalid param (name): invalid type: null, expected a string"},
      // A secret is described by its kind alone.
      {"bootstrap_admin", Json{{"password", 1234}},
       "error: Invalid param (password): invalid type: integer, expected a string"},
      // One record under its key, or the whole payload; a key present with null does not fall back.
      {"add_expense", Json{{"expense", nullptr}, {"expense_date", "d"}, {"category_id", 1}, {"amount", 5}},
       "error: Invalid parameters: invalid type: null, expected struct ExpenseInput"},
      {"add_expense", Json::object(), "error: Invalid parameters: missing field `expense_date`"},
      {"add_expense_category", Json{{"category", Json::array()}},
       "error: Invalid parameters: invalid length 0, expected struct CategoryInput with", true},
      {"transfer_between_accounts", Json(3),
       "error: Invalid parameters: invalid type: integer `3`, expected struct AccountTransferInput"},
      {"create_user", Json{{"payload", {{"username", "u"}}}}, "error: Invalid parameters: missing field `password`"},
      // A parameter set, by name or by position.
      {"update_expense", Json{{"id", 7}}, "error: Invalid parameters: missing field `expense`"},
      {"update_tag", Json{{"id", 5}}, "error: Invalid parameters: missing field `name`"},
      {"update_tag", Json::array({"x", 5}), "error: Invalid parameters: invalid type: string \"x\", expected i64"},
      {"update_tag", Json::array({7}),
       "error: Invalid parameters: invalid length 1, expected struct __Params with 2 elements"},
      {"update_tag", Json::array({7, "x", 1}),
       "error: Invalid parameters: invalid length 3, expected fewer elements in array"},
      {"update_tag", nullptr, "error: Invalid parameters: invalid type: null, expected struct __Params"},
      {"update_tag", Json::array(),
       "error: Invalid parameters: invalid length 0, expected struct __Params with 2 elements"},
      {"update_tag", Json("x"), "error: Invalid parameters: invalid type: string \"x\", expected struct __Params"},
      // A fault inside a nested record is met first when its key sorts first ("contact" < "id").
      {"update_contact", Json{{"id", "x"}, {"contact", Json::object()}},
       "error: Invalid parameters: missing field `name`"},
      {"update_contact", Json{{"contact", {{"name", "n"}}}}, "error: Invalid parameters: missing field `id`"},
      {"apply_contact_payment_out_command", Json{{"id", 1}, {"payment", Json::object()}},
       "error: Invalid parameters: missing field `payment_date`"},
      {"delete_account_ledger_entry", Json{{"entry_id", 1}}, "error: Invalid parameters: missing field `cascade`"},
      {"toggle_calendar_reminder", Json{{"id", 1}, {"is_completed", 1}},
       "error: Invalid parameters: invalid type: integer `1`, expected a boolean"},
      {"toggle_calendar_reminder", Json{{"id", 1}}, "error: Invalid parameters: missing field `is_completed`"},
      {"get_calendar_reminders", Json{{"start_date", "a"}}, "error: Invalid parameters: missing field `end_date`"},
      {"get_calendar_reminders", Json::object(), "error: Invalid parameters: missing field `start_date`"},
      {"get_financial_events", Json::object(), "error: Invalid parameters: missing field `start_date`"},
      {"set_setting", Json{{"key", "k"}, {"value", 1}},
       "error: Invalid parameters: invalid type: integer `1`, expected a string"},
      {"reassign_attachments", Json::array({"expense", -1}),
       "error: Invalid parameters: invalid length 2, expected struct __Params with 3 elements"},
      {"add_attachment", Json::array({"expense", 1, "/p"}),
       "error: Invalid parameters: invalid length 3, expected struct __Params with 4 elements"},
      {"add_attachment", Json{{"entity_id", 1}}, "error: Invalid parameters: missing field `entity_type`"},
      {"update_connection_heartbeat", Json{{"device_name", "PC"}},
       "error: Invalid parameters: missing field `client_id`"},
      // Once the parameters read, the command's own refusal passes unchanged.
      {"add_expense", Json{{"expense", {{"expense_date", " "}, {"category_id", 1}, {"amount", 0}}}},
       "error: تاریخ هزینه الزامی است"},
      {"transfer_between_accounts",
       Json{{"transfer",
             {{"source_account_id", 1}, {"destination_account_id", 1}, {"amount", 5}, {"transfer_date", " "}}}},
       "error: حساب مبدأ و مقصد نمیتوانند یکسان باشند"},
  };
  for (const Case& c : cases) {
    const std::string answer = run(c.command, c.payload);
    if (c.prefix) {
      EXPECT_EQ(answer.rfind(c.expected, 0), 0u) << c.command << " " << c.payload.dump() << " -> " << answer;
    } else {
      EXPECT_EQ(answer, c.expected) << c.command << " " << c.payload.dump();
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), 0);
}

TEST_F(LanDispatchTest, ContactLedgerParametersAndAnOptionalHardDelete) {
  const Json contact = Json::parse(run("add_contact", Json{{"contact", {{"name", "Supplier"}}}}));
  const Json payment = {{"payment_date", "1403/05/02"}, {"payment_amount", 700}, {"payment_method", "cash"}};
  const std::string paid =
      run("apply_contact_payment_out_command", Json{{"contact_id", contact}, {"payment", payment}});
  ASSERT_NE(paid.rfind("error: ", 0), 0u) << paid;
  // The command answers the contact's open credit; the payment itself is the credit's source.
  const int64_t payment_id = conn().query_integer("SELECT batch_source_id FROM contact_manual_payments WHERE id = ?1",
                                                  {Json::parse(paid).get<int64_t>()});
  auto status = [&] {
    return conn().query_row(
        "SELECT COUNT(*), MAX(status) FROM contact_manual_payments WHERE id = ?1", {payment_id},
        [](const Row& r) { return std::to_string(r.integer(0)) + " " + r.opt_text(1).value_or("-"); });
  };
  ASSERT_EQ(status(), "1 settled");

  EXPECT_EQ(run("cancel_contact_manual_payment", Json{{"payment_id", payment_id}, {"hard_delete", "yes"}}),
            "error: Invalid parameters: invalid type: string \"yes\", expected a boolean");
  // Without a hard-delete choice, or with null, the payment is cancelled and kept.
  EXPECT_EQ(run("cancel_contact_manual_payment", Json{{"payment_id", payment_id}, {"hard_delete", nullptr}}), "null");
  EXPECT_EQ(status(), "1 cancelled");
  EXPECT_EQ(run("cancel_contact_manual_payment", Json::array({payment_id, true})), "null");
  EXPECT_EQ(status(), "0 -");

  // A payment by position, its record by position too.
  const Json by_position = Json::array({contact, Json::array({"1403/05/03", 100, "cash", nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr})});
  ASSERT_NE(run("apply_contact_payment_out_command", by_position).rfind("error: ", 0), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments WHERE contact_id = " + contact.dump() +
                  " AND amount = 100 AND is_auto_credit = 0"),
            1);

  EXPECT_EQ(run("create_manual_debt_command", Json{{"debt", nullptr}}),
            "error: Invalid parameters: invalid type: null, expected struct ManualDebtInput");
  EXPECT_EQ(run("get_contact_ledger", Json::object()),
            "error: Invalid param (contact_id): invalid type: null, expected i64");
}

TEST_F(LanDispatchTest, ParametersReadTheSameWhateverTheirShape) {
  // A record under its key and the same fields at the top level record the same expense.
  const Json wrapped = Json::parse(run("add_expense", Json{{"expense", expense(1000)}}));
  Json top = expense(1000);
  top["unrelated"] = 1;
  const Json whole = Json::parse(run("add_expense", top));
  ASSERT_TRUE(wrapped.is_number_integer());
  ASSERT_TRUE(whole.is_number_integer());
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE amount = 1000 AND total_amount = 1000"), 2);

  // A keyed value beside keys the command does not know.
  EXPECT_EQ(run("delete_expense", Json{{"id", wrapped}, {"x", 1}}), "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), 1);

  // A parameter set by position, and by name beside keys the command does not know.
  const Json tag = Json::parse(run("add_tag", Json{{"name", "old"}}));
  auto tag_name = [&] {
    return conn().query_row("SELECT name FROM tags WHERE id = ?1", {tag.get<int64_t>()},
                            [](const Row& r) { return r.text(0); });
  };
  EXPECT_EQ(run("update_tag", Json::array({tag, "new"})), "null");
  EXPECT_EQ(tag_name(), "new");
  EXPECT_EQ(run("update_tag", Json{{"id", tag}, {"name", "newer"}, {"extra", {1}}}), "null");
  EXPECT_EQ(tag_name(), "newer");

  // An optional field of a set may be left out; camelCase keys read once the route has rewritten them.
  EXPECT_EQ(run("update_connection_heartbeat", Json{{"client_id", "a"}}), "1");
  EXPECT_EQ(run("update_connection_heartbeat", snake_case_keys(Json{{"clientId", "c-1"}, {"deviceName", "PC"}})), "2");
  EXPECT_EQ(conn().query_row("SELECT device_name FROM active_sessions WHERE client_id = 'c-1'", {},
                             [](const Row& r) { return r.text(0); }),
            "PC");
}

TEST_F(LanDispatchTest, AnswersAreLanDataWithSortedKeysAndDecimalIds) {
  run("add_expense", Json{{"expense", expense()}});
  const Json list = Json::parse(run("get_expenses"));
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = list[0].begin(); it != list[0].end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.front(), "account_id");

  // Attached on the server PC; read over the LAN.
  const std::filesystem::path source = home_.root() / "receipt.txt";
  std::ofstream(source) << "paid";
  add_attachment(app_, "expense", -3, source.string(), std::nullopt);
  const Json attached = Json::parse(run("get_attachments", Json{{"entity_type", "expense"}, {"entity_id", -3}}));
  ASSERT_EQ(attached.size(), 1u) << attached.dump();
  keys.clear();
  for (auto it = attached[0].begin(); it != attached[0].end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(attached[0]["entity_id"], -3);
  EXPECT_EQ(run("get_attachment_counts", Json{{"entity_type", "expense"}}), R"({"-3":1})");
}

// A source path from a LAN client names a file of the client's PC; on the server it could name any
// file the program can read, the book or the system's secrets among them. Refused once the
// parameters read, whoever asks and whatever the path; nothing is copied or recorded.
TEST_F(LanDispatchTest, AnAttachmentFromASourcePathIsRefusedOverTheLan) {
  const std::filesystem::path readable = home_.root() / "receipt.txt";
  std::ofstream(readable) << "paid";
  const std::string refused = "error: " + without_zwnj(kLanAttachmentFromPathText);
  for (const std::string& path : {readable.string(), std::string("/etc/passwd"),
                                  (home_.app_dir() / "varqesh.db").string(), std::string("no such file")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run("add_attachment", Json{{"entity_type", "expense"}, {"entity_id", 4}, {"source_path", path}}),
              refused);
    EXPECT_EQ(run("add_attachment", Json::array({"income", -2, path, nullptr})), refused);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM attachments"), 0);
  const std::filesystem::path folder = home_.app_dir() / "attachments";
  EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
  // Its parameters are still read first, and a user who may not add one is refused as before.
  EXPECT_EQ(run("add_attachment", Json{{"entity_type", "expense"}}),
            "error: Invalid parameters: missing field `entity_id`");
  const int64_t viewer = add_user_row(conn(), "viewer", {testing::kViewerRole});
  EXPECT_NE(run_as(viewer, "add_attachment",
                   Json{{"entity_type", "expense"}, {"entity_id", 4}, {"source_path", "/etc/passwd"}}),
            refused);
}

// The long lists come to a LAN client as text written row by row (from their statement, or from the
// lines of a contact's statement as they were assembled): byte for byte the LAN form of their
// records' own JSON, on rows with nulls, quotes, control characters, Persian text and the largest
// integers.
TEST_F(LanDispatchTest, LongListsAreTheirRecordsLanForm) {
  const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
  const std::string awkward = "\"\\\n\t\x01\x1f سلام\u200cعلیکم 😀";
  conn().execute("INSERT INTO income_categories (name) VALUES (?1)", {awkward});
  const int64_t income_category = conn().last_insert_rowid();
  const int64_t cash = conn().query_integer("SELECT id FROM financial_accounts ORDER BY id LIMIT 1");
  for (const auto& [table, number, date, party, category] :
       {std::tuple{"expenses", "expense_number", "expense_date", "supplier", category_},
        std::tuple{"incomes", "income_number", "income_date", "customer", income_category}}) {
    const std::string p = party;
    const std::string insert = std::string("INSERT INTO ") + table + " (id, " + number + ", " + date +
                               ", category_id, amount, total_amount, description, " + p +
                               "_name, tax_amount, "
                               "notes, imprest_period_id, account_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                               "?10, ?11, ?12)";
    conn().execute(insert,
                   {1, "N-1", "1403/01/01", category, min, min, nullptr, nullptr, 0, nullptr, nullptr, nullptr});
    conn().execute(insert,
                   {max, awkward, "1403/01/02", category, max, max, awkward, awkward, max, awkward, nullptr, cash});
  }
  const std::string ledger =
      "INSERT INTO account_ledger_entries (id, account_id, entry_date, amount, direction, source_type, source_id, "
      "description, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
  // Two entries that cancel out, so the book stays balanced.
  conn().execute(ledger, {max, cash, "1403/01/03", max, "out", "expense", max, awkward, awkward});
  conn().execute(ledger, {max - 1, cash, "1403/01/04", -max, "in", "opening", nullptr, nullptr, "1403/01/04"});

  // A contact's statement, assembled in code: a payment to it spread over two invoices (its
  // allocations), an invoice with nothing optional set, and a cheque with every cheque member.
  conn().execute("INSERT INTO contacts (id, name) VALUES (7, ?1)", {awkward});
  conn().execute(
      "INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, "
      "payable_amount, paid_amount, remaining_amount, payment_status) VALUES "
      "(9, 7, '1403/01/01', ?1, 'purchase', 'purchase', 'invoice', ?2, 0, ?2, 'unpaid'), "
      "(10, 7, '1403/01/02', NULL, 'sale', 'sale', 'invoice', ?3, 0, 0, 'paid')",
      {awkward, max, min});
  conn().execute(
      "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, "
      "payment_date, payment_method, description, status, is_auto_credit) VALUES "
      "(8, 7, 'pay_to_customer', 3, 1, '1403/01/03', 'cash', ?1, 'active', 0)",
      {awkward});
  conn().execute_batch(
      "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status, "
      "manual_payment_id) VALUES (20, 9, '1403/01/03', 1, 'cash', 'completed', 8), "
      "(21, 10, '1403/01/03', 1, 'cash', 'completed', 8);");
  conn().execute(
      "INSERT INTO cheques_received (id, cheque_number, bank_name, amount, issue_date, due_date, "
      "contact_id, contact_name, document_id, document_number, status, description) VALUES "
      "(60, ?1, ?1, 5, '1403/01/01', '1403/02/01', 7, 'x', 9, ?1, 'pending', NULL)",
      {awkward});
  const Json statement = run_command_blocking(app_, "get_contact_transactions", Json{{"contactId", 7}}).answer();
  ASSERT_EQ(statement.size(), 4u);
  ASSERT_EQ(statement[1]["allocations"].size(), 2u);

  struct Case {
    const char* command;
    Json payload;
    Json records;  // the records' own JSON forms, as the desktop answers them
  };
  auto cashflow = [&](CashflowKind kind) {
    Json out = Json::array();
    for (const CashflowRecord& r : list_cashflow(app_, kind)) out.push_back(to_json(kind, r));
    return out;
  };
  const Json expenses = cashflow(CashflowKind::Expense), incomes = cashflow(CashflowKind::Income);
  const Case cases[] = {
      {"get_expenses", nullptr, expenses},
      {"get_incomes", nullptr, incomes},
      {"get_account_ledger", Json{{"account_id", cash}}, json_array(get_account_ledger(app_, cash))},
      {"get_contact_transactions", Json{{"contact_id", 7}}, statement},
      // A page as the page posts it in client mode, its query's keys in either case (rewritten as the
      // route rewrites them).
      {"get_expenses_page", Json{{"query", Json::object()}}, Json{{"rows", expenses}, {"total", 2}}},
      {"get_incomes_page", snake_case_keys(Json{{"query", {{"offset", 1}, {"matchDate", true}, {"limit", 5}}}}),
       Json{{"rows", Json::array({incomes[1]})}, {"total", 2}}},
      {"get_incomes_page", Json{{"search", "n-1"}}, Json{{"rows", Json::array({incomes[1]})}, {"total", 1}}},
      {"get_expense", Json{{"id", max}}, expenses[0]},
      {"get_income", Json{{"id", 1}}, incomes[1]},
      {"get_income", Json{{"id", 2}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.payload.dump());
    if (!c.records.is_null()) {
      EXPECT_GE(c.records.size(), 2u);
    }
    RemoteUserScope scope(admin_);
    const Reply r = lan_dispatch(app_, c.command, c.payload);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(r.text.has_value());
    EXPECT_EQ(r.text->text, to_lan_json(c.records).dump());
  }
}

TEST_F(LanDispatchTest, NetworkSettingsAreRefusedOverTheLan) {
  for (const char* key : {"network_mode", "server_port"}) {
    const std::string answer = run("set_setting", Json{{"key", key}, {"value", "client"}});
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << key;
    EXPECT_NE(answer.find(key), std::string::npos) << answer;
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM settings WHERE key = '") + key + "' AND value = 'client'"), 0);
  }
  EXPECT_EQ(run("set_setting", Json{{"key", "fund_name"}, {"value", "x"}}), "null");
  EXPECT_EQ(run("get_setting", Json{{"key", "fund_name"}}), R"("x")");
  EXPECT_EQ(run("get_settings", Json{{"keys", {"fund_name", "never_written"}}}), R"(["x",null])");
}

TEST_F(LanDispatchTest, EachRoleMayRunWhatItsPermissionsAllow) {
  using testing::kCashierRole, testing::kViewerRole, testing::kAccountantRole, testing::kWarehouseKeeperRole;
  const int64_t viewer = add_user_row(conn(), "viewer", {kViewerRole});
  const int64_t cashier = add_user_row(conn(), "cashier", {kCashierRole});
  const int64_t accountant = add_user_row(conn(), "accountant", {kAccountantRole});
  const int64_t keeper = add_user_row(conn(), "keeper", {kWarehouseKeeperRole});
  const int64_t nobody = add_user_row(conn(), "nobody", {});

  const std::string no_cashflow = "error: دسترسی مدیریت هزینه و شارژ تنخواه ندارید";
  const std::string no_customers = "error: دسترسی مدیریت طرفحسابها ندارید";
  const std::string no_accounts = "error: دسترسی مدیریت حسابهای بانکی و صندوق ندارید";
  const std::string no_settings = "error: دسترسی ویرایش تنظیمات ندارید";
  const std::string no_users = "error: دسترسی مدیریت کاربران ندارید";
  const Json new_account = Json{{"account", {{"name", "bank"}, {"account_type", "bank"}}}};
  const Json new_contact = Json{{"contact", {{"name", "Ali"}}}};
  const Json setting = Json{{"key", "fund_name"}, {"value", "x"}};
  struct Case {
    int64_t user;
    const char* command;
    Json payload;
    std::string refusal;  // empty: allowed
  };
  const Case cases[] = {
      {viewer, "add_expense", Json{{"expense", expense()}}, no_cashflow},
      {viewer, "delete_expense", Json{{"id", 1}}, no_cashflow},
      {viewer, "add_contact", new_contact, no_customers},
      {viewer, "add_financial_account", new_account, no_accounts},
      {viewer, "set_setting", setting, no_settings},
      {viewer, "get_users", nullptr, no_users},
      {viewer, "add_calendar_reminder", Json{{"reminder", {{"title", "t"}, {"event_date", "1403/01/01"}}}},
       no_cashflow},
      {nobody, "add_tag", Json{{"name", "t"}}, no_customers},
      {keeper, "add_financial_account", new_account, no_accounts},
      {cashier, "add_contact", new_contact, no_customers},
      {cashier, "set_role_permissions", Json{{"payload", {{"role_id", 6}, {"permission_ids", {1}}}}}, no_users},
      // Reads every role's screens show are open to each of them.
      {viewer, "get_expenses", nullptr, ""},
      {viewer, "get_expenses_page", Json{{"query", Json::object()}}, ""},
      {nobody, "get_incomes_page", Json{{"query", Json::object()}}, ""},
      {viewer, "get_expense", Json{{"id", 1}}, ""},
      {viewer, "get_pending_expense_total", nullptr, ""},
      {nobody, "get_contacts", nullptr, ""},
      {viewer, "get_financial_accounts", nullptr, ""},
      {viewer, "get_session_info", nullptr, ""},
      {nobody, "get_setting", Json{{"key", "theme"}}, ""},
      {nobody, "get_settings", Json{{"keys", {"theme"}}}, ""},
      {viewer, "update_connection_heartbeat", Json{{"client_id", "pc-2"}}, ""},
      // Writes the role holds.
      {keeper, "add_expense", Json{{"expense", expense()}}, ""},
      {cashier, "add_financial_account", new_account, ""},
      {accountant, "add_contact", new_contact, ""},
      {admin_, "set_setting", setting, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string answer = run_as(c.user, c.command, c.payload);
    if (c.refusal.empty()) {
      EXPECT_NE(answer.rfind("error: ", 0), 0u) << answer;
    } else {
      EXPECT_EQ(answer, c.refusal);
    }
  }
  // The refused writes wrote nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM contacts"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags"), 0);
  // With nobody signed in, a write asks for a sign-in first.
  EXPECT_EQ(run_as(std::nullopt, "add_expense", Json{{"expense", expense()}}), "error: لطفاً ابتدا وارد شوید");
}

TEST_F(LanDispatchTest, NewRowsRecordTheLanUserAndLogoutLeavesTheDesktopSignedIn) {
  const int64_t desk = add_user_row(conn(), "desk", {testing::kAdminRole});
  set_local_user(desk);
  const Json id = Json::parse(run("add_expense", Json{{"expense", expense()}}));
  EXPECT_EQ(conn().query_integer("SELECT created_by FROM expenses WHERE id = ?1", {id.get<int64_t>()}), admin_);

  EXPECT_EQ(run("logout"), "null");
  EXPECT_EQ(current_user_context(), desk);
}

TEST_F(LanDispatchTest, DesktopCommandRunningDuringALanCommandRecordsTheDesktopUser) {
  const int64_t desk = add_user_row(conn(), "desk", {testing::kAdminRole});
  set_local_user(desk);
  Reply lan_reply, desktop_reply;
  std::thread lan([&] {
    RemoteUserScope scope(admin_);
    // The desktop's command runs from start to end while this LAN command is under way.
    std::thread desktop([&] {
      desktop_reply = run_command_blocking(app_, "add_expense", Json{{"expense", expense(2002)}});
    });
    desktop.join();
    lan_reply = lan_dispatch(app_, "add_expense", Json{{"expense", expense(1001)}});
  });
  lan.join();
  ASSERT_TRUE(lan_reply.ok) << lan_reply.error;
  ASSERT_TRUE(desktop_reply.ok) << desktop_reply.error;
  auto created_by = [&](int64_t amount) {
    return conn().query_integer("SELECT created_by FROM expenses WHERE amount = ?1", {amount});
  };
  EXPECT_EQ(created_by(1001), admin_);
  EXPECT_EQ(created_by(2002), desk);
}

}  // namespace
}  // namespace varqesh
