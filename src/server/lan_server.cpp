// The LAN server over cpp-httplib: the listening socket, the server's threads, the CORS policy, the
// router (paths, methods, body media types) and the glue between HTTP and the route handlers of
// server/routes.h. Also the start-up's one server.
#include "server/lan_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "server/request_body.h"
#include "server/routes.h"

namespace varqesh {

namespace {

// Threads that serve connections. A kept-alive connection holds one while it is idle, and a
// request waiting for the request lock holds one, so there are more than the processors.
size_t serving_threads() { return std::max<size_t>(16, 2 * std::thread::hardware_concurrency()); }

// The library's default asks for SO_REUSEPORT, with which a second program could bind the same
// port and take a share of the connections. SO_REUSEADDR alone lets a restarted server bind again
// while old connections linger, and still refuses a port that another socket listens on.
void exclusive_socket_options(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

enum class RouteId { Health, Login, Reset, Logout, Invoke };

struct RouteEntry {
  const char* path;
  RouteId id;
  const char* method;
  const char* allow;  // the Allow header of a 405
  bool json_body;
};

constexpr RouteEntry kRoutes[] = {
    {"/api/health", RouteId::Health, "GET", "GET,HEAD", false},
    {"/api/auth/login", RouteId::Login, "POST", "POST", true},
    {"/api/auth/reset-with-recovery-code", RouteId::Reset, "POST", "POST", true},
    {"/api/auth/logout", RouteId::Logout, "POST", "POST", false},
    {"/api/invoke", RouteId::Invoke, "POST", "POST", true},
};

const RouteEntry* find_route(const std::string& path) {
  for (const RouteEntry& r : kRoutes) {
    if (path == r.path) return &r;
  }
  return nullptr;
}

bool method_fits(const RouteEntry& route, const std::string& method) {
  return method == route.method || (route.id == RouteId::Health && method == "HEAD");
}

void set_plain_text(httplib::Response& res, int status, std::string text) {
  res.status = status;
  res.body = std::move(text);
  res.set_header("Content-Type", "text/plain; charset=utf-8");
}

// Texts of refusals that the HTTP layer makes without a body of its own.
const char* refusal_text(int status) {
  switch (status) {
    case 400: return "Bad request";
    case 413: return "Failed to buffer the request body: length limit exceeded";
    case 415: return "Unsupported media type";
    case 500: return "Internal server error";
    default: return nullptr;
  }
}

// httplib's server with access to its listening socket, to close one that was bound but never served.
class HttpServer : public httplib::Server {
 public:
  void close_unserved_socket() {
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) ::close(sock);
  }
};

}  // namespace

struct LanServer::Impl {
  Impl(AppHandle& app, LanServerOptions opts)
      : options(std::move(opts)),
        state(app, options.dispatch ? options.dispatch : LanDispatchFn(lan_dispatch), options.sessions_per_user,
              options.clock) {
    configure();
  }

  bool origin_allowed(const std::string& origin) const {
    return origin == kPageOrigin ||
           std::find(options.extra_origins.begin(), options.extra_origins.end(), origin) != options.extra_origins.end();
  }

  // Screens a request before its body is read. A request that carries a body must not be answered
  // before the body is read: the HTTP layer reads no further than it had buffered, so the rest of the
  // body would be taken for the connection's next request (its reply going to the client's next
  // request, and a request written inside the body running unscreened). So where the HTTP layer
  // reads the body before the handler (POST, PUT, PATCH), a refusal waits for it and the handler
  // gives it (deferred_answer); where it does not (other methods) or must not (compressed bodies,
  // which are never unpacked), the reply tells the client that the connection ends (the HTTP layer
  // offers no way to close it from here). A page of another site can make a browser send a body
  // only in such a POST (any other method, or a Content-Encoding, needs a preflight, which is
  // refused), so no page can slip a request past the screen.
  httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res) const {
    using R = httplib::Server::HandlerResponse;
    deferred_answer().reset();
    const R answer = screen_request(req, res);
    // A body in chunks has no length to check before it is read, and the HTTP layer would buffer any
    // length of it: unless refused already, it is refused as over the limit, whatever its size, and
    // never read.
    if (req.has_header("Transfer-Encoding")) {
      if (answer == R::Unhandled) set_plain_text(res, 413, refusal_text(413));
      res.set_header("Connection", "close");
      return R::Handled;
    }
    if (!declares_body(req)) return answer;
    const bool compressed = req.has_header("Content-Encoding") && req.get_header_value("Content-Encoding") != "identity";
    const bool body_read_first = !compressed && (req.method == "POST" || req.method == "PUT" || req.method == "PATCH");
    if (body_read_first) {
      if (answer == R::Handled) {
        deferred_answer() = std::move(res);
        res = httplib::Response();
      }
      return R::Unhandled;
    }
    res.set_header("Connection", "close");
    return answer;
  }

  // True when the request says it has a body of a length other than zero.
  static bool declares_body(const httplib::Request& req) {
    const std::string length = req.get_header_value("Content-Length");
    return !length.empty() && length.find_first_not_of('0') != std::string::npos;
  }

  // The reply that screen() prepared for a request whose body the HTTP layer reads first; it is
  // given by whichever handler runs (a route's, or the catch-all one for paths and methods without a
  // route), on the thread that serves the connection and screened the request.
  static std::optional<httplib::Response>& deferred_answer() {
    thread_local std::optional<httplib::Response> answer;
    return answer;
  }

  // Gives the deferred reply, if there is one.
  static bool give_deferred_answer(httplib::Response& res) {
    std::optional<httplib::Response>& answer = deferred_answer();
    if (!answer) return false;
    res = std::move(*answer);
    answer.reset();
    return true;
  }

  // CORS, then the router's refusals; everything that passes goes on to the route's handler.
  httplib::Server::HandlerResponse screen_request(const httplib::Request& req, httplib::Response& res) const {
    using R = httplib::Server::HandlerResponse;
    res.set_header("Vary", "origin, access-control-request-method, access-control-request-headers");
    const bool has_origin = req.has_header("Origin");
    if (has_origin) {
      const std::string origin = req.get_header_value("Origin");
      if (req.get_header_value_count("Origin") != 1 || !origin_allowed(origin)) {
        set_plain_text(res, 403, "Cross-origin request refused");
        return R::Handled;
      }
      res.set_header("Access-Control-Allow-Origin", origin);
    }
    if (req.method == "OPTIONS") {
      if (has_origin) {
        res.set_header("Access-Control-Allow-Methods", "*");
        res.set_header("Access-Control-Allow-Headers", "*");
      }
      res.status = 200;
      return R::Handled;
    }
    const RouteEntry* route = find_route(req.path);
    if (route == nullptr) {
      res.status = 404;
      return R::Handled;
    }
    if (!method_fits(*route, req.method)) {
      res.status = 405;
      res.set_header("Allow", route->allow);
      return R::Handled;
    }
    // Refused before the body is read: a compressed body is never unpacked.
    if (req.has_header("Content-Encoding") && req.get_header_value("Content-Encoding") != "identity") {
      set_plain_text(res, 415, "Compressed request bodies are not accepted");
      return R::Handled;
    }
    if (route->json_body && !is_json_media_type(req.get_header_value("Content-Type"))) {
      set_plain_text(res, 415, "Expected request with `Content-Type: application/json`");
      return R::Handled;
    }
    return R::Unhandled;
  }

  LanRequest route_request(const httplib::Request& req) const {
    LanRequest out;
    out.remote_address = req.remote_addr;
    if (req.has_header("X-Session-Token")) out.session_header = req.get_header_value("X-Session-Token");
    out.body = req.body;
    return out;
  }

  static void write_answer(httplib::Response& res, LanAnswer answer) {
    res.status = answer.status;
    if (answer.retry_after_seconds) res.set_header("Retry-After", std::to_string(*answer.retry_after_seconds));
    res.set_header("Content-Type", answer.content_type);
    res.body = std::move(answer.body);
  }

  template <class Route>
  httplib::Server::Handler handler(Route route) {
    return [this, route](const httplib::Request& req, httplib::Response& res) {
      if (give_deferred_answer(res)) return;
      write_answer(res, route(state, route_request(req)));
    };
  }

  void configure() {
    const size_t threads = serving_threads();
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_address_family(AF_INET);
    http.set_socket_options(exclusive_socket_options);
    // Without it, each small reply on a kept-alive connection waits for the delayed acknowledgement.
    http.set_tcp_nodelay(true);
    http.set_payload_max_length(kMaxBodyBytes);
    http.set_keep_alive_max_count(std::numeric_limits<int>::max());
    // An idle kept-alive connection holds a serving thread, and stopping the server waits for it.
    http.set_keep_alive_timeout(2);
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return screen(req, res); });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
      lan_failure_text(e);  // writes the description to standard error
      set_plain_text(res, 500, refusal_text(500));
    });
    http.set_error_handler(httplib::Server::Handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      if (const char* text = refusal_text(res.status)) set_plain_text(res, res.status, text);
    }));
    http.Get("/api/health", [](const httplib::Request&, httplib::Response& res) { write_answer(res, lan_route_health()); });
    http.Post("/api/auth/login", handler(lan_route_login));
    http.Post("/api/auth/reset-with-recovery-code", handler(lan_route_reset_admin));
    http.Post("/api/auth/logout", handler(lan_route_logout));
    http.Post("/api/invoke", handler(lan_route_invoke));
    // Requests to no route, or with a method no route takes, whose refusal waited for the body.
    const httplib::Server::Handler refusal = [](const httplib::Request&, httplib::Response& res) {
      if (!give_deferred_answer(res)) res.status = 404;
    };
    http.Post(".*", refusal);
    http.Put(".*", refusal);
    http.Patch(".*", refusal);
  }

  LanServerOptions options;
  ServerState state;
  HttpServer http;
  std::atomic<uint16_t> port{0};
  std::atomic<bool> bound{false};
  std::atomic<bool> serving{false};
  std::atomic<bool> stopping{false};
  std::atomic<bool> finished{false};
};

LanServer::LanServer(AppHandle& app, LanServerOptions options)
    : impl_(std::make_unique<Impl>(app, std::move(options))) {}

LanServer::~LanServer() {
  stop();
  if (!impl_->serving) impl_->http.close_unserved_socket();
}

bool LanServer::bind(std::string& error) {
  errno = 0;
  int port = impl_->options.port;
  bool ok = false;
  if (port == 0) {
    port = impl_->http.bind_to_any_port(impl_->options.host);
    ok = port > 0;
  } else {
    ok = impl_->http.bind_to_port(impl_->options.host, port);
  }
  if (!ok) {
    error = errno != 0 ? std::generic_category().message(errno) : "the address cannot be bound";
    return false;
  }
  impl_->port = static_cast<uint16_t>(port);
  impl_->bound = true;
  return true;
}

uint16_t LanServer::port() const { return impl_->port; }

void LanServer::serve() {
  impl_->serving = true;
  if (impl_->bound && !impl_->stopping) impl_->http.listen_after_bind();
  impl_->finished = true;
}

void LanServer::stop() {
  impl_->stopping = true;
  // A serve() that has begun but not yet started listening would miss the stop.
  while (impl_->serving && !impl_->finished && !impl_->http.is_running()) std::this_thread::yield();
  impl_->http.stop();
}

size_t LanServer::requests_waiting() const { return impl_->state.request_lock.waiting(); }

size_t LanServer::session_count() const { return impl_->state.sessions.size(); }

namespace {

// The start-up's server and its thread. Stopped when the program ends, before the application
// handle that its requests use goes away.
struct StartedServer {
  std::mutex mutex;
  std::unique_ptr<LanServer> server;
  std::thread thread;

  ~StartedServer() { stop(); }

  void stop() {
    std::unique_ptr<LanServer> running;
    std::thread serving;
    {
      std::lock_guard<std::mutex> lock(mutex);
      running = std::move(server);
      serving = std::move(thread);
    }
    if (running) running->stop();
    if (serving.joinable()) serving.join();
  }
};

StartedServer& started_server() {
  static StartedServer slot;
  return slot;
}

}  // namespace

void start_lan_server(AppHandle& app, uint16_t port) {
  StartedServer& slot = started_server();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.server) return;  // once per process
  LanServerOptions options;
  options.port = port;
  auto server = std::make_unique<LanServer>(app, std::move(options));
  const std::string address = "0.0.0.0:" + std::to_string(port);
  slot.thread = std::thread([server = server.get(), address] {
    std::string error;
    if (!server->bind(error)) {
      std::cerr << "Failed to bind HTTP server: " << error << std::endl;
      return;
    }
    std::cout << "[Server] HTTP server listening on " << address << std::endl;
    try {
      server->serve();
    } catch (const std::exception& e) {
      std::cerr << "HTTP server error: " << e.what() << std::endl;
    }
  });
  slot.server = std::move(server);
}

void stop_lan_server() { started_server().stop(); }

}  // namespace varqesh
