// Test support: a fake outside web service on 127.0.0.1 (a cpp-httplib server on a free port), for
// the clients of outside services. It records every request it receives and answers each with the
// test's handler. Started by the constructor, stopped and joined by the destructor; every wait is
// bounded.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varqesh::testing {

// What the fake service received of one request.
struct ReceivedRequest {
  std::string method;
  std::string target;  // the path and the query as sent
  httplib::Headers headers;
  std::string body;
};

// A gate a handler waits at until the test opens it (or 10 seconds pass): a reply held back for as
// long as the test needs it, with no sleep.
class Gate {
 public:
  void open();
  // True when opened in time.
  bool wait();

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class FakeService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // A plain http service; with `tls`, https with a new self-signed certificate for 127.0.0.1, which
  // no client trusts.
  explicit FakeService(Handler handler, bool tls = false);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" ("https://..." with tls).
  std::string base_url() const;
  std::vector<ReceivedRequest> requests();
  void set_handler(Handler handler);

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread listener_;
  std::mutex mutex_;
  Handler handler_;
  std::vector<ReceivedRequest> requests_;
};

// A port of 127.0.0.1 where nothing listens: bound once, then closed.
int closed_local_port();

}  // namespace varqesh::testing
