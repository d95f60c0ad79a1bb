// Running commands by name: the lookup, the answer envelope, synchronous commands in place and
// asynchronous ones on the worker pool, each call answered exactly once.
#include "dispatch/dispatcher.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "db/owner_check.h"
#include "dispatch/registry.h"
#include "dispatch/worker_pool.h"
#include "util/error.h"
#include "util/text.h"

namespace varqesh {

Json Reply::answer() const {
  if (text) return Json::parse(text->text);
  return value;
}

Json Reply::envelope() const {
  Json out = Json::object();
  out["ok"] = ok;
  if (ok) {
    out["value"] = answer();
  } else {
    out["error"] = error;
  }
  return out;
}

std::string Reply::envelope_text() && {
  if (ok && text) return wrap_json_text(R"({"ok":true,"value":)", std::move(*text), "}");
  Json out = Json::object();
  out["ok"] = ok;
  if (ok) {
    out["value"] = std::move(value);
  } else {
    out["error"] = std::move(error);
  }
  // A text that is not UTF-8 (none of the book's texts, which are checked as they are read) is
  // written with U+FFFD rather than failing the answer.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Registered names are 5 to 39 bytes long; anything else is refused without a lookup.
constexpr size_t kShortestName = 5;
constexpr size_t kLongestName = 39;

Reply failure(std::string text) { return Reply{false, nullptr, std::move(text)}; }

std::string not_found_text(std::string_view name) {
  std::string out = "Command ";
  out += quoted_input(name);
  out += " not found";
  return out;
}

// The text of whatever a command threw. AppError carries the user's text; anything else is a fault
// of the program, answered with its description rather than lost.
std::string failure_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const AppError& err) {
    return err.text();
  } catch (const std::exception& err) {
    return err.what();
  } catch (...) {
    return "unknown error";
  }
}

// Guards a reply so that it is given exactly once, whatever the command does with its callback.
struct ReplyOnce {
  explicit ReplyOnce(ReplyFn fn) : fn_(std::move(fn)) {}
  void operator()(Reply r) {
    if (answered_.exchange(true)) return;
    ReplyFn fn = std::move(fn_);
    if (fn) fn(std::move(r));
  }
  bool answered() const { return answered_.load(); }

 private:
  std::atomic<bool> answered_{false};
  ReplyFn fn_;
};

const CommandEntry* lookup(std::string_view name) {
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  return CommandTable::global().find(name);
}

// Runs a command on the current thread; gives its reply through `once`.
void run_here(AppHandle& app, const CommandEntry& entry, Json& args, const std::shared_ptr<ReplyOnce>& once) {
  const CommandScope scope(entry.area, entry.name);
  try {
    if (entry.deferred) {
      entry.deferred(app, args, [once](Reply r) { (*once)(std::move(r)); });
    } else {
      (*once)(entry.fn(app, args));
    }
  } catch (...) {
    (*once)(failure(failure_text(std::current_exception())));
  }
}

}  // namespace

void dispatch_command(AppHandle& app, std::string_view name, Json args, ReplyFn reply) {
  auto once = std::make_shared<ReplyOnce>(std::move(reply));
  const CommandEntry* entry = lookup(name);
  if (entry == nullptr) {
    (*once)(failure(not_found_text(name)));
    return;
  }
  if (entry->kind == CommandKind::Sync) {
    run_here(app, *entry, args, once);
    return;
  }
  AppHandle* handle = &app;
  // Shared, not captured by value: the task is a std::function, which may be copied.
  auto shared_args = std::make_shared<Json>(std::move(args));
  const bool queued = WorkerPool::commands().submit(
      [handle, entry, shared_args, once]() { run_here(*handle, *entry, *shared_args, once); });
  if (!queued) (*once)(failure("the program is closing"));
}

bool is_byte_list_argument(std::string_view command, std::string_view key) {
  const CommandEntry* entry = lookup(command);
  if (entry == nullptr) return false;
  return std::find(entry->byte_list_params.begin(), entry->byte_list_params.end(), key) !=
         entry->byte_list_params.end();
}

Reply run_command_blocking(AppHandle& app, std::string_view name, Json args) {
  const CommandEntry* entry = lookup(name);
  if (entry == nullptr) return failure(not_found_text(name));

  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Reply> reply;
  };
  auto slot = std::make_shared<Slot>();
  auto once = std::make_shared<ReplyOnce>([slot](Reply r) {
    {
      std::lock_guard<std::mutex> lock(slot->mutex);
      slot->reply = std::move(r);
    }
    slot->ready.notify_all();
  });
  run_here(app, *entry, args, once);
  // A deferred command (a dialog) answers from its callback, possibly on another thread.
  std::unique_lock<std::mutex> lock(slot->mutex);
  slot->ready.wait(lock, [&] { return slot->reply.has_value(); });
  return std::move(*slot->reply);
}

}  // namespace varqesh
