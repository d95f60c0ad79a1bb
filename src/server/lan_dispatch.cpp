// The LAN dispatch: running a served command's LAN side from the program's command table, after
// its permission; and running a declared command for a LAN route.
#include "server/lan_dispatch.h"

#include <exception>
#include <iostream>

#include "app/app.h"
#include "areas/auth/access_control.h"
#include "db/owner_check.h"
#include "dispatch/registry.h"
#include "util/error.h"
#include "util/text.h"

namespace varqesh {

namespace {

Reply failure(std::string text) { return Reply{false, nullptr, std::move(text)}; }

}  // namespace

std::string unknown_command_text(std::string_view name) {
  std::string out = "Unknown command: ";
  out += quoted_input(name);
  return out;
}

Reply lan_dispatch(AppHandle& app, const std::string& command, const Json& payload) {
  const CommandEntry* entry = CommandTable::global().find(command);
  if (entry == nullptr || entry->lan_side != LanSide::Served) return failure(unknown_command_text(command));
  try {
    if (entry->lan_permission != nullptr) {
      // Checked and let go before the command runs: the command takes the book's lock itself.
      auto db = app.lock_db();
      require_permission(db.conn(), entry->lan_permission);
    }
    // A long list comes already written in the LAN's key order; any other answer is put in it as
    // the invoke route writes it out, after the request lock.
    const CommandScope scope(entry->area, entry->name);
    return entry->lan_fn(app, payload);
  } catch (...) {
    return failure(lan_failure_text(std::current_exception()));
  }
}

std::string lan_failure_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const AppError& err) {
    return err.text();
  } catch (const std::exception& err) {
    std::cerr << "[Server] a request failed: " << err.what() << std::endl;
  } catch (...) {
    std::cerr << "[Server] a request failed" << std::endl;
  }
  return kInternalErrorText;
}

Reply run_declared_command(AppHandle& app, std::string_view name, Json args, const std::string& missing_text) {
  const CommandEntry* entry = CommandTable::global().find(name);
  if (entry == nullptr || !entry->fn) return Reply{false, nullptr, missing_text};
  try {
    const CommandScope scope(entry->area, entry->name);
    return entry->fn(app, args);
  } catch (...) {
    return Reply{false, nullptr, lan_failure_text(std::current_exception())};
  }
}

}  // namespace varqesh
