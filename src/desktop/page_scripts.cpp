// The page script. It is plain ES5 so that it runs before, and independently of, the page's own build,
// and one function, so that nothing of it is left half-installed: it installs everything or nothing,
// once per document.
#include "desktop/page_scripts.h"

#include "util/error.h"
#include "util/json.h"

namespace varqesh::desktop {

namespace {

// A JavaScript string literal of a C++ text.
std::string js_text(std::string_view text) { return Json(std::string(text)).dump(); }

// Before the transport: the frames and documents that never get a bridge.
std::string script_head() {
  return "(function () {\n"
         "  'use strict';\n"
         "  // Only the top frame gets a bridge, and only once.\n"
         "  if (window.top !== window || window.__VARQESH_BRIDGE__) return;\n"
         "  var CLOSE_EVENT = " + js_text(kCloseRequestedEvent) + ";\n";
}

// After the transport: the bridge over `post(text)`, the link handler and the dialogs.
constexpr const char* kScriptBody = R"JS(  if (!post) return;

  // ---- the bridge ----
  // Every document names itself in its messages, so that native code keeps its listeners apart: a
  // listen call of the document before, still on its way at a navigation, never gets this one's events.
  var loadId = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
  var handlers = {};
  function call(name, args) {
    var text;
    try {
      text = JSON.stringify({ cmd: String(name), args: args == null ? {} : args, load: loadId });
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return post(text).then(function (reply) {
      var envelope = null;
      try {
        envelope = JSON.parse(reply);
      } catch (e) {
        // Not an envelope: rejected below with a text like every other failure.
      }
      if (envelope && envelope.ok === true) return envelope.value === undefined ? null : envelope.value;
      throw envelope && typeof envelope.error === 'string' ? envelope.error : 'invalid reply';
    }, function (e) {
      throw String(e && e.message ? e.message : e);
    });
  }
  function listen(event, handler) {
    return call('plugin:event|listen', { event: event, target: { kind: 'Any' } }).then(function (id) {
      handlers[id] = { event: event, handler: handler };
      return function unlisten() {
        delete handlers[id];
        return call('plugin:event|unlisten', { event: event, eventId: id });
      };
    });
  }
  function invoke(name, args) {
    // A listener registered through invoke passes its handler as a function; it stays in the page.
    if (name === 'plugin:event|listen' && args && typeof args.handler === 'function') {
      var handler = args.handler;
      var rest = {};
      for (var k in args) if (k !== 'handler') rest[k] = args[k];
      return call(name, rest).then(function (id) {
        handlers[id] = { event: args.event, handler: handler };
        return id;
      });
    }
    if (name === 'plugin:event|unlisten' && args && args.eventId != null) delete handlers[args.eventId];
    return call(name, args);
  }
  function onCloseRequested(handler) {
    return listen(CLOSE_EVENT, function (e) {
      var prevented = false;
      var event = {
        event: e.event, id: e.id, payload: e.payload,
        preventDefault: function () { prevented = true; },
        isPreventDefault: function () { return prevented; }
      };
      return Promise.resolve(handler(event)).then(function () {
        if (!prevented) return call('plugin:window|destroy', { label: 'main' });
      });
    });
  }
  // Native code delivers an event to one listener of this document (see emit_event_script).
  function deliver(event, id, payload) {
    var entry = handlers[id];
    if (!entry || entry.event !== event) return;
    try {
      var result = entry.handler({ event: event, id: id, payload: payload });
      if (result && typeof result.catch === 'function') result.catch(function (e) { console.error(e); });
    } catch (e) {
      console.error(e);
    }
  }
  Object.defineProperty(window, '__VARQESH_BRIDGE__', {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      onCloseRequested: onCloseRequested,
      emit: function (event, payload) { return call('plugin:event|emit', { event: event, payload: payload }); },
      __deliver: deliver
    }),
    writable: false, configurable: false
  });

  // ---- links ----
  // A target="_blank" link to the web, mail or phone opens with the system; the window itself never
  // leaves our page. The click may land on an element inside the link.
  function onLinkClick(e) {
    var start = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    var link = start && start.closest ? start.closest('a') : null;
    if (!link) return;
    var href = link.href;
    if (href && /^(https?:\/\/|mailto:|tel:)/.test(href) && link.target === '_blank') {
      e.preventDefault();
      invoke('plugin:shell|open', { path: href }).catch(function (err) { console.error(err); });
    }
  }
  function attachLinkHandler() {
    if (document.body) document.body.addEventListener('click', onLinkClick);
  }
  if (document.readyState === 'interactive' || document.readyState === 'complete') attachLinkHandler();
  else document.addEventListener('DOMContentLoaded', attachLinkHandler, true);

  // ---- dialogs ----
  // alert shows the shell's message box without waiting for it; confirm answers with a promise.
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message) }).catch(function (err) { console.error(err); });
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|confirm', { message: String(message) });
  };
})();
)JS";

// The window's transport. Native code answers with the envelope's JSON text, or for a long one
// with {"held":"<id>"}, and the text is then read from our own scheme. Any document not of our
// origin that the top frame might show is left without a bridge.
std::string window_transport() {
  return "  var handler = location.origin === " + js_text(kPageOrigin) +
         " && window.webkit && window.webkit.messageHandlers ?\n"
         "    window.webkit.messageHandlers." + std::string(kBridgeHandlerName) + " : null;\n"
         "  var post = handler ? function (text) {\n"
         "    return handler.postMessage(text).then(function (reply) {\n"
         "      if (typeof reply !== 'string' || reply.length > 100 || reply.indexOf('{\"held\":') !== 0) return reply;\n"
         "      return fetch(" + js_text(std::string(kPageOrigin) + std::string(kHeldReplyPath)) +
         " + JSON.parse(reply).held).then(function (r) {\n"
         "        if (!r.ok) throw new Error('the answer was not kept');\n"
         "        return r.text();\n"
         "      });\n"
         "    });\n"
         "  } : null;\n";
}

// The page host's transport: the body of the answer to POST /ipc is the envelope's JSON text.
constexpr const char* kPageHostTransport =
    "  var post = function (text) {\n"
    "    return fetch('/ipc', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: text })\n"
    "      .then(function (r) { return r.text(); });\n"
    "  };\n";

}  // namespace

std::string_view bridge_transport(BridgeTransport transport) {
  static const std::string kWindow = window_transport();
  return transport == BridgeTransport::window_message_handler ? std::string_view(kWindow)
                                                              : std::string_view(kPageHostTransport);
}

std::string page_script(BridgeTransport transport) {
  return script_head() + std::string(bridge_transport(transport)) + kScriptBody;
}

std::string with_page_host_script(std::string html) {
  const std::string script = "<script>" + page_script(BridgeTransport::page_host_fetch) + "</script>";
  // The head's start tag, with or without attributes; a document without one gets the script in front.
  std::size_t at = std::string::npos;
  for (std::size_t head = html.find("<head"); head != std::string::npos; head = html.find("<head", head + 5)) {
    const char next = head + 5 < html.size() ? html[head + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      at = html.find('>', head);
      break;
    }
  }
  if (at == std::string::npos) return script + html;
  html.insert(at + 1, script);
  return html;
}

namespace {

// True when the arrays and objects of a JSON text nest deeper than `limit`. Brackets inside texts do
// not count; a malformed text is counted as far as it goes (the parser refuses it afterwards).
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_text = false, escaped = false;
  for (const char c : text) {
    if (in_text) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_text = false;
      }
    } else if (c == '"') {
      in_text = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

BridgeMessage parse_bridge_message(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) throw AppError("invalid message");
  if (nests_deeper_than(text, kMaxMessageDepth)) {
    throw AppError("invalid message: nested deeper than " + std::to_string(kMaxMessageDepth) + " levels");
  }
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) throw AppError("invalid message");
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) throw AppError("invalid message");
  BridgeMessage out;
  out.cmd = std::move(cmd->get_ref<std::string&>());
  if (const auto args = message.find("args"); args != message.end()) {
    out.args = std::move(*args);
  } else {
    out.args = Json::object();
  }
  if (const auto load = message.find("load"); load != message.end() && load->is_string()) {
    out.load = std::move(load->get_ref<std::string&>());
  }
  return out;
}

std::string emit_event_script(std::string_view event, long long listener_id, const std::string& payload_json) {
  return "window.__VARQESH_BRIDGE__ && window.__VARQESH_BRIDGE__.__deliver(" + js_text(event) + ", " +
         std::to_string(listener_id) + ", " + payload_json + ");";
}

}  // namespace varqesh::desktop
