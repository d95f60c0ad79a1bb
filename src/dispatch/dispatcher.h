// Running a command by name for the page. Every call is answered exactly once with an envelope:
// {"ok":true,"value":...} or {"ok":false,"error":"text"}.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace varqesh {

class AppHandle;

struct Reply {
  bool ok = false;
  Json value;         // the answer when ok (null for a command that answers nothing)
  std::string error;  // the text the page shows when not ok
  Json envelope() const&;
  // The same, moving the answer into the envelope instead of copying it (large lists).
  Json envelope() &&;
};

using ReplyFn = std::function<void(Reply)>;

// Looks the name up exactly and runs the command: a synchronous one in place on the calling thread
// (the reply is given before this returns), an asynchronous one on the worker pool (the reply is
// given on a worker thread; the desktop shell marshals it back to its main loop). An unknown name is
// answered with "Command <name> not found".
// Asynchronous commands run on WorkerPool::commands() (dispatch/worker_pool.h); a program stops it
// with shutdown() before its AppHandle goes away. The arguments are moved along, never copied.
void dispatch_command(AppHandle& app, std::string_view name, Json args, ReplyFn reply);

// Runs a command to its end on the calling thread, whatever its kind, and gives its reply.
// For the page host and tests.
Reply run_command_blocking(AppHandle& app, std::string_view name, const Json& args);

}  // namespace varqesh
