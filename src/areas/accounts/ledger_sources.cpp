// The table of ledger sources, the ledger writes the owners' deletion steps use, and the accounts
// area's own source: a transfer between two accounts.
#include "areas/accounts/ledger_sources.h"

#include <stdexcept>

#include "areas/accounts/ledger.h"
#include "db/record_fields.h"
#include "db/sqlite.h"

namespace varqesh {

// Deletion steps sit in a map keyed by source type, filled by registrars as static objects are
// built and consulted later through find. The map lives in a function-local static, so the first
// registrar to run constructs it, whichever source file is initialised first. The removal helpers
// below open no transaction of their own: they rely on the caller's to keep entry and balance
// changes together.
LedgerSourceTable& LedgerSourceTable::global() {
  static LedgerSourceTable table;
  return table;
}

void LedgerSourceTable::add(LedgerSource source) {
  if (source.detach == nullptr || source.delete_whole == nullptr)
    throw std::logic_error("ledger source without both steps: " + source.source_type);
  // Comparing the two null tests accepts both set or both null; one without the other throws.
  if ((source.record_exists == nullptr) != (source.delete_record == nullptr))
    throw std::logic_error("ledger source with half a record delete: " + source.source_type);
  // The key is copied first because the emplace moves from source, and the error text still needs
  // the type after that.
  const std::string type = source.source_type;
  if (!sources_.emplace(type, std::move(source)).second)
    throw std::logic_error("ledger source registered twice: " + type);
}

std::optional<LedgerSource> LedgerSourceTable::remove(std::string_view source_type) {
  auto it = sources_.find(source_type);
  if (it == sources_.end()) return std::nullopt;
  LedgerSource out = std::move(it->second);
  sources_.erase(it);
  return out;
}

// The pointer stays valid while its entry is registered, since adding other entries to a std::map
// moves no existing one.
const LedgerSource* LedgerSourceTable::find(std::string_view source_type) const {
  auto it = sources_.find(source_type);
  return it == sources_.end() ? nullptr : &it->second;
}

std::vector<std::string> LedgerSourceTable::source_types() const {
  std::vector<std::string> out;
  for (const auto& [type, source] : sources_) out.push_back(type);
  return out;
}

void remove_ledger_entry(Connection& conn, int64_t entry_id, int64_t account_id, int64_t amount) {
  // Checked before either write. For a stored amount of -500 on a balance of 1000, the check gets
  // +500 and the balance ends at 1500.
  check_balance_move(conn, account_id, -MoneyTotal(amount));
  conn.execute("DELETE FROM account_ledger_entries WHERE id = ?1", {entry_id});
  conn.execute("UPDATE financial_accounts SET balance = balance - ?1 WHERE id = ?2", {amount, account_id});
}

void remove_ledger_entries_in_direction(Connection& conn, const std::string& source_type, int64_t source_id,
                                        const std::string& direction) {
  struct Entry {
    int64_t id, account_id, amount;
  };
  static constexpr SelectColumns C({"id", "account_id", "amount"});
  static const std::string sql = "SELECT " + C.list() +
                                 " FROM account_ledger_entries "
                                 "WHERE source_type = ?1 AND source_id = ?2 AND direction = ?3 ORDER BY id";
  const auto entries = conn.query_rows(sql, {source_type, source_id, direction}, [](const Row& r) {
    return Entry{r.integer(C["id"]), r.integer(C["account_id"]), r.integer(C["amount"])};
  });
  for (const Entry& e : entries) remove_ledger_entry(conn, e.id, e.account_id, e.amount);
}

namespace {

// A transfer is always removed whole: both of its entries and the transfer itself.
void delete_transfer_source(Connection& conn, const LedgerEntryToDelete& e) {
  // The source id reaches both entries, so starting from either side of the transfer gives the
  // same result.
  reverse_ledger_entries(conn, kSourceTransfer, e.source_id);
  conn.execute("DELETE FROM account_transfers WHERE id = ?1", {e.source_id});
}

const LedgerSourceRegistrar transfer_source({{kSourceTransfer, &delete_transfer_source, &delete_transfer_source}});

}  // namespace

}  // namespace varqesh
