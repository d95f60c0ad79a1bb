// ScriptedServices: the shell's services for the test page host and the tests. Dialogs are answered
// from a queue (or held until answered); the folders and files opened and the events emitted are
// recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/services.h"

namespace varqesh {

// Answers dialogs from a queue, in order. With an empty queue a dialog is cancelled, unless
// hold_when_empty is set: then it stays open until answer_held() answers it. Thread-safe.
class ScriptedServices : public Services {
 public:
  void push_answer(FileDialogAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  void set_hold_when_empty(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_when_empty_ = hold;
  }
  // Answers the oldest held dialog; false when none is held.
  bool answer_held(FileDialogAnswer answer) {
    FileDialogDone done;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (held_.empty()) return false;
      done = std::move(held_.front());
      held_.pop_front();
    }
    held_changed_.notify_all();
    done(std::move(answer));
    return true;
  }
  size_t held_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
  }
  // Waits until `count` dialogs are held, at most `timeout`; true when they are.
  bool wait_for_held(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return held_changed_.wait_for(lock, timeout, [&] { return held_.size() >= count; });
  }

  // Makes the next open_folder (open_path) calls fail with this text (none: succeed).
  void set_open_folder_failure(std::optional<std::string> text) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_folder_failure_ = std::move(text);
  }
  void set_open_path_failure(std::optional<std::string> text) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_path_failure_ = std::move(text);
  }

  std::vector<FileDialogRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<std::filesystem::path> opened_folders() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
  }
  std::vector<std::filesystem::path> opened_paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_paths_;
  }
  // The events emitted so far: name and payload text, in order.
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  void show_file_dialog(FileDialogRequest request, FileDialogDone done) override {
    FileDialogAnswer answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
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
  void open_folder(const std::filesystem::path& folder) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_folder_failure_) throw std::runtime_error(*open_folder_failure_);
    opened_.push_back(folder);
  }
  void open_path(const std::filesystem::path& file) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_path_failure_) throw std::runtime_error(*open_path_failure_);
    opened_paths_.push_back(file);
  }
  void emit_event(const std::string& event, const std::string& payload_json) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(event, payload_json);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable held_changed_;
  std::deque<FileDialogAnswer> answers_;
  std::deque<FileDialogDone> held_;
  bool hold_when_empty_ = false;
  std::optional<std::string> open_folder_failure_;
  std::optional<std::string> open_path_failure_;
  std::vector<FileDialogRequest> requests_;
  std::vector<std::filesystem::path> opened_;
  std::vector<std::filesystem::path> opened_paths_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace varqesh
