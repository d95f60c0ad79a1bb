// The shell's services for the commands over GTK and GIO: native file dialogs started on the main
// loop, showing a folder in the file manager, opening a file with its application, and the window's
// icon.
#pragma once

#include <gtk/gtk.h>

#include "app/services.h"

namespace varqesh::desktop {

class GtkServices : public Services {
 public:
  // The window the dialogs belong to (main thread only).
  void set_parent(GtkWindow* parent) { parent_ = parent; }

  void show_file_dialog(FileDialogRequest request, FileDialogDone done) override;
  void open_folder(const std::filesystem::path& folder) override;
  void open_path(const std::filesystem::path& file) override;

 private:
  GtkWindow* parent_ = nullptr;
};

// The program's icon, drawn at `size` pixels (a new reference, or null).
GdkPixbuf* window_icon(int size = 64);

}  // namespace varqesh::desktop
