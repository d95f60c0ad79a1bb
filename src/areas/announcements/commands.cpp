// The announcement command. It waits for the service on a worker of the command pool, never on the
// main thread, and holds the book only for its single statements.
#include "areas/announcements/announcements.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar announcement_commands("announcements",
                                             {
                                                 async_command("sync_remote_announcements", &sync_remote_announcements),
                                             });

}  // namespace

}  // namespace varqesh
