// The table of ledger sources: for each source type an entry in the account ledger can name, how the
// area that owns the source record takes it off an account and how it deletes it whole.
//
// The account ledger (areas/accounts/account_ledger.h) deletes one entry by looking its source type
// up here; it never writes another area's tables itself. Each owning area declares its sources in
// its own ledger_source.cpp and registers them with a LedgerSourceRegistrar, the way commands are
// registered (dispatch/registry.h), so the table is complete once static initialisation is done and
// is only read after that: no lock. A source type no area registered is refused with
// unsupported_source_type_text (areas/accounts/account_ledger.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/accounts/ledger_source_types.h"

namespace varqesh {

class AppHandle;
class Connection;

// The entry being deleted, as the ledger read it.
struct LedgerEntryToDelete {
  int64_t entry_id = 0;
  std::string source_type;
  int64_t source_id = 0;
  int64_t account_id = 0;
  int64_t amount = 0;  // stored (signed) amount
  std::string direction;
};

// One step of a deletion: runs on the caller's connection inside the deletion's transaction and
// throws AppError on a refusal or failure (the whole deletion then rolls back).
using LedgerSourceStep = void (*)(Connection& conn, const LedgerEntryToDelete& entry);

struct LedgerSource {
  std::string source_type;
  // Mode "detach" (cascade false): the money leaves the account; what the source record keeps is the
  // owner's choice (it no longer names the account, or it is removed when it cannot exist apart).
  LedgerSourceStep detach = nullptr;
  // Mode "full delete" (cascade true): the source goes with everything that hangs on it, other
  // records brought back in step (an invoice's figures, a manual payment's remainder).
  LedgerSourceStep delete_whole = nullptr;
  // A record whose own delete does more than rows (it removes the record's attachment files after
  // its transaction): when `record_exists` (read under the book's lock) says the record is there, a
  // full delete is `delete_record`, which takes the book's lock and runs its own transaction, in
  // place of `delete_whole`. Both null for other sources.
  bool (*record_exists)(Connection& conn, int64_t source_id) = nullptr;
  void (*delete_record)(AppHandle& app, int64_t source_id) = nullptr;
};

class LedgerSourceTable {
 public:
  // The program's one table, filled during static initialisation.
  static LedgerSourceTable& global();

  // A second entry of one source type, or one without both steps, is a program error:
  // std::logic_error while the program starts.
  void add(LedgerSource source);
  // Takes an entry out again and gives it back; for tests that stand in for an area. No deletion
  // may be in flight.
  std::optional<LedgerSource> remove(std::string_view source_type);
  // Null when no area registered the type.
  const LedgerSource* find(std::string_view source_type) const;
  // Every registered source type, in byte order.
  std::vector<std::string> source_types() const;

 private:
  std::map<std::string, LedgerSource, std::less<>> sources_;
};

// Registers an area's ledger sources when the program starts:
//   const LedgerSourceRegistrar registrar({{kSourceExpense, &detach_expense, &delete_expense}, ...});
struct LedgerSourceRegistrar {
  explicit LedgerSourceRegistrar(std::vector<LedgerSource> sources) {
    for (LedgerSource& source : sources) LedgerSourceTable::global().add(std::move(source));
  }
};

// ---- Ledger writes the owners' steps use (the accounts area owns the ledger's tables) ----

// Deletes one entry and takes its stored amount back from its account, refusing a balance past the
// money ceiling (check_balance_move in areas/accounts/ledger.h).
void remove_ledger_entry(Connection& conn, int64_t entry_id, int64_t account_id, int64_t amount);

// Removes, in id order, every entry of one source that goes in `direction` ("in" or "out"), each as
// remove_ledger_entry does: two source tables whose ids are independent may share a source type.
void remove_ledger_entries_in_direction(Connection& conn, const std::string& source_type, int64_t source_id,
                                        const std::string& direction);

}  // namespace varqesh
