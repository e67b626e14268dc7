/*
 * Runs each savepoint statement through a fresh QSqlQuery on the connection's database, and throws
 * DatabaseError naming the statement and connection path when the engine refuses it.
 */
#include "db/Savepoint.h"

#include <QSqlError>
#include <QSqlQuery>

#include "base/Errors.h"

namespace tarno::db {

Savepoint::Savepoint(Connection& connection, const QString& name) : m_connection(connection), m_name(name) {
  Run(QStringLiteral("SAVEPOINT %1").arg(m_name));
}

void Savepoint::Release() {
  Run(QStringLiteral("RELEASE SAVEPOINT %1").arg(m_name));
}

void Savepoint::RollBack() {
  Run(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(m_name));
  // Rolling back to a savepoint leaves the savepoint in place, so it is released as well.
  Release();
}

void Savepoint::Run(const QString& statement) {
  QSqlQuery query(m_connection.Database());
  if (!query.exec(statement))
    throw DatabaseError(QStringLiteral("The statement '%1' failed on the database %2: %3.")
                            .arg(statement, m_connection.ShownConnectPath(), query.lastError().text()));
}

}  // namespace tarno::db
