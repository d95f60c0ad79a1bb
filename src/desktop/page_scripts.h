// The page script: what the shell puts into every top-frame document of our page before the page's
// own scripts run. It holds the bridge object `window.__VARQESH_BRIDGE__`, the link handler that
// opens target="_blank" web links with the system, and the replacements of alert and confirm. Its
// text is the file ui/shell/pageScript.js, which the page's type check reads and the build embeds;
// the shell calls it with the constants below. The window and the test page host inject the same
// text; only the bridge's transport, the function `post(text)`, differs between them, chosen by one
// of those constants, so the browser tests run the window's own bridge code.
//
// The bridge object:
//   invoke(name, args) -> Promise: resolves with the command's value, rejects with the plain error text.
//   listen(event, handler) -> Promise<unlisten>: handler({event, id, payload}) for events the shell emits.
//   onCloseRequested(handler) -> Promise<unlisten>: handler(event) on a request to close the window;
//     event.preventDefault() keeps the window open, otherwise the window is destroyed afterwards.
//   emit(event, payload) -> Promise: delivers an event to the page's own listeners through the shell.
// Every message is the JSON text {"cmd", "args", "load"}, where "load" names the document that sent
// it; the answer is the JSON text of the envelope {"ok":true,"value":…} or {"ok":false,"error":"…"}.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/json.h"

namespace varqesh::desktop {

// The name of the WebKit message handler the window's bridge posts to.
inline constexpr std::string_view kBridgeHandlerName = "varqesh";
// The only origin whose documents get the window's bridge.
inline constexpr std::string_view kPageOrigin = "varqesh://localhost";
// The event that a close request of the window is delivered as.
inline constexpr std::string_view kCloseRequestedEvent = "varqesh://close-requested";

// From this size on (bytes of the envelope's text) the window keeps an answer for the page to read
// from kHeldReplyPath + its id instead of answering with it: a long list of a hundred thousand rows
// took most of a second as a script string, turned into UTF-16 and serialised between the
// processes, where read from the page's own scheme its bytes go as they stand.
inline constexpr std::size_t kLongReplyBytes = 256 * 1024;
inline constexpr std::string_view kHeldReplyPath = "/__reply/";

// How the bridge's messages reach native code.
enum class BridgeTransport {
  // The window: WebKit's script message handler with reply, offered to our own origin only.
  window_message_handler,
  // The test page host: a POST to /ipc on the page's own origin.
  page_host_fetch,
};

// The whole page script with the given transport: the script's text called with one JSON object of
// constants, {"transport", "closeEvent", "pageOrigin", "handlerName", "heldReplyUrl"}, which stands the
// same for both transports but for "transport" ("window" or "page_host"). The transport's `post(text)`
// sends one message and gives a promise of the answer's JSON text (the window's reads a long one
// from where it is kept, kHeldReplyPath); where the document gets no bridge there is no `post`.
std::string page_script(BridgeTransport transport);

// index.html as the page host serves it: the page script with the fetch transport as the first
// element of its head, so it runs before any script of the page, as the window's document-start
// script does.
std::string with_page_host_script(std::string html);

// One message of the bridge as native code reads it, the window's and the page host's alike.
struct BridgeMessage {
  std::string cmd;
  Json args;         // the "args" member, moved out of the parsed text; an empty object when absent
  std::string load;  // the "load" member when it is a text, else empty
};

// The deepest nesting of arrays and objects a message may have, the message object itself counted:
// far beyond any record the page sends, and shallow enough that every later step that walks the
// value (decoding, copying, writing) stays well inside a thread's stack.
inline constexpr std::size_t kMaxMessageDepth = 128;

// Whether the command reads the member `key` of its arguments as a list of byte values
// (is_byte_list_argument, dispatch/dispatcher.h).
using ByteListArgument = bool (*)(std::string_view command, std::string_view key);

// Reads one message text. Refuses it with AppError("invalid message") when it holds a NUL byte (the
// JSON reader would end the text there and read "{...}\0anything" as the object alone), is no JSON,
// is no object or has no text "cmd"; and with "invalid message: nested deeper than 128 levels" when
// its arrays and objects nest deeper than kMaxMessageDepth. Both checks run over the bytes before
// the text is parsed; the parser itself and everything after it never recurse past that depth.
// Texts are moved out of the reader, never copied, and a long text or a long list of whole numbers
// 0 to 255 is read ahead of the reader, each into one buffer of its size, with the value, and the
// refusal, the reader would give. With `byte_list`, a member of "args" that the
// command (named before "args", as the page script sends it) reads as a byte list and that holds
// only whole numbers 0 to 255 comes as a JSON binary value of those bytes, 1 byte an element
// instead of a JSON value's 16 (a PDF sent by the page is such a list); the decoding of a byte list
// reads either form alike.
BridgeMessage parse_bridge_message(std::string_view text, ByteListArgument byte_list = nullptr);

// JavaScript that delivers one event to the page's listeners (for evaluate-javascript).
std::string emit_event_script(std::string_view event, long long listener_id, const std::string& payload_json);

}  // namespace varqesh::desktop
