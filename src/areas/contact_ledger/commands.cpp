// The contact ledger's desktop commands. They run in place on the main thread, like every body that
// answers the contact ledger screen and the payment wizard.
#include "areas/contact_ledger/contact_ledger.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar contact_ledger_commands({
    sync_command("get_contact_transactions", &get_contact_transactions, param<int64_t>("contactId")),
    sync_command("get_contact_ledger", &get_contact_ledger, param<int64_t>("contactId")),
});

}  // namespace

}  // namespace varqesh
