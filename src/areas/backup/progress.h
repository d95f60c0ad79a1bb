// How far a backup or a restore is, told to the page while it runs. Each report is one event
// kBackupProgressEvent with the payload BackupProgress {"operation", "stage", "done", "total"}: the
// operation ("backup" or "restore"), its stage, and for the stages that move bytes the bytes done of
// the total (both 0 where there is nothing to count). The stages, in order:
//   backup:  "snapshot" (the database copy, in pages), "archive" (bytes read into the archive),
//            "done";
//   restore: "check" (the archive's listing), "extract" (bytes unpacked), "open" (the unpacked book
//            opened, checked and migrated), "done".
// A new stage is always reported; progress within a stage at most every 100 ms and at its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/services.h"
#include "db/record_fields.h"

namespace varqesh {

class AppHandle;

// One report, as the page is told it.
struct BackupProgress {
  static constexpr const char* ts_name = "BackupProgress";
  std::string operation;
  std::string stage;
  int64_t done = 0;
  int64_t total = 0;
  static const RecordTable<BackupProgress>& table();
  Json to_json() const { return table().to_json(*this); }
};

inline constexpr PageEvent<BackupProgress> kBackupProgressEvent{"backup-progress"};

class ProgressReporter {
 public:
  ProgressReporter(AppHandle& app, const char* operation) : app_(app), operation_(operation) {}

  // Enters a stage and reports it.
  void stage(const char* name, uint64_t total = 0);
  // Reports `done` of the current stage's total, unless a report went out less than 100 ms ago and
  // this is not the end of the stage.
  void advance(uint64_t done);
  // The total of the current stage, when it is learnt after the stage began.
  void set_total(uint64_t total) { total_ = total; }

 private:
  void emit();

  AppHandle& app_;
  const char* operation_;
  const char* stage_ = "";
  uint64_t done_ = 0;
  uint64_t total_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace varqesh
