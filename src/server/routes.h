// The LAN server's routes, apart from HTTP: each takes the server's shared state and what the
// route reads of its request, and gives the status and body of the reply. The HTTP layer
// (server/lan_server.cpp) has already answered CORS, unknown paths, wrong methods and bodies that
// are not JSON media; the routes read their own bodies (server/request_body.h).
//
// Replies of the login, reset, logout and invoke routes are the envelope {"success", "data" |
// "error"}, keys in that order; everything inside "data" is written with its keys in ascending byte
// order, at every depth (util/json_text.h: append_json_tree).
//
// The login, reset and invoke routes do their work behind the request lock, one at a time: each
// reads and checks what it can at once (its body, the local-only names, the token, the failure
// throttle) and answers there when that settles the reply; otherwise it leaves a turn, which the
// HTTP layer runs behind the request lock (server/request_lock.h). Inside its turn a route takes the
// current user's scope (areas/auth/current_user.h) and then, in the command, the database lock,
// never the other way round. A turn settles the reply's status and content; its text is written
// after the turn, so the writing holds no other request up. The session table's mutex is only held
// for single lookups. Logins and resets go through the failure throttle (server/throttle.h) before
// the request lock, so a shut-out address never waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/lan_dispatch.h"
#include "server/request_lock.h"
#include "server/sessions.h"
#include "server/throttle.h"

namespace varqesh {

class AppHandle;

// What every request shares, for the life of the server.
struct ServerState {
  ServerState(AppHandle& app, LanDispatchFn dispatch, size_t sessions_per_user, FailureThrottle::Clock clock)
      : app(app), sessions(sessions_per_user), throttle(std::move(clock)), dispatch(std::move(dispatch)) {}

  AppHandle& app;
  SessionTable sessions;
  FailureThrottle throttle;
  LanDispatchFn dispatch;
  // Last, so that it goes first: its thread ends before anything its turns use.
  RequestLock request_lock;
};

// What a route reads of its request.
struct LanRequest {
  std::string remote_address;
  std::optional<std::string> session_header;  // the first X-Session-Token value, if any
  std::string_view body;
};

struct LanAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::optional<int64_t> retry_after_seconds;  // with 429
};

// A reply settled behind the request lock: its status and the envelope's content.
struct LanReply {
  int status = 200;
  Reply reply;
};

// The reply as it is sent: the envelope written as text.
LanAnswer lan_envelope_answer(LanReply reply);

// What a locked route gives: its answer at once, or the turn that settles it behind the request
// lock (run there once, on the lock's thread).
struct RouteOutcome {
  std::optional<LanAnswer> answer;
  std::function<LanReply()> turn;
};

inline constexpr const char* kAuthenticationRequiredText = "Authentication required";
inline constexpr const char* kLocalOnlyText = "Command is local-only";
inline constexpr const char* kLoginNoUserText = "Login failed: no user info";
// The answer to an address shut out by the throttle.
inline constexpr const char* kTooManyAttemptsText =
    "تلاش‌های ناموفق زیاد بود؛ لطفاً کمی بعد دوباره تلاش کنید";
// The answers (503) to a connection refused as it comes: its address holds as many connections as
// one address may, or every connection the server holds is a signed-in user's request being answered.
inline constexpr const char* kTooManyConnectionsText =
    "این رایانه اتصال‌های باز زیادی به سرور دارد؛ لطفاً کمی بعد دوباره تلاش کنید";
inline constexpr const char* kServerFullText =
    "سرور اکنون اتصال تازه‌ای نمی‌پذیرد؛ لطفاً کمی بعد دوباره تلاش کنید";

// Whether a LAN client's command is refused as local-only: a command declared so (file dialogs,
// files and the database of the server PC, its LAN settings), or one of a few names that are no
// command of this program; compared byte for byte.
bool is_local_only_command(std::string_view name);

LanAnswer lan_route_health();
RouteOutcome lan_route_login(ServerState& state, const LanRequest& request);
RouteOutcome lan_route_reset_admin(ServerState& state, const LanRequest& request);
LanAnswer lan_route_logout(ServerState& state, const LanRequest& request);
// Runs the named command through the server's dispatch as the session's user. A successful
// "logout" also ends the calling session (and only it).
RouteOutcome lan_route_invoke(ServerState& state, const LanRequest& request);

}  // namespace varqesh
