// Test support: a bare HTTP listener on 127.0.0.1 that keeps each request's head byte for byte,
// which a full HTTP server would tidy away (a header sent with an empty value, for one). Every
// request is answered with status 200 and the same body. Started by the constructor, stopped and
// joined by the destructor; every wait is bounded.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varqesh::testing {

class RawHttpRecorder {
 public:
  explicit RawHttpRecorder(std::string reply_body);
  ~RawHttpRecorder();
  RawHttpRecorder(const RawHttpRecorder&) = delete;
  RawHttpRecorder& operator=(const RawHttpRecorder&) = delete;

  // "http://127.0.0.1:<port>".
  std::string base_url() const;
  // The head of every request received (request line and headers, up to the blank line), as sent.
  std::vector<std::string> heads();

 private:
  void serve();
  void answer(int fd);

  std::string reply_body_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace varqesh::testing
