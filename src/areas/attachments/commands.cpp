// The attachments area's desktop commands. Their bodies are the command functions of
// areas/attachments/attachments.h, which the LAN channel calls with the values it reads its own way.
#include <optional>
#include <string>

#include "areas/attachments/attachments.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar attachments_commands({
    async_command("add_attachment", &add_attachment, param<std::string>("entityType"), param<int64_t>("entityId"),
                  param<std::string>("sourcePath"), param<std::optional<std::string>>("description")),
    async_command("get_attachments", &get_attachments, param<std::string>("entityType"), param<int64_t>("entityId")),
    async_command("get_attachment_counts", &get_attachment_counts, param<std::string>("entityType")),
    async_command("delete_attachment", &delete_attachment, param<int64_t>("id")),
    async_command("reassign_attachments", &reassign_attachments, param<std::string>("entityType"),
                  param<int64_t>("fromEntityId"), param<int64_t>("toEntityId")),
    async_command("open_attachment", &open_attachment, param<int64_t>("id")),
    async_command("get_attachments_dir", &get_attachments_dir),
});

}  // namespace

}  // namespace varqesh
