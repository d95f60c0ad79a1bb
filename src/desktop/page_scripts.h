// The scripts the shell puts into the page before the page's own scripts run: the bridge object
// `window.__VARQESH_BRIDGE__`, the link handler that opens target="_blank" web links with the system,
// and the replacements of alert and confirm. The bridge has one shape; only its transport differs
// between the window (a WebKit message handler with reply) and the test page host (fetch to /ipc).
//
// The bridge object:
//   invoke(name, args) -> Promise: resolves with the command's value, rejects with the plain error text.
//   listen(event, handler) -> Promise<unlisten>: handler({event, id, payload}) for events the shell emits.
//   onCloseRequested(handler) -> Promise<unlisten>: handler(event) on a request to close the window;
//     event.preventDefault() keeps the window open, otherwise the window is destroyed afterwards.
//   emit(event, payload) -> Promise: delivers an event to the page's own listeners through the shell.
#pragma once

#include <string>
#include <string_view>

namespace varqesh::desktop {

// The name of the WebKit message handler the window's bridge posts to.
inline constexpr std::string_view kBridgeHandlerName = "varqesh";
// The event that a close request of the window is delivered as.
inline constexpr std::string_view kCloseRequestedEvent = "varqesh://close-requested";

// The bridge for the window: posts to window.webkit.messageHandlers.varqesh, only on our own origin.
std::string window_bridge_script();

// The bridge for the test page host: POSTs {"cmd", "args"} to `/ipc` on the page's own origin.
std::string fetch_bridge_script();

// The link handler (target "_blank" links to http, https, mailto and tel open with the system).
std::string link_handler_script();

// alert -> "plugin:dialog|message" without waiting; confirm -> "plugin:dialog|confirm", a promise.
std::string dialog_script();

// JavaScript that delivers one event to the page's listeners (for evaluate-javascript).
std::string emit_event_script(std::string_view event, long long listener_id, const std::string& payload_json);

}  // namespace varqesh::desktop
