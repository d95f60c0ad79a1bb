// What the shell provides to the commands: native file dialogs, showing a folder in the system's
// file manager, opening a file with the system's application for its type, and events for the page.
// The desktop implements it over GTK and GIO; the test page host and the tests use
// ScriptedServices (tests/support/scripted_services.h). Install one with AppHandle::set_services.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varqesh {

// An event the back end sends to the page: its name, written once, and the record its payload is
// (a type with to_json()). Areas declare their events with it and register them for the page's
// command contract (dispatch/page_vocabulary.h); Services::emit sends one.
template <class Payload>
struct PageEvent {
  const char* name;
};

enum class FileDialogKind { Save, OpenFile, Folder };

// One dialog as a command asks for it. No title, no starting folder and no owner window: the
// system's defaults apply.
struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::OpenFile;
  // The dialog's one file type: a display name and extensions in lower case without the dot, offered
  // as the patterns "*.ext" joined by ";". None for the folder picker. A save dialog adds the first
  // extension to a typed name that has none.
  std::optional<std::string> filter_name;
  std::vector<std::string> filter_extensions;
  // Save kinds only: the text for the file-name box, unchanged (it may be empty or hold a folder
  // part; the starting folder stays the dialog's default).
  std::optional<std::string> initial_name;
  bool operator==(const FileDialogRequest&) const = default;
};

// How a dialog ended.
struct FileDialogAnswer {
  enum class Outcome {
    Chosen,     // `path` holds the chosen path as the system gives it (bytes, not necessarily UTF-8)
    Cancelled,  // the user cancelled or closed the dialog: not an error
    Failed,     // the dialog could not be shown
  };
  Outcome outcome = Outcome::Cancelled;
  std::string path;

  static FileDialogAnswer chosen(std::string p) { return {Outcome::Chosen, std::move(p)}; }
  static FileDialogAnswer cancelled() { return {Outcome::Cancelled, {}}; }
  static FileDialogAnswer failed() { return {Outcome::Failed, {}}; }
};

using FileDialogDone = std::function<void(FileDialogAnswer)>;

class Services {
 public:
  virtual ~Services() = default;

  // Shows one dialog and returns at once; the caller never waits for it. May be called from any
  // thread: the desktop starts the dialog on its main loop. `done` is called exactly once, from any
  // thread, when the dialog closes. Dropping `done` without calling it counts as Failed. Several
  // dialogs may be open at the same time; each answers its own `done`.
  virtual void show_file_dialog(FileDialogRequest request, FileDialogDone done) = 0;

  // Shows an existing folder (an absolute path) in the system's file manager without waiting for it:
  // through GIO or an argument vector, never a shell. Throws std::exception whose what() is the
  // system's message when the file manager cannot be started.
  virtual void open_folder(const std::filesystem::path& folder) = 0;

  // Opens an existing file (an absolute path) with the application the system registers for its
  // type, without waiting for it: through GIO or an argument vector, never a shell, so every
  // character of the path stays part of the path. Throws std::exception whose what() is the system's
  // message when the opening cannot be started.
  virtual void open_path(const std::filesystem::path& file) = 0;

  // Delivers an event to the page's listeners of `event`, with a JSON payload, without waiting: long
  // commands tell the page how far they are. May be called from any thread. A shell without a page
  // to tell drops it.
  virtual void emit_event(const std::string& event, const std::string& payload_json) {
    (void)event;
    (void)payload_json;
  }

  // Delivers `event` with its payload record's JSON form.
  template <class Payload>
  void emit(const PageEvent<Payload>& event, const Payload& payload) {
    emit_event(event.name, payload.to_json().dump());
  }
};

}  // namespace varqesh
