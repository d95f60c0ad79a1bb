// The tags area's commands.
#include "areas/auth/permission_keys.h"
#include "areas/tags/tags.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// Registers the tag functions under their command names while the program's static objects are
// built. The two reading commands are lan_open; the four writing ones name kCustomersManage for
// the LAN. Parameters are listed in the order the functions take them.
const CommandRegistrar tags_commands(
    "tags",
    {
        async_command("get_tags", &get_tags).lan_open(),
        async_command("add_tag", &add_tag, param<std::string>("name")).lan(kCustomersManage),
        async_command("update_tag", &update_tag, param<int64_t>("id"), param<std::string>("name"))
            .lan(kCustomersManage),
        async_command("delete_tag", &delete_tag, param<int64_t>("id")).lan(kCustomersManage),
        async_command("get_contact_tags", &get_contact_tags, param<int64_t>("contactId")).lan_open(),
        async_command("set_contact_tags", &set_contact_tags, param<ContactTagInput>("payload")).lan(kCustomersManage),
    });

}  // namespace

}  // namespace varqesh
