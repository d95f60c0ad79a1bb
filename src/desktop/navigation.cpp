// What the window shows: only our own page (links to the web or mail go to the system), and the
// page's scheme, which serves the embedded page files from their cache and the kept long answers.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "desktop/page_files.h"
#include "desktop/page_scripts.h"
#include "desktop/window_state.h"

namespace varqesh::desktop {

namespace {

// Our own page, and what our page may load into frames (its blobs, data and empty documents).
bool is_own_address(std::string_view uri) {
  return uri == kPageOrigin || uri.starts_with("varqesh://localhost/") ||
         uri.starts_with("blob:varqesh://localhost/") || uri.starts_with("data:") || uri == "about:blank" ||
         uri == "about:srcdoc";
}

}  // namespace

bool page_is_our_own() {
  const char* uri = webkit_web_view_get_uri(g_shell->view);
  return uri && std::string_view(uri).starts_with("varqesh://localhost/");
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
    g_shell->listeners.new_document();
    clear_held_replies();
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const bool own = uri && (uri == kPageOrigin || std::string_view(uri).starts_with("varqesh://localhost/"));
  if (own && path && std::string_view(path).starts_with(kHeldReplyPath)) {
    serve_held_reply(request, std::string(path).substr(kHeldReplyPath.size()));
    return;
  }
  std::optional<KeptPageResponse> page;
  if (own) page = embedded_page_cache().serve(path ? path : "");
  // The embedded page's cache is never destroyed, so WebKit reads the kept bytes themselves, uncopied.
  GBytes* bytes = page ? g_bytes_new_static(page->bytes.data(), page->bytes.size()) : g_bytes_new_static("", 0);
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

}  // namespace varqesh::desktop
