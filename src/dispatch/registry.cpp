// The command table: one entry per name, a second registration of a name being a program error.
#include "dispatch/registry.h"

#include <stdexcept>
#include <utility>

namespace varqesh {

// The local static is built on the first call, so a registrar in another source file can add to
// the table whatever order static initialisation takes.
CommandTable& CommandTable::global() {
  static CommandTable table;
  return table;
}

// Callable only on a temporary or moved entry, whose contents move into the returned one. The
// permission is kept as a pointer, so its text must outlive the entry.
CommandEntry CommandEntry::lan(const char* permission) && {
  lan_side = LanSide::Served;
  lan_permission = permission;
  return std::move(*this);
}

CommandEntry CommandEntry::lan_open() && {
  lan_side = LanSide::Served;
  lan_permission = nullptr;
  return std::move(*this);
}

CommandEntry CommandEntry::local_only() && {
  lan_side = LanSide::LocalOnly;
  lan_permission = nullptr;
  return std::move(*this);
}

void CommandTable::add(CommandEntry entry) {
  // Copied first because the entry is moved from below, while the key and the duplicate's message
  // still need the name.
  const std::string name = entry.name;
  if (entry.lan_side == LanSide::Served && !entry.lan_fn) {
    throw std::logic_error("command served over the LAN without a LAN side: " + name);
  }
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

// The pointer leads into a map node: adding or removing other commands leaves it valid, removing
// this one ends it.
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

namespace {

const char* form_name(LanParamForm form) {
  switch (form) {
    case LanParamForm::None:
      return "none";
    case LanParamForm::Single:
      return "single";
    case LanParamForm::Wrapper:
      return "wrapper";
    case LanParamForm::Params:
      return "params";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

}  // namespace

std::string lan_side_text(const CommandEntry& entry) {
  switch (entry.lan_side) {
    case LanSide::Unserved:
      return "-";
    case LanSide::LocalOnly:
      return "local";
    case LanSide::Served:
      break;
  }
  // A null permission must become "open" before a string is built from it; with the Single form
  // and no defaults the result is "open:single".
  std::string out = entry.lan_permission != nullptr ? entry.lan_permission : "open";
  out += ':';
  out += form_name(entry.lan_form);
  if (!entry.lan_defaults.empty()) out += "[" + entry.lan_defaults + "]";
  return out;
}

}  // namespace varqesh
