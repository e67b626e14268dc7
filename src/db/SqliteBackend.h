// The embedded engine: a SQLite file through QSQLITE. Row identity is the rowid; table locks are
// lock files beside the database ("<file>.locks/<TABLE>.lock") locked with flock(); transactions
// begin IMMEDIATE; writers wait for each other up to a busy time-out.
#pragma once

#include <QSqlError>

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

  // A page cache of 1 MB.
  void ConfigureConnection(QSqlDatabase database) override;
  void SetProgressHandler(QSqlDatabase database, int (*handler)(void*), void* context) const override;

  bool Begin(QSqlDatabase database, QString* failure) const override;
  bool Commit(QSqlDatabase database, QString* failure) const override;

  std::unique_ptr<HeldTableLock> LockTable(QSqlDatabase database, const QString& connectPath,
                                           const QString& table, bool exclusive) const override;

  // How long a writer waits for another connection's write lock before it gives up.
  static constexpr int kBusyTimeoutMs = 10000;
  // True when the driver's error is SQLite's "database is locked" (SQLITE_BUSY).
  static bool IsBusy(const QSqlError& error);
  static bool IsBusy(const QString& errorText);
  // What to tell the operator when the database file stayed busy for the whole busy time-out:
  // that it is busy, held by which processes where the system tells it, and after how long the
  // run gave up (a sentence without the final stop).
  static QString BusyText(const QString& file);

  // The folder of the lock files of a database file.
  static QString LockDirectory(const QString& connectPath);
  // Takes a lock file's flock without waiting (see TableLock). The folder and its files are made
  // so that every user who may write the database (lockDirectory without ".locks") may lock it:
  // they follow the database file's group and its read and write permissions. A folder or lock
  // file that is a symbolic link is refused.
  static std::unique_ptr<HeldTableLock> LockFile(const QString& lockDirectory, const QString& table,
                                                 bool exclusive);
};

}  // namespace tarno::db
