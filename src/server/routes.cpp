// The route handlers: health, login, the administrator's reset with a recovery code, logout and
// invoke.
#include "server/routes.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "areas/auth/current_user.h"
#include "areas/auth/session.h"
#include "records/lan_params.h"
#include "server/request_body.h"

#ifndef VARQESH_VERSION
#error "the build defines VARQESH_VERSION"
#endif

namespace varqesh {

namespace {

// The desktop command that the reset route runs; the users area declares it.
constexpr const char* kResetCommand = "reset_admin_password_with_recovery_code";
constexpr std::string_view kLogoutCommand = "logout";

constexpr std::string_view kLocalOnlyCommands[] = {
    "show_save_dialog",  "show_open_dialog",  "show_open_directory_dialog", "save_excel_file_dialog",
    "save_text_file_dialog", "save_pdf_file_dialog", "pick_excel_file", "pick_image_file",
    "pick_import_file",  "read_file_bytes",   "write_file_bytes",           "write_file_base64",
    "open_folder_in_file_manager", "preview_import", "backup_database", "restore_database",
    "connect_database",  "clear_all_data",    "create_sample_data",         "get_network_mode",
    "set_network_mode",  "get_server_port",   "set_server_port",
};

// JSON text as sent: compact, and a text that is not valid UTF-8 (a command's data could hold one)
// written with U+FFFD rather than failing the reply.
std::string to_reply_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

LanAnswer envelope_answer(int status, Reply reply) {
  // A long list already written as text (in the LAN's key order) goes in as it stands.
  if (reply.ok && reply.text) {
    return LanAnswer{status, wrap_json_text(R"({"success":true,"data":)", std::move(*reply.text), "}"),
                     "application/json", std::nullopt};
  }
  Json out = Json::object();
  out["success"] = reply.ok;
  if (reply.ok) {
    out["data"] = std::move(reply.value);
  } else {
    out["error"] = std::move(reply.error);
  }
  return LanAnswer{status, to_reply_text(out), "application/json", std::nullopt};
}

LanAnswer success_answer(Json data) { return envelope_answer(200, Reply{true, std::move(data), {}}); }
LanAnswer failure_answer(int status, std::string text) { return envelope_answer(status, Reply{false, nullptr, std::move(text)}); }

LanAnswer refused_body(BodyRefusal refusal) {
  return LanAnswer{refusal.status, std::move(refusal.reason), "text/plain; charset=utf-8", std::nullopt};
}

LanAnswer too_many_attempts(const FailureThrottle::Attempt& attempt) {
  LanAnswer answer = failure_answer(429, kTooManyAttemptsText);
  answer.retry_after_seconds = attempt.retry_after().count();
  return answer;
}

}  // namespace

bool is_local_only_command(std::string_view name) {
  return std::find(std::begin(kLocalOnlyCommands), std::end(kLocalOnlyCommands), name) != std::end(kLocalOnlyCommands);
}

LanAnswer lan_route_health() {
  // Built as a JSON value: keys in ascending byte order.
  const Json health = to_lan_json(Json{{"status", "ok"}, {"version", VARQESH_VERSION}});
  return LanAnswer{200, to_reply_text(health), "application/json", std::nullopt};
}

LanAnswer lan_route_login(ServerState& state, const LanRequest& request) {
  auto body = read_request_body<LoginRequest>(request.body);
  if (auto* refusal = std::get_if<BodyRefusal>(&body)) return refused_body(std::move(*refusal));
  const LoginRequest& login = std::get<LoginRequest>(body);

  FailureThrottle::Attempt attempt(state.throttle, request.remote_address);
  if (!attempt.allowed()) return too_many_attempts(attempt);

  const RequestLock::Turn turn = state.request_lock.take();
  SessionInfo session;
  std::optional<std::string> stamp;
  try {
    // The check names the scope's user, so the session read next is the new user's; the desktop's
    // login is never touched.
    RemoteUserScope scope(std::nullopt);
    check_login(state.app, login.username, login.password);
    session = load_session_info(state.app);
    if (session.user) stamp = login_stamp(state.app, session.user->id);
  } catch (...) {
    return failure_answer(401, lan_failure_text(std::current_exception()));
  }
  attempt.succeeded();
  if (!session.user || !stamp) return failure_answer(200, kLoginNoUserText);
  // Stored before the lock is given up, so the next request already finds the session.
  const std::string token = state.sessions.create(session.user->id, std::move(*stamp));
  return success_answer(to_lan_json(Json{{"session", session.to_json()}, {"token", token}}));
}

LanAnswer lan_route_reset_admin(ServerState& state, const LanRequest& request) {
  auto body = read_request_body<ResetAdminPasswordRequest>(request.body);
  if (auto* refusal = std::get_if<BodyRefusal>(&body)) return refused_body(std::move(*refusal));
  const ResetAdminPasswordRequest& reset = std::get<ResetAdminPasswordRequest>(body);

  FailureThrottle::Attempt attempt(state.throttle, request.remote_address);
  if (!attempt.allowed()) return too_many_attempts(attempt);

  // The desktop's own command, with its checks and texts, run here with nobody signed in.
  const Json args = {{"payload", {{"recovery_code", reset.recovery_code.value}, {"new_password", reset.new_password.value}}}};
  Reply outcome;
  {
    const RequestLock::Turn turn = state.request_lock.take();
    RemoteUserScope scope(std::nullopt);
    outcome = run_declared_command(state.app, kResetCommand, args, unknown_command_text(kResetCommand));
  }
  if (!outcome.ok) return failure_answer(200, std::move(outcome.error));
  attempt.succeeded();
  return success_answer(to_lan_json(Json{{"reset", true}}));
}

LanAnswer lan_route_logout(ServerState& state, const LanRequest& request) {
  if (const auto token = usable_session_token(request.session_header)) state.sessions.remove(*token);
  return success_answer(to_lan_json(Json{{"logged_out", true}}));
}

LanAnswer lan_route_invoke(ServerState& state, const LanRequest& request) {
  auto body = read_request_body<InvokeRequest>(request.body);
  if (auto* refusal = std::get_if<BodyRefusal>(&body)) return refused_body(std::move(*refusal));
  const InvokeRequest& invoke = std::get<InvokeRequest>(body);

  if (is_local_only_command(invoke.command)) return failure_answer(200, kLocalOnlyText);
  const std::optional<std::string> token = usable_session_token(request.session_header);
  // The session as found now: a logout while this request waits for its turn does not stop it.
  const std::optional<LanSession> session = token ? state.sessions.find(*token) : std::nullopt;
  if (!session) return failure_answer(401, kAuthenticationRequiredText);

  Reply outcome;
  {
    const RequestLock::Turn turn = state.request_lock.take();
    std::optional<std::string> stamp;
    try {
      stamp = login_stamp(state.app, session->user_id);
    } catch (...) {
      return failure_answer(200, lan_failure_text(std::current_exception()));
    }
    if (stamp != session->stamp) {
      // The user is gone, inactive or has a new password: this sign-in is over.
      state.sessions.remove(*token);
      return failure_answer(401, kAuthenticationRequiredText);
    }
    RemoteUserScope scope(session->user_id);
    try {
      outcome = state.dispatch(state.app, invoke.command, snake_case_keys(invoke.payload));
    } catch (...) {
      outcome = Reply{false, nullptr, lan_failure_text(std::current_exception())};
    }
  }
  // The logout command ends the caller's sign-in on the server, as the logout route does; the
  // command itself only empties the remote scope's user, never the desktop's login.
  if (outcome.ok && invoke.command == kLogoutCommand) state.sessions.remove(*token);
  return envelope_answer(200, std::move(outcome));
}

}  // namespace varqesh
