// Clients that connect and say nothing, or send their requests a byte at a time, cost the LAN server
// only their own connections. While 200 silent and 50 slow connections are held open, another client
// signs in and runs commands, each answered well within its client's time-out (far shorter than the
// server's own limits in this test, which never cut the slow ones meanwhile), and the slow ones are
// all still open afterwards. Then the limits themselves: a request that takes too long to arrive is
// cut off, a silent connection is closed, and one address cannot hold more connections than its
// share (one more is answered 503 and closed) while another address is served. Everything on
// 127.0.0.1 (the last test also from 127.0.0.2, as a second PC), bounded in time.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "reliability/counts.h"
#include "server/lan_server.h"
#include "server/routes.h"
#include "support/loopback_server.h"
#include "support/raw_connection.h"
#include "support/temp_home.h"
#include "support/users.h"

namespace varqesh {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::RawConnection;
using testing::wait_until;

constexpr int kSilent = 200;
constexpr int kSlow = 50;

// The head of an invoke request whose body of 1,000 bytes is still to come.
const std::string kSlowHead =
    "POST /api/invoke HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n";

class LanSlowClientsTest : public testing::BookTest {
 protected:
  void TearDown() override {
    if (server_) server_->stop();
    if (serving_.joinable()) serving_.join();
  }
  void start(LanServerOptions options) {
    ASSERT_EQ(testing::start_loopback_server(app_, std::move(options), server_, serving_), "");
  }
  std::unique_ptr<httplib::Client> client(int read_seconds) const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    c->set_connection_timeout(5);
    c->set_read_timeout(read_seconds);
    c->set_write_timeout(5);
    c->set_keep_alive(true);
    return c;
  }
  std::unique_ptr<LanServer> server_;
  std::thread serving_;
};

TEST_F(LanSlowClientsTest, SilentAndSlowConnectionsDelayNoOtherClient) {
  testing::add_user_row(conn(), "clerk", {testing::kSalesOperatorRole});
  LanServerOptions options;
  // Limits far beyond this test's time: no slow connection is cut meanwhile, so it shows what
  // holding them costs the others. Every connection comes from 127.0.0.1.
  options.receive_limit = 300s;
  options.idle_limit = 300s;
  options.connections_per_address = kSilent + kSlow + 8;
  start(options);

  std::vector<std::unique_ptr<RawConnection>> silent, slow;
  for (int i = 0; i < kSilent; ++i) silent.push_back(std::make_unique<RawConnection>(server_->port()));
  // Half send their head a byte at a time, the others their body.
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server_->port()));
    if (i % 2 == 1) slow.back()->send(kSlowHead);
  }
  for (const auto& c : silent) ASSERT_TRUE(c->connected());
  for (const auto& c : slow) ASSERT_TRUE(c->connected());
  ASSERT_TRUE(wait_until([&] { return server_->connection_count() == kSilent + kSlow; }))
      << server_->connection_count() << " connections open";

  // One byte more on every slow connection before each step of the other client.
  size_t sent = 0;
  auto trickle = [&] {
    for (int i = 0; i < kSlow; ++i) {
      const bool in_head = i % 2 == 0;
      const size_t at = sent % (in_head ? kSlowHead.size() - 2 : 999);  // never the whole of either
      ASSERT_TRUE(slow[i]->send(in_head ? kSlowHead.substr(at, 1) : std::string(1, ' ')));
    }
    ++sent;
  };

  // A client time-out far below the server's limits: a client held up by the others fails here.
  const auto http = client(5);
  std::vector<double> answered_ms;
  auto timed = [&](auto&& call) {
    trickle();
    const auto t0 = Clock::now();
    auto result = call();
    answered_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    return result;
  };
  auto health = timed([&] { return http->Get("/api/health"); });
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->status, 200);
  auto login = timed([&] {
    return http->Post("/api/auth/login", R"({"username":"clerk","password":"pass word"})", "application/json");
  });
  ASSERT_TRUE(login) << httplib::to_string(login.error());
  ASSERT_EQ(login->status, 200) << login->body;
  const std::string token = Json::parse(login->body)["data"]["token"].get<std::string>();
  const httplib::Headers session{{"X-Session-Token", token}};
  const std::vector<std::pair<std::string, std::string>> commands = {
      {R"({"command":"get_tags"})", R"({"success":true,"data":[])"},
      {R"({"command":"add_tag","payload":{"name":"کند"}})", R"({"success":true,"data":)"},
      {R"({"command":"get_tags"})", R"({"success":true,"data":[{)"},
      {R"({"command":"get_financial_accounts"})", R"({"success":true,"data":[)"},
  };
  for (const auto& [body, prefix] : commands) {
    auto r = timed([&] { return http->Post("/api/invoke", session, body, "application/json"); });
    ASSERT_TRUE(r) << body << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.rfind(prefix, 0), 0u) << r->body.substr(0, 200);
  }
  // A new connection is served too.
  auto fresh = timed([&] { return client(5)->Get("/api/health"); });
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 200);

  // The slow and the silent were only held, never dropped.
  size_t still_open = 0;
  for (const auto& c : silent) still_open += c->closed_now() ? 0 : 1;
  for (const auto& c : slow) still_open += c->closed_now() ? 0 : 1;
  EXPECT_EQ(still_open, static_cast<size_t>(kSilent + kSlow));

  const double longest = *std::max_element(answered_ms.begin(), answered_ms.end());
  char line[256];
  std::snprintf(line, sizeof line,
                "[LAN slow clients] %d silent and %d slow connections held open (%zu bytes a piece sent to the slow "
                "ones) while one client signed in and ran %zu requests, all answered, the longest in %.1f ms",
                kSilent, kSlow, sent, answered_ms.size(), longest);
  reliability::report_count(line);
}

TEST_F(LanSlowClientsTest, ARequestTooSlowToArriveIsCutOffAndASilentConnectionClosed) {
  LanServerOptions options;
  options.receive_limit = 1s;
  options.idle_limit = 1s;
  start(options);
  struct Case {
    const char* what;
    std::string first;     // sent at once
    std::string trickled;  // then a byte at a time until the server ends the connection
  };
  const Case cases[] = {
      {"a head a byte at a time", "", "GET /api/health HTTP/1.1\r\nX-Long: " + std::string(100000, 'a')},
      {"a body a byte at a time", kSlowHead, std::string(999, ' ')},
      {"nothing at all", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send(c.first));
    bool closed = false;
    // At most 30 s: ten steps of a tenth of a second for each second of the limits, and more.
    for (size_t i = 0; i < 300 && !closed; ++i) {
      if (!c.trickled.empty() && !connection.send(c.trickled.substr(i % c.trickled.size(), 1))) break;
      connection.read_replies(100, closed);
    }
    EXPECT_TRUE(closed || connection.closed_now()) << "the connection is still open";
  }
  EXPECT_TRUE(wait_until([&] { return server_->connection_count() == 0; }));
}

TEST_F(LanSlowClientsTest, OneAddressHoldsOnlyItsShareOfConnections) {
  LanServerOptions options;
  options.connections_per_address = 4;
  start(options);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawConnection>(server_->port()));
  ASSERT_TRUE(wait_until([&] { return server_->connection_count() == 4; }));
  // One more from the same address is answered 503 with the reason, and closed, although its
  // request has been sent already.
  RawConnection over(server_->port());
  ASSERT_TRUE(over.connected());
  ASSERT_TRUE(over.send("GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string got;
  EXPECT_TRUE(over.read_until_closed(10s, &got));
  EXPECT_EQ(got.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << got;
  const std::string head = got.substr(0, got.find("\r\n\r\n"));
  EXPECT_NE(head.find("\r\nConnection: close"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/json"), std::string::npos) << head;
  const std::string reason = Json{{"success", false}, {"error", kTooManyConnectionsText}}.dump();
  EXPECT_EQ(got.substr(head.size()), "\r\n\r\n" + reason);
  // Another PC is served meanwhile, and so is this address once one of its connections ends.
  for (const char* source : {"127.0.0.2", "127.0.0.1"}) {
    SCOPED_TRACE(source);
    if (std::string(source) == "127.0.0.1") {
      held.pop_back();
      ASSERT_TRUE(wait_until([&] { return server_->connection_count() == 3; }));
    }
    RawConnection other(server_->port(), source);
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.send("GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::string reply;
    EXPECT_TRUE(other.read_until_closed(10s, &reply));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 200);
  }
}

}  // namespace
}  // namespace varqesh
