// The window's start-up: the web view with its data folder, the page script and the bridge's message
// handler, the window itself, and the main loop. The bridge, navigation, the plugin commands and the
// single-instance lock are in the files beside this one (window_state.h).
#include "desktop/shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "db/location.h"
#include "desktop/page_files.h"
#include "desktop/page_scripts.h"
#include "desktop/window_state.h"

namespace varqesh::desktop {

Shell* g_shell = nullptr;

namespace {

constexpr const char* kScheme = "varqesh";
constexpr const char* kStartAddress = "varqesh://localhost/";
constexpr const char* kTestHandlerName = "varqeshTest";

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
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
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
  // The web process asks for the page's first files most of a second from now; they are unpacked
  // meanwhile, off the main thread, so that asking costs no unpacking then.
  start_embedded_page_warm_up();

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
