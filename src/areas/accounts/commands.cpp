// The accounts area's commands: the financial accounts, the transfers between them, and one
// account's ledger with the deletion of an entry.
#include "areas/accounts/account_ledger.h"
#include "areas/accounts/accounts.h"
#include "areas/accounts/transfers.h"
#include "areas/auth/permission_keys.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// Binds each command name to its function when this static object is constructed at program start.
// The param entries stand in the order of the function's arguments after the app handle, and their
// names are the keys the caller sends, so renaming one breaks its callers. The reads are marked
// lan_open, while every command that changes data carries the kAccountsManage permission.
// get_account_ledger is bound to the function that returns ready JSON text, so its answer type is
// declared separately as a list of AccountLedgerEntry.
const CommandRegistrar accounts_commands(
    "accounts",
    {
        async_command("get_financial_accounts", &get_financial_accounts).lan_open(),
        async_command("get_accounts_summary", &get_accounts_summary).lan_open(),
        async_command("get_default_financial_account_id", &get_default_financial_account_id).lan_open(),
        async_command("add_financial_account", &add_financial_account, param<FinancialAccountInput>("account"))
            .lan(kAccountsManage),
        async_command("update_financial_account", &update_financial_account, param<int64_t>("id"),
                      param<FinancialAccountInput>("account"))
            .lan(kAccountsManage),
        async_command("delete_financial_account", &delete_financial_account, param<int64_t>("id")).lan(kAccountsManage),
        async_command("transfer_between_accounts", &transfer_between_accounts, param<AccountTransferInput>("transfer"))
            .lan(kAccountsManage),
        async_command("cancel_account_transfer", &cancel_account_transfer, param<int64_t>("transferId"))
            .lan(kAccountsManage),
        async_command("get_account_ledger", &account_ledger_text, param<int64_t>("accountId"))
            .lan_open()
            .answers<TsListOf<AccountLedgerEntry>>(),
        async_command("delete_account_ledger_entry", &delete_account_ledger_entry, param<int64_t>("entryId"),
                      param<bool>("cascade"))
            .lan(kAccountsManage),
    });

}  // namespace

}  // namespace varqesh
