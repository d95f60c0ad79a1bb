// The route handlers: health, login, the administrator's reset with a recovery code, logout and
// invoke.
#include "server/routes.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "areas/auth/current_user.h"
#include "areas/auth/session.h"
#include "dispatch/lan_params.h"
#include "dispatch/registry.h"
#include "server/request_body.h"
#include "util/json_text.h"

#ifndef VARQESH_VERSION
#error "the build defines VARQESH_VERSION"
#endif

namespace varqesh {

namespace {

// The desktop command that the reset route runs; the users area declares it.
constexpr const char* kResetCommand = "reset_admin_password_with_recovery_code";
constexpr std::string_view kLogoutCommand = "logout";

// Names that are no command of this program but stand on the LAN's list of local-only names (an
// import from a file, its preview, and a switch to another database file): refused as local-only
// all the same, like the commands declared so (dispatch/command.h: .local_only()).
constexpr std::string_view kLocalOnlyNames[] = {"pick_import_file", "preview_import", "connect_database"};

LanReply success_reply(Json data) { return LanReply{200, Reply{true, std::move(data), {}}}; }
LanReply failure_reply(int status, std::string text) {
  return LanReply{status, Reply{false, nullptr, std::move(text)}};
}

LanAnswer success_answer(Json data) { return lan_envelope_answer(success_reply(std::move(data))); }
LanAnswer failure_answer(int status, std::string text) {
  return lan_envelope_answer(failure_reply(status, std::move(text)));
}

RouteOutcome at_once(LanAnswer answer) { return RouteOutcome{std::move(answer), nullptr}; }

LanAnswer refused_body(BodyRefusal refusal) {
  return LanAnswer{refusal.status, std::move(refusal.reason), "text/plain; charset=utf-8", std::nullopt};
}

LanAnswer too_many_attempts(const FailureThrottle::Attempt& attempt) {
  LanAnswer answer = failure_answer(429, kTooManyAttemptsText);
  answer.retry_after_seconds = attempt.retry_after().count();
  return answer;
}

}  // namespace

LanAnswer lan_envelope_answer(LanReply settled) {
  Reply& reply = settled.reply;
  // A long list already written as text (in the LAN's key order) goes in as it stands.
  if (reply.ok && reply.text) {
    return LanAnswer{settled.status, wrap_json_text(R"({"success":true,"data":)", std::move(*reply.text), "}"),
                     "application/json", std::nullopt};
  }
  std::string out;
  if (reply.ok) {
    out = R"({"success":true,"data":)";
    append_json_tree(out, reply.value, KeyOrder::Ascending);
  } else {
    out = R"({"success":false,"error":)";
    append_json_tree(out, Json(std::move(reply.error)), KeyOrder::Ascending);
  }
  out += '}';
  return LanAnswer{settled.status, std::move(out), "application/json", std::nullopt};
}

bool is_local_only_command(std::string_view name) {
  const CommandEntry* entry = CommandTable::global().find(name);
  if (entry != nullptr) return entry->lan_side == LanSide::LocalOnly;
  return std::find(std::begin(kLocalOnlyNames), std::end(kLocalOnlyNames), name) != std::end(kLocalOnlyNames);
}

LanAnswer lan_route_health() {
  // Built as a JSON value: keys in ascending byte order.
  std::string out;
  append_json_tree(out, Json{{"status", "ok"}, {"version", VARQESH_VERSION}}, KeyOrder::Ascending);
  return LanAnswer{200, std::move(out), "application/json", std::nullopt};
}

RouteOutcome lan_route_login(ServerState& state, const LanRequest& request) {
  auto body = read_request_body<LoginRequest>(request.body);
  if (auto* refusal = std::get_if<BodyRefusal>(&body)) return at_once(refused_body(std::move(*refusal)));

  // Counted as failed unless the turn succeeds; shared with the turn, which outlives this call.
  auto attempt = std::make_shared<FailureThrottle::Attempt>(state.throttle, request.remote_address);
  if (!attempt->allowed()) return at_once(too_many_attempts(*attempt));

  return RouteOutcome{std::nullopt, [&state, login = std::get<LoginRequest>(std::move(body)), attempt]() -> LanReply {
                        SessionInfo session;
                        std::optional<std::string> stamp;
                        try {
                          // The check names the scope's user, so the session read next is the new user's; the
                          // desktop's login is never touched.
                          RemoteUserScope scope(std::nullopt);
                          check_login(state.app, login.username, login.password);
                          session = load_session_info(state.app);
                          if (session.user) stamp = login_stamp(state.app, session.user->id);
                        } catch (...) {
                          return failure_reply(401, lan_failure_text(std::current_exception()));
                        }
                        attempt->succeeded();
                        if (!session.user || !stamp) return failure_reply(200, kLoginNoUserText);
                        // Stored within the turn, so the next request already finds the session.
                        const std::string token = state.sessions.create(session.user->id, std::move(*stamp));
                        return success_reply(Json{{"session", session.to_json()}, {"token", token}});
                      }};
}

RouteOutcome lan_route_reset_admin(ServerState& state, const LanRequest& request) {
  auto body = read_request_body<ResetAdminPasswordRequest>(request.body);
  if (auto* refusal = std::get_if<BodyRefusal>(&body)) return at_once(refused_body(std::move(*refusal)));
  const ResetAdminPasswordRequest& reset = std::get<ResetAdminPasswordRequest>(body);

  auto attempt = std::make_shared<FailureThrottle::Attempt>(state.throttle, request.remote_address);
  if (!attempt->allowed()) return at_once(too_many_attempts(*attempt));

  // The desktop's own command, with its checks and texts, run here with nobody signed in.
  Json args = {{"payload", {{"recovery_code", reset.recovery_code.value}, {"new_password", reset.new_password.value}}}};
  return RouteOutcome{std::nullopt, [&state, args = std::move(args), attempt]() -> LanReply {
                        Reply outcome;
                        {
                          RemoteUserScope scope(std::nullopt);
                          outcome =
                              run_declared_command(state.app, kResetCommand, args, unknown_command_text(kResetCommand));
                        }
                        if (!outcome.ok) return failure_reply(200, std::move(outcome.error));
                        attempt->succeeded();
                        return success_reply(Json{{"reset", true}});
                      }};
}

LanAnswer lan_route_logout(ServerState& state, const LanRequest& request) {
  if (const auto token = usable_session_token(request.session_header)) state.sessions.remove(*token);
  return success_answer(Json{{"logged_out", true}});
}

RouteOutcome lan_route_invoke(ServerState& state, const LanRequest& request) {
  auto body = read_request_body<InvokeRequest>(request.body);
  if (auto* refusal = std::get_if<BodyRefusal>(&body)) return at_once(refused_body(std::move(*refusal)));
  InvokeRequest& invoke = std::get<InvokeRequest>(body);

  if (is_local_only_command(invoke.command)) return at_once(failure_answer(200, kLocalOnlyText));
  std::optional<std::string> token = usable_session_token(request.session_header);
  // The session as found now: a logout while this request waits for its turn does not stop it.
  std::optional<LanSession> session = token ? state.sessions.find(*token) : std::nullopt;
  if (!session) return at_once(failure_answer(401, kAuthenticationRequiredText));

  return RouteOutcome{
      std::nullopt,
      [&state, invoke = std::move(invoke), token = std::move(*token), session = std::move(*session)]() -> LanReply {
        std::optional<std::string> stamp;
        try {
          stamp = login_stamp(state.app, session.user_id);
        } catch (...) {
          return failure_reply(200, lan_failure_text(std::current_exception()));
        }
        if (stamp != session.stamp) {
          // The user is gone, inactive or has a new password: this sign-in is over.
          state.sessions.remove(token);
          return failure_reply(401, kAuthenticationRequiredText);
        }
        Reply outcome;
        {
          RemoteUserScope scope(session.user_id);
          try {
            outcome = state.dispatch(state.app, invoke.command, snake_case_keys(invoke.payload));
          } catch (...) {
            outcome = Reply{false, nullptr, lan_failure_text(std::current_exception())};
          }
        }
        // The logout command ends the caller's sign-in on the server, as the logout route does; the
        // command itself only empties the remote scope's user, never the desktop's login.
        if (outcome.ok && invoke.command == kLogoutCommand) state.sessions.remove(token);
        return LanReply{200, std::move(outcome)};
      }};
}

}  // namespace varqesh
