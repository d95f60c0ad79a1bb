// The plugin commands the shell serves to the page, with the texts of their refusals.
#include "desktop/plugin_commands.h"

#include <cmath>
#include <exception>

#include "desktop/permissions.h"
#include "dispatch/plugin_calls.h"
#include "util/text.h"

namespace varqesh::desktop {

namespace {

// Called without a value, the reply carries JSON null, which is how commands with no result
// answer.
Reply ok(Json value = nullptr) { return Reply{true, std::move(value), {}}; }
Reply fail(std::string text) { return Reply{false, nullptr, std::move(text)}; }

// A missing key and a value that is not a string both come back as empty text, so callers need
// only one test for emptiness.
std::string text_arg(const Json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string text_arg_or(const Json& args, const char* key, const char* fallback) {
  std::string text = text_arg(args, key);
  return text.empty() ? std::string(fallback) : text;
}

// Every name other than the message and ask calls becomes a confirm box, so the caller must have
// matched the three dialog names first.
MessageBox message_box(const std::string& name, const Json& args) {
  MessageBox box;
  box.kind = name == kDialogMessageCall ? MessageBox::Kind::message
             : name == kDialogAskCall   ? MessageBox::Kind::ask
                                        : MessageBox::Kind::confirm;
  const bool is_message = box.kind == MessageBox::Kind::message;
  const bool is_ask = box.kind == MessageBox::Kind::ask;
  const std::string look = text_arg(args, "kind");
  // The page's "info" has no case of its own: on a message it falls through to info, on a confirm
  // or ask box to question.
  box.look = look == "warning" ? MessageBox::Look::warning
             : look == "error" ? MessageBox::Look::error
             : is_message      ? MessageBox::Look::info
                               : MessageBox::Look::question;
  box.message = text_arg(args, "message");
  box.title = text_arg_or(args, "title", kWindowTitle);
  box.ok_label = text_arg_or(args, "okLabel", is_ask ? "بله" : "تأیید");
  if (!is_message) box.cancel_label = text_arg_or(args, "cancelLabel", is_ask ? "خیر" : "انصراف");
  return box;
}

}  // namespace

bool is_openable_address(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://") || address.starts_with("mailto:") ||
         address.starts_with("tel:");
}

void EventListeners::note_call(const std::string& load) {
  if (current_load_.empty()) current_load_ = load;
}

// The id counter is not reset, so a late unlisten from the earlier document cannot hit a listener
// of the new one. The emptied load lets the next noted call name the document.
void EventListeners::new_document() {
  listeners_.clear();
  current_load_.clear();
}

long long EventListeners::add(const std::string& load, std::string event) {
  // The id is used up even when the load is out of date: that caller still gets a number, but
  // nothing is stored or delivered under it.
  const long long id = ++next_id_;
  if (load == current_load_) listeners_[id] = Listener{load, std::move(event)};
  return id;
}

void EventListeners::remove(long long id) { listeners_.erase(id); }

bool EventListeners::listens_for(std::string_view event) const {
  for (const auto& [id, listener] : listeners_) {
    if (listener.event == event && listener.load == current_load_) return true;
  }
  return false;
}

void EventListeners::deliver(PluginHost& host, std::string_view event, const std::string& payload_json) const {
  // The map is ordered by id, so listeners hear the event in the order they registered. The host
  // must not remove listeners from inside deliver_event, because this loop walks the live map.
  for (const auto& [id, listener] : listeners_) {
    if (listener.event == event && listener.load == current_load_) host.deliver_event(event, id, payload_json);
  }
}

void run_plugin_call(PluginHost& host, EventListeners& listeners, const std::string& name, const Json& args,
                     const std::string& load, bool page_is_own, ReplyFn done) {
  // Each branch below answers and returns, which keeps `done` to a single call.
  if (auto refusal = check_page_permission(name, kMainWindowLabel, page_is_own)) return done(fail(*refusal));
  if (name == kShellOpenCall) {
    const std::string path = text_arg(args, "path");
    if (!is_openable_address(path)) return done(fail("Not allowed to open path " + quoted_input(path)));
    try {
      host.open_address(path);
    } catch (const std::exception& e) {
      return done(fail(e.what()));
    }
    return done(ok());
  }
  if (name == kDialogMessageCall || name == kDialogConfirmCall || name == kDialogAskCall) {
    const MessageBox box = message_box(name, args);
    const bool answers_choice = box.kind != MessageBox::Kind::message;
    // `box` ends with this call, so a host that answers later must copy what it still needs from
    // it. A message answers null, the other two the user's true or false.
    return host.show_message(
        box, [done = std::move(done), answers_choice](bool accepted) { done(answers_choice ? ok(accepted) : ok()); });
  }
  if (name == kEventListenCall) {
    std::string event = text_arg(args, "event");
    if (event.empty()) return done(fail("invalid args `event` for command `listen`"));
    return done(ok(listeners.add(load, std::move(event))));
  }
  if (name == kEventUnlistenCall) {
    const auto it = args.find("eventId");
    // A missing or non-integer id removes nothing, and the page still gets a success.
    if (it != args.end() && it->is_number_integer()) listeners.remove(it->get<long long>());
    return done(ok());
  }
  if (name == kEventEmitCall || name == kEventEmitToCall) {
    const auto payload = args.find("payload");
    // Both calls reach the same listeners, as no target is read from the arguments. A missing
    // payload is delivered as the JSON text null.
    listeners.deliver(host, text_arg(args, "event"), payload == args.end() ? "null" : payload->dump());
    return done(ok());
  }
  if (name == kWindowDestroyCall) {
    // The page hears its answer before the window goes.
    done(ok());
    return host.destroy_window();
  }
  if (name == kWindowTitleCall) return done(ok(host.window_title()));
  if (name == kWindowIsMaximizedCall) return done(ok(host.window_is_maximized()));
  if (name == kWindowToggleMaximizeCall) {
    host.toggle_maximize();
    return done(ok());
  }
  if (name == kWebviewZoomCall) {
    const auto it = args.find("value");
    // The type is tested before the number is read. 1.25 passes; 0, -1 and the string "1.25" are
    // refused.
    if (it == args.end() || !it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() <= 0) {
      return done(fail("invalid args `value` for command `set_webview_zoom`"));
    }
    host.set_zoom(it->get<double>());
    return done(ok());
  }
  // Reached by names that the permission table grants but no branch above handles; names it does
  // not grant were refused at the top.
  done(fail("Command " + name + " is not available in this shell"));
}

}  // namespace varqesh::desktop
