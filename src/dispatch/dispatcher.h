// Running a command by name for the page. Every call is answered exactly once with an envelope:
// {"ok":true,"value":...} or {"ok":false,"error":"text"}.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/json_text.h"

namespace varqesh {

class AppHandle;

struct Reply {
  bool ok = false;
  Json value;         // the answer when ok (null for a command that answers nothing)
  std::string error;  // the text the page shows when not ok
  // The answer when ok, already written as JSON text (a long list, util/json_text.h); `value` is
  // then null. The envelope carries the text as it stands.
  std::optional<JsonText> text;

  Reply() = default;
  Reply(bool ok, Json value, std::string error) : ok(ok), value(std::move(value)), error(std::move(error)) {}
  explicit Reply(JsonText written) : ok(true), text(std::move(written)) {}

  // The answer as a JSON value: `value`, or the written text read back. For callers that look into
  // an answer; the channels send the text.
  Json answer() const;
  // {"ok":true,"value":...} or {"ok":false,"error":"text"} as a value.
  Json envelope() const;
  // The same envelope as the text the page receives, the answer moved into it: a written text is
  // spliced in unchanged and never copied.
  std::string envelope_text() &&;
};

using ReplyFn = std::function<void(Reply)>;

// Looks the name up exactly and runs the command: a synchronous one in place on the calling thread
// (the reply is given before this returns), an asynchronous one on the worker pool (the reply is
// given on a worker thread; the desktop shell marshals it back to its main loop). An unknown name is
// answered with "Command <name> not found".
// Asynchronous commands run on WorkerPool::commands() (dispatch/worker_pool.h); a program stops it
// with shutdown() before its AppHandle goes away. The arguments are moved along, never copied.
void dispatch_command(AppHandle& app, std::string_view name, Json args, ReplyFn reply);

// Whether the command reads its argument `key` as a list of byte values (std::vector<uint8_t>); the
// page channels then keep such a list as bytes while they read the message (desktop/page_scripts.h).
bool is_byte_list_argument(std::string_view command, std::string_view key);

// Runs a command to its end on the calling thread, whatever its kind, and gives its reply.
// For the page host and tests. The arguments are the command's to take texts out of (a long one
// given with std::move is never copied).
Reply run_command_blocking(AppHandle& app, std::string_view name, Json args);

}  // namespace varqesh
