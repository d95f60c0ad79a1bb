// Test support: a fake SMS gateway, a real HTTP server on 127.0.0.1 (a free port) that notes every
// request and answers each with what the test's responder says. An answer may be silent: the
// handler then holds the request open until the fake is stopped, so a client sees a gateway that
// accepted the connection and never answers. With `tls` the fake speaks https with a fresh
// self-signed certificate, which no verifying client may accept. Everything stops in the destructor.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace varqesh::testing {

struct GatewayRequest {
  std::string method;
  std::string path;  // with the query, if any
  std::string body;
  std::multimap<std::string, std::string> headers;  // names as sent
  // The value of a header by name, ignoring case; "<absent>" when it was not sent.
  std::string header(const std::string& name) const;
};

struct GatewayAnswer {
  int status = 200;
  std::string body = R"({"status":"ok"})";
  std::string content_type = "application/json";
  std::string location;  // a Location header, for redirects
  bool silent = false;
};

class FakeGateway {
 public:
  // Answers the index-th request (from 0).
  using Responder = std::function<GatewayAnswer(const GatewayRequest& request, size_t index)>;

  explicit FakeGateway(Responder responder = {}, bool tls = false);
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  // "http://127.0.0.1:PORT" (or https).
  std::string base_url() const { return base_url_; }
  std::vector<GatewayRequest> requests() const;

 private:
  Responder responder_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string base_url_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::vector<GatewayRequest> requests_;
};

}  // namespace varqesh::testing
