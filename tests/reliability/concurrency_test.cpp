// The desktop dispatcher and four LAN clients on one book at once, for a bounded time (25 s, or
// VARQESH_LOAD_SECONDS): desktop threads record, edit and delete expenses, transfer between the
// accounts, cancel transfers, owe and pay their contacts and cancel payments through the command
// workers, while the LAN clients sign in and out and send the same changes through the real server on
// 127.0.0.1, besides reads. Every call must be answered (no deadlock); afterwards every answered
// write is there with its last answered value, every answered delete and cancellation is gone or
// cancelled, record numbers are unique, every account's balance is the sum of its entries and every
// contact's ledger agrees with its summary (a contact with a summary: see the check).
//
// The LAN clients' changes count once the LAN dispatch serves the commands; while it answers
// "Unknown command: " they still load the server, the request lock and the book's lock beside the
// desktop's work.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "areas/contact_ledger/contact_ledger.h"
#include "dispatch/dispatcher.h"
#include "reliability/counts.h"
#include "server/lan_server.h"
#include "support/ledger_invariant.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/users.h"

namespace varqesh {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kAnswerLimit = 30s;  // a call not answered by then counts as a deadlock

std::chrono::seconds run_time() {
  const char* s = std::getenv("VARQESH_LOAD_SECONDS");
  const int n = s ? std::atoi(s) : 0;
  return std::chrono::seconds(n > 0 && n <= 120 ? n : 25);
}

// A call's outcome: not answered at all, or the command's reply.
struct Outcome {
  bool answered = false;
  Reply reply;
};

using Channel = std::function<Outcome(const std::string& command, const Json& args)>;

// An expense's input; an edit names the expense's number, which it keeps.
Json expense_record(int64_t amount, int64_t account, const std::string& description,
                    const std::optional<std::string>& number = std::nullopt) {
  return {{"expense_number", number ? Json(*number) : Json(nullptr)},
          {"expense_date", "2024-06-01"},
          {"category_id", 1},
          {"amount", amount},
          {"description", description},
          {"payment_method", "cash"},
          {"payment_status", "paid"},
          {"account_id", account}};
}

// What one writer changed, as answered, and the changes it then checks in the book.
class Writer {
 public:
  // A writer of its own contact, whom it pays and owes.
  Writer(std::string name, Channel channel, uint32_t seed, int64_t contact)
      : name_(std::move(name)), channel_(std::move(channel)), rng_(seed), contact_(contact) {}

  // One change; false when a call went unanswered.
  bool step(AppHandle& app) {
    const int op = static_cast<int>(rng_() % 14);
    if (op >= 10) return contact_step(app, op);
    const int64_t amount = 100 + static_cast<int64_t>(rng_() % 9000);
    const int64_t account = 1 + static_cast<int64_t>(rng_() % 2);
    const std::string tag = name_ + "-" + std::to_string(serial_++);
    if (op <= 3 || expenses_.empty()) {
      const Outcome o = call("add_expense", {{"expense", expense_record(amount, account, tag)}});
      if (ok(o)) expenses_[o.reply.value.get<int64_t>()] = {amount, account};
      return o.answered;
    }
    if (op <= 5) {
      const int64_t id = any_of(expenses_);
      std::optional<std::string> number;
      {
        auto db = app.lock_db();
        number = db->query_optional("SELECT expense_number FROM expenses WHERE id = ?1", {id},
                                    [](const Row& row) { return row.text(0); });
      }
      const Outcome o = call("update_expense", {{"id", id}, {"expense", expense_record(amount, account, tag, number)}});
      if (ok(o)) expenses_[id] = {amount, account};
      return o.answered;
    }
    if (op == 6) {
      const int64_t id = any_of(expenses_);
      const Outcome o = call("delete_expense", {{"id", id}});
      if (ok(o)) {
        expenses_.erase(id);
        deleted_.insert(id);
      }
      return o.answered;
    }
    if (op <= 8 || transfers_.empty()) {
      const Outcome o = call("transfer_between_accounts", {{"transfer",
                                                            {{"source_account_id", account},
                                                             {"destination_account_id", 3 - account},
                                                             {"amount", amount},
                                                             {"transfer_date", "2024-06-02"},
                                                             {"description", tag}}}});
      if (ok(o, "موجودی حساب مبدأ کافی نیست")) {
        auto db = app.lock_db();
        transfers_[db->query_integer("SELECT id FROM account_transfers WHERE description = ?1", {tag})] = amount;
      }
      return o.answered;
    }
    const int64_t id = any_of(transfers_);
    const Outcome o = call("cancel_account_transfer", {{"transferId", id}});
    if (ok(o)) {
      transfers_.erase(id);
      cancelled_.insert(id);
    }
    return o.answered;
  }

  // Owing the contact, paying it (first in, first out over what is owed) and cancelling a payment.
  bool contact_step(AppHandle& app, int op) {
    const int64_t amount = 100 + static_cast<int64_t>(rng_() % 9000);
    if (op == 10) {
      const Outcome o = call("create_manual_debt_command",
                             {{"debt", {{"contact_id", contact_}, {"amount", amount}, {"issue_date", "2024-06-03"}}}});
      if (ok(o)) debts_[o.reply.value.get<int64_t>()] = amount;
      return o.answered;
    }
    if (op <= 12 || payments_.empty()) {
      const Outcome o =
          call("apply_contact_payment_out_command", {{"contactId", contact_},
                                                     {"payment",
                                                      {{"payment_date", "2024-06-04"},
                                                       {"payment_amount", amount},
                                                       {"payment_method", "cash"},
                                                       {"account_id", 1 + static_cast<int64_t>(rng_() % 2)}}}});
      if (ok(o)) {
        // The answer names the payment's credit when it left one: the payment is the credit's source.
        auto db = app.lock_db();
        payments_[db->query_integer("SELECT COALESCE(batch_source_id, id) FROM contact_manual_payments WHERE id = ?1",
                                    {o.reply.value.get<int64_t>()})] = amount;
      }
      return o.answered;
    }
    const int64_t id = any_of(payments_);
    const Outcome o = call("cancel_contact_manual_payment", {{"paymentId", id}, {"hardDelete", false}});
    if (ok(o, kCreditAlreadyUsedText)) {
      payments_.erase(id);
      cancelled_payments_.insert(id);
    }
    return o.answered;
  }

  // Checks the book against what was answered.
  void check(Connection& conn) const {
    SCOPED_TRACE(name_);
    for (const auto& [id, amount] : debts_) {
      EXPECT_EQ(
          conn.query_integer("SELECT COUNT(*) FROM manual_debts WHERE id = ?1 AND amount = ?2 AND contact_id = ?3",
                             {id, amount, contact_}),
          1)
          << "debt " << id;
    }
    for (const auto& [id, amount] : payments_) {
      EXPECT_EQ(conn.query_integer("SELECT COUNT(*) FROM contact_manual_payments WHERE id = ?1 AND amount = ?2 AND "
                                   "status != 'cancelled'",
                                   {id, amount}),
                1)
          << "payment " << id;
      EXPECT_EQ(entries_of_payment(conn, id), -amount) << "payment " << id << " is not in its account's ledger once";
    }
    for (int64_t id : cancelled_payments_) {
      EXPECT_EQ(conn.query_integer(
                    "SELECT COUNT(*) FROM contact_manual_payments WHERE id = ?1 AND status = 'cancelled'", {id}),
                1)
          << "payment " << id << " was answered as cancelled";
      EXPECT_EQ(entries_of_payment(conn, id), 0) << "cancelled payment " << id << " still moves its account";
    }
    for (const auto& [id, e] : expenses_) {
      const auto row = conn.query_optional("SELECT amount, account_id FROM expenses WHERE id = ?1", {id},
                                           [](const Row& r) { return std::make_pair(r.integer(0), r.integer(1)); });
      ASSERT_TRUE(row) << "expense " << id << " was answered as saved but is gone";
      EXPECT_EQ(row->first, e.first) << "expense " << id;
      EXPECT_EQ(row->second, e.second) << "expense " << id;
    }
    for (int64_t id : deleted_) {
      EXPECT_EQ(conn.query_integer("SELECT COUNT(*) FROM expenses WHERE id = ?1", {id}), 0) << "expense " << id;
    }
    for (const auto& [id, amount] : transfers_) {
      EXPECT_EQ(
          conn.query_integer("SELECT COUNT(*) FROM account_transfers WHERE id = ?1 AND amount = ?2", {id, amount}), 1)
          << "transfer " << id;
      EXPECT_EQ(conn.query_integer("SELECT COUNT(*) FROM account_ledger_entries WHERE source_type = 'transfer' AND "
                                   "source_id = ?1",
                                   {id}),
                2)
          << "transfer " << id;
    }
    for (int64_t id : cancelled_) {
      EXPECT_EQ(conn.query_integer("SELECT COUNT(*) FROM account_transfers WHERE id = ?1", {id}), 0)
          << "transfer " << id;
      EXPECT_EQ(conn.query_integer("SELECT COUNT(*) FROM account_ledger_entries WHERE source_type = 'transfer' AND "
                                   "source_id = ?1",
                                   {id}),
                0)
          << "transfer " << id;
    }
  }

  static int64_t entries_of_payment(Connection& conn, int64_t id) {
    return conn.query_integer(
        "SELECT COALESCE(SUM(amount), 0) FROM account_ledger_entries WHERE source_type = "
        "'manual_payment' AND source_id = ?1",
        {id});
  }

  int64_t contact() const { return contact_; }
  int answered_writes() const { return answered_writes_; }
  int checked() const {
    return static_cast<int>(expenses_.size() + deleted_.size() + transfers_.size() + cancelled_.size() + debts_.size() +
                            payments_.size() + cancelled_payments_.size());
  }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  Outcome call(const std::string& command, const Json& args) {
    Outcome o = channel_(command, args);
    if (!o.answered)
      faults_.push_back(command + " was not answered within " + std::to_string(kAnswerLimit.count()) + " s");
    return o;
  }
  // Whether the change was made; a refusal other than `allowed_refusal` is a fault.
  bool ok(const Outcome& o, const char* allowed_refusal = nullptr) {
    if (!o.answered) return false;
    if (o.reply.ok) {
      ++answered_writes_;
      return true;
    }
    if (allowed_refusal == nullptr || testing::without_zwnj(o.reply.error) != testing::without_zwnj(allowed_refusal)) {
      if (faults_.size() < 10) faults_.push_back("a refusal: " + o.reply.error);
    }
    return false;
  }
  template <class M>
  int64_t any_of(const M& m) {
    auto it = m.begin();
    std::advance(it, static_cast<long>(rng_() % m.size()));
    return it->first;
  }

  std::string name_;
  Channel channel_;
  std::mt19937 rng_;
  int serial_ = 0;
  std::map<int64_t, std::pair<int64_t, int64_t>> expenses_;  // id -> amount, account
  std::set<int64_t> deleted_;
  std::map<int64_t, int64_t> transfers_;  // id -> amount
  std::set<int64_t> cancelled_;
  int64_t contact_;
  std::map<int64_t, int64_t> debts_;     // id -> amount
  std::map<int64_t, int64_t> payments_;  // answered and not cancelled: id -> amount
  std::set<int64_t> cancelled_payments_;
  int answered_writes_ = 0;
  std::vector<std::string> faults_;
};

Outcome desktop_call(AppHandle& app, const std::string& command, const Json& args) {
  auto answer = std::make_shared<std::promise<Reply>>();
  std::future<Reply> reply = answer->get_future();
  dispatch_command(app, command, args, [answer](Reply r) { answer->set_value(std::move(r)); });
  Outcome o;
  if (reply.wait_for(kAnswerLimit) != std::future_status::ready) return o;
  o.answered = true;
  o.reply = reply.get();
  return o;
}

// A LAN client of its own user: its session, renewed now and then, and its keep-alive connection.
class LanClient {
 public:
  LanClient(uint16_t port, std::string username) : http_("127.0.0.1", port), username_(std::move(username)) {
    http_.set_connection_timeout(5);
    http_.set_read_timeout(kAnswerLimit.count());
    http_.set_write_timeout(5);
    http_.set_keep_alive(true);
    http_.set_tcp_nodelay(true);
  }

  bool sign_in() {
    const auto r =
        http_.Post("/api/auth/login", Json{{"username", username_}, {"password", testing::kKnownPassword}}.dump(),
                   "application/json");
    ++requests_;
    if (!r || r->status != 200) return false;
    token_ = Json::parse(r->body)["data"]["token"].get<std::string>();
    return true;
  }

  bool sign_out() {
    const auto r = http_.Post("/api/auth/logout", {{"X-Session-Token", token_}}, "", "application/json");
    ++requests_;
    return r && r->status == 200;
  }

  Outcome invoke(const std::string& command, const Json& payload) {
    ++requests_;
    const auto r = http_.Post("/api/invoke", {{"X-Session-Token", token_}},
                              Json{{"command", command}, {"payload", payload}}.dump(), "application/json");
    Outcome o;
    if (!r || r->status != 200) return o;
    const Json body = Json::parse(r->body, nullptr, false);
    if (!body.is_object()) return o;
    o.answered = true;
    o.reply.ok = body.value("success", false);
    if (o.reply.ok) {
      o.reply.value = body.value("data", Json());
    } else {
      o.reply.error = body.value("error", "");
    }
    return o;
  }

  // Every few calls the client signs out and in again; reads go between the changes.
  Outcome change(const std::string& command, const Json& payload) {
    if (++calls_ % 150 == 0 && (!sign_out() || !sign_in())) return Outcome{};
    if (calls_ % 3 == 0) {
      if (!invoke(calls_ % 2 ? "get_expenses" : "get_accounts_summary", Json()).answered) return Outcome{};
    }
    return invoke(command, payload);
  }

  int requests() const { return requests_; }

 private:
  httplib::Client http_;
  std::string username_;
  std::string token_;
  int calls_ = 0;
  int requests_ = 0;
};

class ConcurrencyTest : public testing::BookTest {
 protected:
  void TearDown() override {
    if (server_) server_->stop();
    if (serving_.joinable()) serving_.join();
  }
  std::unique_ptr<LanServer> server_;
  std::thread serving_;
};

TEST_F(ConcurrencyTest, DesktopAndFourLanClientsAtOnceLoseNothingAndNeverDeadlock) {
  ASSERT_TRUE(run_command_blocking(app_, "add_financial_account",
                                   {{"account", {{"name", "حساب جاری"}, {"initial_balance", 50000000}}}})
                  .ok);
  constexpr int kLanClients = 4, kDesktopWriters = 2;
  for (int i = 0; i < kLanClients; ++i)
    testing::add_user_row(conn(), "clerk" + std::to_string(i), {testing::kAdminRole});
  // One contact for each writer.
  std::vector<int64_t> contacts;
  for (int i = 0; i < kLanClients + kDesktopWriters; ++i) {
    conn().execute("INSERT INTO contacts (name) VALUES (?1)", {"طرف حساب " + std::to_string(i)});
    contacts.push_back(conn().last_insert_rowid());
  }
  ASSERT_EQ(testing::start_loopback_server(app_, {}, server_, serving_), "");

  const uint32_t seed = std::random_device{}();
  std::vector<std::unique_ptr<LanClient>> clients;
  std::vector<std::unique_ptr<Writer>> writers;
  for (int i = 0; i < kLanClients; ++i) {
    clients.push_back(std::make_unique<LanClient>(server_->port(), "clerk" + std::to_string(i)));
    ASSERT_TRUE(clients.back()->sign_in());
    LanClient* client = clients.back().get();
    writers.push_back(std::make_unique<Writer>(
        "lan" + std::to_string(i), [client](const std::string& c, const Json& a) { return client->change(c, a); },
        seed + static_cast<uint32_t>(i), contacts[static_cast<size_t>(i)]));
  }
  for (int i = 0; i < kDesktopWriters; ++i) {
    writers.push_back(std::make_unique<Writer>(
        "desktop" + std::to_string(i), [this](const std::string& c, const Json& a) { return desktop_call(app_, c, a); },
        seed + 100u + static_cast<uint32_t>(i), contacts[static_cast<size_t>(kLanClients + i)]));
  }

  const auto until = Clock::now() + run_time();
  std::atomic<bool> stuck{false};
  std::atomic<int> desktop_reads{0};
  std::vector<std::thread> threads;
  for (auto& w : writers) {
    threads.emplace_back([&, writer = w.get()] {
      while (Clock::now() < until && !stuck) {
        if (!writer->step(app_)) stuck = true;
      }
    });
  }
  // The page's lists on the desktop, read all along.
  threads.emplace_back([&] {
    const char* reads[] = {"get_expenses", "get_financial_accounts", "get_accounts_summary"};
    for (int i = 0; Clock::now() < until && !stuck; ++i) {
      const Outcome o = desktop_call(app_, reads[i % 3], Json::object());
      if (!o.answered)
        stuck = true;
      else if (o.reply.ok)
        ++desktop_reads;
    }
  });
  for (std::thread& t : threads) t.join();

  EXPECT_FALSE(stuck.load()) << "a call went unanswered: a deadlock or a lost reply (seed " << seed << ")";
  int desktop_writes = 0, lan_writes = 0, checked = 0, lan_requests = 0;
  for (size_t i = 0; i < writers.size(); ++i) {
    const Writer& w = *writers[i];
    for (const std::string& f : w.faults()) ADD_FAILURE() << f;
    w.check(conn());
    checked += w.checked();
    (i < kLanClients ? lan_writes : desktop_writes) += w.answered_writes();
  }
  for (const auto& c : clients) lan_requests += c->requests();
  EXPECT_TRUE(testing::ledger_balanced(conn()));
  EXPECT_TRUE(testing::cashflow_postings_follow_records(conn()));
  EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM (SELECT expense_number FROM expenses GROUP BY expense_number "
                                 "HAVING COUNT(*) > 1)"),
            0)
      << "a record number given twice";
  // Every contact's ledger agrees with its summary in the contact list.
  const Reply summaries = run_command_blocking(app_, "get_contact_summaries", Json::object());
  ASSERT_TRUE(summaries.ok) << summaries.error;
  for (int64_t contact : contacts) {
    const Reply ledger = run_command_blocking(app_, "get_contact_ledger", {{"contactId", contact}});
    ASSERT_TRUE(ledger.ok) << ledger.error;
    // A contact without documents or active payments has no summary (the list shows it with zeros,
    // whatever it is owed by manual debts).
    const std::string key = std::to_string(contact);
    if (summaries.value.contains(key)) {
      EXPECT_EQ(ledger.value["net_balance"].get<int64_t>(), summaries.value[key]["net_balance"].get<int64_t>())
          << "contact " << contact;
    } else {
      EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM contact_manual_payments WHERE contact_id = ?1 AND status != "
                                     "'cancelled' AND is_auto_credit = 0",
                                     {contact}),
                0)
          << "contact " << contact << " has active payments but no summary";
    }
  }
  EXPECT_GT(desktop_writes, 100);
  reliability::report_count("[Concurrency] " + std::to_string(run_time().count()) +
                            " s: " + std::to_string(desktop_writes) + " desktop writes and " +
                            std::to_string(lan_writes) + " LAN writes answered, " + std::to_string(checked) +
                            " records checked afterwards, " + std::to_string(desktop_reads.load()) +
                            " desktop reads, " + std::to_string(lan_requests) + " LAN requests");
}

}  // namespace
}  // namespace varqesh
