// A kept-alive LAN connection stays in step whatever the server refuses. A POST refused by the router
// (another site's Origin, a body that is not JSON media, no such path, a method the route does not
// take) gets exactly its refusal, none of its body is ever taken for a request of its own (even a
// body far larger than what the HTTP layer reads at once, made of requests), and the client's next
// request gets its own reply. Where the HTTP layer never reads a body (a GET, a preflight, a
// compressed body, which is never unpacked), the reply says that the connection ends, so that the
// client sends nothing more on it. Spoken over a raw socket, so that nothing of the exchange is hidden.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "server/lan_server.h"
#include "support/temp_home.h"
#include "support/loopback_server.h"

namespace varqesh {
namespace {

// Everything the server writes until it has been silent for `quiet_ms` or closes the connection.
std::string read_replies(int fd, int quiet_ms, bool& closed) {
  std::string out;
  char buf[65536];
  closed = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quiet_ms) <= 0) return out;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      closed = true;
      return out;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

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
  int connect_to_server() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server_->port());
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return fd;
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
      {"another site's origin",
       "POST /api/invoke HTTP/1.1\r\nOrigin: http://evil.example\r\nContent-Type: text/plain",
       "HTTP/1.1 403", false},
      {"not JSON media", "POST /api/invoke HTTP/1.1\r\nContent-Type: text/plain", "HTTP/1.1 415", false},
      // Read as a form while it is read, and refused as no form.
      {"a form's media type",
       "POST /api/auth/login HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b",
       "HTTP/1.1 400", false},
      {"a compressed body",
       "POST /api/auth/login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Encoding: gzip",
       "HTTP/1.1 415", true},
      {"no such path", "POST /api/nothing HTTP/1.1\r\nContent-Type: application/json", "HTTP/1.1 404", false},
      {"a method the route does not take",
       "PUT /api/invoke HTTP/1.1\r\nContent-Type: application/json",
       "HTTP/1.1 405", false},
      {"a POST to the health route",
       "POST /api/health HTTP/1.1\r\nContent-Type: application/json",
       "HTTP/1.1 405", false},
      {"a body on the health route", "GET /api/health HTTP/1.1", "HTTP/1.1 200", true},
      {"a preflight with a body", "OPTIONS /api/invoke HTTP/1.1\r\nOrigin: varqesh://localhost", "HTTP/1.1 200", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = connect_to_server();
    const std::string request =
        c.head + "\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    bool closed = false;
    const std::string first = read_replies(fd, 300, closed);
    EXPECT_EQ(first.rfind(c.status_line, 0), 0u) << first.substr(0, 200);
    const std::string first_head = first.substr(0, first.find("\r\n\r\n"));
    EXPECT_EQ(first_head.find("Connection: close\r\n") != std::string::npos, c.ends_connection) << first_head;
    if (!c.ends_connection) {
      EXPECT_EQ(count_of(first, "HTTP/1.1 "), 1u) << "a part of the body was answered as a request";
      // The connection goes on: the next request gets its own reply and nothing else.
      EXPECT_FALSE(closed);
      ASSERT_EQ(::send(fd, next.data(), next.size(), MSG_NOSIGNAL), static_cast<ssize_t>(next.size()));
      const std::string second = read_replies(fd, 300, closed);
      EXPECT_EQ(second.rfind("HTTP/1.1 401", 0), 0u) << second.substr(0, 200);
      EXPECT_EQ(count_of(second, "HTTP/1.1 "), 1u);
    }
    ::close(fd);
  }
}

// A body sent in chunks gives no length to check before it is read, and the HTTP layer would buffer
// any length of it: such a request is refused as over the limit, however small, never read, and the
// reply ends the connection.
TEST_F(LanConnectionTest, AChunkedBodyIsRefusedAsOverTheLimitUnread) {
  for (const size_t size : {size_t{20}, size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const int fd = connect_to_server();
    const std::string body = "{\"command\":\"whoami\",\"payload\":\"" + std::string(size, 'x') + "\"}";
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", body.size());
    const std::string request =
        "POST /api/invoke HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
        std::string(length) + body + "\r\n0\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    bool closed = false;
    const std::string reply = read_replies(fd, 1000, closed);
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
    EXPECT_NE(reply.find("\r\n\r\nFailed to buffer the request body: length limit exceeded"), std::string::npos);
    EXPECT_NE(reply.substr(0, reply.find("\r\n\r\n")).find("Connection: close"), std::string::npos);
    ::close(fd);
  }
}

}  // namespace
}  // namespace varqesh
