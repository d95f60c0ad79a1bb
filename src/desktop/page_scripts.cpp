// The page script. It is plain ES5 so that it runs before, and independently of, the page's own build,
// and one function, so that nothing of it is left half-installed: it installs everything or nothing,
// once per document.
#include "desktop/page_scripts.h"

#include <cstdint>
#include <vector>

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

// What one pass over a message's bytes tells before it is parsed: whether its arrays and objects
// nest deeper than `limit` (brackets inside texts do not count; a malformed text is counted as far
// as it goes), and otherwise whether it ends inside a text or with its brackets unbalanced, which no
// JSON text does (the parser would refuse it, after copying the text of its last token into its
// message: for a long text cut short, a copy of most of the message).
enum class Shape { fits, too_deep, unbalanced };

Shape shape_of(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_text = false, escaped = false, unbalanced = false;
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
      if (++depth > limit) return Shape::too_deep;
    } else if (c == ']' || c == '}') {
      if (depth > 0) {
        --depth;
      } else {
        unbalanced = true;
      }
    }
  }
  return unbalanced || in_text || depth > 0 ? Shape::unbalanced : Shape::fits;
}

}  // namespace

namespace {

// Builds a message's value from the JSON reader's events, as the reader's own tree builder does
// (a repeated key keeps its first place and takes its last value), with two differences that keep
// a long message lean: every text is moved out of the reader's buffer instead of copied, and a
// member of "args" that the command reads as a list of byte values (`byte_list`) is kept as those
// bytes, one byte an element, rather than one JSON value of 16 bytes an element. A list there that
// holds anything but whole numbers 0 to 255 becomes a plain array again at that element, so its
// decoding, and its failure text, are those of the plain array.
class MessageBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit MessageBuilder(ByteListArgument byte_list) : byte_list_(byte_list) {}

  Json& root() { return root_; }
  // The command whose byte lists were kept as bytes; empty when none was.
  const std::string& compacted_for() const { return compacted_for_; }

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool value) { return place(Json(value)); }
  bool number_integer(number_integer_t value) { return place(Json(value)); }
  bool number_unsigned(number_unsigned_t value) {
    if (in_bytes_ && value <= 255) {
      bytes_.push_back(static_cast<std::uint8_t>(value));
      return true;
    }
    return place(Json(value));
  }
  bool number_float(number_float_t value, const string_t&) { return place(Json(value)); }
  bool string(string_t& value) {
    // The command's name, as far as a name can be registered (longer ones are refused by name).
    if (stack_.size() == 1 && root_key_ == RootKey::cmd) cmd_ = value.size() <= kLongestName ? value : std::string();
    return place(Json(std::move(value)));
  }
  bool binary(binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t) {
    const bool args = stack_.size() == 1 && root_key_ == RootKey::args;
    Json* object = place(Json::object());
    if (args) args_ = object;
    stack_.push_back(object);
    return true;
  }
  bool key(string_t& name) {
    if (stack_.size() == 1) root_key_ = name == "cmd" ? RootKey::cmd : name == "args" ? RootKey::args : RootKey::other;
    // Only a command named before its arguments can say which of them are byte lists.
    if (stack_.back() == args_ && byte_list_ != nullptr && !cmd_.empty()) byte_list_next_ = byte_list_(cmd_, name);
    auto& members = stack_.back()->get_ref<Json::object_t&>();
    const auto found = members.find(name);
    if (found != members.end()) {
      member_ = &found->second;
    } else {
      members.emplace_back(std::move(name), Json());
      member_ = &members.back().second;
    }
    return true;
  }
  bool end_object() {
    if (stack_.back() == args_) args_ = nullptr;
    stack_.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    const bool bytes = byte_list_next_ && stack_.back() == args_;
    Json* array = place(Json::array());
    stack_.push_back(array);
    if (bytes) {
      in_bytes_ = true;
      if (compacted_for_.empty()) compacted_for_ = cmd_;
    }
    return true;
  }
  bool end_array() {
    if (in_bytes_) {
      in_bytes_ = false;
      *stack_.back() = Json::binary(std::move(bytes_));
      bytes_ = {};
    }
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class RootKey { none, cmd, args, other };
  static constexpr std::size_t kLongestName = 64;

  // Puts a value where the reader stands: the root, the next element of an array, or the member
  // whose key came last. The bytes of a byte list read so far become a plain array first.
  Json* place(Json value) {
    byte_list_next_ = false;
    if (in_bytes_) {
      in_bytes_ = false;
      auto& elements = stack_.back()->get_ref<Json::array_t&>();
      elements.reserve(bytes_.size() + 1);
      for (const std::uint8_t b : bytes_) elements.emplace_back(static_cast<number_unsigned_t>(b));
      bytes_ = {};
    }
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      auto& elements = top.get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  ByteListArgument byte_list_;
  Json root_;
  std::vector<Json*> stack_;  // the open objects and arrays, innermost last
  Json* member_ = nullptr;    // the member of the innermost object whose key came last
  Json* args_ = nullptr;      // the open "args" object of the message
  RootKey root_key_ = RootKey::none;
  std::string cmd_;
  std::string compacted_for_;
  bool byte_list_next_ = false;  // the value to come is a member of "args" read as a byte list
  bool in_bytes_ = false;
  std::vector<std::uint8_t> bytes_;
};

// The byte lists of `args` as the plain arrays they were sent as.
void expand_byte_lists(Json& args) {
  if (!args.is_object()) return;
  for (auto& [key, value] : args.items()) {
    if (!value.is_binary()) continue;
    Json array = Json::array();
    auto& elements = array.get_ref<Json::array_t&>();
    elements.reserve(value.get_binary().size());
    for (const std::uint8_t b : value.get_binary()) elements.emplace_back(static_cast<Json::number_unsigned_t>(b));
    value = std::move(array);
  }
}

}  // namespace

BridgeMessage parse_bridge_message(std::string_view text, ByteListArgument byte_list) {
  if (text.find('\0') != std::string_view::npos) throw AppError("invalid message");
  const Shape shape = shape_of(text, kMaxMessageDepth);
  if (shape == Shape::too_deep) {
    throw AppError("invalid message: nested deeper than " + std::to_string(kMaxMessageDepth) + " levels");
  }
  if (shape == Shape::unbalanced) throw AppError("invalid message");
  MessageBuilder builder(byte_list);
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true, false)) throw AppError("invalid message");
  Json& message = builder.root();
  if (!message.is_object()) throw AppError("invalid message");
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) throw AppError("invalid message");
  BridgeMessage out;
  out.cmd = std::move(cmd->get_ref<std::string&>());
  if (const auto args = message.find("args"); args != message.end()) {
    out.args = std::move(*args);
  } else {
    out.args = Json::object();
  }
  // A later "cmd" named another command than the one the byte lists were kept for.
  if (!builder.compacted_for().empty() && builder.compacted_for() != out.cmd) expand_byte_lists(out.args);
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
