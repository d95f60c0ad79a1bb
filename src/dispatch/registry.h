// The table of the program's commands: name -> kind, parameters in declaration order, function.
// Each area registers its own commands from its own file through a CommandRegistrar, so the table
// holds exactly the commands whose bodies exist.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dispatch/dispatcher.h"
#include "util/json.h"

namespace varqesh {

class AppHandle;

enum class CommandKind { Sync, Async };

// A command function decodes its arguments from the page's argument object (top-level keys are the
// parameter names in camelCase), runs its body and gives the JSON value of the answer. Failure is an
// AppError whose text the page shows unchanged.
using CommandFn = std::function<Json(AppHandle& app, const Json& args)>;

// An asynchronous command that answers later, from a callback (a file dialog): it decodes its
// arguments, starts the work and returns at once; `done` is then called exactly once, from any
// thread. No worker waits for it. Throwing before `done` is called answers the error's text.
using DeferredCommandFn = std::function<void(AppHandle& app, const Json& args, ReplyFn done)>;

struct CommandSpec {
  std::string name;
  CommandKind kind;
  std::vector<std::string> params;  // camelCase keys, in declaration order
  CommandFn fn;
  DeferredCommandFn deferred;  // set instead of `fn` for a command that answers from a callback
};

// An asynchronous command answered by its function's value.
inline CommandSpec async_command(std::string name, std::vector<std::string> params, CommandFn fn) {
  return CommandSpec{std::move(name), CommandKind::Async, std::move(params), std::move(fn), nullptr};
}

class CommandTable {
 public:
  // The program's one table, filled during static initialisation.
  static CommandTable& global();

  void add(CommandSpec spec);
  // Takes a command out again; for tests that register probes of their own. No call of it may be
  // in flight.
  bool remove(std::string_view name);
  // Exact-name lookup; null when there is no such command.
  const CommandSpec* find(std::string_view name) const;
  std::vector<const CommandSpec*> all() const;

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

// Registers an area's commands when the program starts: `static CommandRegistrar reg(&register_x);`
struct CommandRegistrar {
  explicit CommandRegistrar(void (*register_fn)(CommandTable&)) { register_fn(CommandTable::global()); }
};

}  // namespace varqesh
