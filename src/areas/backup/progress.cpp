// Progress reports of backups and restores, as events for the page.
#include "areas/backup/progress.h"

#include "app/app.h"
#include "app/services.h"

namespace varqesh {

// Holds the current stage with its counts and sends them as page events: a new stage goes out at
// once, later advances are thinned by time.
const RecordTable<BackupProgress>& BackupProgress::table() {
  using P = BackupProgress;
  static const RecordTable<P> t({computed<&P::operation>("operation"), computed<&P::stage>("stage"),
                                 computed<&P::done>("done"), computed<&P::total>("total")});
  return t;
}

void ProgressReporter::stage(const char* name, uint64_t total) {
  stage_ = name;
  done_ = 0;
  total_ = total;
  emit();
}

void ProgressReporter::advance(uint64_t done) {
  if (done == done_) return;
  done_ = done;
  const auto now = std::chrono::steady_clock::now();
  // Reaching the total skips the wait. With a total of 0 no count is below it, so each changed
  // count is sent.
  if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
  emit();
}

void ProgressReporter::emit() {
  // Stamped before the services check, so a dropped report also starts the 100 ms wait.
  last_ = std::chrono::steady_clock::now();
  Services* services = app_.services();
  if (!services) return;
  services->emit(kBackupProgressEvent,
                 BackupProgress{operation_, stage_, static_cast<int64_t>(done_), static_cast<int64_t>(total_)});
}

}  // namespace varqesh
