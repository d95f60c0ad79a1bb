// Test support: the bare HTTP listener on 127.0.0.1.
#include "support/raw_http.h"

#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace varqesh::testing {

namespace {

// The listener gives up after this, should it never be stopped.
constexpr auto kLongestRun = std::chrono::seconds(30);
// Tested before each read, so a head may run past it by less than one 4096-byte buffer and still
// count if its blank line came in that last read.
constexpr size_t kLongestHead = 64 * 1024;
constexpr size_t kLongestBody = 1024 * 1024;

// The value of Content-Length in `head`, 0 when absent.
size_t content_length(const std::string& head) {
  // The leading line break ties the match to the start of a header line, so a name that merely
  // ends in "content-length" does not match.
  static const std::string name = "\r\ncontent-length:";
  for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    if (strncasecmp(head.c_str() + at, name.c_str(), name.size()) == 0) {
      return std::strtoul(head.c_str() + at + name.size(), nullptr, 10);
    }
  }
  return 0;
}

}  // namespace

// The port stays 0 in the bind, so the kernel picks a free one and getsockname writes it back into
// addr.
RawHttpRecorder::RawHttpRecorder(std::string reply_body) : reply_body_(std::move(reply_body)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    // A constructor that throws gets no destructor call, so the socket is closed here.
    if (listen_fd_ >= 0) ::close(listen_fd_);
    throw std::runtime_error("the raw listener could not bind 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, since serve() uses the listening socket at once.
  thread_ = std::thread([this] { serve(); });
}

RawHttpRecorder::~RawHttpRecorder() {
  // serve() sees the flag within about 20 ms when idle, but finishes an answer under way first.
  // The socket is closed only after the join, so the thread never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string RawHttpRecorder::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawHttpRecorder::heads() {
  std::lock_guard lock(mutex_);
  return heads_;
}

void RawHttpRecorder::serve() {
  const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{listen_fd_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

// Reads one request (its head, then as much body as it names) and answers it.
void RawHttpRecorder::answer(int fd) {
  // The five seconds bound each single recv or send, not the whole exchange.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  std::string data;
  char buffer[4096];
  size_t head_end = std::string::npos;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos && data.size() < kLongestHead) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    data.append(buffer, static_cast<size_t>(got));
  }
  if (head_end == std::string::npos) return;
  // Keeps the last header's line break but not the blank line: for "GET / HTTP/1.1", "Host: a" and
  // the blank line, head_end is 23 and the head is 25 bytes.
  const std::string head = data.substr(0, head_end + 2);
  const size_t body_size = std::min(content_length(head), kLongestBody);
  while (data.size() < head_end + 4 + body_size) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    data.append(buffer, static_cast<size_t>(got));
  }
  {
    // Recorded before the reply goes out, so a client that has its answer finds its head in
    // heads().
    std::lock_guard lock(mutex_);
    heads_.push_back(head);
  }
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply_body_.size()) +
      "\r\nConnection: close\r\n\r\n" + reply_body_;
  // send may take only part of the reply, so the loop continues from what was sent.
  for (size_t sent = 0; sent < reply.size();) {
    const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace varqesh::testing
