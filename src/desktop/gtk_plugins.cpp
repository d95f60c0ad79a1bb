// The plugin commands on GTK (message boxes, zoom, the window's frame, events into the page), the
// zoom keys and wheel, and the close flow.
#include <algorithm>
#include <functional>
#include <string>

#include "desktop/page_scripts.h"
#include "desktop/window_state.h"

namespace varqesh::desktop {

namespace {

// Acts on the one window and web view held in g_shell, both for requests made through PluginHost
// and for GTK's own key, scroll and close signals. An event enters through the free deliver_event,
// which passes this host to the shell's listeners; the member of the same name then runs a script
// in the page for one listener id. Key and wheel steps meet in zoom_by, which keeps the level in
// range. A close request may be turned into such an event, and the window then stays until
// destroy_window is called.
class GtkPluginHost : public PluginHost {
 public:
  void open_address(const std::string& address) override { open_with_system(address); }

  // Returns at once; the answer comes later through `done`, which gets true for the OK button and
  // false for anything else, such as closing the box.
  void show_message(const MessageBox& box, std::function<void(bool)> done) override {
    const GtkMessageType type = box.look == MessageBox::Look::warning ? GTK_MESSAGE_WARNING
                                : box.look == MessageBox::Look::error ? GTK_MESSAGE_ERROR
                                : box.look == MessageBox::Look::info  ? GTK_MESSAGE_INFO
                                                                      : GTK_MESSAGE_QUESTION;
    // The message goes in as an argument to "%s", so a percent sign in it, as in "50% done", is
    // shown and not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(g_shell->window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                               "%s", box.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
    if (box.kind != MessageBox::Kind::message) {
      gtk_dialog_add_button(GTK_DIALOG(dialog), box.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(GTK_DIALOG(dialog), box.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    using Done = std::function<void(bool)>;
    // The callback lives on the heap because it outlasts this call. The signal connection owns it
    // and deletes it when the handler is dropped.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          (*static_cast<Done*>(data))(response == GTK_RESPONSE_OK);
          // Comes after the answer, since destroying the dialog also drops the handler that owns
          // the callback.
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        new Done(std::move(done)), +[](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
  }

  void set_zoom(double factor) override { webkit_web_view_set_zoom_level(g_shell->view, factor); }

  // Destroying sends no delete-event, so on_delete_event does not ask the page a second time.
  void destroy_window() override { gtk_widget_destroy(g_shell->window); }

  std::string window_title() override { return gtk_window_get_title(GTK_WINDOW(g_shell->window)); }

  bool window_is_maximized() override { return gtk_window_is_maximized(GTK_WINDOW(g_shell->window)); }

  void toggle_maximize() override {
    if (gtk_window_is_maximized(GTK_WINDOW(g_shell->window))) {
      gtk_window_unmaximize(GTK_WINDOW(g_shell->window));
    } else {
      gtk_window_maximize(GTK_WINDOW(g_shell->window));
    }
  }

  void deliver_event(std::string_view event, long long listener_id, const std::string& payload_json) override {
    const std::string script = emit_event_script(event, listener_id, payload_json);
    // The length -1 means the script ends at its null byte. With no callback given, nobody waits
    // for its result.
    webkit_web_view_evaluate_javascript(g_shell->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

// A factor of 0 stands for a reset to 1.0; any other multiplies the current level.
void zoom_by(double factor) {
  double level = factor == 0 ? 1.0 : webkit_web_view_get_zoom_level(g_shell->view) * factor;
  // At 4.8 a step of 1.1 would give 5.28 and is held at 5.
  level = std::min(5.0, std::max(0.25, level));
  webkit_web_view_set_zoom_level(g_shell->view, level);
}

}  // namespace

PluginHost& gtk_plugin_host() {
  static GtkPluginHost host;
  return host;
}

void deliver_event(const std::string& event, const std::string& payload_json) {
  g_shell->listeners.deliver(gtk_plugin_host(), event, payload_json);
}

// The zoom keys (Ctrl with +, - and 0) and Ctrl with the wheel.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
  // FALSE passes the key on to the page; TRUE below keeps it from getting there.
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus:
    // On layouts where plus needs Shift, Ctrl with the bare key arrives as equal.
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
  // Smooth scrolling reports an amount, but only its sign counts below: 0.2 and 3 both zoom out by
  // one step.
  if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y;
  if (dy < 0) zoom_by(1.1);
  if (dy > 0) zoom_by(1 / 1.1);
  return TRUE;
}

// A close request (the close button, Alt+F4, the system) goes to the page when it listens for it; the
// page then destroys the window itself unless it keeps it open. Without a listener the window closes.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  // FALSE lets GTK go on to destroy the window, which also covers a close before setup is done.
  if (!g_shell->setup_done || !g_shell->listeners.listens_for(kCloseRequestedEvent)) return FALSE;
  deliver_event(std::string(kCloseRequestedEvent), "null");
  return TRUE;
}

}  // namespace varqesh::desktop
