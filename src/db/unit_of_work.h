// A change of several statements as one unit: its own deferred transaction when none is open, or a
// savepoint inside the caller's transaction, so a failure undoes exactly this unit's work. Rolled
// back unless committed. Beside Transaction and Savepoint (db/sqlite.h), for any body that may run
// alone or inside a caller's transaction.
#pragma once

#include <optional>

#include "db/schema.h"
#include "db/sqlite.h"

namespace varqesh {

class UnitOfWork {
 public:
  UnitOfWork(Connection& conn, const char* savepoint_name) {
    if (sqlite3_get_autocommit(conn.handle()))
      transaction_.emplace(conn);
    else
      savepoint_.emplace(conn, savepoint_name);
  }
  void commit() {
    if (transaction_)
      transaction_->commit();
    else
      savepoint_->release();
  }

 private:
  std::optional<Transaction> transaction_;
  std::optional<Savepoint> savepoint_;
};

}  // namespace varqesh
