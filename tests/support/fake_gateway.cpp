// The fake SMS gateway over cpp-httplib.
#include "support/fake_gateway.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <strings.h>

#include <chrono>
#include <stdexcept>

namespace varqesh::testing {

namespace {

// A held request is released at the latest after this, should the fake never be stopped.
constexpr auto kLongestHold = std::chrono::seconds(20);

// A self-signed certificate for 127.0.0.1 with its key, made afresh.
struct SelfSigned {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  SelfSigned() {
    key = EVP_RSA_gen(2048);
    cert = X509_new();
    if (!key || !cert) throw std::runtime_error("self-signed certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

}  // namespace

std::string GatewayRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "<absent>";
}

FakeGateway::FakeGateway(Responder responder, bool tls) : responder_(std::move(responder)) {
  if (tls) {
    SelfSigned self_signed;
    server_ = std::make_unique<httplib::SSLServer>(self_signed.cert, self_signed.key);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    GatewayRequest noted{req.method, req.target, req.body, {}};
    for (const auto& [key, value] : req.headers) {
      // The server notes the connection's ends among the headers; they were never sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
      noted.headers.emplace(key, value);
    }
    size_t index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index = requests_.size();
      requests_.push_back(noted);
    }
    const GatewayAnswer answer = responder_ ? responder_(noted, index) : GatewayAnswer{};
    if (answer.silent) {
      std::unique_lock<std::mutex> lock(mutex_);
      stopping_cv_.wait_for(lock, kLongestHold, [this] { return stopping_; });
      return;
    }
    res.status = answer.status;
    if (!answer.location.empty()) res.set_header("Location", answer.location);
    res.set_content(answer.body, answer.content_type.c_str());
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("the fake gateway could not bind 127.0.0.1");
  base_url_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
  // The socket listens from here on; connections wait in its backlog until the loop accepts them.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() takes effect only once the accept loop runs, so the destructor must not come before it.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeGateway::~FakeGateway() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<GatewayRequest> FakeGateway::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace varqesh::testing
