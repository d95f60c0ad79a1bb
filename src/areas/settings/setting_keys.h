// The keys of the book's settings that the program and its page know, each with the form of its
// stored text: written once here (the areas' own key constants where they have one), and given to the
// page's command contract as its list of setting keys. The settings commands still store and read any
// key as it comes; this table names the ones the page may ask for by name.
#pragma once

#include <vector>

#include "dispatch/page_vocabulary.h"

namespace varqesh {

// The keys of the backups' settings: when the book was last backed up (written by each backup and
// restore), and the automatic backup's folder.
inline constexpr const char* kLastBackupKey = "last_backup";
inline constexpr const char* kAutoBackupPathKey = "auto_backup_path";

// Every known key, once.
const std::vector<SettingKeyEntry>& known_setting_keys();

}  // namespace varqesh
