// ScriptedServices: dialogs answered from a queue (or held until answered) and the folders and files
// opened recorded, for the test page host and the tests.
#include "app/services.h"

#include <stdexcept>

namespace varqesh {

// Queued answers serve later dialogs in the order pushed. A dialog that is already held stays
// held; only answer_held releases it.
void ScriptedServices::push_answer(FileDialogAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(std::move(answer));
}

// The flag is read only when a dialog finds the answer queue empty. Turning it off does not
// release dialogs already held.
void ScriptedServices::set_hold_when_empty(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_when_empty_ = hold;
}

// Answers the oldest held dialog. With none held it returns false and the answer is dropped, not
// queued.
bool ScriptedServices::answer_held(FileDialogAnswer answer) {
  FileDialogDone done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_.empty()) return false;
    done = std::move(held_.front());
    held_.pop_front();
  }
  held_changed_.notify_all();
  // Called after the lock is released, since the callback may call back into this object, for
  // instance to show a next dialog, and mutex_ is not recursive.
  done(std::move(answer));
  return true;
}

size_t ScriptedServices::held_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.size();
}

// False means the timeout passed first. The condition is tested before waiting, so with two
// dialogs held a count of 2 returns true at once.
bool ScriptedServices::wait_for_held(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return held_changed_.wait_for(lock, timeout, [&] { return held_.size() >= count; });
}

// The text stays in force for every later open_folder call until std::nullopt clears it.
void ScriptedServices::set_open_folder_failure(std::optional<std::string> text) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_folder_failure_ = std::move(text);
}

void ScriptedServices::set_open_path_failure(std::optional<std::string> text) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_path_failure_ = std::move(text);
}

std::vector<FileDialogRequest> ScriptedServices::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::filesystem::path> ScriptedServices::opened_folders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

std::vector<std::filesystem::path> ScriptedServices::opened_paths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_paths_;
}

std::vector<std::pair<std::string, std::string>> ScriptedServices::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

void ScriptedServices::emit_event(const std::string& event, const std::string& payload_json) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.emplace_back(event, payload_json);
}

void ScriptedServices::show_file_dialog(FileDialogRequest request, FileDialogDone done) {
  FileDialogAnswer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before an answer is chosen, so whoever sees a held dialog can also find its request
    // in requests().
    requests_.push_back(std::move(request));
    if (answers_.empty()) {
      if (hold_when_empty_) {
        held_.push_back(std::move(done));
        held_changed_.notify_all();
        return;
      }
      answer = FileDialogAnswer::cancelled();
    } else {
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
  }
  done(std::move(answer));
}

void ScriptedServices::open_folder(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Throws before recording, so opened_folders() lists only the calls that succeeded.
  if (open_folder_failure_) throw std::runtime_error(*open_folder_failure_);
  opened_.push_back(folder);
}

void ScriptedServices::open_path(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_path_failure_) throw std::runtime_error(*open_path_failure_);
  opened_paths_.push_back(file);
}

}  // namespace varqesh
