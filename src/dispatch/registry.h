// The table of the program's commands: name -> kind, parameter keys in declared order, function,
// LAN side.
// Each area declares its commands in its own commands.cpp with the declaration form of
// dispatch/command.h and registers them with a CommandRegistrar, so the table holds exactly the
// commands whose bodies exist.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/dispatcher.h"
#include "dispatch/lan_params.h"
#include "util/json.h"
#include "util/ts_type.h"

namespace varqesh {

class AppHandle;

enum class CommandKind { Sync, Async };

// A command function decodes its arguments from the page's argument object (top-level keys are the
// parameter names in camelCase), runs its body and gives the reply of its success: the answer as a
// JSON value, or as JSON text already written (Reply::text). Failure is an AppError whose text the
// page shows unchanged. The decoding takes texts and byte lists out of `args` (take_arg,
// dispatch/args.h), so the object is spent once the command has run.
using CommandFn = std::function<Reply(AppHandle& app, Json& args)>;

// An asynchronous command that answers later, from a callback (a file dialog): it decodes its
// arguments, starts the work and returns at once; `done` is then called exactly once, from any
// thread. No worker waits for it. Throwing before `done` is called answers the error's text.
using DeferredCommandFn = std::function<void(AppHandle& app, Json& args, ReplyFn done)>;

// The same command for a LAN client: reads its parameters from the LAN payload (keys already
// rewritten to snake_case) in the command's LAN form (dispatch/lan_params.h), runs the same body on
// the calling thread and gives the reply of its success, as CommandFn does. Failure is an AppError.
using LanCommandFn = std::function<Reply(AppHandle& app, const Json& payload)>;

// What the LAN server does with a command: it is no LAN command ("Unknown command"), it runs for a
// LAN client, or it is refused as local-only ("Command is local-only": it would act on the server
// PC's files, dialogs or network settings).
enum class LanSide { Unserved, Served, LocalOnly };

// One entry of the table, as dispatch/command.h builds it.
struct CommandEntry {
  std::string name;
  CommandKind kind = CommandKind::Async;
  std::vector<std::string> params;  // camelCase keys, in declaration order
  CommandFn fn;
  DeferredCommandFn deferred;  // set instead of `fn` for a command that answers from a callback
  // The LAN form, given by the declaration's parameter types: none without parameters, one value
  // under its key, one record under its key (or the whole payload), else a parameter set. Commands
  // that answer from a callback have no LAN side (`lan_fn` empty) and may only be local-only.
  LanParamForm lan_form = LanParamForm::None;
  std::string lan_key;  // snake_case key of the single value or record; empty otherwise
  LanCommandFn lan_fn;
  // The LAN defaults of a parameter set, as the listing prints them ("hard_delete=false").
  std::string lan_defaults;
  // Unserved unless the declaration says otherwise, so that no command is served by accident.
  LanSide lan_side = LanSide::Unserved;
  // The permission key a served command's user must hold (areas/auth/permission_keys.h); null: any
  // signed-in user.
  const char* lan_permission = nullptr;
  // The keys of the parameters read as a list of byte values (std::vector<uint8_t>).
  std::vector<std::string> byte_list_params;
  // For the page's command contract (dispatch/contract.h): each parameter's TypeScript type, in
  // declared order, whether the page may leave it out (a std::optional parameter), and the type of
  // the answer, from the body's return type (null: unknown, as for a deferred body until answers()).
  std::vector<TsTypeFn> param_types;
  std::vector<bool> optional_params;
  TsTypeFn result_type = nullptr;
  // The area that declares it (its folder under src/areas), set by its CommandRegistrar; null for a
  // command registered otherwise (a test's probe).
  const char* area = nullptr;

  // The declaration's LAN side: served to users holding `permission`, served to any signed-in user,
  // or refused as local-only.
  CommandEntry lan(const char* permission) &&;
  CommandEntry lan_open() &&;
  CommandEntry local_only() &&;

  // The answer's shape where the body's return type does not say it: a JsonText or a Json written
  // by the body, or a deferred body's reply. T is a type that ts_type knows (util/ts_type.h):
  //   async_command("get_expenses", &list_records<kExpense>).lan_open().answers<TsListOf<ExpenseRow>>()
  template <class T>
  CommandEntry answers() && {
    result_type = &ts_type<T>;
    return std::move(*this);
  }
};

// The LAN side as the contract states it: "-" (not served), "local" (refused as local-only), or the
// permission ("open" for any signed-in user), a colon and the form (none, single, wrapper, params),
// with the LAN defaults in brackets: "cashflow.manage:wrapper", "customers.manage:params[hard_delete=false]".
std::string lan_side_text(const CommandEntry& entry);

class CommandTable {
 public:
  // The program's one table, filled during static initialisation.
  static CommandTable& global();

  // A second command of one name, or a served command without a LAN side (a deferred one), is a
  // program error: std::logic_error while the program starts.
  void add(CommandEntry entry);
  // Takes a command out again; for tests that register probes of their own. No call of it may be
  // in flight.
  bool remove(std::string_view name);
  // Exact-name lookup; null when there is no such command.
  const CommandEntry* find(std::string_view name) const;
  // Every command, by name in byte order.
  std::vector<const CommandEntry*> all() const;

 private:
  std::map<std::string, CommandEntry, std::less<>> commands_;
};

// Registers an area's commands when the program starts, under the area's folder name (src/areas/<area>):
//   const CommandRegistrar registrar("imprest", {async_command(...), ...});
// The dispatcher runs each body as that area's (db/owner_check.h).
struct CommandRegistrar {
  CommandRegistrar(const char* area, std::vector<CommandEntry> entries) {
    for (CommandEntry& entry : entries) {
      entry.area = area;
      CommandTable::global().add(std::move(entry));
    }
  }
};

}  // namespace varqesh
