// The accounts area's desktop commands: the financial accounts, the transfers between them, and one
// account's ledger with the deletion of an entry.
#include "areas/accounts/account_ledger.h"
#include "areas/accounts/accounts.h"
#include "areas/accounts/transfers.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// The ledger's text in the channel's key order.
JsonText account_ledger(AppHandle& app, Channel channel, int64_t account_id) {
  return account_ledger_text(app, account_id, key_order_of(channel));
}

const CommandRegistrar accounts_commands({
    async_command("get_financial_accounts", &get_financial_accounts),
    async_command("get_accounts_summary", &get_accounts_summary),
    async_command("get_default_financial_account_id", &get_default_financial_account_id),
    async_command("add_financial_account", &add_financial_account, param<FinancialAccountInput>("account")),
    async_command("update_financial_account", &update_financial_account, param<int64_t>("id"),
                  param<FinancialAccountInput>("account")),
    async_command("delete_financial_account", &delete_financial_account, param<int64_t>("id")),
    async_command("transfer_between_accounts", &transfer_between_accounts, param<AccountTransferInput>("transfer")),
    async_command("cancel_account_transfer", &cancel_account_transfer, param<int64_t>("transferId")),
    async_command("get_account_ledger", &account_ledger, param<int64_t>("accountId")),
    async_command("delete_account_ledger_entry", &delete_account_ledger_entry, param<int64_t>("entryId"),
                  param<bool>("cascade")),
});

}  // namespace

}  // namespace varqesh
