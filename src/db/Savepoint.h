// A savepoint inside the connection's open transaction. On an engine where a failed statement
// spoils the whole transaction (PostgreSQL: every later statement is refused and the commit rolls
// back), rolling back to a savepoint undoes only what came after it and leaves the transaction
// usable, so that the rows written before a failure stay, as they do on SQLite.
//
// Order of calls: Savepoint(connection, name) inside a transaction, then Release() after the work
// succeeded or RollBack() after it failed. A savepoint neither released nor rolled back stays in
// the transaction until it ends, harmlessly.
#pragma once

#include <QString>

#include "db/Connection.h"

namespace tarno::db {

class Savepoint {
 public:
  // name: an SQL identifier. Throws DatabaseError when the engine refuses the savepoint.
  Savepoint(Connection& connection, const QString& name);
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // Keeps what was written since the savepoint.
  void Release();
  // Undoes what was written since the savepoint, then releases it.
  void RollBack();

 private:
  void Run(const QString& statement);

  Connection& m_connection;
  QString m_name;
};

}  // namespace tarno::db
