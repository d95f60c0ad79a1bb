// The injected scripts. They are plain ES5 so that they run before, and independently of, the page's
// own build.
#include "desktop/page_scripts.h"

#include "util/json.h"

namespace varqesh::desktop {

namespace {

// The transport-independent part of the bridge. `post(text)` must give a promise of the reply
// envelope (an object, or its JSON text).
constexpr const char* kBridgeCore = R"JS(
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
      var envelope = typeof reply === 'string' ? JSON.parse(reply) : reply;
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
)JS";

std::string wrap_bridge(const std::string& guard, const std::string& post) {
  return "(function () {\n  'use strict';\n" + guard +
         "  if (window.__VARQESH_BRIDGE__) return;\n  var CLOSE_EVENT = " +
         Json(std::string(kCloseRequestedEvent)).dump() + ";\n" + post + kBridgeCore + "})();\n";
}

}  // namespace

std::string window_bridge_script() {
  return wrap_bridge(
      "  if (window.top !== window || location.origin !== 'varqesh://localhost') return;\n"
      "  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers." +
          std::string(kBridgeHandlerName) + ";\n  if (!handler) return;\n",
      "  function post(text) { return handler.postMessage(text); }\n");
}

std::string fetch_bridge_script() {
  return wrap_bridge("  if (window.top !== window) return;\n",
                     "  function post(text) {\n"
                     "    return fetch('/ipc', { method: 'POST', headers: { 'Content-Type': 'application/json' },"
                     " body: text }).then(function (r) { return r.text(); });\n  }\n");
}

std::string link_handler_script() {
  return R"JS((function () {
  'use strict';
  if (window.top !== window || !window.__VARQESH_BRIDGE__) return;
  function onClick(e) {
    var start = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    var link = start && start.closest ? start.closest('a') : null;
    if (!link) return;
    var href = link.href;
    if (href && /^(https?:\/\/|mailto:|tel:)/.test(href) && link.target === '_blank') {
      e.preventDefault();
      window.__VARQESH_BRIDGE__.invoke('plugin:shell|open', { path: href }).catch(function (err) { console.error(err); });
    }
  }
  function attach() {
    if (document.body) document.body.addEventListener('click', onClick);
  }
  if (document.readyState === 'interactive' || document.readyState === 'complete') attach();
  else document.addEventListener('DOMContentLoaded', attach, true);
})();
)JS";
}

std::string dialog_script() {
  return R"JS((function () {
  'use strict';
  if (window.top !== window || !window.__VARQESH_BRIDGE__) return;
  var bridge = window.__VARQESH_BRIDGE__;
  window.alert = function (message) {
    bridge.invoke('plugin:dialog|message', { message: String(message) }).catch(function (err) { console.error(err); });
  };
  window.confirm = function (message) {
    return bridge.invoke('plugin:dialog|confirm', { message: String(message) });
  };
})();
)JS";
}

std::string emit_event_script(std::string_view event, long long listener_id, const std::string& payload_json) {
  return "window.__VARQESH_BRIDGE__ && window.__VARQESH_BRIDGE__.__deliver(" + Json(std::string(event)).dump() +
         ", " + std::to_string(listener_id) + ", " + payload_json + ");";
}

}  // namespace varqesh::desktop
