// Expenses and incomes as sources of the account ledger: taken off an account, or deleted whole
// through the record's own delete (attachments and all).
#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "areas/accounts/ledger_sources.h"
#include "areas/cashflow/cashflow.h"
#include "db/sqlite.h"

namespace varqesh {

namespace {

// Detach: the record's entries go and the record no longer names an account.
template <CashflowKind K>
void detach_cashflow_source(Connection& conn, const LedgerEntryToDelete& e) {
  reverse_ledger_entries(conn, e.source_type, e.source_id);
  conn.execute(std::string("UPDATE ") + cashflow_side(K).schema.table() + " SET account_id = NULL WHERE id = ?1",
               {e.source_id});
}

// Full delete of an entry whose record is gone (one that exists goes through delete_cashflow).
template <CashflowKind K>
void delete_missing_cashflow_source(Connection& conn, const LedgerEntryToDelete& e) {
  reverse_ledger_entries(conn, e.source_type, e.source_id);
  conn.execute(std::string("DELETE FROM ") + cashflow_side(K).schema.table() + " WHERE id = ?1", {e.source_id});
}

template <CashflowKind K>
bool cashflow_record_exists(Connection& conn, int64_t id) {
  return conn.query_integer(std::string("SELECT COUNT(*) FROM ") + cashflow_side(K).schema.table() + " WHERE id = ?1",
                            {id}) > 0;
}

template <CashflowKind K>
void delete_cashflow_record(AppHandle& app, int64_t id) {
  delete_cashflow(app, K, id);
}

template <CashflowKind K>
LedgerSource cashflow_source() {
  return {cashflow_side(K).ledger_source, &detach_cashflow_source<K>, &delete_missing_cashflow_source<K>,
          &cashflow_record_exists<K>, &delete_cashflow_record<K>};
}

const LedgerSourceRegistrar cashflow_sources({cashflow_source<CashflowKind::Expense>(),
                                              cashflow_source<CashflowKind::Income>()});

}  // namespace

}  // namespace varqesh
