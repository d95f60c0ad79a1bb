// A kept-alive LAN connection stays in step whatever the server refuses. A POST refused by the router
// (another site's Origin, a body that is not JSON media, no such path, a method the route does not
// take) gets exactly its refusal, none of its body is ever taken for a request of its own (even a
// body far larger than what the HTTP layer reads at once, made of requests), and the client's next
// request gets its own reply. Where the server never reads a body (a GET, a preflight, a compressed
// body, which is never unpacked, a body announced longer than the limit however long it streams),
// the reply says that the connection ends, and it ends. Requests sent without waiting for the
// answers before them are answered each in turn. Spoken over a raw socket, so that nothing of the
// exchange is hidden.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "server/lan_server.h"
#include "support/loopback_server.h"
#include "support/raw_connection.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

using testing::count_of;
using testing::RawConnection;

class LanConnectionTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    ASSERT_EQ(testing::start_loopback_server(app_, {}, server_, serving_), "");
  }
  void TearDown() override {
    server_->stop();
    serving_.join();
  }
  std::unique_ptr<RawConnection> connect_to_server() {
    auto c = std::make_unique<RawConnection>(server_->port());
    EXPECT_TRUE(c->connected());
    return c;
  }
  std::unique_ptr<LanServer> server_;
  std::thread serving_;
};

TEST_F(LanConnectionTest, ARefusedRequestsBodyIsNeverTakenForTheNextRequest) {
  // The body: requests of its own, over and over, well past what is read at once.
  std::string smuggled;
  while (smuggled.size() < 100000) smuggled += "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string next =
      "POST /api/invoke HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 20\r\n\r\n"
      "{\"command\":\"whoami\"}";
  struct Case {
    const char* what;
    std::string head;  // request line and headers but the length
    const char* status_line;
    bool ends_connection;
  };
  const Case cases[] = {
      {"another site's origin", "POST /api/invoke HTTP/1.1\r\nOrigin: http://evil.example\r\nContent-Type: text/plain",
       "HTTP/1.1 403", false},
      {"not JSON media", "POST /api/invoke HTTP/1.1\r\nContent-Type: text/plain", "HTTP/1.1 415", false},
      // No JSON media: refused as such, the form never read as a form.
      {"a form's media type", "POST /api/auth/login HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b",
       "HTTP/1.1 415", false},
      {"a compressed body", "POST /api/auth/login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Encoding: gzip",
       "HTTP/1.1 415", true},
      {"no such path", "POST /api/nothing HTTP/1.1\r\nContent-Type: application/json", "HTTP/1.1 404", false},
      {"a method the route does not take", "PUT /api/invoke HTTP/1.1\r\nContent-Type: application/json", "HTTP/1.1 405",
       false},
      {"a POST to the health route", "POST /api/health HTTP/1.1\r\nContent-Type: application/json", "HTTP/1.1 405",
       false},
      {"a body on the health route", "GET /api/health HTTP/1.1", "HTTP/1.1 200", true},
      {"a preflight with a body", "OPTIONS /api/invoke HTTP/1.1\r\nOrigin: varqesh://localhost", "HTTP/1.1 200", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto connection = connect_to_server();
    const std::string request =
        c.head + "\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled;
    // Where the body is not read, the server may close before it has all of it.
    ASSERT_TRUE(connection->send(request) || c.ends_connection);
    bool closed = false;
    const std::string first = connection->read_replies(300, closed);
    EXPECT_EQ(first.rfind(c.status_line, 0), 0u) << first.substr(0, 200);
    const std::string first_head = first.substr(0, first.find("\r\n\r\n"));
    EXPECT_EQ(first_head.find("Connection: close\r\n") != std::string::npos, c.ends_connection) << first_head;
    if (!c.ends_connection) {
      EXPECT_EQ(count_of(first, "HTTP/1.1 "), 1u) << "a part of the body was answered as a request";
      // The connection goes on: the next request gets its own reply and nothing else.
      EXPECT_FALSE(closed);
      ASSERT_TRUE(connection->send(next));
      const std::string second = connection->read_replies(300, closed);
      EXPECT_EQ(second.rfind("HTTP/1.1 401", 0), 0u) << second.substr(0, 200);
      EXPECT_EQ(count_of(second, "HTTP/1.1 "), 1u);
    } else {
      EXPECT_TRUE(closed || connection->read_until_closed(std::chrono::seconds(10)));
    }
  }
}

// A body sent in chunks gives no length to check before it is read, and the HTTP layer would buffer
// any length of it: such a request is refused as over the limit, however small, never read, and the
// reply ends the connection.
TEST_F(LanConnectionTest, AChunkedBodyIsRefusedAsOverTheLimitUnread) {
  for (const size_t size : {size_t{20}, size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const auto connection = connect_to_server();
    const std::string body = "{\"command\":\"whoami\",\"payload\":\"" + std::string(size, 'x') + "\"}";
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", body.size());
    const std::string request =
        "POST /api/invoke HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
        std::string(length) + body + "\r\n0\r\n\r\n";
    connection->send(request);
    std::string reply;
    EXPECT_TRUE(connection->read_until_closed(std::chrono::seconds(10), &reply));
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
    EXPECT_NE(reply.find("\r\n\r\nFailed to buffer the request body: length limit exceeded"), std::string::npos);
    EXPECT_NE(reply.substr(0, reply.find("\r\n\r\n")).find("Connection: close"), std::string::npos);
  }
}

// A body announced at a terabyte is refused before any of it is read, whether the client then waits
// or streams junk for ever: the 413 comes at once, the connection ends, and the junk is never read
// (the sender is stopped by the closed connection long before the limit of what this test sends).
TEST_F(LanConnectionTest, ABodyAnnouncedOverTheLimitIsRefusedAtOnceAndItsConnectionEnds) {
  const std::string head =
      "POST /api/invoke HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1000000000000\r\n\r\n";
  constexpr size_t kMostSent = size_t{256} << 20;
  for (const bool streams : {false, true}) {
    SCOPED_TRACE(streams ? "streaming junk" : "sending nothing more");
    const auto connection = connect_to_server();
    ASSERT_TRUE(connection->send(head));
    size_t sent = 0;
    std::thread junk;
    if (streams) {
      junk = std::thread([&] {
        const std::string chunk(64 * 1024, 'j');
        while (sent < kMostSent && connection->send(chunk)) sent += chunk.size();
      });
    }
    std::string reply;
    EXPECT_TRUE(connection->read_until_closed(std::chrono::seconds(10), &reply)) << "the connection stayed open";
    if (junk.joinable()) junk.join();
    EXPECT_LT(sent, kMostSent) << "the server went on reading";
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
    EXPECT_NE(reply.find("\r\n\r\nFailed to buffer the request body: length limit exceeded"), std::string::npos);
  }
  // The server goes on serving.
  const auto next = connect_to_server();
  ASSERT_TRUE(next->send("GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  std::string reply;
  EXPECT_TRUE(next->read_until_closed(std::chrono::seconds(10), &reply));
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u);
}

// Requests written one after another without waiting are answered in the order they came, each
// once, a locked route's between two that need no lock.
TEST_F(LanConnectionTest, PipelinedRequestsAreAnsweredInOrder) {
  const auto connection = connect_to_server();
  const std::string health = "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string login_body = R"({"username":"nobody","password":"x"})";
  const std::string login =
      "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(login_body.size()) + "\r\n\r\n" + login_body;
  const std::string missing = "GET /api/nothing HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(connection->send(health + login + missing + health));
  std::string replies;
  bool closed = false;
  for (int i = 0; i < 100 && count_of(replies, "HTTP/1.1 ") < 4 && !closed; ++i) {
    replies += connection->read_replies(100, closed);
  }
  std::vector<std::string> statuses;
  for (size_t at = replies.find("HTTP/1.1 "); at != std::string::npos; at = replies.find("HTTP/1.1 ", at + 1)) {
    statuses.push_back(replies.substr(at + 9, 3));
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"200", "401", "404", "200"})) << replies.substr(0, 600);
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace varqesh
