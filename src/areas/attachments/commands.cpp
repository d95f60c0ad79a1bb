// The attachments area's commands. Their bodies are the command functions of
// areas/attachments/attachments.h. open_attachment is not served over the LAN: it would open the
// file on the server PC's screen.
#include <optional>
#include <string>

#include "areas/attachments/attachments.h"
#include "areas/auth/permission_keys.h"
#include "dispatch/command.h"
#include "util/error.h"

namespace varqesh {

namespace {

// A source path sent by a LAN client names a file of the client's PC, which means nothing here,
// while on this PC it could name any file the program may read (the book itself, the system's
// secrets) and copy it into the book: over the LAN an attachment is refused once its parameters
// have been read, before any file is looked at.
Attachment add_attachment_from(AppHandle& app, Channel channel, const std::string& entity_type, int64_t entity_id,
                               const std::string& source_path, const std::optional<std::string>& description) {
  if (channel == Channel::Lan) throw AppError(kLanAttachmentFromPathText);
  return add_attachment(app, entity_type, entity_id, source_path, description);
}

const CommandRegistrar attachments_commands(
    "attachments",
    {
        async_command("add_attachment", &add_attachment_from, param<std::string>("entityType"),
                      param<int64_t>("entityId"), param<std::string>("sourcePath"),
                      param<std::optional<std::string>>("description"))
            .lan(kCashflowManage),
        async_command("get_attachments", &get_attachments, param<std::string>("entityType"), param<int64_t>("entityId"))
            .lan_open(),
        async_command("get_attachment_counts", &get_attachment_counts, param<std::string>("entityType"))
            .lan_open()
            .answers<TsMapOf<int64_t>>(),
        async_command("delete_attachment", &delete_attachment, param<int64_t>("id")).lan(kCashflowManage),
        async_command("reassign_attachments", &reassign_attachments, param<std::string>("entityType"),
                      param<int64_t>("fromEntityId"), param<int64_t>("toEntityId"))
            .lan(kCashflowManage),
        async_command("open_attachment", &open_attachment, param<int64_t>("id")),
        async_command("get_attachments_dir", &get_attachments_dir).lan_open(),
    });

}  // namespace

}  // namespace varqesh
