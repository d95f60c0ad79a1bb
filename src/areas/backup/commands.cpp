// The backup area's commands. Both run on the worker pool and tell the page how far they are
// (progress.h).
#include <string>

#include "areas/backup/backup.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

void restore_with_default_limits(AppHandle& app, const std::string& source_path) {
  restore_database(app, source_path);
}

const CommandRegistrar backup_commands({
    async_command("backup_database", &backup_database, param<std::string>("targetPath")).local_only(),
    async_command("restore_database", &restore_with_default_limits, param<std::string>("sourcePath")).local_only(),
});

}  // namespace

}  // namespace varqesh
