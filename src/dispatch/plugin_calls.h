// The shell's own plugin calls that it serves to the page ("plugin:" + plugin + "|" + command): each
// call's name, written once, with the arguments the shell reads and its answer, for the page's
// command contract (dispatch/contract.h). The shell runs them (desktop/plugin_commands.h) by these
// names; the page's permission table (desktop/permissions.cpp) grants more names than are served, and
// a granted name that is not here is refused as not available in this shell.
#pragma once

#include <vector>

#include "util/ts_type.h"

namespace varqesh {

inline constexpr const char* kShellOpenCall = "plugin:shell|open";
inline constexpr const char* kDialogMessageCall = "plugin:dialog|message";
inline constexpr const char* kDialogConfirmCall = "plugin:dialog|confirm";
inline constexpr const char* kDialogAskCall = "plugin:dialog|ask";
inline constexpr const char* kEventListenCall = "plugin:event|listen";
inline constexpr const char* kEventUnlistenCall = "plugin:event|unlisten";
inline constexpr const char* kEventEmitCall = "plugin:event|emit";
inline constexpr const char* kEventEmitToCall = "plugin:event|emit_to";
inline constexpr const char* kWindowDestroyCall = "plugin:window|destroy";
inline constexpr const char* kWindowTitleCall = "plugin:window|title";
inline constexpr const char* kWindowIsMaximizedCall = "plugin:window|is_maximized";
inline constexpr const char* kWindowToggleMaximizeCall = "plugin:window|internal_toggle_maximize";
inline constexpr const char* kWebviewZoomCall = "plugin:webview|set_webview_zoom";

// One argument: its key, its TypeScript type, and whether the page may leave it out.
struct PluginArg {
  const char* key;
  TsTypeFn type;
  bool optional = false;
};

struct PluginCall {
  const char* name;
  std::vector<PluginArg> args;
  TsTypeFn answer;  // the answer's TypeScript type ("null" for a call that answers nothing)
};

// Every served call, by name in byte order.
const std::vector<PluginCall>& plugin_calls();

}  // namespace varqesh
