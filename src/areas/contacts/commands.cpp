// The contacts area's commands.
#include "areas/auth/current_user.h"
#include "areas/auth/permission_keys.h"
#include "areas/contacts/contacts.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// Adds the caller's user context, which add_contact takes as a third argument and which no command
// argument supplies. The other four functions need only the app and their decoded arguments, so
// they are registered directly.
int64_t add_contact_command(AppHandle& app, const ContactInput& contact) {
  return add_contact(app, contact, current_user_context());
}

// Built during static initialization, which registers the area's commands. The two reads are
// marked lan_open(), while the three that change contacts name kCustomersManage.
const CommandRegistrar contacts_commands(
    "contacts",
    {
        async_command("get_contacts", &get_contacts).lan_open(),
        async_command("get_contacts_page", &get_contacts_page, param<ContactQuery>("query"))
            .lan_open()
            .answers<ContactPage>(),
        async_command("add_contact", &add_contact_command, param<ContactInput>("contact")).lan(kCustomersManage),
        async_command("update_contact", &update_contact, param<int64_t>("id"), param<ContactInput>("contact"))
            .lan(kCustomersManage),
        async_command("delete_contact", &delete_contact, param<int64_t>("id")).lan(kCustomersManage),
    });

}  // namespace

}  // namespace varqesh
