// The bare web view the window benchmark sets beside the program: a minimal GTK 3 + WebKitGTK 4.1
// window, sized and placed like the program's, that loads a static page from a custom scheme and
// nothing else (no bridge, no back end, no page code). The page has the byte sizes of the program's
// start: a document of the given size with a heading and a table of twenty rows, a module script of
// the given size that is one comment (loaded and parsed, nothing to run), and a style sheet of the
// given size. Built only for the benchmark, never installed.
//
//   varqesh-bench-bare-view --html-bytes N --script-bytes N --style-bytes N
//
// VARQESH_TEST_SCRIPT names a script run in the page at document end, as in the program's window: it
// may post {"log": text} (printed as "[Test] text") or {"close": true} to
// window.webkit.messageHandlers.varqeshTest.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string g_html, g_script, g_style;

// `text` grown to `size` bytes by a comment that holds filler between `open` and `close`.
std::string padded(std::string text, std::size_t size, const char* open, const char* close) {
  const std::size_t frame = text.size() + std::strlen(open) + std::strlen(close);
  if (size > frame) {
    text += open;
    text.append(size - frame, 'x');
    text += close;
  }
  return text;
}

void build_page(std::size_t html_bytes, std::size_t script_bytes, std::size_t style_bytes) {
  std::string body = "<h1>ورقش — صفحه ساده</h1>\n<table>\n<thead><tr><th>شماره</th><th>تاریخ</th><th>شرح</th>"
                     "<th>مبلغ</th></tr></thead>\n<tbody>\n";
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    body += "<tr class=\"row\"><td>EXP-" + n + "</td><td>1403/05/" + n + "</td><td>هزینه شماره " + n +
            "</td><td>" + std::to_string(i * 125000) + "</td></tr>\n";
  }
  body += "</tbody>\n</table>\n";
  const std::string head =
      "<!doctype html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n<meta charset=\"UTF-8\" />\n"
      "<title>ورقش</title>\n<script type=\"module\" crossorigin src=\"/assets/page.js\"></script>\n"
      "<link rel=\"stylesheet\" crossorigin href=\"/assets/page.css\">\n</head>\n<body>\n";
  g_html = padded(head + body, html_bytes - std::strlen("</body>\n</html>\n"), "<!--", "-->\n") +
           "</body>\n</html>\n";
  g_script = padded("export {};\n", script_bytes, "/*", "*/\n");
  g_style = padded(
      "html { direction: rtl; } body { margin: 0; font-family: sans-serif; font-size: 14px; }\n"
      "table { border-collapse: collapse; width: 100%; } td, th { padding: 6px 8px; border-bottom: 1px solid #eee; }\n",
      style_bytes, "/*", "*/\n");
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const std::string* text = &g_html;
  const char* type = "text/html";
  if (path == "/assets/page.js") {
    text = &g_script;
    type = "text/javascript";
  } else if (path == "/assets/page.css") {
    text = &g_style;
    type = "text/css";
  }
  GBytes* bytes = g_bytes_new_static(text->data(), text->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text->size()));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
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

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "no display" << std::endl;
    return 1;
  }
  std::size_t sizes[3] = {4096, 1 << 20, 1 << 14};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const std::size_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (a == "--html-bytes") sizes[0] = value;
    else if (a == "--script-bytes") sizes[1] = value;
    else if (a == "--style-bytes") sizes[2] = value;
  }
  build_page(sizes[0], sizes[1], sizes[2]);

  WebKitWebContext* context = webkit_web_context_new();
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
