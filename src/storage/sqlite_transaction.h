#pragma once

#include <exception>
#include <filesystem>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "storage/sqlite_connection.h"

namespace tavro::storage::sqlite {

// A write transaction takes the write lock at its start, so that two writers never deadlock on
// upgrading a read lock; the second simply waits out the busy timeout.
enum class TransactionKind { kRead, kWrite };

Result<void> begin(Connection& connection, TransactionKind kind);
Result<void> commit(Connection& connection);
void rollback(Connection& connection);

// Opens a connection of its own, runs work(connection) in one transaction, commits when the work
// succeeded, rolls back and hands the failure on when it failed, and closes the connection in
// either case. work returns a Result; exceptions thrown inside it become failures too.
template <class Work>
auto with_transaction(const std::filesystem::path& path, TransactionKind kind, Work&& work)
    -> std::invoke_result_t<Work&, Connection&> {
  using R = std::invoke_result_t<Work&, Connection&>;
  auto connection = Connection::open(path);
  if (!connection) return std::unexpected(connection.error());
  if (auto begun = begin(*connection, kind); !begun) return std::unexpected(begun.error());
  R result = [&]() -> R {
    try {
      return work(*connection);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }();
  if (!result) {
    rollback(*connection);
    return result;
  }
  if (auto committed = commit(*connection); !committed) {
    rollback(*connection);
    return std::unexpected(committed.error());
  }
  return result;
}

}  // namespace tavro::storage::sqlite
