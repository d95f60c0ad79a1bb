// The LAN dispatch, and running a declared command for a LAN route.
#include "server/lan_dispatch.h"

#include <exception>
#include <iostream>

#include "dispatch/registry.h"
#include "util/error.h"

namespace varqesh {

std::string unknown_command_text(std::string_view name) {
  std::string out = "Unknown command: ";
  out += name;
  return out;
}

Reply lan_dispatch(AppHandle&, const std::string& command, const Json&) {
  return Reply{false, nullptr, unknown_command_text(command)};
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

Reply run_declared_command(AppHandle& app, std::string_view name, const Json& args, const std::string& missing_text) {
  const CommandEntry* entry = CommandTable::global().find(name);
  if (entry == nullptr || !entry->fn) return Reply{false, nullptr, missing_text};
  try {
    return Reply{true, entry->fn(app, args), {}};
  } catch (...) {
    return Reply{false, nullptr, lan_failure_text(std::current_exception())};
  }
}

}  // namespace varqesh
