// The maintenance area's commands: the sample data and clearing the book.
#include "areas/maintenance/maintenance.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar maintenance_commands("maintenance",
                                            {
                                                async_command("create_sample_data", &create_sample_data).local_only(),
                                                async_command("clear_all_data", &clear_all_data).local_only(),
                                            });

}  // namespace

}  // namespace varqesh
