// The bridge: the page's messages read, run (the plugin commands here, every other command through
// the dispatcher) and answered exactly once on the main thread; long answers kept for the page to read.
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "desktop/page_scripts.h"
#include "desktop/permissions.h"
#include "desktop/window_state.h"
#include "dispatch/dispatcher.h"
#include "util/error.h"

namespace varqesh::desktop {

namespace {

Reply fail(std::string text) { return Reply{false, nullptr, std::move(text)}; }

// Long answers kept on the main thread until the page reads each once from kHeldReplyPath + its id.
// An id is 128 random bits, so a page learns one only from its own answer. The few that are never
// read (the document left before it read them) go when the next document loads, or when too many wait.
class HeldReplies {
 public:
  HeldReplies() = default;
  HeldReplies(const HeldReplies&) = delete;
  HeldReplies& operator=(const HeldReplies&) = delete;
  ~HeldReplies() { clear(); }

  // The id the text is kept under, which takes it; nothing when no random id could be made.
  std::optional<std::string> keep(std::string& text) {
    unsigned char random[16];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char c : random) {
      id += kHex[c >> 4];
      id += kHex[c & 15];
    }
    auto* held = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(
        held->data(), held->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, held);
    if (order_.size() >= kMostHeld) {
      g_bytes_unref(by_id_[order_.front()]);
      by_id_.erase(order_.front());
      order_.pop_front();
    }
    by_id_[id] = bytes;
    order_.push_back(id);
    return id;
  }

  // The kept text of the id, no longer kept (the caller owns the reference); null when none is.
  GBytes* take(const std::string& id) {
    const auto it = by_id_.find(id);
    if (it == by_id_.end()) return nullptr;
    GBytes* bytes = it->second;
    by_id_.erase(it);
    order_.erase(std::find(order_.begin(), order_.end(), id));
    return bytes;
  }

  void clear() {
    for (auto& [id, bytes] : by_id_) g_bytes_unref(bytes);
    by_id_.clear();
    order_.clear();
  }

 private:
  static constexpr std::size_t kMostHeld = 32;
  std::map<std::string, GBytes*> by_id_;
  std::deque<std::string> order_;
};

HeldReplies& held_replies() {
  static HeldReplies held;
  return held;
}

// The answer as the page receives it: the envelope's text as a script string (handed over as it
// stands, its length known: the engine makes the one copy it keeps), or for a long one the id it is
// kept under, as {"held":"<id>"}.
JSCValue* reply_value(JSCContext* context, std::string text) {
  if (text.size() >= kLongReplyBytes) {
    if (const auto id = held_replies().keep(text)) {
      return jsc_value_new_string(context, (R"({"held":")" + *id + R"("})").c_str());
    }
  }
  auto* held = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data(), held->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, held);
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

}  // namespace

// One page call waiting for its answer. Answered exactly once, on the main thread; a call that is
// dropped unanswered (a command that gave no reply) is answered with an error.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ~PendingReply() {
    if (!answered_.exchange(true)) {
      post(reply_, context_, Reply{false, nullptr, "the command ended without an answer"}.envelope_text());
    }
  }

  // From any thread. The references move to the main loop with the answer, whose text is moved
  // along, never copied, until the web view takes it.
  void answer(Reply reply) {
    if (answered_.exchange(true)) return;
    post(reply_, context_, std::move(reply).envelope_text());
    reply_ = nullptr;
    context_ = nullptr;
  }

 private:
  struct Delivery {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string text;
  };

  // Answers on the main thread, where WebKit owns the reply, and releases both references there.
  static void post(WebKitScriptMessageReply* reply, JSCContext* context, std::string text) {
    on_main_loop(
        +[](gpointer data) -> gboolean {
          auto* d = static_cast<Delivery*>(data);
          JSCValue* value = reply_value(d->context, std::move(d->text));
          webkit_script_message_reply_return_value(d->reply, value);
          g_object_unref(value);
          webkit_script_message_reply_unref(d->reply);
          g_object_unref(d->context);
          delete d;
          return G_SOURCE_REMOVE;
        },
        new Delivery{reply, context, std::move(text)});
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

using PendingPtr = std::shared_ptr<PendingReply>;

void run_call(QueuedCall call) {
  // The first call of a new document names it; listeners of the one before are already gone.
  g_shell->listeners.note_call(call.load);
  PendingPtr pending = std::move(call.pending);
  const auto answer = [pending](Reply reply) { pending->answer(std::move(reply)); };
  if (is_plugin_command(call.name)) {
    return run_plugin_call(gtk_plugin_host(), g_shell->listeners, call.name, call.args, call.load, page_is_our_own(),
                           answer);
  }
  try {
    dispatch_command(*g_shell->app, call.name, std::move(call.args), answer);
  } catch (const std::exception& e) {
    pending->answer(fail(e.what()));
  }
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    pending->answer(fail("invalid message"));
    return TRUE;
  }
  // The text with its length: a NUL inside it must reach the check, not end the text.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
  BridgeMessage message;
  try {
    message = parse_bridge_message(std::string_view(data ? data : "", data ? size : 0), &is_byte_list_argument);
  } catch (const AppError& e) {
    if (bytes) g_bytes_unref(bytes);
    pending->answer(fail(e.text()));
    return TRUE;
  }
  if (bytes) g_bytes_unref(bytes);
  QueuedCall call;
  call.name = std::move(message.cmd);
  call.args = std::move(message.args);
  call.load = std::move(message.load);
  call.pending = std::move(pending);
  // No command is answered before setup has finished.
  if (!g_shell->setup_done) {
    g_shell->queued.push_back(std::move(call));
  } else {
    run_call(std::move(call));
  }
  return TRUE;
}

void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  const Json message = Json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (!message.is_object()) return;
  if (message.contains("log")) {
    const Json& log = message["log"];
    std::cout << "[Test] " << (log.is_string() ? log.get<std::string>() : log.dump()) << std::endl;
  }
  if (message.contains("close")) gtk_window_close(GTK_WINDOW(g_shell->window));
}

// A kept answer, read once by the window's own page.
void serve_held_reply(WebKitURISchemeRequest* request, const std::string& id) {
  GBytes* bytes = webkit_uri_scheme_request_get_web_view(request) == g_shell->view ? held_replies().take(id) : nullptr;
  if (!bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such answer");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void clear_held_replies() { held_replies().clear(); }

}  // namespace varqesh::desktop
