// The LAN server with the program's own dispatch, end to end over HTTP on 127.0.0.1 (a free port,
// bounded client time-outs, the server stopped after each test): a clerk signs in, records an
// expense with the page's camelCase keys, finds it in the list, pays a contact and signs out; a
// viewer's write is refused; the rows record the LAN user while the desktop's own command, running
// at the same moment, records the desktop's user; the logout command ends only its own session.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "areas/auth/current_user.h"
#include "dispatch/dispatcher.h"
#include "server/lan_server.h"
#include "support/ledger_invariant.h"
#include "support/loopback_server.h"
#include "support/users.h"

namespace varqesh {
namespace {

using namespace std::chrono_literals;
using testing::add_user_row;
using testing::kKnownPassword;
using testing::without_zwnj;

using testing::wait_until;

class LanRoundTripTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    set_local_user(std::nullopt);
    conn().execute("INSERT INTO expense_categories (name, parent_id, sort_order) VALUES ('lan', NULL, 99)");
    category_ = conn().last_insert_rowid();
    ASSERT_EQ(testing::start_loopback_server(app_, {}, server_, serving_), "");
  }
  void TearDown() override {
    server_->stop();
    if (serving_.joinable()) serving_.join();
    server_.reset();
    set_local_user(std::nullopt);
    LedgerBookTest::TearDown();
  }

  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    c->set_connection_timeout(5);
    c->set_read_timeout(20);
    c->set_write_timeout(5);
    return c;
  }
  // The reply's status and body as JSON (discarded when it is none).
  std::pair<int, Json> post(const std::string& path, const Json& body, const std::string& token = "") {
    const httplib::Headers headers = token.empty() ? httplib::Headers{} : httplib::Headers{{"X-Session-Token", token}};
    const auto r = client()->Post(path.c_str(), headers, body.dump(), "application/json");
    if (!r) return {0, Json()};
    return {r->status, Json::parse(r->body, nullptr, false)};
  }
  std::string login(const std::string& username) {
    const auto [status, body] = post("/api/auth/login", Json{{"username", username}, {"password", kKnownPassword}});
    if (status != 200 || !body.value("success", false)) return {};
    return body["data"]["token"].get<std::string>();
  }
  // The invoke route's envelope.
  Json invoke(const std::string& token, const std::string& command, const Json& payload = Json::object()) {
    return post("/api/invoke", Json{{"command", command}, {"payload", payload}}, token).second;
  }
  // An expense as the page's store sends it: camelCase keys.
  Json expense_payload(int64_t amount) const {
    return Json{
        {"expense",
         {{"expenseDate", "1403/05/01"}, {"categoryId", category_}, {"amount", amount}, {"description", "taxi"}}}};
  }
  std::optional<int64_t> created_by_of(int64_t amount) {
    return conn().query_row("SELECT created_by FROM expenses WHERE amount = ?1", {amount},
                            [](const Row& r) { return r.opt_integer(0); });
  }

  int64_t category_ = 0;
  std::unique_ptr<LanServer> server_;
  std::thread serving_;
};

TEST_F(LanRoundTripTest, ClerkSignsInRecordsListsPaysAndSignsOut) {
  const int64_t clerk = add_user_row(conn(), "clerk", {testing::kSalesOperatorRole});
  const std::string token = login("clerk");
  ASSERT_FALSE(token.empty());

  const Json added = invoke(token, "add_expense", expense_payload(4500));
  ASSERT_EQ(added["success"], true) << added.dump();
  const int64_t id = added["data"].get<int64_t>();
  EXPECT_EQ(created_by_of(4500), clerk);

  const Json listed = invoke(token, "get_expenses");
  ASSERT_EQ(listed["success"], true) << listed.dump();
  ASSERT_EQ(listed["data"].size(), 1u);
  EXPECT_EQ(listed["data"][0]["id"], id);
  EXPECT_EQ(listed["data"][0]["amount"], 4500);
  EXPECT_EQ(listed["data"][0]["description"], "taxi");

  const Json contact = invoke(token, "add_contact", Json{{"contact", {{"name", "Supplier"}}}});
  ASSERT_EQ(contact["success"], true) << contact.dump();
  const Json payment = {{"paymentDate", "1403/05/02"}, {"paymentAmount", 700}, {"paymentMethod", "cash"}};
  const Json paid =
      invoke(token, "apply_contact_payment_out_command", Json{{"contactId", contact["data"]}, {"payment", payment}});
  ASSERT_EQ(paid["success"], true) << paid.dump();
  EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM contact_manual_payments WHERE contact_id = ?1 AND "
                                 "amount = 700 AND payment_type = 'pay_to_customer'",
                                 {contact["data"].get<int64_t>()}),
            1);

  const auto [out_status, out] = post("/api/auth/logout", Json::object(), token);
  EXPECT_EQ(out_status, 200);
  const auto [after_status, after] = post("/api/invoke", Json{{"command", "get_expenses"}}, token);
  EXPECT_EQ(after_status, 401);
  EXPECT_EQ(after["error"], "Authentication required");
}

// The cashflow screen in client mode posts its page query as the payload's `query`, its keys as the
// page writes them; the answer is the page object, and the single record and the pending total too.
TEST_F(LanRoundTripTest, ClientModePagesTheExpenseList) {
  add_user_row(conn(), "viewer", {testing::kViewerRole});
  const std::string viewer = login("viewer");
  ASSERT_FALSE(viewer.empty());
  for (int64_t amount : {100, 200, 300}) {
    conn().execute(
        "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, "
        "description, payment_status) VALUES (?1, '1403/05/01', ?2, ?3, ?3, ?4, 'pending')",
        {"EXP-" + std::to_string(amount), category_, amount, amount == 200 ? "Taxi" : "paper"});
  }
  const Json page = invoke(viewer, "get_expenses_page",
                           Json{{"query",
                                 {{"search", "TAXI"},
                                  {"category_ids", {category_}},
                                  {"offset", 0},
                                  {"limit", 20},
                                  {"matchDate", false},
                                  {"dateFrom", "2024-07-01"}}}});
  ASSERT_EQ(page["success"], true) << page.dump();
  EXPECT_EQ(page["data"]["total"], 1);
  ASSERT_EQ(page["data"]["rows"].size(), 1u);
  EXPECT_EQ(page["data"]["rows"][0]["amount"], 200);
  const int64_t id = page["data"]["rows"][0]["id"].get<int64_t>();

  const Json all = invoke(viewer, "get_expenses_page", Json{{"query", {{"limit", 2}}}});
  ASSERT_EQ(all["success"], true) << all.dump();
  EXPECT_EQ(all["data"]["total"], 3);
  EXPECT_EQ(all["data"]["rows"].size(), 2u);

  const Json one = invoke(viewer, "get_expense", Json{{"id", id}});
  ASSERT_EQ(one["success"], true) << one.dump();
  EXPECT_EQ(one["data"], page["data"]["rows"][0]);
  EXPECT_EQ(invoke(viewer, "get_expense", Json{{"id", id + 100}}).dump(), R"({"success":true,"data":null})");
  EXPECT_EQ(invoke(viewer, "get_pending_expense_total").dump(), R"({"success":true,"data":{"count":3,"total":600}})");

  const Json refused = invoke(viewer, "get_expenses_page", Json{{"query", {{"dateTo", "1403/05/01"}}}});
  EXPECT_EQ(refused["success"], false);
  EXPECT_EQ(without_zwnj(refused["error"].get<std::string>()), "تاریخ معتبر نیست");
}

TEST_F(LanRoundTripTest, ViewersWriteIsRefusedWithNothingWritten) {
  add_user_row(conn(), "viewer", {testing::kViewerRole});
  const std::string token = login("viewer");
  ASSERT_FALSE(token.empty());
  const Json refused = invoke(token, "add_expense", expense_payload(100));
  EXPECT_EQ(refused.dump(),
            R"({"success":false,"error":")" + std::string("دسترسی مدیریت هزینه و شارژ تنخواه ندارید") + "\"}");
  EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM expenses"), 0);
  EXPECT_EQ(invoke(token, "get_expenses")["success"], true);
}

TEST_F(LanRoundTripTest, EachChannelRecordsItsOwnUserAtTheSameMoment) {
  const int64_t desk = add_user_row(conn(), "desk", {testing::kAdminRole});
  const int64_t clerk = add_user_row(conn(), "clerk", {testing::kCashierRole});
  set_local_user(desk);
  const std::string token = login("clerk");
  ASSERT_FALSE(token.empty());

  std::thread lan_first, lan_second, desktop;
  Reply desktop_reply;
  {
    // While the book is held, two LAN commands come in: one takes the request lock and waits for
    // the book inside its session's scope, the other waits for the request lock.
    auto book = app_.lock_db();
    lan_first = std::thread([&] { invoke(token, "add_expense", expense_payload(1001)); });
    lan_second = std::thread([&] { invoke(token, "add_expense", expense_payload(1002)); });
    EXPECT_TRUE(wait_until([&] { return server_->requests_waiting() == 1; }));
    // The desktop's command runs now, beside the LAN command that is under way.
    desktop = std::thread([&] {
      desktop_reply = run_command_blocking(
          app_, "add_expense",
          Json{{"expense", {{"expense_date", "1403/05/01"}, {"category_id", category_}, {"amount", 2002}}}});
    });
  }
  lan_first.join();
  lan_second.join();
  desktop.join();
  ASSERT_TRUE(desktop_reply.ok) << desktop_reply.error;
  EXPECT_EQ(created_by_of(1001), clerk);
  EXPECT_EQ(created_by_of(1002), clerk);
  EXPECT_EQ(created_by_of(2002), desk);
  EXPECT_EQ(current_user_context(), desk);
}

TEST_F(LanRoundTripTest, LogoutCommandEndsOnlyItsOwnSession) {
  const int64_t desk = add_user_row(conn(), "desk", {testing::kAdminRole});
  add_user_row(conn(), "clerk", {testing::kCashierRole});
  set_local_user(desk);
  const std::string first = login("clerk");
  const std::string second = login("clerk");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());

  EXPECT_EQ(invoke(first, "logout").dump(), R"({"success":true,"data":null})");
  EXPECT_EQ(invoke(first, "get_tags").dump(), R"({"success":false,"error":"Authentication required"})");
  EXPECT_EQ(invoke(second, "get_tags")["success"], true);
  EXPECT_EQ(current_user_context(), desk);
  // The desktop's own logout still works as it always did.
  EXPECT_TRUE(run_command_blocking(app_, "logout", Json::object()).ok);
  EXPECT_EQ(current_user_context(), std::nullopt);
}

}  // namespace
}  // namespace varqesh
