// UPDATE / INSERT / read-back by the backend's row identity, with statements prepared once per
// column set.
#include "db/StoredRowWriter.h"

#include <QSqlError>

#include "base/Errors.h"
#include "db/Connection.h"

namespace tarno::db {

StoredRowWriter::StoredRowWriter(Connection& connection, const QString& table, const QStringList& columns)
    : m_database(connection.Database()), m_backend(connection.Engine()), m_table(table), m_columns(columns) {}

// Statements are cached by their exact SQL text, so each distinct set of changed columns gets its
// own prepared statement. For example, updates of column A, then of A and B, prepare two
// statements, and a later update of A alone reuses the first. The returned reference lives in the
// QHash, so it should not be held across another call that may insert.
QSqlQuery& StoredRowWriter::Prepared(const QString& sql) {
  auto found = m_statements.find(sql);
  if (found != m_statements.end()) return found.value();
  QSqlQuery query(m_database);
  // A failed prepare throws before anything is cached, so the next call with the same text tries
  // again.
  if (!query.prepare(sql))
    throw DatabaseError(QStringLiteral("The statement '%1' for table %2 cannot be prepared: %3.")
                            .arg(sql, m_table, query.lastError().text()));
  return m_statements.insert(sql, query).value();
}

qint64 StoredRowWriter::Update(qint64 rowId, const std::vector<QVariant>& values,
                               const std::vector<char>& changed) {
  // Assignments and their bindings below follow the same column order, so each value's slot
  // matches its placeholder. changed must have an entry for every column.
  QStringList assignments;
  for (qsizetype i = 0; i < m_columns.size(); ++i)
    if (changed[i]) assignments << m_backend.Identifier(m_columns[i]) + QStringLiteral(" = ?");
  // With no changed column, no statement runs and the identity stays as given.
  if (assignments.isEmpty()) return rowId;
  const bool moves = m_backend.IdentityMovesOnUpdate();
  QSqlQuery& query =
      Prepared(QStringLiteral("UPDATE %1 SET %2 WHERE %3%4")
                   .arg(m_backend.Identifier(m_table), assignments.join(QStringLiteral(", ")),
                        m_backend.RowIdentityCondition(),
                        moves ? QStringLiteral(" RETURNING ") + m_backend.RowIdentityColumn() : QString()));
  int slot = 0;
  for (qsizetype i = 0; i < m_columns.size(); ++i)
    if (changed[i]) query.bindValue(slot++, values[i]);
  // The row identity is the last placeholder. With two changed columns, slots 0 and 1 hold their
  // values and slot 2 holds the identity.
  query.bindValue(slot, m_backend.RowIdentityValue(rowId));
  if (!query.exec())
    throw DatabaseError(
        QStringLiteral("A record of table %1 cannot be updated: %2.").arg(m_table, query.lastError().text()));
  if (!moves) return rowId;
  // No returned row means the WHERE matched nothing: the row was changed or deleted since it was
  // read.
  if (!query.next())
    throw DatabaseError(
        QStringLiteral("A record of table %1 cannot be updated: another session changed or "
                       "deleted it since it was read. Open the table again and repeat the change.")
            .arg(m_table));
  const qint64 moved = m_backend.RowIdentity(query.value(0));
  // Releases the result so the cached query can run again.
  query.finish();
  return moved;
}

qint64 StoredRowWriter::Insert(const std::vector<QVariant>& values, const std::vector<char>& changed) {
  QStringList names;
  QStringList marks;
  for (qsizetype i = 0; i < m_columns.size(); ++i)
    if (changed[i]) {
      names << m_backend.Identifier(m_columns[i]);
      marks << QStringLiteral("?");
    }
  const bool returns = m_backend.InsertReturnsIdentity();
  // With no changed column, the database fills every column with its default.
  QString sql = names.isEmpty()
                    ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_backend.Identifier(m_table))
                    : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(m_backend.Identifier(m_table), names.join(QStringLiteral(", ")),
                               marks.join(QStringLiteral(", ")));
  if (returns) sql += QStringLiteral(" RETURNING ") + m_backend.RowIdentityColumn();
  QSqlQuery& query = Prepared(sql);
  int slot = 0;
  for (qsizetype i = 0; i < m_columns.size(); ++i)
    if (changed[i]) query.bindValue(slot++, values[i]);
  if (!query.exec())
    throw DatabaseError(QStringLiteral("A record cannot be appended to table %1: %2.")
                            .arg(m_table, query.lastError().text()));
  bool ok = false;
  qint64 rowId = -1;
  if (returns) {
    ok = query.next();
    if (ok) rowId = m_backend.RowIdentity(query.value(0));
    query.finish();
  } else {
    // Without RETURNING, the driver's last insert id is taken; ok stays false when it is not a
    // number.
    rowId = query.lastInsertId().toLongLong(&ok);
  }
  if (!ok)
    throw DatabaseError(
        QStringLiteral("The database did not tell the identity of the record appended to table %1.")
            .arg(m_table));
  return rowId;
}

std::vector<QVariant> StoredRowWriter::Read(qint64 rowId) {
  QStringList names;
  for (const QString& column : m_columns) names << m_backend.Identifier(column);
  // The text depends only on the table and columns, so a single statement serves every read.
  QSqlQuery& query = Prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                  .arg(names.join(QStringLiteral(", ")), m_backend.Identifier(m_table),
                                       m_backend.RowIdentityCondition()));
  query.bindValue(0, m_backend.RowIdentityValue(rowId));
  // A failed run and a missing row both throw. In the second case the driver's error text may be
  // empty.
  if (!query.exec() || !query.next())
    throw DatabaseError(QStringLiteral("A record just written to table %1 cannot be read back: %2.")
                            .arg(m_table, query.lastError().text()));
  std::vector<QVariant> values;
  values.reserve(m_columns.size());
  // Values come back in m_columns order, matching the values given to Update and Insert.
  for (qsizetype i = 0; i < m_columns.size(); ++i) values.push_back(query.value(static_cast<int>(i)));
  query.finish();
  return values;
}

}  // namespace tarno::db
