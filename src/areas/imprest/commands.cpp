// The imprest area's commands: the reads and the lifecycle commands of the imprest periods.
#include "areas/imprest/imprest.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// Ties the imprest command names to the functions that carry them out, in one constant built
// during static initialization. An entry gives a name, the function, and a param for each argument
// after the AppHandle, in the order and with the types of the function's signature, so a changed
// signature needs its entry changed too. The key is the argument's outer name and may differ from
// the C++ one: "settledAt" fills settled_at. "settlementAmount" is optional because settling
// without it falls back to the spent sum.
const CommandRegistrar imprest_commands(
    "imprest", {
                   async_command("get_imprest_periods", &get_imprest_periods),
                   async_command("get_imprest_period", &get_imprest_period, param<int64_t>("id")),
                   async_command("get_imprest_period_expenses", &get_imprest_period_expenses, param<int64_t>("id")),
                   async_command("get_imprest_period_incomes", &get_imprest_period_incomes, param<int64_t>("id")),
                   async_command("add_imprest_period", &add_imprest_period, param<ImprestPeriodInput>("period")),
                   async_command("update_imprest_period", &update_imprest_period, param<int64_t>("id"),
                                 param<ImprestPeriodInput>("period")),
                   async_command("settle_imprest_period", &settle_imprest_period, param<int64_t>("id"),
                                 param<std::string>("settledAt"), param<std::optional<int64_t>>("settlementAmount")),
                   async_command("reopen_imprest_period", &reopen_imprest_period, param<int64_t>("id")),
                   async_command("delete_imprest_period", &delete_imprest_period, param<int64_t>("id")),
               });

}  // namespace

}  // namespace varqesh
