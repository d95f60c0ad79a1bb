// The page's reach into the shell: which plugin commands ("plugin:" + plugin + "|" + command) the
// page may call. The program's own commands are not checked here; they go to the dispatcher.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varqesh::desktop {

inline constexpr std::string_view kMainWindowLabel = "main";

// True when `name` has the form of a shell plugin command.
bool is_plugin_command(std::string_view name);

// Checks one plugin command from the page. Nothing when allowed; otherwise the refusal text
// "Command <name> not allowed by ACL". Only our own page (`page_is_local`) in a window is granted
// anything; a name that no plugin declares is refused like any other.
std::optional<std::string> check_page_permission(std::string_view name, std::string_view window_label,
                                                 bool page_is_local);

// The allowed command keys, in ascending order.
const std::vector<std::string>& allowed_plugin_commands();

}  // namespace varqesh::desktop
