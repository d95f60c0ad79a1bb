// The contact ledger's commands. All but the contact summaries run in place on the main
// thread; the summaries, the contact list's one call, run on the worker pool.
#include "areas/auth/permission_keys.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

const CommandRegistrar contact_ledger_commands(
    "contact_ledger",
    {
        sync_command("get_contact_transactions", &get_contact_transactions, param<int64_t>("contactId"))
            .lan_open()
            .answers<TsListOf<ContactTransaction>>(),
        sync_command("get_contact_ledger", &get_contact_ledger, param<int64_t>("contactId")).lan_open(),
        sync_command("apply_contact_payment_out_command", &apply_contact_payment_out_command,
                     param<int64_t>("contactId"), param<ManualPaymentInput>("payment"))
            .lan(kCustomersManage),
        sync_command("create_manual_debt_command", &create_manual_debt_command, param<ManualDebtInput>("debt"))
            .lan(kCustomersManage),
        // The page always sends the hard-delete choice; a LAN client may leave it out, or send null, for
        // a plain cancellation.
        sync_command("cancel_contact_manual_payment", &cancel_contact_manual_payment, param<int64_t>("paymentId"),
                     param<bool>("hardDelete").lan_default(false))
            .lan(kCustomersManage),
        async_command("get_contact_summaries", &get_contact_summaries).lan_open().answers<TsMapOf<ContactSummary>>(),
    });

}  // namespace

}  // namespace varqesh
