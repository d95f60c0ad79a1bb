// Test support: the fake outside service on 127.0.0.1.
#include "support/fake_service.h"

#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace varqesh::testing {

namespace {

// Shared by Gate::wait and the constructor's start-up wait, so neither can hang a test run
// forever.
constexpr auto kBound = std::chrono::seconds(10);

// Owns both handles. OpenSSL's free functions accept null, so a pair left half filled by a throw
// is still released.
struct SelfSignedKey {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~SelfSignedKey() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// A certificate for 127.0.0.1 signed by its own key: valid in form, trusted by nobody.
void make_self_signed(SelfSignedKey& out) {
  out.key = EVP_EC_gen("P-256");
  out.cert = X509_new();
  if (!out.key || !out.cert) throw std::runtime_error("no key or certificate");
  // The version field counts from zero: 2 means X.509 v3.
  X509_set_version(out.cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(out.cert), 24 * 3600);
  X509_set_pubkey(out.cert, out.key);
  X509_NAME* name = X509_get_subject_name(out.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject is what makes it self-signed. Signing comes last because the signature
  // covers the fields set above.
  X509_set_issuer_name(out.cert, name);
  if (X509_sign(out.cert, out.key, EVP_sha256()) == 0) throw std::runtime_error("signing failed");
}

}  // namespace

void Gate::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  opened_.notify_all();
}

bool Gate::wait() {
  std::unique_lock lock(mutex_);
  // The predicate is tested under the lock before sleeping, so an open() that came first is not
  // missed. On timeout the result is the current open_, normally false.
  return opened_.wait_for(lock, kBound, [this] { return open_; });
}

FakeService::FakeService(Handler handler, bool tls) : tls_(tls), handler_(std::move(handler)) {
  if (tls) {
    SelfSignedKey pair;
    make_self_signed(pair);
    // The server's TLS context holds its own references, so the pair may be freed at the end of
    // this block.
    server_ = std::make_unique<httplib::SSLServer>(pair.cert, pair.key);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({req.method, req.target, req.headers, req.body});
      // The handler is copied under the lock but called outside it. One that waits at a Gate
      // therefore does not block requests(), set_handler() or other requests.
      handler = handler_;
    }
    handler(req, res);
  };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  // Binding here, before the thread starts, makes the port known and the base URL usable once the
  // constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake service found no port");
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() acts only on a running server, so the constructor waits for the loop; otherwise a quick
  // destructor could join a thread that never ends.
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

FakeService::~FakeService() {
  server_->stop();
  listener_.join();
}

std::string FakeService::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<ReceivedRequest> FakeService::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Applies to requests recorded from now on; one already being served keeps the handler it copied.
// The recorded requests stay.
void FakeService::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

int closed_local_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed sin_port asks the kernel for a free port, which getsockname then reads back.
  // listen() is never called on the socket.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace varqesh::testing
