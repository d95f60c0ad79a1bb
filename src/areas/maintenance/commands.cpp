// The maintenance area's desktop commands. The LAN route refuses both names as local-only; the
// bodies are plain functions of the application handle all the same.
#include "areas/maintenance/maintenance.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar maintenance_commands({
    async_command("create_sample_data", &create_sample_data),
    async_command("clear_all_data", &clear_all_data),
});

}  // namespace

}  // namespace varqesh
