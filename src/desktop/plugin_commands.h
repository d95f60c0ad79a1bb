// The shell's plugin commands ("plugin:shell|open", "plugin:dialog|confirm", "plugin:event|listen", …):
// the page permission, each command's arguments and refusal texts, and the page's event listeners,
// written once for every shell. What a shell does for them (open an address, show a message box, zoom,
// the window's frame, deliver an event into the page) is its PluginHost: the window's works on GTK,
// the test page host's is scripted. No GTK here.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/dispatcher.h"
#include "util/json.h"

namespace varqesh::desktop {

// The window's title, and the title of a message box that names none.
inline constexpr const char* kWindowTitle = "ورقش";

// True for the addresses the shell may hand to the system: web, mail and phone links.
bool is_openable_address(std::string_view address);

// A message box as the page asked for it, its defaults filled in.
struct MessageBox {
  enum class Kind { message, confirm, ask };
  enum class Look { info, question, warning, error };
  Kind kind = Kind::message;
  Look look = Look::info;
  std::string message;
  std::string title;         // kWindowTitle when the page names none
  std::string ok_label;      // "تأیید", or "بله" for a question asked
  std::string cancel_label;  // "انصراف", or "خیر" for a question asked; empty for a message
};

// What a shell does for the plugin commands. Called on the thread that runs the command.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // Hands an address (already known to be openable) to the system; throws with the system's text.
  virtual void open_address(const std::string& address) = 0;
  // Shows the box and calls `done` once, now or later, with whether the user accepted it.
  virtual void show_message(const MessageBox& box, std::function<void(bool accepted)> done) = 0;
  virtual void set_zoom(double factor) = 0;
  virtual void destroy_window() = 0;
  virtual std::string window_title() = 0;
  virtual bool window_is_maximized() = 0;
  virtual void toggle_maximize() = 0;
  // Delivers one event to one listener of the document shown now.
  virtual void deliver_event(std::string_view event, long long listener_id, const std::string& payload_json) = 0;
};

// The page's event listeners. A listener belongs to the document that registered it (the "load" id
// of its messages); a later document starts without any.
class EventListeners {
 public:
  // A message of document `load` arrived: the first one after a new document names it.
  void note_call(const std::string& load);
  // A new document is shown: the listeners of the one before go.
  void new_document();
  // A new listener id; the listener is kept only when `load` is the document shown now.
  long long add(const std::string& load, std::string event);
  void remove(long long id);
  // True when the document shown now listens for `event`.
  bool listens_for(std::string_view event) const;
  // Delivers the event to every listener of the document shown now that listens for it.
  void deliver(PluginHost& host, std::string_view event, const std::string& payload_json) const;

 private:
  struct Listener {
    std::string load;
    std::string event;
  };
  std::map<long long, Listener> listeners_;
  long long next_id_ = 0;
  std::string current_load_;  // the document shown now, once it has called
};

// Runs one plugin command of document `load`: the page permission first (`page_is_own`: the caller
// shows our own page), then the command's arguments, then the host. `done` is called exactly once,
// later for a message box. The caller has noted the message's document in `listeners`.
void run_plugin_call(PluginHost& host, EventListeners& listeners, const std::string& name, const Json& args,
                     const std::string& load, bool page_is_own, ReplyFn done);

}  // namespace varqesh::desktop
