// The window, the web view, the scheme that serves the page, the bridge and the shell's plugin
// commands. Everything here runs on the GTK main thread, except the replies of asynchronous commands,
// which arrive on the dispatcher's workers and are handed to the main loop before they are answered.
#include "desktop/shell.h"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "db/location.h"
#include "desktop/dialogs.h"
#include "desktop/page_files.h"
#include "desktop/page_scripts.h"
#include "desktop/permissions.h"
#include "dispatch/dispatcher.h"
#include "util/error.h"
#include "util/json.h"
#include "util/text.h"

namespace varqesh::desktop {

namespace {

constexpr const char* kScheme = "varqesh";
constexpr const char* kOrigin = "varqesh://localhost";
constexpr const char* kStartAddress = "varqesh://localhost/";
constexpr const char* kWindowTitle = "ورقش";
constexpr const char* kTestHandlerName = "varqeshTest";

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Our own page, and what our page may load into frames (its blobs, data and empty documents).
bool is_own_address(const std::string& uri) {
  return uri == kOrigin || starts_with(uri, "varqesh://localhost/") || starts_with(uri, "blob:varqesh://localhost/") ||
         starts_with(uri, "data:") || uri == "about:blank" || uri == "about:srcdoc";
}

// Addresses that may be handed to the system's default handler.
bool is_openable_address(const std::string& uri) {
  return starts_with(uri, "http://") || starts_with(uri, "https://") || starts_with(uri, "mailto:") ||
         starts_with(uri, "tel:");
}

// Opens an address with the system through GIO (never a shell). Throws with the system's text.
void open_with_system(const std::string& uri) {
  if (const char* record = std::getenv("VARQESH_TEST_OPENER"); record && *record) {
    std::ofstream out(record, std::ios::app);
    out << uri << "\n";
    return;
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    const std::string text = error ? error->message : "cannot open " + uri;
    g_clear_error(&error);
    throw std::runtime_error(text);
  }
}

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
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               +[](gpointer p) { delete static_cast<std::string*>(p); }, held);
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
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                             +[](gpointer p) { delete static_cast<std::string*>(p); }, held);
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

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
    g_main_context_invoke(
        nullptr,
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

struct Listener {
  std::string load;
  std::string event;
};

struct QueuedCall {
  std::string name;
  Json args;
  std::string load;
  PendingPtr pending;
};

struct Shell {
  AppHandle* app = nullptr;
  std::function<void()> setup;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool setup_done = false;
  std::vector<QueuedCall> queued;
  std::string current_load;  // the page-load id of the document shown now, once it has called
  std::map<long long, Listener> listeners;
  long long next_listener = 0;
  std::unique_ptr<GtkServices> services;
  GSocketService* instance_service = nullptr;
  std::string instance_socket;
};

Shell* g_shell = nullptr;

Reply ok(Json value = nullptr) { return Reply{true, std::move(value), {}}; }
Reply fail(std::string text) { return Reply{false, nullptr, std::move(text)}; }

std::string text_arg(const Json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ---- zoom -----------------------------------------------------------------------------------------

void zoom_by(double factor) {
  double level = factor == 0 ? 1.0 : webkit_web_view_get_zoom_level(g_shell->view) * factor;
  level = std::min(5.0, std::max(0.25, level));
  webkit_web_view_set_zoom_level(g_shell->view, level);
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      zoom_by(1.1);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      zoom_by(1 / 1.1);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      zoom_by(0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y;
  if (dy < 0) zoom_by(1.1);
  if (dy > 0) zoom_by(1 / 1.1);
  return TRUE;
}

// ---- events and the close flow -------------------------------------------------------------------

void deliver_event(const std::string& event, const std::string& payload_json) {
  for (const auto& [id, listener] : g_shell->listeners) {
    if (listener.event != event || listener.load != g_shell->current_load) continue;
    const std::string script = emit_event_script(event, id, payload_json);
    webkit_web_view_evaluate_javascript(g_shell->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
}

bool page_holds_close_listener() {
  for (const auto& [id, listener] : g_shell->listeners) {
    if (listener.event == kCloseRequestedEvent && listener.load == g_shell->current_load) return true;
  }
  return false;
}

// A close request (the close button, Alt+F4, the system) goes to the page when it listens for it; the
// page then destroys the window itself unless it keeps it open. Without a listener the window closes.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  if (!g_shell->setup_done || !page_holds_close_listener()) return FALSE;
  deliver_event(std::string(kCloseRequestedEvent), "null");
  return TRUE;
}

// ---- plugin commands ------------------------------------------------------------------------------

void show_message_box(const std::string& name, const Json& args, const PendingPtr& pending) {
  const bool is_message = name == "plugin:dialog|message";
  const bool is_ask = name == "plugin:dialog|ask";
  const std::string kind = text_arg(args, "kind");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                        : is_message      ? GTK_MESSAGE_INFO
                                          : GTK_MESSAGE_QUESTION;
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(g_shell->window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                             "%s", text_arg(args, "message").c_str());
  const std::string title = text_arg(args, "title");
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? kWindowTitle : title.c_str());
  auto label = [&](const char* key, const char* fallback) {
    const std::string s = text_arg(args, key);
    return s.empty() ? std::string(fallback) : s;
  };
  if (is_message) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label("okLabel", "تأیید").c_str(), GTK_RESPONSE_OK);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label("cancelLabel", is_ask ? "خیر" : "انصراف").c_str(),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), label("okLabel", is_ask ? "بله" : "تأیید").c_str(), GTK_RESPONSE_OK);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  struct Context {
    PendingPtr pending;
    bool is_message;
  };
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* c = static_cast<Context*>(data);
        c->pending->answer(c->is_message ? ok() : ok(response == GTK_RESPONSE_OK));
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new Context{pending, is_message}, +[](gpointer data, GClosure*) { delete static_cast<Context*>(data); },
      GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

void run_plugin_command(const std::string& name, const Json& args, const std::string& load,
                        const PendingPtr& pending) {
  if (name == "plugin:shell|open") {
    const std::string path = text_arg(args, "path");
    if (!is_openable_address(path)) return pending->answer(fail("Not allowed to open path " + quoted_input(path)));
    try {
      open_with_system(path);
      return pending->answer(ok());
    } catch (const std::exception& e) {
      return pending->answer(fail(e.what()));
    }
  }
  if (name == "plugin:dialog|message" || name == "plugin:dialog|confirm" || name == "plugin:dialog|ask") {
    return show_message_box(name, args, pending);
  }
  if (name == "plugin:event|listen") {
    const std::string event = text_arg(args, "event");
    if (event.empty()) return pending->answer(fail("invalid args `event` for command `listen`"));
    const long long id = ++g_shell->next_listener;
    // A listener belongs to the document that registered it; a later document starts without any.
    if (load == g_shell->current_load) g_shell->listeners[id] = Listener{load, event};
    return pending->answer(ok(id));
  }
  if (name == "plugin:event|unlisten") {
    const auto it = args.find("eventId");
    if (it != args.end() && it->is_number_integer()) g_shell->listeners.erase(it->get<long long>());
    return pending->answer(ok());
  }
  if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
    const std::string event = text_arg(args, "event");
    const auto payload = args.find("payload");
    deliver_event(event, payload == args.end() ? "null" : payload->dump());
    return pending->answer(ok());
  }
  if (name == "plugin:window|destroy") {
    pending->answer(ok());
    gtk_widget_destroy(g_shell->window);
    return;
  }
  if (name == "plugin:window|title") return pending->answer(ok(gtk_window_get_title(GTK_WINDOW(g_shell->window))));
  if (name == "plugin:window|is_maximized") {
    return pending->answer(ok(static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(g_shell->window)))));
  }
  if (name == "plugin:window|internal_toggle_maximize") {
    if (gtk_window_is_maximized(GTK_WINDOW(g_shell->window))) {
      gtk_window_unmaximize(GTK_WINDOW(g_shell->window));
    } else {
      gtk_window_maximize(GTK_WINDOW(g_shell->window));
    }
    return pending->answer(ok());
  }
  if (name == "plugin:webview|set_webview_zoom") {
    const auto it = args.find("value");
    if (it == args.end() || !it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() <= 0) {
      return pending->answer(fail("invalid args `value` for command `set_webview_zoom`"));
    }
    webkit_web_view_set_zoom_level(g_shell->view, it->get<double>());
    return pending->answer(ok());
  }
  pending->answer(fail("Command " + name + " is not available in this shell"));
}

// ---- the bridge -----------------------------------------------------------------------------------

bool page_is_our_own() {
  const char* uri = webkit_web_view_get_uri(g_shell->view);
  return uri && starts_with(uri, "varqesh://localhost/");
}

void run_call(QueuedCall call) {
  if (call.load != g_shell->current_load) {
    // The first call of a new document names it; listeners of the one before are already gone.
    if (g_shell->current_load.empty()) g_shell->current_load = call.load;
  }
  if (is_plugin_command(call.name)) {
    if (auto refusal = check_page_permission(call.name, kMainWindowLabel, page_is_our_own())) {
      return call.pending->answer(fail(*refusal));
    }
    return run_plugin_command(call.name, call.args, call.load, call.pending);
  }
  PendingPtr pending = call.pending;
  try {
    dispatch_command(*g_shell->app, call.name, std::move(call.args),
                     [pending](Reply reply) { pending->answer(std::move(reply)); });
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
    message = parse_bridge_message(std::string_view(data ? data : "", data ? size : 0));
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

// ---- navigation and the page's scheme ------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_address(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out of the window: no other origin, no extra window, no dropped file. A web
  // or mail link the user clicked goes to the system instead.
  if (webkit_navigation_action_is_user_gesture(action) && is_openable_address(uri)) {
    try {
      open_with_system(uri);
    } catch (const std::exception& e) {
      std::cerr << "[Shell] cannot open " << uri << ": " << e.what() << std::endl;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    g_shell->listeners.clear();
    g_shell->current_load.clear();
    held_replies().clear();
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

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

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const bool own = uri && (std::string(uri) == kOrigin || starts_with(uri, "varqesh://localhost/"));
  if (own && path && std::string_view(path).starts_with(kHeldReplyPath)) {
    serve_held_reply(request, std::string(path).substr(kHeldReplyPath.size()));
    return;
  }
  std::optional<PageResponse> page;
  if (own) page = serve_page_request(embedded_page_files(), path ? path : "");
  GBytes* bytes = page ? g_bytes_new(page->bytes.data(), page->bytes.size()) : g_bytes_new_static("", 0);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, page ? page->bytes.size() : 0);
  if (page) {
    webkit_uri_scheme_response_set_content_type(response, page->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
  } else {
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- single instance ------------------------------------------------------------------------------

gboolean on_instance_connection(GSocketService*, GSocketConnection*, GObject*, gpointer) {
  if (g_shell->window) gtk_window_present(GTK_WINDOW(g_shell->window));
  return FALSE;
}

// Holds the instance lock of the application folder for the life of the process. False when another
// process holds it; that process has then been asked to bring its window forward.
bool claim_single_instance(const std::filesystem::path& folder) {
  const std::string lock_path = (folder / "instance.lock").string();
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  g_shell->instance_socket = (folder / "instance.sock").string();
  const bool socket_fits = g_shell->instance_socket.size() < 100;
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    if (socket_fits) {
      GSocketClient* client = g_socket_client_new();
      GSocketAddress* address = g_unix_socket_address_new(g_shell->instance_socket.c_str());
      GSocketConnection* conn = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
      if (conn) g_object_unref(conn);
      g_object_unref(address);
      g_object_unref(client);
    }
    return false;
  }
  // The descriptor stays open (and locked) until the process ends.
  if (socket_fits) {
    unlink(g_shell->instance_socket.c_str());
    g_shell->instance_service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(g_shell->instance_socket.c_str());
    if (g_socket_listener_add_address(G_SOCKET_LISTENER(g_shell->instance_service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr)) {
      g_signal_connect(g_shell->instance_service, "incoming", G_CALLBACK(on_instance_connection), nullptr);
      g_socket_service_start(g_shell->instance_service);
    }
    g_object_unref(address);
  }
  return true;
}

// ---- start-up -------------------------------------------------------------------------------------

gboolean on_first_ready(gpointer) {
  try {
    g_shell->setup();
  } catch (const std::exception& e) {
    std::cerr << "[Setup] setup failed: " << e.what() << std::endl;
    std::fflush(stdout);
    _exit(101);
  }
  g_shell->setup_done = true;
  std::vector<QueuedCall> queued = std::move(g_shell->queued);
  g_shell->queued.clear();
  for (QueuedCall& call : queued) run_call(std::move(call));
  return G_SOURCE_REMOVE;
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void add_script(WebKitUserContentManager* manager, const std::string& source, WebKitUserScriptInjectionTime when) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when,
                                                    nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

WebKitWebView* create_web_view(const std::filesystem::path& folder) {
  const std::string data_dir = (folder / "webview" / "data").string();
  const std::string cache_dir = (folder / "webview" / "cache").string();
  // Local storage and the cache live in the application folder, so they survive restarts. The
  // origin varqesh://localhost never changes, or the page's local storage would start empty.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request, nullptr, nullptr);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The page script, as the page host injects it too, with the message handler as its transport.
  add_script(manager, page_script(BridgeTransport::window_message_handler),
             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  const std::string handler_signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(manager, handler_signal.c_str(), G_CALLBACK(on_bridge_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName.data(), nullptr);

  const char* test_script = std::getenv("VARQESH_TEST_SCRIPT");
  if (test_script && *test_script) {
    add_script(manager, read_file(test_script), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
    const std::string test_signal = std::string("script-message-received::") + kTestHandlerName;
    g_signal_connect(manager, test_signal.c_str(), G_CALLBACK(on_test_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, kTestHandlerName);
  }

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  g_object_unref(context);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is forms and tables, drawn well without the compositor: without its GL context the web
  // process needs about 110 MiB less and draws the first screen sooner (and where there is no GPU,
  // as under a virtual display, that context is a software renderer on the processor).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, std::getenv("VARQESH_DEVTOOLS") != nullptr);
  if (test_script && *test_script) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
  return view;
}

}  // namespace

int run_desktop_shell(int argc, char** argv, AppHandle& app, const std::function<void()>& setup) {
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "varqesh: no display is available, so the window cannot open. To run without a screen, start "
                 "it under a virtual display: xvfb-run -a varqesh"
              << std::endl;
    return 101;
  }
  std::filesystem::path folder;
  try {
    folder = app_data_dir();
  } catch (const std::exception& e) {
    std::cerr << "[Setup] setup failed: " << e.what() << std::endl;
    return 101;
  }

  static Shell shell;
  g_shell = &shell;
  shell.app = &app;
  shell.setup = setup;
  if (!claim_single_instance(folder)) {
    std::cout << "[Shell] Varqesh is already running; its window was brought forward" << std::endl;
    return 0;
  }

  gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  shell.services = std::make_unique<GtkServices>();
  app.set_services(shell.services.get());

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, kWindowTitle);
  gtk_window_set_default_size(window, 1400, 900);
  GdkGeometry hints{};
  hints.min_width = 1200;
  hints.min_height = 700;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_maximize(window);
  if (GdkPixbuf* icon = window_icon()) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  shell.services->set_parent(window);
  shell.services->set_event_sink([](const std::string& event, const std::string& payload) {
    if (g_shell->view) deliver_event(event, payload);
  });
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), nullptr);
  g_signal_connect(shell.window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     g_shell->window = nullptr;
                     gtk_main_quit();
                   }),
                   nullptr);

  shell.view = create_web_view(folder);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  webkit_web_view_load_uri(shell.view, kStartAddress);
  gtk_widget_show_all(shell.window);
  gtk_window_present(window);

  g_idle_add(on_first_ready, nullptr);
  gtk_main();

  app.set_services(nullptr);
  shell.services->set_event_sink(nullptr);
  if (shell.instance_service) {
    g_socket_service_stop(shell.instance_service);
    unlink(shell.instance_socket.c_str());
  }
  return 0;
}

}  // namespace varqesh::desktop
