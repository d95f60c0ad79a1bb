// The LAN server over libmicrohttpd: the listening socket, the HTTP threads, the CORS policy, the
// router (paths, methods, body media types and lengths), the hand-over of the locked routes' turns
// to the request lock and back, and the glue between HTTP and the route handlers of server/routes.h.
// Also the start-up's one server.
//
// The library calls the request handler first once the head is in (nothing of the body is read yet),
// then with each piece of the body, then once more when the body is whole. Everything that can be
// refused without the body is decided at the first call: a refusal that leaves the connection
// usable waits for the body (no more than the limit, and within the receive time) and is given at
// the last call, so that no part of the body is ever taken for a request of its own; a body that
// will never be read (too long, in chunks, compressed, or on a method without one) is not waited
// for: its refusal goes at once (an answer queued at the first call ends the connection). A locked
// route's turn runs on the request lock's thread while its connection is suspended, so the HTTP
// thread goes on with the other connections; the turn's end resumes it. A connection that is alone
// on its HTTP thread, finding the lock free, has its turn run by that thread instead.
//
// The library does not accept connections itself: the server's door does (server/door.h), so that
// the server decides who comes in before the library has a connection. The library's own limits
// cannot do that: past its connection limit it closes every newcomer unanswered, whoever holds the
// places (a few addresses that send their heads slowly would shut out the office), and past its
// limit per address it closes without a word. The door asks the connection watch
// (server/connection_watch.h), which holds the limits per address and in all, and makes room in a
// full server by shutting down the connection that has sent the least for the longest; it answers
// the refused ones 503 itself, and hands the admitted ones to an HTTP thread. Each HTTP thread is a
// library server of its own, without a listening socket, woken through the library's inter-thread
// channel for each connection given to it (MHD_add_connection); the door, not the library, chooses
// the thread, so that no connection is given to a thread busy with a command. A library server's
// own connection limit is set beyond anything the watch admits, so that it never refuses a
// connection behind the watch's back; each connection's stage (head, body, answer, a signed-in
// user's answer) is told to the watch from the callbacks below.
#include "server/lan_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "server/connection_watch.h"
#include "server/door.h"
#include "server/request_body.h"
#include "server/routes.h"
#include "util/lazy_library.h"

namespace varqesh {

namespace {

// The libmicrohttpd functions the server calls, found when the first server starts: the library is
// opened then (util/lazy_library.h), not when the program starts.
struct Microhttpd {
  decltype(&::MHD_add_response_header) add_response_header = nullptr;
  decltype(&::MHD_get_connection_info) get_connection_info = nullptr;
  decltype(&::MHD_add_connection) add_connection = nullptr;
  decltype(&::MHD_suspend_connection) suspend_connection = nullptr;
  decltype(&::MHD_stop_daemon) stop_daemon = nullptr;
  decltype(&::MHD_start_daemon) start_daemon = nullptr;
  decltype(&::MHD_resume_connection) resume_connection = nullptr;
  decltype(&::MHD_queue_response) queue_response = nullptr;
  decltype(&::MHD_get_connection_values_n) get_connection_values_n = nullptr;
  decltype(&::MHD_destroy_response) destroy_response = nullptr;
  decltype(&::MHD_create_response_from_buffer_with_free_callback_cls)
      create_response_from_buffer_with_free_callback_cls = nullptr;
  decltype(&::MHD_create_response_from_buffer) create_response_from_buffer = nullptr;
  bool ok = false;
  std::string error;  // why the library is not there, when it is not
};

const Microhttpd& mhd() {
  static const Microhttpd api = [] {
    Microhttpd m;
    LazyLibrary lib("libmicrohttpd.so.12");
    m.ok = lib.find(m.add_response_header, "MHD_add_response_header") &&
           lib.find(m.get_connection_info, "MHD_get_connection_info") &&
           lib.find(m.add_connection, "MHD_add_connection") &&
           lib.find(m.suspend_connection, "MHD_suspend_connection") && lib.find(m.stop_daemon, "MHD_stop_daemon") &&
           lib.find(m.start_daemon, "MHD_start_daemon") && lib.find(m.resume_connection, "MHD_resume_connection") &&
           lib.find(m.queue_response, "MHD_queue_response") &&
           lib.find(m.get_connection_values_n, "MHD_get_connection_values_n") &&
           lib.find(m.destroy_response, "MHD_destroy_response") &&
           lib.find(m.create_response_from_buffer_with_free_callback_cls,
                    "MHD_create_response_from_buffer_with_free_callback_cls") &&
           lib.find(m.create_response_from_buffer, "MHD_create_response_from_buffer");
    m.error = lib.error();
    return m;
  }();
  return api;
}

// HTTP threads, one per core (two at least, sixteen at most), each watching its share of the
// connections: reading, writing, the checks before the request lock, and the command of a
// connection that is alone on its thread. The more threads, the more often a connection is. Each
// is a library server of its own (one thread over epoll), so that the door chooses the thread of
// each connection: the one with the fewest, and never one that is running a command.
unsigned http_threads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 16u); }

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

const RouteEntry* find_route(std::string_view path) {
  for (const RouteEntry& r : kRoutes) {
    if (path == r.path) return &r;
  }
  return nullptr;
}

bool method_fits(const RouteEntry& route, std::string_view method) {
  return method == route.method || (route.id == RouteId::Health && method == "HEAD");
}

// Methods whose body is read (and, when refused, waited for): a page of another site can make a
// browser send a body without a preflight only in a POST.
bool reads_body(std::string_view method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kTooLongText = "Failed to buffer the request body: length limit exceeded";

LanAnswer plain_answer(int status, std::string text) {
  return LanAnswer{status, std::move(text), kPlainText, std::nullopt};
}
// An answer with an empty body and no content type (404, 405, a preflight).
LanAnswer bare_answer(int status) { return LanAnswer{status, {}, {}, std::nullopt}; }

// What the first handler call reads of a request's head. Names are matched in any letter case;
// where a header comes more than once, its first value counts.
struct RequestHead {
  int origin_count = 0;
  std::string origin;
  std::optional<std::string> session_header;
  std::string content_type;
  std::string content_encoding;
  std::optional<std::string> content_length;
  bool chunked = false;  // any Transfer-Encoding

  static MHD_Result take(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
                         size_t value_size) {
    auto& head = *static_cast<RequestHead*>(cls);
    const std::string_view name(key, key_size);
    const auto is = [&](std::string_view wanted) {
      return name.size() == wanted.size() && strncasecmp(name.data(), wanted.data(), wanted.size()) == 0;
    };
    // The value with every byte it had, a NUL included (which makes a token unusable).
    std::string text = value != nullptr ? std::string(value, value_size) : std::string();
    if (is("Origin")) {
      if (head.origin_count++ == 0) head.origin = std::move(text);
    } else if (is("X-Session-Token")) {
      if (!head.session_header) head.session_header = std::move(text);
    } else if (is("Content-Type")) {
      if (head.content_type.empty()) head.content_type = std::move(text);
    } else if (is("Content-Encoding")) {
      if (head.content_encoding.empty()) head.content_encoding = std::move(text);
    } else if (is("Content-Length")) {
      if (!head.content_length) head.content_length = std::move(text);
    } else if (is("Transfer-Encoding")) {
      head.chunked = true;
    }
    return MHD_YES;
  }

  bool compressed() const { return !content_encoding.empty() && content_encoding != "identity"; }

  // The announced length of the body; none when it is absent, and the largest value when it does
  // not read as a number (the library refuses such a request itself).
  std::optional<uint64_t> body_length() const {
    if (!content_length) return std::nullopt;
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(content_length->data(), content_length->data() + content_length->size(), n);
    return ec == std::errc() && end == content_length->data() + content_length->size() ? n : UINT64_MAX;
  }
};

// One request, from its head to its answer.
struct Exchange {
  const RouteEntry* route = nullptr;
  std::string method;
  std::string origin;  // the allowed origin, echoed in every answer; empty: none
  bool preflight = false;
  bool close_after = false;
  bool keep_body = false;  // a route reads it
  std::string body;
  std::optional<std::string> session_header;
  std::string remote_address;
  // A refusal to give once the body is in, or the answer settled by a turn.
  std::optional<LanAnswer> answer;
  std::optional<LanReply> settled;
  bool turn_queued = false;
};

const sockaddr_in* client_socket_address(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = mhd().get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr || info->client_addr->sa_family != AF_INET) return nullptr;
  return reinterpret_cast<const sockaddr_in*>(info->client_addr);
}

std::string client_address(MHD_Connection* connection) {
  const sockaddr_in* in = client_socket_address(connection);
  char text[INET_ADDRSTRLEN] = {};
  return in != nullptr && inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr ? std::string(text)
                                                                                          : std::string();
}

// True when the client has closed its side of the connection: it sends nothing more.
bool client_has_finished(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = mhd().get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  char byte;
  return info != nullptr && ::recv(info->connect_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Descriptors the rest of the program may hold besides the LAN server's: the book and its journal,
// attachments and backups being written, the window's own.
constexpr rlim_t kOtherDescriptors = 256;

// Descriptors a server of `connections` uses at most: its connections, those shut down to make
// room and not yet closed, the refused ones the door keeps a moment, and the threads' own.
rlim_t descriptors_for(unsigned connections) {
  return rlim_t{connections} + ConnectionWatch::kMostDropping + ConnectionDoor::kMostRefusedKept +
         4 * rlim_t{http_threads()} + 8;
}

// Raises the process's soft limit of open files, within its hard limit, to what a server of
// `connections` needs beside the rest of the program.
void raise_descriptor_limit(unsigned connections) {
  rlimit limit{};
  const rlim_t wanted = descriptors_for(connections) + kOtherDescriptors;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The connections a server may hold within the process's limit of open files, at most `wanted`.
unsigned connections_within_descriptor_limit(unsigned wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t overhead = descriptors_for(0) + kOtherDescriptors;
  const rlim_t room = limit.rlim_cur > overhead ? limit.rlim_cur - overhead : 1;
  return static_cast<unsigned>(std::clamp<rlim_t>(room, 1, wanted));
}

// What the server keeps of one connection: its watch, and the HTTP thread it was given to (the
// library keeps a connection on that thread for its whole life).
struct ConnectionContext {
  ConnectionWatch::Watched* watched;
  size_t thread;
};

ConnectionContext* context_of(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = mhd().get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? static_cast<ConnectionContext*>(info->socket_context) : nullptr;
}

ConnectionWatch::Watched* watched_of(MHD_Connection* connection) {
  const ConnectionContext* context = context_of(connection);
  return context != nullptr ? context->watched : nullptr;
}

}  // namespace

struct LanServer::Impl {
  Impl(AppHandle& app, LanServerOptions opts)
      : options(std::move(opts)),
        state(app, options.dispatch ? options.dispatch : LanDispatchFn(lan_dispatch), options.sessions_per_user,
              options.clock),
        connection_limit(connections_within_descriptor_limit(options.connection_limit)),
        watch({options.receive_limit, options.connections_per_address, connection_limit}) {}

  ~Impl() {
    if (listen_fd >= 0) ::close(listen_fd);
  }

  bool origin_allowed(const std::string& origin) const {
    return origin == kPageOrigin ||
           std::find(options.extra_origins.begin(), options.extra_origins.end(), origin) != options.extra_origins.end();
  }

  // CORS, then the router's refusals: the answer to a request that goes no further than its head.
  std::optional<LanAnswer> screen(const RequestHead& head, std::string_view path, Exchange& ex) const {
    if (head.origin_count > 0) {
      if (head.origin_count != 1 || !origin_allowed(head.origin))
        return plain_answer(403, "Cross-origin request refused");
      ex.origin = head.origin;
    }
    if (ex.method == "OPTIONS") {
      ex.preflight = !ex.origin.empty();
      return bare_answer(200);
    }
    ex.route = find_route(path);
    if (ex.route == nullptr) return bare_answer(404);
    if (!method_fits(*ex.route, ex.method)) return bare_answer(405);
    // A compressed body is never unpacked: a small body could unpack into any size.
    if (head.compressed()) return plain_answer(415, "Compressed request bodies are not accepted");
    if (ex.route->json_body && !is_json_media_type(head.content_type)) {
      return plain_answer(415, "Expected request with `Content-Type: application/json`");
    }
    return std::nullopt;
  }

  // The first call: the head is in. Answers at once, or leaves the request to take its body.
  MHD_Result begin(MHD_Connection* connection, const char* path, Exchange& ex) {
    if (ConnectionWatch::Watched* w = watched_of(connection)) ConnectionWatch::head_received(w);
    RequestHead head;
    mhd().get_connection_values_n(connection, MHD_HEADER_KIND, &RequestHead::take, &head);
    ex.session_header = std::move(head.session_header);
    ex.remote_address = client_address(connection);
    std::optional<LanAnswer> refusal = screen(head, path, ex);
    const std::optional<uint64_t> length = head.body_length();
    const bool has_body = head.chunked || (length && *length > 0);
    // A body in chunks has no length to check before it is read: refused as over the limit,
    // whatever its size, unless refused already.
    if (head.chunked || (length && *length > kMaxBodyBytes)) {
      if (!refusal) refusal = plain_answer(413, kTooLongText);
      return answer_unread(connection, ex, std::move(*refusal));
    }
    const bool body_read = has_body && reads_body(ex.method) && !head.compressed();
    if (has_body && !body_read) {
      // Not read, so never taken for a request of its own: the connection ends with the answer.
      // A route that goes on has a method without a body: the health route's.
      return answer_unread(connection, ex, refusal ? std::move(*refusal) : lan_route_health());
    }
    if (refusal) {
      // Given at the last call, once the body (if any) is in: an answer queued at the first call
      // would end the connection.
      ex.answer = std::move(refusal);
      return MHD_YES;
    }
    ex.keep_body = ex.route->id != RouteId::Logout;  // logout ignores its body
    return MHD_YES;
  }

  MHD_Result answer_unread(MHD_Connection* connection, Exchange& ex, LanAnswer answer) {
    ex.close_after = true;
    return send(connection, ex, std::move(answer));
  }

  // The last call: the body is whole (or the request's turn has ended).
  MHD_Result finish(MHD_Connection* connection, Exchange& ex) {
    if (!ex.turn_queued) {
      if (ConnectionWatch::Watched* w = watched_of(connection)) ConnectionWatch::received(w);
    }
    if (ex.answer) return send(connection, ex, std::move(*ex.answer));
    if (ex.settled) return send(connection, ex, lan_envelope_answer(std::move(*ex.settled)));
    const LanRequest request{ex.remote_address, ex.session_header, ex.body};
    RouteOutcome outcome;
    switch (ex.route->id) {
      case RouteId::Health:
        return send(connection, ex, lan_route_health());
      case RouteId::Logout:
        return send(connection, ex, lan_route_logout(state, request));
      case RouteId::Login:
        outcome = lan_route_login(state, request);
        break;
      case RouteId::Reset:
        outcome = lan_route_reset_admin(state, request);
        break;
      case RouteId::Invoke:
        outcome = lan_route_invoke(state, request);
        break;
    }
    if (outcome.answer) return send(connection, ex, std::move(*outcome.answer));
    // An invoke leaves a turn only once its session is found good: a signed-in user's request.
    if (ex.route->id == RouteId::Invoke) {
      if (ConnectionWatch::Watched* w = watched_of(connection)) ConnectionWatch::answering_signed_in(w);
    }
    // The body is no longer needed: the turn holds what it read of it.
    std::string().swap(ex.body);
    // A connection alone on its HTTP thread makes nobody wait while that thread runs its command: with
    // the lock free, the turn runs here, and its answer goes at once, with no thread woken to run it
    // and none to give the answer back; meanwhile the door gives the thread no new connection.
    // Otherwise it waits on the lock's thread, and this one goes on with its other connections.
    const ConnectionContext* context = context_of(connection);
    if (context != nullptr && claim_thread_if_alone(context->thread)) {
      std::optional<LanReply> settled;
      const bool ran = state.request_lock.run_if_free([&] { settled = run_turn(outcome.turn); });
      release_thread(context->thread);
      if (ran) return send(connection, ex, settled ? lan_envelope_answer(std::move(*settled)) : internal_error());
    }
    ex.turn_queued = true;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++turns_under_way;
    }
    mhd().suspend_connection(connection);
    state.request_lock.queue([this, connection, &ex, turn = std::move(outcome.turn)]() mutable {
      ex.settled = run_turn(turn);
      if (!ex.settled) ex.answer = internal_error();
      // From here on the exchange is the HTTP thread's again, and may be gone at any moment.
      mhd().resume_connection(connection);
      // The last this turn touches of the server: a stop waits for the count under the same mutex.
      // Only a stop is woken, so a turn that ends while the server runs wakes no thread.
      std::lock_guard<std::mutex> lock(mutex);
      if (--turns_under_way == 0 && stopping) changed.notify_all();
    });
    return MHD_YES;
  }

  // Runs a locked route's turn and gives the reply it settled (none when it threw: a 500). What the
  // turn held goes before the answer does (a login's attempt is counted by then), so the client's
  // next request finds everything this one did. The envelope's text is written after the lock.
  static std::optional<LanReply> run_turn(std::function<LanReply()>& turn) {
    std::optional<LanReply> settled;
    try {
      settled = turn();
    } catch (...) {
      lan_failure_text(std::current_exception());  // writes the description to standard error
    }
    turn = nullptr;
    return settled;
  }

  static LanAnswer internal_error() { return plain_answer(500, "Internal server error"); }

  // True, and the thread marked as running a command, when HTTP thread `k` watches no connection
  // but the one it serves now (none given to it is still on its way).
  bool claim_thread_if_alone(size_t k) {
    std::lock_guard<std::mutex> lock(threads_mutex);
    if (threads[k].connections != 1 || threads[k].running_command) return false;
    threads[k].running_command = true;
    return true;
  }

  void release_thread(size_t k) {
    std::lock_guard<std::mutex> lock(threads_mutex);
    threads[k].running_command = false;
  }

  // The HTTP thread a connection is on.
  size_t thread_of(MHD_Connection* connection) const {
    const MHD_ConnectionInfo* info = mhd().get_connection_info(connection, MHD_CONNECTION_INFO_DAEMON);
    for (size_t k = 0; info != nullptr && k < threads.size(); ++k) {
      if (threads[k].daemon == info->daemon) return k;
    }
    return 0;
  }

  // Called by the door: gives an admitted connection to the HTTP thread that watches the fewest and
  // runs no command (at most one runs a command at a time: the request lock's holder).
  bool hand_over(int fd, const sockaddr_in& peer) {
    size_t chosen = 0;
    {
      std::lock_guard<std::mutex> lock(threads_mutex);
      for (size_t k = 1; k < threads.size(); ++k) {
        const auto rank = [&](size_t i) { return std::pair(threads[i].running_command, threads[i].connections); };
        if (rank(k) < rank(chosen)) chosen = k;
      }
      // Counted from now on, so that a command the thread may run meanwhile knows it is not alone.
      ++threads[chosen].connections;
    }
    if (mhd().add_connection(threads[chosen].daemon, fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) ==
        MHD_YES) {
      return true;
    }
    connection_gone(chosen);
    return false;
  }

  void connection_gone(size_t k) {
    std::lock_guard<std::mutex> lock(threads_mutex);
    --threads[k].connections;
  }

  MHD_Result send(MHD_Connection* connection, const Exchange& ex, LanAnswer answer) {
    MHD_Response* response = nullptr;
    if (answer.body.empty()) {
      response = mhd().create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    } else {
      // Handed over as it is, never copied: a long list is tens of megabytes.
      auto* text = new std::string(std::move(answer.body));
      response = mhd().create_response_from_buffer_with_free_callback_cls(
          text->size(), text->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, text);
      if (response == nullptr) delete text;
    }
    if (response == nullptr) return MHD_NO;
    mhd().add_response_header(response, "Vary",
                              "origin, access-control-request-method, access-control-request-headers");
    if (!ex.origin.empty()) mhd().add_response_header(response, "Access-Control-Allow-Origin", ex.origin.c_str());
    if (ex.preflight) {
      mhd().add_response_header(response, "Access-Control-Allow-Methods", "*");
      mhd().add_response_header(response, "Access-Control-Allow-Headers", "*");
    }
    if (answer.status == 405 && ex.route != nullptr) mhd().add_response_header(response, "Allow", ex.route->allow);
    if (answer.retry_after_seconds) {
      mhd().add_response_header(response, "Retry-After", std::to_string(*answer.retry_after_seconds).c_str());
    }
    if (!answer.content_type.empty()) mhd().add_response_header(response, "Content-Type", answer.content_type.c_str());
    // A client that has closed its side sends no further request: its connection ends with the
    // answer. (The library would keep it until its idle time-out when the close came with the
    // request, having read both at once.)
    if (ex.close_after || client_has_finished(connection)) mhd().add_response_header(response, "Connection", "close");
    const MHD_Result queued = mhd().queue_response(connection, static_cast<unsigned>(answer.status), response);
    mhd().destroy_response(response);
    return queued;
  }

  // ---- The library's callbacks ----

  static MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                               const char* upload_data, size_t* upload_data_size, void** request_cls) {
    auto& self = *static_cast<Impl*>(cls);
    auto* ex = static_cast<Exchange*>(*request_cls);
    if (ex == nullptr) {
      ex = new Exchange;
      *request_cls = ex;
      ex->method = method;
      return self.begin(connection, url, *ex);
    }
    if (*upload_data_size != 0) {
      if (ex->keep_body) ex->body.append(upload_data, *upload_data_size);
      *upload_data_size = 0;
      return MHD_YES;
    }
    return self.finish(connection, *ex);
  }

  static void on_request_done(void* cls, MHD_Connection* connection, void** request_cls, MHD_RequestTerminationCode) {
    auto& self = *static_cast<Impl*>(cls);
    delete static_cast<Exchange*>(*request_cls);
    *request_cls = nullptr;
    if (ConnectionWatch::Watched* w = watched_of(connection)) self.watch.ready(w);
  }

  static void on_connection(void* cls, MHD_Connection* connection, void** socket_cls,
                            MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      // Every connection comes from the door, admitted from an IPv4 address, and counted on its
      // thread from then.
      const sockaddr_in* peer = client_socket_address(connection);
      const uint32_t address = peer != nullptr ? peer->sin_addr.s_addr : 0;
      const size_t thread = self.thread_of(connection);
      const MHD_ConnectionInfo* info = mhd().get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info == nullptr) {
        // Its socket unknown, the time of its admission stays until that number is admitted again.
        self.watch.abandoned(-1, address);
        self.connection_gone(thread);
        return;
      }
      *socket_cls = new ConnectionContext{self.watch.opened(info->connect_fd, address), thread};
    } else if (*socket_cls != nullptr) {
      auto* context = static_cast<ConnectionContext*>(*socket_cls);
      self.connection_gone(context->thread);
      self.watch.closed(context->watched);
      delete context;
      *socket_cls = nullptr;
    }
  }

  // Starts the HTTP threads, then the door that gives them connections; false (with nothing left
  // running) when either cannot be started.
  bool start_serving() {
    if (!mhd().ok) {
      std::cerr << "[Server] the HTTP library cannot be used: " << mhd().error << std::endl;
      return false;
    }
    const unsigned idle = static_cast<unsigned>(std::max<int64_t>(options.idle_limit.count(), 1));
    // Each thread may hold everything the watch admits: the library never refuses a connection.
    const unsigned library_limit = connection_limit + ConnectionWatch::kMostDropping;
    threads.resize(http_threads());
    for (HttpThread& thread : threads) {
      thread.daemon = mhd().start_daemon(
          MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC, 0, nullptr,
          nullptr, &Impl::on_request, this, MHD_OPTION_CONNECTION_TIMEOUT, idle, MHD_OPTION_CONNECTION_LIMIT,
          library_limit, MHD_OPTION_NOTIFY_COMPLETED, &Impl::on_request_done, this, MHD_OPTION_NOTIFY_CONNECTION,
          &Impl::on_connection, this, MHD_OPTION_END);
      if (thread.daemon == nullptr) {
        stop_threads();
        return false;
      }
    }
    try {
      door = std::make_unique<ConnectionDoor>(listen_fd, watch,
                                              [this](int fd, const sockaddr_in& peer) { return hand_over(fd, peer); });
    } catch (const std::exception&) {
      stop_threads();
      return false;
    }
    return true;
  }

  void stop_threads() {
    for (HttpThread& thread : threads) {
      if (thread.daemon != nullptr) mhd().stop_daemon(thread.daemon);
    }
    threads.clear();
  }

  struct HttpThread {
    MHD_Daemon* daemon = nullptr;  // set before the door opens, never changed while it is open
    size_t connections = 0;        // given to it and not yet closed; under `threads_mutex`
    bool running_command = false;  // under `threads_mutex`
  };

  LanServerOptions options;
  ServerState state;
  const unsigned connection_limit;  // the options' limit, within the process's limit of open files
  ConnectionWatch watch;
  std::unique_ptr<ConnectionDoor> door;
  int listen_fd = -1;
  std::atomic<uint16_t> port{0};
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;    // under `mutex`
  int turns_under_way = 0;  // under `mutex`
  std::vector<HttpThread> threads;
  std::mutex threads_mutex;
};

LanServer::LanServer(AppHandle& app, LanServerOptions options)
    : impl_(std::make_unique<Impl>(app, std::move(options))) {}

LanServer::~LanServer() { stop(); }

bool LanServer::bind(std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(impl_->options.port);
  if (inet_pton(AF_INET, impl_->options.host.c_str(), &address.sin_addr) != 1) {
    error = "the address cannot be bound";
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::generic_category().message(errno);
    return false;
  }
  // SO_REUSEADDR alone lets a restarted server bind again while old connections linger, and still
  // refuses a port that another socket listens on (SO_REUSEPORT would let a second program share it).
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Taken over by every connection accepted: each small answer leaves at once instead of waiting
  // for the acknowledgement of the one before (40 ms a call on a kept-alive connection).
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    error = std::generic_category().message(errno);
    ::close(fd);
    return false;
  }
  impl_->listen_fd = fd;
  impl_->port = ntohs(address.sin_port);
  return true;
}

uint16_t LanServer::port() const { return impl_->port; }

void LanServer::serve() {
  Impl& s = *impl_;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.stopping || s.listen_fd < 0) return;
  if (!s.start_serving()) {
    std::cerr << "[Server] the HTTP server could not be started" << std::endl;
    return;
  }
  s.changed.wait(lock, [&] { return s.stopping; });
  lock.unlock();
  // No new connection; the turns under way finish and their connections are resumed, since a
  // suspended connection would hold the library's stop.
  s.door.reset();
  lock.lock();
  ::close(s.listen_fd);
  s.listen_fd = -1;
  s.changed.wait(lock, [&] { return s.turns_under_way == 0; });
  lock.unlock();
  s.stop_threads();
}

void LanServer::stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
}

size_t LanServer::requests_waiting() const { return impl_->state.request_lock.waiting(); }

size_t LanServer::session_count() const { return impl_->state.sessions.size(); }

size_t LanServer::connection_count() const { return impl_->watch.size(); }

size_t LanServer::kept_alive_count() const { return impl_->watch.kept_alive(); }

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
  raise_descriptor_limit(options.connection_limit);
  if (const unsigned fits = connections_within_descriptor_limit(options.connection_limit);
      fits < options.connection_limit) {
    std::cerr << "[Server] the process may open too few files: at most " << fits << " LAN connections at once"
              << std::endl;
  }
  auto server = std::make_unique<LanServer>(app, std::move(options));
  const std::string address = "0.0.0.0:" + std::to_string(port);
  slot.thread = std::thread([server = server.get(), address] {
    std::string error;
    if (!server->bind(error)) {
      std::cerr << "Failed to bind HTTP server: " << error << std::endl;
      return;
    }
    std::cout << "[Server] HTTP server listening on " << address << std::endl;
    server->serve();
  });
  slot.server = std::move(server);
}

void stop_lan_server() { started_server().stop(); }

}  // namespace varqesh
