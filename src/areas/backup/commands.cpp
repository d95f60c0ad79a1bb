// The backup area's commands. All run on the worker pool; the backup and the restore tell the page
// how far they are (progress.h), and the page reads an archive's description before it asks whether
// to restore it.
#include <optional>
#include <string>

#include "areas/backup/backup.h"
#include "areas/backup/progress.h"
#include "dispatch/command.h"
#include "dispatch/page_vocabulary.h"

namespace varqesh {

namespace {

void restore_with_default_limits(AppHandle& app, const std::string& source_path) { restore_database(app, source_path); }

std::optional<ArchiveInfo> backup_description(AppHandle&, const std::string& source_path) {
  return read_archive_description(source_path);
}

const CommandRegistrar backup_commands(
    "backup",
    {
        async_command("backup_database", &backup_database, param<std::string>("targetPath")).local_only(),
        async_command("restore_database", &restore_with_default_limits, param<std::string>("sourcePath")).local_only(),
        async_command("read_backup_description", &backup_description, param<std::string>("sourcePath")).local_only(),
    });

const VocabularyRegistrar backup_vocabulary({page_event(kBackupProgressEvent)});

}  // namespace

}  // namespace varqesh
