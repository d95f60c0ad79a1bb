// The tags area's desktop commands.
#include "areas/tags/tags.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar tags_commands({
    async_command("get_tags", &get_tags),
    async_command("add_tag", &add_tag, param<std::string>("name")),
    async_command("update_tag", &update_tag, param<int64_t>("id"), param<std::string>("name")),
    async_command("delete_tag", &delete_tag, param<int64_t>("id")),
    async_command("get_contact_tags", &get_contact_tags, param<int64_t>("contactId")),
    async_command("set_contact_tags", &set_contact_tags, param<ContactTagInput>("payload")),
});

}  // namespace

}  // namespace varqesh
