// The lock a table holds while it is open: shared (open) or exclusive (open for exclusive use),
// never waiting, conflicting with every other connection of this or another process. How the
// lock is kept is the backend's (lock files with flock() on SQLite, advisory locks on
// PostgreSQL). A refused lock throws TableInUseError; a lock that cannot be taken at all throws
// DatabaseError.
#pragma once

#include <QString>
#include <memory>

#include "db/DatabaseBackend.h"

namespace tarno::db {

class Connection;

class TableLock {
 public:
  TableLock();
  ~TableLock();
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  // The table's lock on the connection's database.
  void Acquire(Connection& connection, const QString& table, bool exclusive);
  // A lock file in a folder (the SQLite layout), for code that has no connection.
  void Acquire(const QString& lockDirectory, const QString& table, bool exclusive);
  void Release();
  bool IsHeld() const { return m_held != nullptr; }

 private:
  std::unique_ptr<HeldTableLock> m_held;
};

}  // namespace tarno::db
