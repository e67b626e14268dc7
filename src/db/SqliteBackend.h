// The embedded engine: a SQLite file through QSQLITE. Row identity is the rowid; table locks are
// lock files beside the database ("<file>.locks/<TABLE>.lock") locked with flock(); transactions
// begin IMMEDIATE; writers wait for each other up to a busy time-out.
#pragma once

#include "db/DatabaseBackend.h"

namespace tarno::db {

class SqliteBackend final : public DatabaseBackend {
 public:
  Backend Kind() const override { return Backend::Sqlite; }
  QSqlDatabase AddDatabase(const QString& path, const QString& connectionName) const override;
  bool IsFileDatabase() const override { return true; }

  QString RowIdentityColumn() const override { return QStringLiteral("rowid"); }
  QString RowIdentityCondition() const override { return QStringLiteral("rowid = ?"); }
  qint64 RowIdentity(const QVariant& value) const override { return value.toLongLong(); }
  QVariant RowIdentityValue(qint64 identity) const override { return identity; }
  bool IdentityMovesOnUpdate() const override { return false; }
  bool InsertReturnsIdentity() const override { return false; }

  QString Identifier(const QString& name) const override;
  QString StatementText(const QString& sql) const override { return sql; }
  std::vector<FieldInfo> ReadColumns(QSqlDatabase database, const QString& table) const override;
  // SQLite keeps a text that is no number as text whatever the column's type, and an infinity as a
  // real beyond the largest finite one.
  QString NotFiniteNumberCondition(const QString& column) const override {
    return QStringLiteral("typeof(%1) IN ('text','blob') OR abs(%1) > 1.7976931348623157e308").arg(column);
  }
  // Each statement steps on its own.
  bool ReadsSeveralForward() const override { return true; }

  bool HasDirectStatements() const override { return true; }
  std::unique_ptr<DirectStatement> PrepareDirect(QSqlDatabase database, const QString& sql,
                                                 const QString& shownPath) const override;

  void SetProgressHandler(QSqlDatabase database, int (*handler)(void*), void* context) const override;

  bool Begin(QSqlDatabase database, QString* failure) const override;
  bool Commit(QSqlDatabase database, QString* failure) const override;

  std::unique_ptr<HeldTableLock> LockTable(QSqlDatabase database, const QString& connectPath,
                                           const QString& table, bool exclusive) const override;

  // The folder of the lock files of a database file.
  static QString LockDirectory(const QString& connectPath);
  // Takes a lock file's flock without waiting (see TableLock).
  static std::unique_ptr<HeldTableLock> LockFile(const QString& lockDirectory, const QString& table,
                                                 bool exclusive);
};

}  // namespace tarno::db
