// The LAN server when it is full. 64 addresses hold 32 slow connections each (a head that never
// ends, a byte now and then, opened again as soon as the server drops it), four times what the
// server holds, and a PC of the office that comes from an address of its own is still answered:
// health and a signed-in invoke within a second, every time. Then the rules that make it so, each on
// a small server: a new connection to a full server drops the connection that has sent the least
// for the longest (one still in its head first), never a signed-in user's request being answered;
// a server whose every connection is such a request answers the newcomer 503; and a connection
// whose client has said it sends nothing more is closed as soon as its request is answered.
// Everything on 127.0.0.0/8 (any of its addresses is a source address on Linux), bounded in time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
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

constexpr int kFloodAddresses = 64;
constexpr int kFloodPerAddress = 32;
constexpr int kProbes = 100;
constexpr auto kProbeLimit = 1000ms;

const std::string kHealthRequest = "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";
// The head a slow connection starts with, and the header it then sends a byte at a time.
const std::string kUnendingHead = "GET /api/health HTTP/1.1\r\nHost: x\r\nX-Slow: ";

// 127.a.b.c as a socket address (port 0 as a source, `port` as a destination).
sockaddr_in loopback_address(unsigned a, unsigned b, unsigned c, uint16_t port = 0) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl((127u << 24) | (a << 16) | (b << 8) | c);
  return address;
}

std::string address_text(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

// A non-blocking socket from `source`, connecting to 127.0.0.1:`port`; -1 when it cannot be made.
int connect_from_source(const sockaddr_in& source, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  // The port is chosen by the connect, for the pair of addresses, not by the bind for the source alone.
  ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
  const sockaddr_in to = loopback_address(0, 0, 1, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
      (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Slow connections from many addresses, held by a thread of their own: each sends the start of a
// head, then a byte of it every half second, and is opened again as soon as the server drops it.
class SlowHeadFlood {
 public:
  SlowHeadFlood(uint16_t port, int addresses, int per_address) : port_(port), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    for (int a = 0; a < addresses; ++a) {
      const sockaddr_in source = loopback_address(10, 0, static_cast<unsigned>(a + 1));
      for (int i = 0; i < per_address; ++i) slots_.push_back(Slot{-1, false, source});
    }
    for (size_t i = 0; i < slots_.size(); ++i) open(i);
    thread_ = std::thread([this] { run(); });
  }
  ~SlowHeadFlood() {
    stop_ = true;
    thread_.join();
    for (const Slot& s : slots_) {
      if (s.fd >= 0) ::close(s.fd);
    }
    ::close(epoll_);
  }
  SlowHeadFlood(const SlowHeadFlood&) = delete;
  SlowHeadFlood& operator=(const SlowHeadFlood&) = delete;

  // How many connections the server has dropped (each opened again at once).
  size_t dropped() const { return dropped_; }
  // How many of the flood's sockets could not be made or connected.
  size_t failed() const { return failed_; }

 private:
  struct Slot {
    int fd;
    bool connected;
    sockaddr_in source;
  };

  void open(size_t i) {
    Slot& s = slots_[i];
    s.connected = false;
    s.fd = connect_from_source(s.source, port_);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
    event.data.u64 = i;
    if (s.fd < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, s.fd, &event) != 0) ++failed_;
  }

  void reopen(size_t i) {
    ::close(slots_[i].fd);
    slots_[i].fd = -1;
    ++dropped_;
    open(i);
  }

  void run() {
    epoll_event events[256];
    auto next_byte = Clock::now() + 500ms;
    while (!stop_) {
      const int n = ::epoll_wait(epoll_, events, 256, 20);
      for (int k = 0; k < n; ++k) {
        const size_t i = events[k].data.u64;
        Slot& s = slots_[i];
        if ((events[k].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
          // The server never answers a head that has not ended: anything read here is its end.
          reopen(i);
        } else if ((events[k].events & EPOLLOUT) != 0 && !s.connected) {
          s.connected = true;
          ::send(s.fd, kUnendingHead.data(), kUnendingHead.size(), MSG_NOSIGNAL);
          epoll_event event{};
          event.events = EPOLLIN | EPOLLRDHUP;
          event.data.u64 = i;
          ::epoll_ctl(epoll_, EPOLL_CTL_MOD, s.fd, &event);
        }
      }
      if (Clock::now() >= next_byte) {
        for (const Slot& s : slots_) {
          if (s.connected) ::send(s.fd, "a", 1, MSG_NOSIGNAL);
        }
        next_byte = Clock::now() + 500ms;
      }
    }
  }

  const uint16_t port_;
  const int epoll_;
  std::vector<Slot> slots_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> dropped_{0};
  std::atomic<size_t> failed_{0};
  std::thread thread_;
};

// Reads one answer off `fd` (its head, and the body its Content-Length gives) before `deadline`.
// The status, or 0 when none came whole in time.
int read_one_answer(int fd, Clock::time_point deadline, std::string& body) {
  std::string got;
  char buf[16384];
  for (;;) {
    const size_t head_end = got.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      std::string head = got.substr(0, head_end);
      std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return std::tolower(ch); });
      const size_t at = head.find("\r\ncontent-length:");
      const size_t length = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
      if (got.size() >= head_end + 4 + length) {
        body = got.substr(head_end + 4, length);
        return got.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(got.c_str() + 9) : 0;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    got.append(buf, static_cast<size_t>(n));
  }
}

bool send_before(int fd, const std::string& bytes, Clock::time_point deadline) {
  for (size_t sent = 0; sent < bytes.size();) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLOUT, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN) return false;
    if (n > 0) sent += static_cast<size_t>(n);
  }
  return true;
}

// One call of an office PC from `source`: a new connection, health, then a signed-in invoke on the
// same connection, all within the probe's limit. Empty when both were answered as they should be;
// else what went wrong. `took` is how long it took.
std::string office_call(uint16_t port, const sockaddr_in& source, const std::string& invoke,
                        std::chrono::duration<double, std::milli>& took) {
  const auto start = Clock::now();
  const auto deadline = start + kProbeLimit;
  const int fd = connect_from_source(source, port);
  if (fd < 0) return "no socket";
  std::string failure;
  std::string body;
  if (!send_before(fd, kHealthRequest, deadline)) {
    failure = "health not sent";
  } else if (const int status = read_one_answer(fd, deadline, body); status != 200) {
    failure = "health answered " + std::to_string(status);
  } else if (!send_before(fd, invoke, deadline)) {
    failure = "invoke not sent";
  } else if (const int status = read_one_answer(fd, deadline, body); status != 200) {
    failure = "invoke answered " + std::to_string(status);
  } else if (body.rfind(R"({"success":true,"data":[)", 0) != 0) {
    failure = "invoke answered " + body.substr(0, 200);
  }
  ::close(fd);
  took = Clock::now() - start;
  return failure;
}

// The test process holds thousands of sockets: its soft limit of open files goes up to the hard one.
bool raise_open_file_limit_to_hard(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  return limit.rlim_cur >= wanted;
}

std::string signed_in_invoke(const std::string& token, const std::string& command) {
  const std::string body = R"({"command":")" + command + R"("})";
  return "POST /api/invoke HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nX-Session-Token: " + token +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class LanFullServerTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    testing::add_user_row(conn(), "clerk", {testing::kSalesOperatorRole});
  }
  void TearDown() override {
    release();
    if (server_) server_->stop();
    if (serving_.joinable()) serving_.join();
  }
  void start(LanServerOptions options) {
    ASSERT_EQ(testing::start_loopback_server(app_, std::move(options), server_, serving_), "");
  }
  // A session of the clerk's, signed in on a connection that ends with the answer.
  std::string sign_in() {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_keep_alive(false);
    const auto r = client.Post("/api/auth/login", R"({"username":"clerk","password":"pass word"})", "application/json");
    if (!r || r->status != 200) return {};
    return Json::parse(r->body)["data"]["token"].get<std::string>();
  }
  // A dispatch whose "hold" command waits for release(); anything else answers "done".
  LanDispatchFn holding_dispatch() {
    return [this](AppHandle&, const std::string& command, const Json&) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++held_;
      changed_.notify_all();
      if (command == "hold") changed_.wait(lock, [&] { return released_; });
      return Reply{true, Json::array({"done"}), {}};
    };
  }
  bool wait_for_held(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return held_ >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::unique_ptr<LanServer> server_;
  std::thread serving_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
};

TEST_F(LanFullServerTest, AFreshAddressIsAnsweredWhileSlowConnectionsFromManyAddressesFillTheServer) {
  const int flood = kFloodAddresses * kFloodPerAddress;
  // The flood's sockets, and the server's own in the same process.
  ASSERT_TRUE(raise_open_file_limit_to_hard(flood + 1024)) << "the test needs more open files than it may have";
  // The program's own limits.
  const LanServerOptions options;
  ASSERT_LT(static_cast<int>(options.connection_limit), flood);
  ASSERT_EQ(options.connections_per_address, static_cast<unsigned>(kFloodPerAddress));
  start(options);
  const std::string token = sign_in();
  ASSERT_FALSE(token.empty());
  const std::string invoke = signed_in_invoke(token, "get_tags");

  SlowHeadFlood slow(server_->port(), kFloodAddresses, kFloodPerAddress);
  // Full, and dropping connections for the ones that come again.
  ASSERT_TRUE(wait_until(
      [&] { return server_->connection_count() >= options.connection_limit && slow.dropped() >= 2u * flood; }, 20s))
      << server_->connection_count() << " connections open, " << slow.dropped() << " dropped";

  // Four PCs at a time, each call from an address of its own.
  constexpr int kLanes = 4;
  std::vector<std::string> failures(kProbes);
  std::vector<std::chrono::duration<double, std::milli>> took(kProbes);
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < kLanes; ++lane) {
    lanes.emplace_back([&, lane] {
      for (int i = lane; i < kProbes; i += kLanes) {
        const sockaddr_in source = loopback_address(20, 0, static_cast<unsigned>(i + 1));
        failures[i] = office_call(server_->port(), source, invoke, took[i]);
      }
    });
  }
  for (std::thread& t : lanes) t.join();
  const size_t dropped = slow.dropped();
  const size_t failed_sockets = slow.failed();
  int answered = 0;
  std::string failed;
  for (int i = 0; i < kProbes; ++i) {
    if (failures[i].empty()) {
      ++answered;
    } else if (failed.size() < 2000) {
      failed += address_text(loopback_address(20, 0, static_cast<unsigned>(i + 1))) + ": " + failures[i] + "\n";
    }
  }
  EXPECT_EQ(answered, kProbes) << failed;
  EXPECT_EQ(failed_sockets, 0u);

  const double slowest = std::max_element(took.begin(), took.end())->count();
  char line[400];
  std::snprintf(
      line, sizeof line,
      "[LAN full server] %d addresses × %d slow connections held (a head a byte at a time, %zu dropped by the "
      "server and opened again) against a server of %u: a fresh address answered %d of %d within 1 s "
      "(health and a signed-in invoke on a new connection, the slowest in %.1f ms)",
      kFloodAddresses, kFloodPerAddress, dropped, options.connection_limit, answered, kProbes, slowest);
  reliability::report_count(line);
}

TEST_F(LanFullServerTest, ANewConnectionDropsTheOneThatSentLeastForLongestNeverASignedInRequestBeingAnswered) {
  LanServerOptions options;
  options.connection_limit = 4;
  // Limits beyond this test's time: only the server being full drops a connection.
  options.receive_limit = 300s;
  options.idle_limit = 300s;
  options.dispatch = holding_dispatch();
  start(options);
  const std::string token = sign_in();
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(wait_until([&] { return server_->connection_count() == 0; }));

  auto from = [&](unsigned c) {
    return std::make_unique<RawConnection>(server_->port(), address_text(loopback_address(0, 0, c)).c_str());
  };
  auto answered = [](RawConnection& c, const std::string& request) {
    return c.send(request) ? c.read_answer(10s) : std::string();
  };
  // The client may have its answer a moment before the server is done with it and keeps the
  // connection alive for the next request; until then it counts as being answered.
  auto kept_alive_become = [&](size_t n) { return wait_until([&] { return server_->kept_alive_count() == n; }); };
  // Oldest first: a head that has not ended, a signed-in request held in its command, another head
  // that has not ended, and an idle connection that has had its answer.
  auto in_head = from(2);
  ASSERT_TRUE(in_head->send(kUnendingHead));
  auto signed_in = from(3);
  ASSERT_TRUE(signed_in->send(signed_in_invoke(token, "hold")));
  ASSERT_TRUE(wait_for_held(1));
  auto in_head_later = from(2);
  ASSERT_TRUE(in_head_later->send(kUnendingHead));
  auto idle = from(4);
  ASSERT_EQ(answered(*idle, kHealthRequest).rfind("HTTP/1.1 200", 0), 0u);
  ASSERT_TRUE(kept_alive_become(1)) << server_->kept_alive_count() << " connections kept alive";
  ASSERT_TRUE(wait_until([&] { return server_->connection_count() == 4; }));

  // Each newcomer is answered, and makes room by dropping one connection: the heads in the order
  // they came, then the idle connection (older than the newcomers kept alive after their answers);
  // the signed-in request is never dropped.
  std::vector<std::unique_ptr<RawConnection>> newcomers;
  for (RawConnection* dropped : {in_head.get(), in_head_later.get(), idle.get()}) {
    newcomers.push_back(from(static_cast<unsigned>(10 + newcomers.size())));
    EXPECT_EQ(answered(*newcomers.back(), kHealthRequest).rfind("HTTP/1.1 200", 0), 0u);
    // The newcomers so far, and the idle connection until the last newcomer drops it.
    const size_t kept_alive = newcomers.size() + (dropped == idle.get() ? 0 : 1);
    EXPECT_TRUE(kept_alive_become(kept_alive)) << server_->kept_alive_count() << " connections kept alive";
    EXPECT_TRUE(dropped->read_until_closed(10s)) << "the connection to drop is still open";
  }
  for (const auto& c : newcomers) EXPECT_FALSE(c->closed_now()) << "a newcomer was dropped";
  EXPECT_FALSE(signed_in->closed_now());
  // The held request gets its whole answer.
  release();
  std::string got;
  bool closed = false;
  for (int i = 0; i < 100 && got.find("\"done\"") == std::string::npos && !closed; ++i) {
    got += signed_in->read_replies(100, closed);
  }
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  EXPECT_NE(got.find(R"({"success":true,"data":["done"]})"), std::string::npos) << got;
}

TEST_F(LanFullServerTest, AServerFullOfSignedInRequestsBeingAnsweredAnswersANewcomer503) {
  LanServerOptions options;
  options.connection_limit = 1;
  options.dispatch = holding_dispatch();
  start(options);
  const std::string token = sign_in();
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(wait_until([&] { return server_->connection_count() == 0; }));
  RawConnection signed_in(server_->port());
  ASSERT_TRUE(signed_in.send(signed_in_invoke(token, "hold")));
  ASSERT_TRUE(wait_for_held(1));

  RawConnection newcomer(server_->port(), "127.0.0.2");
  ASSERT_TRUE(newcomer.send(kHealthRequest));
  std::string got;
  EXPECT_TRUE(newcomer.read_until_closed(10s, &got));
  EXPECT_EQ(got.rfind("HTTP/1.1 503", 0), 0u) << got;
  const std::string reason = Json{{"success", false}, {"error", kServerFullText}}.dump();
  EXPECT_NE(got.find("\r\n\r\n" + reason), std::string::npos) << got;
  EXPECT_FALSE(signed_in.closed_now());
}

TEST_F(LanFullServerTest, AConnectionWhoseClientSendsNothingMoreEndsOnceItsRequestIsAnswered) {
  LanServerOptions options;
  // Limits beyond this test's time: only the half-close ends the connection.
  options.receive_limit = 300s;
  options.idle_limit = 300s;
  start(options);
  for (const bool answered_first : {true, false}) {
    SCOPED_TRACE(answered_first ? "half-closed after the answer" : "half-closed with the request");
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.send(kHealthRequest));
    std::string got;
    bool closed = false;
    if (answered_first) {
      for (int i = 0; i < 100 && got.find("\r\n\r\n") == std::string::npos && !closed; ++i) {
        got += connection.read_replies(100, closed);
      }
      ASSERT_FALSE(closed);
    }
    connection.shut_writing();
    EXPECT_TRUE(connection.read_until_closed(10s, &got)) << "the connection is still open";
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
    EXPECT_EQ(testing::count_of(got, "HTTP/1.1 "), 1u) << got;
  }
  EXPECT_TRUE(wait_until([&] { return server_->connection_count() == 0; }));
}

}  // namespace
}  // namespace varqesh
