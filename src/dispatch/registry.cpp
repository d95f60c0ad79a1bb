// The command table: one entry per name, a second registration of a name being a program error.
#include "dispatch/registry.h"

#include <stdexcept>

namespace varqesh {

CommandTable& CommandTable::global() {
  static CommandTable table;
  return table;
}

void CommandTable::add(CommandSpec spec) {
  const std::string name = spec.name;
  if (!commands_.emplace(name, std::move(spec)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

bool CommandTable::remove(std::string_view name) {
  auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  commands_.erase(it);
  return true;
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<const CommandSpec*> CommandTable::all() const {
  std::vector<const CommandSpec*> out;
  out.reserve(commands_.size());
  for (const auto& [name, spec] : commands_) out.push_back(&spec);
  return out;
}

std::string CommandTable::listing() const {
  std::string out;
  for (const auto& [name, spec] : commands_) {
    out += name;
    out += spec.kind == CommandKind::Sync ? " sync" : " async";
    for (const std::string& key : spec.params) {
      out += ' ';
      out += key;
    }
    out += '\n';
  }
  return out;
}

}  // namespace varqesh
