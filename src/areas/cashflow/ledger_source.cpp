// Expenses and incomes as sources of the account ledger: taken off an account, or deleted whole
// through the record's own delete (attachments and all).
#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "areas/accounts/ledger_sources.h"
#include "areas/cashflow/cashflow.h"
#include "db/sqlite.h"

namespace varqesh {

namespace {

const char* cashflow_table_of(const std::string& source_type) {
  return source_type == kSourceIncome ? "incomes" : "expenses";
}

// Detach: the record's entries go and the record no longer names an account.
void detach_cashflow_source(Connection& conn, const LedgerEntryToDelete& e) {
  reverse_ledger_entries(conn, e.source_type, e.source_id);
  if (e.source_type == kSourceIncome)
    conn.execute("UPDATE incomes SET account_id = NULL WHERE id = ?1", {e.source_id});
  else
    conn.execute("UPDATE expenses SET account_id = NULL WHERE id = ?1", {e.source_id});
}

// Full delete of an entry whose record is gone (one that exists goes through delete_cashflow).
void delete_missing_cashflow_source(Connection& conn, const LedgerEntryToDelete& e) {
  reverse_ledger_entries(conn, e.source_type, e.source_id);
  if (e.source_type == kSourceIncome)
    conn.execute("DELETE FROM incomes WHERE id = ?1", {e.source_id});
  else
    conn.execute("DELETE FROM expenses WHERE id = ?1", {e.source_id});
}

template <CashflowKind K>
bool cashflow_record_exists(Connection& conn, int64_t id) {
  const std::string type = K == CashflowKind::Expense ? kSourceExpense : kSourceIncome;
  return conn.query_integer(std::string("SELECT COUNT(*) FROM ") + cashflow_table_of(type) + " WHERE id = ?1",
                            {id}) > 0;
}

template <CashflowKind K>
void delete_cashflow_record(AppHandle& app, int64_t id) {
  delete_cashflow(app, K, id);
}

const LedgerSourceRegistrar cashflow_sources({
    {kSourceExpense, &detach_cashflow_source, &delete_missing_cashflow_source,
     &cashflow_record_exists<CashflowKind::Expense>, &delete_cashflow_record<CashflowKind::Expense>},
    {kSourceIncome, &detach_cashflow_source, &delete_missing_cashflow_source,
     &cashflow_record_exists<CashflowKind::Income>, &delete_cashflow_record<CashflowKind::Income>},
});

}  // namespace

}  // namespace varqesh
