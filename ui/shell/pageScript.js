// @ts-check
// The page script: what the shell puts into every top-frame document of our page before the page's
// own scripts run (src/desktop/page_scripts.h). The program embeds this file's text when it is
// built and installs it as `(text)(constants)`, so the file is one function expression and nothing
// follows it. It is plain ES5 so that it runs before, and independently of, the page's own build,
// and one function, so that nothing of it is left half-installed: it installs everything or nothing,
// once per document. The page's type check reads it (tsconfig.json).

/**
 * The values the program passes in, each written from its constant in page_scripts.h.
 * @typedef {object} PageScriptConstants
 * @property {'window' | 'page_host'} transport how the bridge's messages reach native code: the
 *   window's script message handler, or the test page host's POST /ipc
 * @property {string} closeEvent the event a close request of the window is delivered as
 * @property {string} pageOrigin the only origin whose documents get the window's bridge
 * @property {string} handlerName the name of the window's message handler
 * @property {string} heldReplyUrl where the window keeps a long answer, to be read by its id
 */

/**
 * Sends one message and gives a promise of the answer's text: the envelope's JSON text.
 * @typedef {(text: string) => Promise<unknown>} Post
 */

/**
 * An event as the page's listeners get it.
 * @typedef {{ event: string, id: number, payload: unknown }} BridgeEvent
 */

/**
 * A listener of this document, by the id native code gave it.
 * @typedef {{ event: unknown, handler: (e: BridgeEvent) => unknown }} Listener
 */

/**
 * The window's part that WebKit adds for its message handlers.
 * @typedef {{ webkit?: { messageHandlers?: Record<string, { postMessage(text: string): Promise<unknown> } | undefined> } }} WebKitWindow
 */

(/** @param {PageScriptConstants} constants */ function (constants) {
  'use strict';
  // Only the top frame gets a bridge, and only once.
  if (window.top !== window || window.__VARQESH_BRIDGE__) return;
  var CLOSE_EVENT = constants.closeEvent;
  var post = constants.transport === 'window' ? windowPost() : constants.transport === 'page_host' ? pageHostPost() : null;
  if (!post) return;
  var send = post;

  // ---- the transports ----
  // Only these reach native code; everything below goes through `send`.

  // The window's transport. Native code answers with the envelope's JSON text, or for a long one
  // with {"held":"<id>"}, and the text is then read from our own scheme. Any document not of our
  // origin that the top frame might show is left without a bridge.
  /** @returns {Post | null} */
  function windowPost() {
    var webkit = /** @type {WebKitWindow} */ (/** @type {unknown} */ (window)).webkit;
    var handler = location.origin === constants.pageOrigin && webkit && webkit.messageHandlers ?
      webkit.messageHandlers[constants.handlerName] : null;
    if (!handler) return null;
    var messages = handler;
    return function (text) {
      return messages.postMessage(text).then(function (reply) {
        if (typeof reply !== 'string' || reply.length > 100 || reply.indexOf('{"held":') !== 0) return reply;
        return fetch(constants.heldReplyUrl + JSON.parse(reply).held).then(function (r) {
          if (!r.ok) throw new Error('the answer was not kept');
          return r.text();
        });
      });
    };
  }

  // The page host's transport: the body of the answer to POST /ipc is the envelope's JSON text.
  /** @returns {Post} */
  function pageHostPost() {
    return function (text) {
      return fetch('/ipc', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: text })
        .then(function (r) { return r.text(); });
    };
  }

  // ---- the bridge ----
  // Every document names itself in its messages, so that native code keeps its listeners apart: a
  // listen call of the document before, still on its way at a navigation, never gets this one's events.
  var loadId = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
  /** @type {Record<string, Listener>} */
  var handlers = {};
  /**
   * @param {unknown} name
   * @param {unknown} args
   * @returns {Promise<unknown>}
   */
  function call(name, args) {
    var text;
    try {
      text = JSON.stringify({ cmd: String(name), args: args == null ? {} : args, load: loadId });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return send(text).then(function (reply) {
      var envelope = null;
      try {
        envelope = JSON.parse(/** @type {string} */ (reply));
      } catch (e) {
        // Not an envelope: rejected below with a text like every other failure.
      }
      if (envelope && envelope.ok === true) return envelope.value === undefined ? null : envelope.value;
      throw envelope && typeof envelope.error === 'string' ? envelope.error : 'invalid reply';
    }, function (e) {
      throw errorText(e);
    });
  }
  /**
   * A failure as the plain text the page is rejected with.
   * @param {unknown} e
   */
  function errorText(e) {
    var error = /** @type {{ message?: unknown } | null | undefined} */ (e);
    return String(error && error.message ? error.message : e);
  }
  /**
   * @param {unknown} event
   * @param {(e: BridgeEvent) => unknown} handler
   */
  function listen(event, handler) {
    return call('plugin:event|listen', { event: event, target: { kind: 'Any' } }).then(function (id) {
      var key = /** @type {string} */ (id);
      handlers[key] = { event: event, handler: handler };
      return function unlisten() {
        delete handlers[key];
        return call('plugin:event|unlisten', { event: event, eventId: id });
      };
    });
  }
  /**
   * @param {unknown} name
   * @param {any} args
   */
  function invoke(name, args) {
    // A listener registered through invoke passes its handler as a function; it stays in the page.
    if (name === 'plugin:event|listen' && args && typeof args.handler === 'function') {
      var handler = args.handler;
      /** @type {Record<string, unknown>} */
      var rest = {};
      for (var k in args) if (k !== 'handler') rest[k] = args[k];
      return call(name, rest).then(function (id) {
        handlers[/** @type {string} */ (id)] = { event: args.event, handler: handler };
        return id;
      });
    }
    if (name === 'plugin:event|unlisten' && args && args.eventId != null) delete handlers[args.eventId];
    return call(name, args);
  }
  /** @param {(event: BridgeEvent & { preventDefault(): void, isPreventDefault(): boolean }) => unknown} handler */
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
  /**
   * Native code delivers an event to one listener of this document (see emit_event_script).
   * @param {string} event
   * @param {number} id
   * @param {unknown} payload
   */
  function deliver(event, id, payload) {
    var entry = handlers[id];
    if (!entry || entry.event !== event) return;
    try {
      var result = /** @type {{ catch?: unknown } | null | undefined} */ (entry.handler({ event: event, id: id, payload: payload }));
      if (result && typeof result.catch === 'function') result.catch(function (/** @type {unknown} */ e) { console.error(e); });
    } catch (e) {
      console.error(e);
    }
  }
  Object.defineProperty(window, '__VARQESH_BRIDGE__', {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      onCloseRequested: onCloseRequested,
      emit: function (/** @type {unknown} */ event, /** @type {unknown} */ payload) {
        return call('plugin:event|emit', { event: event, payload: payload });
      },
      __deliver: deliver
    }),
    writable: false, configurable: false
  });

  // ---- links ----
  // A target="_blank" link to the web, mail or phone opens with the system; the window itself never
  // leaves our page. The click may land on an element inside the link.
  /** @param {Event} e */
  function onLinkClick(e) {
    var target = /** @type {Node | null} */ (e.target);
    var start = target && target.nodeType === 1 ? /** @type {Element} */ (target) : target && target.parentElement;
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
  var dialogs = /** @type {{ alert(message: unknown): void, confirm(message: unknown): Promise<unknown> }} */ (
    /** @type {unknown} */ (window));
  dialogs.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message) }).catch(function (err) { console.error(err); });
  };
  dialogs.confirm = function (message) {
    return invoke('plugin:dialog|confirm', { message: String(message) });
  };
})
