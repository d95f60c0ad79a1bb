// Progress reports of backups and restores, as events for the page.
#include "areas/backup/progress.h"

#include "app/app.h"
#include "app/services.h"
#include "util/json.h"

namespace varqesh {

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
  if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
  emit();
}

void ProgressReporter::emit() {
  last_ = std::chrono::steady_clock::now();
  Services* services = app_.services();
  if (!services) return;
  const Json payload = {{"operation", operation_}, {"stage", stage_}, {"done", done_}, {"total", total_}};
  services->emit_event(kBackupProgressEvent, payload.dump());
}

}  // namespace varqesh
