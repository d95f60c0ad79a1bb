// The command table: one entry per name, a second registration of a name being a program error.
#include "dispatch/registry.h"

#include <stdexcept>

namespace varqesh {

CommandTable& CommandTable::global() {
  static CommandTable table;
  return table;
}

void CommandTable::add(CommandEntry entry) {
  const std::string name = entry.name;
  if (!commands_.emplace(name, std::move(entry)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

bool CommandTable::remove(std::string_view name) {
  auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  commands_.erase(it);
  return true;
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<const CommandEntry*> CommandTable::all() const {
  std::vector<const CommandEntry*> out;
  out.reserve(commands_.size());
  for (const auto& [name, entry] : commands_) out.push_back(&entry);
  return out;
}

std::string CommandTable::listing() const {
  std::string out;
  for (const auto& [name, entry] : commands_) {
    out += name;
    out += entry.kind == CommandKind::Sync ? " sync" : " async";
    for (const std::string& key : entry.params) {
      out += ' ';
      out += key;
    }
    out += '\n';
  }
  return out;
}

}  // namespace varqesh
