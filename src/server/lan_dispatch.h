// The LAN command dispatch: what the invoke route hands a remote command to, once it has refused
// the local-only names, checked the session, taken the request lock, made the session's user the
// current user (a remote scope on the calling thread) and rewritten the payload's keys to
// snake_case. The dispatch runs the command on the calling thread and answers its value (which the
// route writes as the reply's "data" with every object's keys in ascending byte order,
// util/json_text.h: append_json_tree), a long list as JSON text already written in that order
// (Reply::text, from a list body run under the LAN's key order, dispatch/command.h), or its error text.
// It takes no lock and does not touch the current user. Throwing AppError answers its text;
// anything else thrown is answered with a fixed text and never reaches the client.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "dispatch/dispatcher.h"
#include "util/json.h"

namespace varqesh {

class AppHandle;

using LanDispatchFn = std::function<Reply(AppHandle& app, const std::string& command, const Json& payload)>;

// The program's LAN dispatch. A command that the command table holds and declares served
// (dispatch/command.h: .lan(key) or .lan_open()) runs its LAN side (the same body as on the
// desktop, parameters read in the command's LAN form, dispatch/lan_params.h) once the current user
// is found to hold the command's permission (areas/auth/access_control.h: require_permission, with
// its refusal texts); its answer is the command's value, which the route writes in LAN data form.
// Any other name is answered with "Unknown command: " and the name as received, the payload
// unexamined.
Reply lan_dispatch(AppHandle& app, const std::string& command, const Json& payload);

// "Unknown command: " + the name as an error text quotes an input (util/text.h: quoted_input)
std::string unknown_command_text(std::string_view name);

// The text that stands for a failure that is not the user's (no AppError): never the exception's own.
inline constexpr const char* kInternalErrorText = "Internal server error";

// The reply's error text for whatever a route or a command threw: an AppError's text, else
// kInternalErrorText (the exception's description goes to standard error only).
std::string lan_failure_text(std::exception_ptr e);

// Runs a command of the program's command table (the desktop's declaration, dispatch/command.h) on
// the calling thread with arguments in the desktop's form, for a LAN route that serves the same
// command as the desktop: a command that is not registered is answered with `missing_text`.
Reply run_declared_command(AppHandle& app, std::string_view name, Json args, const std::string& missing_text);

}  // namespace varqesh
