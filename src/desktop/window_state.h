// What the window's files share: the one window's state and the functions one file offers another
// (the bridge, navigation and the scheme, the GTK plugin host, the single-instance lock, start-up).
// Internal to the window; everything here runs on the GTK main thread.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/dialogs.h"
#include "desktop/plugin_commands.h"
#include "util/json.h"

namespace varqesh {
class AppHandle;
}

namespace varqesh::desktop {

class PendingReply;  // bridge.cpp

// One call of the page, held until setup has finished.
struct QueuedCall {
  std::string name;
  Json args;
  std::string load;
  std::shared_ptr<PendingReply> pending;
};

struct Shell {
  AppHandle* app = nullptr;
  std::function<void()> setup;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool setup_done = false;
  std::vector<QueuedCall> queued;
  EventListeners listeners;
  std::unique_ptr<GtkServices> services;
  GSocketService* instance_service = nullptr;
  std::string instance_socket;
};

// The one window of the process, set by run_desktop_shell.
extern Shell* g_shell;

// ---- bridge.cpp: the page's calls and their answers
// Runs one call of the page (setup has finished).
void run_call(QueuedCall call);
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer);
void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer);
// Answers a request for a kept long answer by its id, read once by the window's own page.
void serve_held_reply(WebKitURISchemeRequest* request, const std::string& id);
// A new document: the answers kept for the one before go.
void clear_held_replies();

// ---- navigation.cpp: what the window shows, and the page's scheme
// True when the web view shows our own page.
bool page_is_our_own();
// Opens an address with the system through GIO (never a shell). Throws with the system's text.
void open_with_system(const std::string& uri);
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer);
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer);
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
void on_scheme_request(WebKitURISchemeRequest* request, gpointer);

// ---- gtk_plugins.cpp: the plugin commands on GTK, the zoom keys and the close flow
PluginHost& gtk_plugin_host();
// Delivers an event to the listeners of the document shown now.
void deliver_event(const std::string& event, const std::string& payload_json);
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer);
gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer);
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer);

// ---- single_instance.cpp
// Holds the instance lock of the application folder for the life of the process. False when another
// process holds it; that process has then been asked to bring its window forward.
bool claim_single_instance(const std::filesystem::path& folder);

}  // namespace varqesh::desktop
