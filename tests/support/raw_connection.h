// Test support: a bare TCP connection to a server on the loopback interface, to speak HTTP byte by
// byte where a client library would tidy the exchange away (a body that never comes, requests sent
// without waiting for their answers, a head a byte at a time). Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace varqesh::testing {

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port`, from `source` (another loopback address, as another PC of the
  // office would come from its own address) when given. Sends give up after ten seconds.
  explicit RawConnection(uint16_t port, const char* source = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (source != nullptr) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, source, &from.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  // Sends every byte; false when the connection refused some.
  bool send(std::string_view bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Tells the server that nothing more comes (a half-close): the connection can still read.
  void shut_writing() { ::shutdown(fd_, SHUT_WR); }

  // Everything the server writes until it has been silent for `quiet_ms` or closes the connection
  // (then `closed` is set).
  std::string read_replies(int quiet_ms, bool& closed) {
    std::string out;
    char buf[65536];
    closed = false;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) return out;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) {
        closed = true;
        return out;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  }

  // Reads (and keeps) what the server writes until it closes the connection; false when it is still
  // open after `limit`.
  bool read_until_closed(std::chrono::milliseconds limit, std::string* got = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return true;
      if (got != nullptr) got->append(buf, static_cast<size_t>(n));
    }
    return false;
  }

  // One whole answer: its head, and the body its Content-Length gives (none without one). Empty
  // when the server closes the connection first, or the answer is not whole after `limit`; nothing
  // after the answer is read.
  std::string read_answer(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string got;
    char byte;
    for (;;) {
      if (const size_t head_end = got.find("\r\n\r\n"); head_end != std::string::npos) {
        const size_t body = answer_body_length(got.substr(0, head_end));
        if (got.size() == head_end + 4 + body) return got;
      }
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return {};
      // A byte at a time, so that nothing of what follows the answer is taken with it.
      if (::read(fd_, &byte, 1) != 1) return {};
      got.push_back(byte);
    }
  }

  // True when the server has closed the connection already; never waits. Whatever the server has
  // written and was not read yet is read and dropped first, so that an answer left unread does not
  // hide the close behind it.
  bool closed_now() {
    char buf[65536];
    for (int i = 0; i < 64; ++i) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return true;
      if (n < 0 && errno != EINTR) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
    return false;  // still writing: open
  }

 private:
  // The Content-Length of an answer's head (its letters in any case); 0 without one.
  static size_t answer_body_length(std::string head) {
    for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t at = head.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }

  int fd_ = -1;
  bool connected_ = false;
};

// An answer read off a bare connection: status 0 when none came.
struct RawReply {
  int status = 0;
  std::string head;  // the status line and the headers
  std::string body;
};

// Sends `request` while the answer is read, until the server closes the connection (at most 20 s):
// for a request whose body the server refuses unread, answering before the body is through and
// closing the connection, where a client library that writes the whole body first gets no answer.
inline RawReply exchange_until_closed(uint16_t port, const std::string& request) {
  RawConnection connection(port);
  RawReply out;
  if (!connection.connected()) return out;
  std::thread sender([&] { connection.send(request); });
  std::string reply;
  connection.read_until_closed(std::chrono::seconds(20), &reply);
  sender.join();
  const size_t head_end = reply.find("\r\n\r\n");
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return out;
  out.status = std::atoi(reply.c_str() + 9);
  out.head = reply.substr(0, head_end);
  out.body = reply.substr(head_end + 4);
  return out;
}

// How many times `what` occurs in `text`.
inline size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace varqesh::testing
