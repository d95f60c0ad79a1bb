// The shell's plugin calls and the shapes of their arguments and answers.
#include "dispatch/plugin_calls.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "util/json.h"

namespace varqesh {

namespace {

// An answer of nothing, as the page is given it.
std::string no_answer(TsTypes&) { return "null"; }

}  // namespace

const std::vector<PluginCall>& plugin_calls() {
  static const std::vector<PluginCall> kCalls = [] {
    const TsTypeFn text = &ts_type<std::string>;
    const TsTypeFn number = &ts_type<double>;
    const TsTypeFn flag = &ts_type<bool>;
    // The message box's text and its optional title, look ("info", "warning", "error") and labels.
    const std::vector<PluginArg> message = {
        {"message", text}, {"title", text, true}, {"kind", text, true}, {"okLabel", text, true}};
    std::vector<PluginArg> question = message;
    question.push_back({"cancelLabel", text, true});
    // A window's label: this shell has one window and does not read it.
    const PluginArg label{"label", text, true};
    const std::vector<PluginArg> emitted = {{"event", text}, {"payload", &ts_type<Json>, true}};
    std::vector<PluginCall> calls = {
        {kShellOpenCall, {{"path", text}}, &no_answer},
        {kDialogMessageCall, message, &no_answer},
        {kDialogConfirmCall, question, flag},
        {kDialogAskCall, question, flag},
        {kEventListenCall, {{"event", text}}, number},
        {kEventUnlistenCall, {{"event", text, true}, {"eventId", number}}, &no_answer},
        {kEventEmitCall, emitted, &no_answer},
        {kEventEmitToCall, emitted, &no_answer},
        {kWindowDestroyCall, {label}, &no_answer},
        {kWindowTitleCall, {label}, text},
        {kWindowIsMaximizedCall, {label}, flag},
        {kWindowToggleMaximizeCall, {label}, &no_answer},
        {kWebviewZoomCall, {label, {"value", number}}, &no_answer},
    };
    std::sort(calls.begin(), calls.end(), [](const PluginCall& a, const PluginCall& b) {
      return std::string_view(a.name) < std::string_view(b.name);
    });
    return calls;
  }();
  return kCalls;
}

}  // namespace varqesh
