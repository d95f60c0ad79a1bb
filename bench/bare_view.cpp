// The bare web view the window benchmark sets beside the program: a minimal GTK 3 + WebKitGTK 4.1
// window, sized and placed like the program's, with the program's web view settings (its website
// data and cache in folders of their own that outlive the start, as the program's do; no
// compositor), that loads the page build's own files from a custom scheme and runs none of the
// page's code (no bridge, no back end). The document is the page build's `index.html` with two
// changes: its module script is imported by an inline module under a name it does not export, so
// that the whole module graph is fetched and parsed and its linking then fails before any of it is
// run; and the root element holds a static heading and a table of twenty rows, drawn with the
// page's own style sheet and fonts. Built only for the benchmark, never installed.
//
//   varqesh-bench-bare-view --page-dir DIR --data-dir DIR
//
// The page marks `bare:scripts-parsed` (a performance mark) when the failed link is reported, that
// is once every module script has been parsed.
//
// VARQESH_TEST_SCRIPT names a script run in the page at document end, as in the program's window: it
// may post {"log": text} (printed as "[Test] text") or {"close": true} to
// window.webkit.messageHandlers.varqeshTest.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path g_page_dir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The static first screen of the bare page, in place of what the page's code would draw.
std::string static_rows() {
  std::string body =
      "<h1>ورقش — صفحه ساده</h1>\n<table>\n<thead><tr><th>شماره</th><th>تاریخ</th><th>شرح</th>"
      "<th>مبلغ</th></tr></thead>\n<tbody>\n";
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    body += "<tr class=\"row\"><td>EXP-" + n + "</td><td>1403/05/" + n + "</td><td>هزینه شماره " + n + "</td><td>" +
            std::to_string(i * 125000) + "</td></tr>\n";
  }
  return body + "</tbody>\n</table>\n";
}

// The page build's document, its module scripts parsed but not run and its root holding the static
// rows. Fails (an empty text) where the document has no module script or no root.
std::string bare_document(std::string html) {
  const std::string open = "<script type=\"module\"";
  const std::string src = "src=\"";
  std::size_t at = html.find(open);
  if (at == std::string::npos) return {};
  // A link error is reported as an error event of the window once the module graph is parsed.
  html.insert(at, "<script>addEventListener('error', () => performance.mark('bare:scripts-parsed'));</script>\n");
  for (at = html.find(open, at); at != std::string::npos; at = html.find(open, at + 1)) {
    const std::size_t end = html.find("</script>", at);
    const std::size_t from = html.find(src, at);
    if (end == std::string::npos || from == std::string::npos || from > end) return {};
    const std::size_t to = html.find('"', from + src.size());
    const std::string name = html.substr(from + src.size(), to - from - src.size());
    const std::string inline_import =
        "<script type=\"module\">import { bareViewNeverExported } from \"" + name + "\";</script>";
    html.replace(at, end + std::strlen("</script>") - at, inline_import);
  }
  const std::string root = "<div id=\"root\">";
  at = html.find(root);
  if (at == std::string::npos) return {};
  html.insert(at + root.size(), static_rows());
  return html;
}

const char* content_type(const fs::path& path) {
  static const std::map<std::string, const char*> types = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},      {".woff2", "font/woff2"},
      {".woff", "font/woff"}, {".ttf", "font/ttf"},       {".svg", "image/svg+xml"}, {".png", "image/png"}};
  const auto it = types.find(path.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// Each file of the page once read, kept for the life of the process (WebKit reads the kept bytes).
const std::string* page_file(const std::string& path) {
  static std::map<std::string, std::string> kept;
  const std::string key = path == "/" || path.empty() ? "/index.html" : path;
  if (const auto it = kept.find(key); it != kept.end()) return &it->second;
  if (key.find("..") != std::string::npos) return nullptr;
  const fs::path file = g_page_dir / key.substr(1);
  if (!fs::is_regular_file(file)) return nullptr;
  std::string text = read_file(file);
  if (key == "/index.html") text = bare_document(std::move(text));
  return &kept.emplace(key, std::move(text)).first->second;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string* text = page_file(path ? path : "");
  GBytes* bytes = text ? g_bytes_new_static(text->data(), text->size()) : g_bytes_new_static("", 0);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, text ? static_cast<gint64>(text->size()) : 0);
  if (text) {
    const std::string name = path && std::strcmp(path, "/") != 0 ? path : "/index.html";
    webkit_uri_scheme_response_set_content_type(response, content_type(name));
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

GtkWidget* g_window = nullptr;

void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string message = text ? text : "";
  g_free(text);
  // The two messages the benchmark's scripts send; no JSON reader is needed for them.
  const std::string log_key = "{\"log\":\"";
  if (message.rfind(log_key, 0) == 0 && message.size() >= log_key.size() + 2) {
    std::cout << "[Test] " << message.substr(log_key.size(), message.size() - log_key.size() - 2) << std::endl;
  }
  if (message.find("\"close\":true") != std::string::npos) gtk_window_close(GTK_WINDOW(g_window));
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "no display" << std::endl;
    return 1;
  }
  fs::path data_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--page-dir")
      g_page_dir = argv[i + 1];
    else if (a == "--data-dir")
      data_dir = argv[i + 1];
  }
  if (g_page_dir.empty() || data_dir.empty() || !page_file("/index.html") || page_file("/index.html")->empty()) {
    std::cerr << "usage: varqesh-bench-bare-view --page-dir DIR --data-dir DIR (DIR/index.html with a module "
                 "script and a root element)"
              << std::endl;
    return 2;
  }

  // The website data and the cache where the program keeps its own, in folders that outlive the start.
  const std::string data = (data_dir / "webview" / "data").string(), cache = (data_dir / "webview" / "cache").string();
  WebKitWebsiteDataManager* manager_of_data = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager_of_data);
  g_object_unref(manager_of_data);
  webkit_web_context_register_uri_scheme(context, "bare", on_scheme_request, nullptr, nullptr);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (const char* script = std::getenv("VARQESH_TEST_SCRIPT"); script && *script) {
    const std::string source = read_file(script);
    WebKitUserScript* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(manager, "script-message-received::varqeshTest", G_CALLBACK(on_test_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "varqeshTest");
  }
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  g_object_unref(context);
  // Drawn as the program's window draws, without the compositor.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(g_window), 1400, 900);
  gtk_window_set_position(GTK_WINDOW(g_window), GTK_WIN_POS_CENTER);
  gtk_window_maximize(GTK_WINDOW(g_window));
  g_signal_connect(g_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(g_window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bare://localhost/");
  gtk_widget_show_all(g_window);
  gtk_window_present(GTK_WINDOW(g_window));
  gtk_main();
  return 0;
}
