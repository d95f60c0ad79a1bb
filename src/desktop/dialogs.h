// The shell's services for the commands over GTK and GIO: native file dialogs started on the main
// loop, showing a folder in the file manager, opening a file with its application, and the window's
// icon.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/services.h"

namespace varqesh::desktop {

class GtkServices : public Services {
 public:
  // The window the dialogs belong to (main thread only).
  void set_parent(GtkWindow* parent) { parent_ = parent; }

  void show_file_dialog(FileDialogRequest request, FileDialogDone done) override;
  void open_folder(const std::filesystem::path& folder) override;
  void open_path(const std::filesystem::path& file) override;

  // Where events go on the main loop (main thread only; none: events are dropped).
  using EventSink = std::function<void(const std::string& event, const std::string& payload_json)>;
  void set_event_sink(EventSink sink) { sink_ = std::move(sink); }
  // Hands the event to the main loop, which gives it to the sink.
  void emit_event(const std::string& event, const std::string& payload_json) override;

 private:
  GtkWindow* parent_ = nullptr;
  EventSink sink_;
};

// Runs `fn(data)` on the main thread: in place when the calling thread is running the main loop now,
// else from the loop's next turn. Never on the calling thread otherwise, unlike g_main_context_invoke,
// which runs it on any thread that can take the loop's context: once the loop has ended (the window
// is closed) a worker's answer, dialog or event would then reach GTK and WebKit from that worker.
// What comes after the loop's end is never run (`destroy` is not called either): the process is
// ending, and nothing is left to take it.
void on_main_loop(GSourceFunc fn, gpointer data, GDestroyNotify destroy = nullptr);

// The program's icon, drawn at `size` pixels (a new reference, or null).
GdkPixbuf* window_icon(int size = 64);

}  // namespace varqesh::desktop
