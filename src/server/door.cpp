// The LAN server's door: accepting, admitting or refusing, and closing the refused connections.
#include "server/door.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <system_error>
#include <utility>

#include "server/routes.h"

namespace varqesh {

namespace {

using Clock = std::chrono::steady_clock;

// How long a refused connection is kept for its client to read the answer and close.
constexpr auto kRefusedKept = std::chrono::seconds(2);
// After a failure of the listening socket itself (no descriptor left, no memory), no connection is
// taken for this long.
constexpr auto kAcceptPause = std::chrono::seconds(1);
// Connections taken at once before the refused ones are looked after again.
constexpr int kAcceptsAtOnce = 64;

// The whole answer to a refused connection, written as it stands.
std::string refusal(const char* text) {
  const LanAnswer answer = lan_envelope_answer(LanReply{503, Reply{false, nullptr, text}});
  return "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: " + answer.content_type +
         "\r\nRetry-After: 1\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body;
}

// Failures of one incoming connection that accept() passes on (accept(2)): that connection is
// skipped and the next one taken.
bool fails_only_that_connection(int error) {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EPERM:
      return true;
    default:
      return false;
  }
}

int milliseconds_until(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

}  // namespace

ConnectionDoor::ConnectionDoor(int listen_fd, ConnectionWatch& watch, HandOver hand_over)
    : listen_fd_(listen_fd), watch_(watch), hand_over_(std::move(hand_over)), wake_fd_(::eventfd(0, EFD_CLOEXEC)) {
  if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  thread_ = std::thread([this] { run(); });
}

ConnectionDoor::~ConnectionDoor() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
  thread_.join();
  ::close(wake_fd_);
}

void ConnectionDoor::run() {
  static const std::string over_share = refusal(kTooManyConnectionsText);
  static const std::string full = refusal(kServerFullText);
  const int poller = ::epoll_create1(EPOLL_CLOEXEC);
  if (poller < 0) return;
  const auto watch_for = [&](int op, int fd, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(poller, op, fd, &event) == 0;
  };
  watch_for(EPOLL_CTL_ADD, wake_fd_, EPOLLIN);
  watch_for(EPOLL_CTL_ADD, listen_fd_, EPOLLIN);

  struct Refused {
    int fd;
    Clock::time_point until;
  };
  std::deque<Refused> refused;  // oldest first
  const auto forget = [&](std::deque<Refused>::iterator it) {
    ::close(it->fd);  // also leaves the poller's set
    refused.erase(it);
  };
  const auto refuse = [&](int fd, const std::string& answer) {
    // A new socket's send buffer takes the few hundred bytes at once.
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    if (refused.size() >= kMostRefusedKept) forget(refused.begin());
    if (!watch_for(EPOLL_CTL_ADD, fd, EPOLLIN | EPOLLRDHUP)) {
      ::close(fd);
      return;
    }
    refused.push_back(Refused{fd, Clock::now() + kRefusedKept});
  };
  // Reads and drops what a refused client sends; forgets the connection once the client has closed it.
  const auto drain = [&](int fd) {
    auto it = refused.begin();
    while (it != refused.end() && it->fd != fd) ++it;
    if (it == refused.end()) return;
    char scrap[16384];
    for (int i = 0; i < 4; ++i) {
      const ssize_t n = ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) forget(it);
      return;
    }
  };
  bool paused = false;
  Clock::time_point paused_until{};
  const auto take_connections = [&] {
    for (int i = 0; i < kAcceptsAtOnce; ++i) {
      sockaddr_in peer{};
      socklen_t size = sizeof peer;
      const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if (fails_only_that_connection(errno)) continue;
        // The listening socket cannot give a connection now: it waits in the queue meanwhile.
        watch_for(EPOLL_CTL_MOD, listen_fd_, 0);
        paused = true;
        paused_until = Clock::now() + kAcceptPause;
        return;
      }
      const uint32_t address = peer.sin_addr.s_addr;
      switch (watch_.admit(fd, address)) {
        case ConnectionWatch::Admission::Admitted:
          if (!hand_over_(fd, peer)) watch_.abandoned(fd, address);
          break;
        case ConnectionWatch::Admission::OverAddressShare:
          refuse(fd, over_share);
          break;
        case ConnectionWatch::Admission::Full:
          refuse(fd, full);
          break;
      }
    }
  };

  epoll_event events[64];
  for (;;) {
    Clock::time_point now = Clock::now();
    int timeout = -1;
    if (!refused.empty()) timeout = milliseconds_until(refused.front().until, now);
    if (paused) {
      const int pause = milliseconds_until(paused_until, now);
      timeout = timeout < 0 ? pause : std::min(timeout, pause);
    }
    const int n = ::epoll_wait(poller, events, 64, timeout);
    for (int k = 0; k < n; ++k) {
      const int fd = events[k].data.fd;
      if (fd == wake_fd_) {
        while (!refused.empty()) forget(refused.begin());
        ::close(poller);
        return;
      }
      if (fd == listen_fd_) {
        take_connections();
      } else {
        drain(fd);
      }
    }
    now = Clock::now();
    while (!refused.empty() && refused.front().until <= now) forget(refused.begin());
    if (paused && paused_until <= now) {
      paused = false;
      watch_for(EPOLL_CTL_MOD, listen_fd_, EPOLLIN);
    }
  }
}

}  // namespace varqesh
