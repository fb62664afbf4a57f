#include "storage/sqlite_transaction.h"

namespace tavro::storage::sqlite {

Result<void> begin(Connection& connection, TransactionKind kind) {
  return connection.exec(kind == TransactionKind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
}

Result<void> commit(Connection& connection) { return connection.exec("COMMIT"); }

void rollback(Connection& connection) {
  // SQLite may already have rolled back by itself after a severe error; the original failure is
  // what the caller needs to see, so a failing rollback adds nothing.
  if (connection.in_transaction()) (void)connection.exec("ROLLBACK");
}

}  // namespace tavro::storage::sqlite
