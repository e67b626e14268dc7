// Table locks through the connection's backend.
#include "db/TableLock.h"

#include "db/Connection.h"
#include "db/SqliteBackend.h"

namespace tarno::db {

TableLock::TableLock() = default;

TableLock::~TableLock() {
  Release();
}

void TableLock::Acquire(Connection& connection, const QString& table, bool exclusive) {
  // Any lock this object already holds is dropped before the new one is taken, so if LockTable or
  // LockFile throws, IsHeld reports false instead of still naming the old lock.
  Release();
  m_held = connection.Engine().LockTable(connection.Database(), connection.ConnectPath(), table, exclusive);
}

void TableLock::Acquire(const QString& lockDirectory, const QString& table, bool exclusive) {
  Release();
  m_held = SqliteBackend::LockFile(lockDirectory, table, exclusive);
}

// Resets the held handle; with nothing held this does nothing, so the destructor and both Acquire
// overloads call it unconditionally.
void TableLock::Release() {
  m_held.reset();
}

}  // namespace tarno::db
