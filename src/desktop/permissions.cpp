// The resolved permission table: the default sets of the core plugins, the web view's zoom, the
// window's destroy, the dialog and shell plugins' defaults and the SQL plugin's defaults. Nothing is
// denied explicitly and no permission has a scope, so the check is a lookup plus the window pattern
// "*" that matches every window.
#include "desktop/permissions.h"

#include <algorithm>

#include "util/text.h"

namespace varqesh::desktop {

namespace {

struct PluginGrant {
  const char* plugin;
  std::vector<const char*> commands;
};

const std::vector<PluginGrant>& grants() {
  static const std::vector<PluginGrant> kGrants = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version", "version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"sql", {"close", "load", "select"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "set_webview_zoom", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title"}},
  };
  return kGrants;
}

}  // namespace

bool is_plugin_command(std::string_view name) { return name.substr(0, 7) == "plugin:"; }

const std::vector<std::string>& allowed_plugin_commands() {
  static const std::vector<std::string> kAllowed = [] {
    std::vector<std::string> keys;
    for (const PluginGrant& g : grants()) {
      for (const char* c : g.commands) keys.push_back(std::string("plugin:") + g.plugin + "|" + c);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }();
  return kAllowed;
}

std::optional<std::string> check_page_permission(std::string_view name, std::string_view window_label,
                                                 bool page_is_local) {
  const auto& allowed = allowed_plugin_commands();
  // Every grant applies to all windows ("*"), but only to a window at all and only to our own page.
  const bool granted =
      page_is_local && !window_label.empty() && std::binary_search(allowed.begin(), allowed.end(), name, std::less<>());
  if (granted) return std::nullopt;
  return "Command " + quoted_input(name) + " not allowed by ACL";
}

}  // namespace varqesh::desktop
