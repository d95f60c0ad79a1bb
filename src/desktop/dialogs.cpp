// File dialogs and the file manager for the commands. A dialog is started on the main loop whatever
// thread asks for it, and answers from its response callback: nobody waits for it.
#include "desktop/dialogs.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace varqesh::desktop {

namespace {

// Work asked for from other threads is packed into a heap job and handed to on_main_loop, which
// runs its callback in place or queues it on the default context. A dialog's job passes from
// show_file_dialog through start_dialog to on_response, which answers and frees it, while an
// event's job is freed by the destroy callback given along with it. Opening a folder or file makes
// no such detour: it runs on the calling thread and reports failure by throwing. The icon drawing
// shares no state with the rest.
struct DialogJob {
  GtkServices* services;
  GtkWindow* parent;
  FileDialogRequest request;
  FileDialogDone done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  // Every response but accept, closing the dialog included, ends with this answer.
  FileDialogAnswer answer = FileDialogAnswer::cancelled();
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (name) {
      std::string path = name;
      g_free(name);
      // A typed name without an extension gets the dialog's first one.
      if (job->request.kind == FileDialogKind::Save && !job->request.filter_extensions.empty()) {
        // Only the last path component is searched, so a dot in a folder name does not count: with
        // "csv" first, "/tmp/v1.2/report" becomes "/tmp/v1.2/report.csv", while "report.txt" stays
        // as typed.
        const std::string base = std::filesystem::path(path).filename().string();
        if (base.find('.') == std::string::npos) path += "." + job->request.filter_extensions.front();
      }
      answer = FileDialogAnswer::chosen(std::move(path));
    } else {
      answer = FileDialogAnswer::failed();
    }
  }
  // The callback is moved out so that the job and the dialog are gone before it runs; it may then
  // start another dialog or throw without leaking either.
  FileDialogDone done = std::move(job->done);
  delete job;
  g_object_unref(dialog);
  done(std::move(answer));
}

// Runs on the main loop and must return G_SOURCE_REMOVE, since a second run would use a job that
// now belongs to the dialog's response.
gboolean start_dialog(gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  const FileDialogRequest& r = job->request;
  const GtkFileChooserAction action = r.kind == FileDialogKind::Save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : r.kind == FileDialogKind::Folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  // This reference is ours, not the parent window's: it keeps the dialog alive after this function
  // returns, until on_response drops it.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, job->parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (r.kind == FileDialogKind::Save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (r.initial_name) gtk_file_chooser_set_current_name(chooser, r.initial_name->c_str());
  }
  if (r.kind != FileDialogKind::Folder && !r.filter_extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string patterns;
    for (const std::string& ext : r.filter_extensions) {
      const std::string pattern = "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      // The joined patterns serve as the filter's label when the request names none: "csv" and
      // "txt" give "*.csv;*.txt".
      patterns += (patterns.empty() ? "" : ";") + pattern;
    }
    gtk_file_filter_set_name(filter, r.filter_name.value_or(patterns).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

void on_main_loop(GSourceFunc fn, gpointer data, GDestroyNotify destroy) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context)) {
    // Repeats while the callback returns TRUE, as an attached source would, and then calls destroy
    // just once.
    while (fn(data)) {
    }
    if (destroy) destroy(data);
    return;
  }
  GSource* source = g_idle_source_new();
  // An idle source would otherwise wait behind all default-priority work, redrawing included.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, fn, data, destroy);
  g_source_attach(source, context);
  // The context holds its own reference from the attach on, so only the creator's is dropped here.
  g_source_unref(source);
}

void GtkServices::show_file_dialog(FileDialogRequest request, FileDialogDone done) {
  // No destroy callback is passed, because on_response deletes the job long after start_dialog has
  // returned.
  on_main_loop(start_dialog, new DialogJob{this, parent_, std::move(request), std::move(done)});
}

namespace {

// Hands a local path to the system's default application for it through GIO: the path becomes a
// file:// address with every special character escaped, and GIO starts the application with an
// argument vector, so no shell ever reads the name. With VARQESH_TEST_OPENER set (window tests) the
// address is written to that file instead.
void launch_default_for(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  const std::string address = uri ? uri : "";
  g_free(uri);
  if (const char* record = std::getenv("VARQESH_TEST_OPENER"); record && *record) {
    std::ofstream(record, std::ios::app) << address << "\n";
    return;
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    // The text is copied first, as clearing the error frees its message.
    const std::string text = error ? error->message : "cannot open " + address;
    g_clear_error(&error);
    throw std::runtime_error(text);
  }
}

}  // namespace

void GtkServices::emit_event(const std::string& event, const std::string& payload_json) {
  struct EventJob {
    GtkServices* services;
    std::string event;
    std::string payload;
  };
  on_main_loop(
      +[](gpointer data) -> gboolean {
        auto* job = static_cast<EventJob*>(data);
        // The sink is looked up when the event runs, not when it is queued, so it is touched on
        // the main thread alone. This object must outlive its queued events.
        if (job->services->sink_) job->services->sink_(job->event, job->payload);
        return G_SOURCE_REMOVE;
      },
      new EventJob{this, event, payload_json}, +[](gpointer data) { delete static_cast<EventJob*>(data); });
}

void GtkServices::open_folder(const std::filesystem::path& folder) { launch_default_for(folder); }

void GtkServices::open_path(const std::filesystem::path& file) { launch_default_for(file); }

GdkPixbuf* window_icon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;
  // A rounded teal square holding a white coin with a ledger's two lines: the fund and its book.
  const double r = s * 0.2;
  // Cairo joins each arc to the previous one with a straight line, so four corner arcs are enough
  // for the whole outline. At 64 pixels the corner radius is 12.8.
  cairo_new_sub_path(cr);
  cairo_arc(cr, s - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, s - r, s - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, s - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, s);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0.08, 0.55, 0.50);
  cairo_pattern_add_color_stop_rgb(fill, 1, 0.04, 0.36, 0.33);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, s * 0.5, s * 0.42, s * 0.25, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.96, 0.72, 0.18);
  // The smaller disc covers the middle of the white one and leaves a ring 0.08 of the size wide,
  // about 5 pixels at 64.
  cairo_arc(cr, s * 0.5, s * 0.42, s * 0.17, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, s * 0.06);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, s * 0.25, s * 0.78);
  cairo_line_to(cr, s * 0.75, s * 0.78);
  cairo_move_to(cr, s * 0.35, s * 0.88);
  cairo_line_to(cr, s * 0.65, s * 0.88);
  cairo_stroke(cr);
  cairo_destroy(cr);
  // The pixels are copied into the pixbuf, so the surface can go right after; the caller owns the
  // result.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

}  // namespace varqesh::desktop
