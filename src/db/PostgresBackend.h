// The shared server: PostgreSQL through QPSQL, for a payroll office whose operators share one
// database. Connect path: postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME.
//
// - Names: the module's upper-case names are folded to lower case (PostgreSQL folds unquoted names
//   so), quoted names in statements too; result fields come back upper-case.
// - Row identity: the row's ctid. An UPDATE moves a row, so the writer asks for the new ctid with
//   RETURNING; a row that is no longer where it was read was changed by another session, and the
//   write is refused with a clear error instead of changing the wrong row.
// - Table locks: session-level advisory locks keyed by the table name, shared for an open table
//   and exclusive for exclusive use, taken without waiting; they end with the session, also when
//   the program dies.
// - Order: every ORDER BY item that names a text column sorts by character codes (the C
//   collation), as SQLite does, whatever collation the database was created with.
// - Forward reads: a statement read forward goes through a cursor of the server (DECLARE ... WITH
//   HOLD, then FETCH a batch at a time), so that several of them are read side by side on one
//   connection, each holding one batch of records.
// - Appended rows in bulk: COPY ... FROM STDIN through libpq on the driver's own connection.
// - Private tables: a TEMPORARY table of the same name shadows the shared one in this session
//   only (the session's temporary schema comes first in the search path).
#pragma once

#include <QSet>

#include "db/DatabaseBackend.h"

namespace tarno::db {

class PostgresBackend final : public DatabaseBackend {
 public:
  Backend Kind() const override { return Backend::Postgres; }
  QSqlDatabase AddDatabase(const QString& path, const QString& connectionName) const override;
  QString ConnectFailure(const QString& path, const QString& driverText) const override;
  bool IsFileDatabase() const override { return false; }

  QString RowIdentityColumn() const override { return QStringLiteral("ctid"); }
  QString RowIdentityCondition() const override { return QStringLiteral("ctid = ?::tid"); }
  qint64 RowIdentity(const QVariant& value) const override;
  QVariant RowIdentityValue(qint64 identity) const override;
  bool IdentityMovesOnUpdate() const override { return true; }
  bool InsertReturnsIdentity() const override { return true; }

  // Reads which columns of the database hold texts (see SortColumnKinds).
  void ConfigureConnection(QSqlDatabase database) override;
  QString Identifier(const QString& name) const override;
  QString StatementText(const QString& sql) const override;
  QString ResultFieldName(const QString& returned) const override;
  bool HasTable(QSqlDatabase database, const QString& table) const override;
  std::vector<FieldInfo> ReadColumns(QSqlDatabase database, const QString& table) const override;
  // A typed numeric column can only hold NaN or an infinity.
  QString NotFiniteNumberCondition(const QString& column) const override {
    return QStringLiteral("CAST(%1 AS TEXT) IN ('NaN','Infinity','-Infinity')").arg(column);
  }
  // The driver reads one statement at a time and would drop the rows of the others: statements
  // read side by side go through cursors of the server (OpenServerCursor).
  bool ReadsSeveralForward() const override { return true; }
  std::unique_ptr<RecordCursor> OpenServerCursor(QSqlDatabase database, const QString& sql,
                                                 const QString& shownPath,
                                                 QStringList* fields) const override;

  // INSERT ... SELECT over unnest() of one text[] or numeric[] array per column.
  QString ArrayInsertText(const QString& table, const QStringList& columns,
                          const std::vector<bool>& numbers) const override;
  // An array literal: texts quoted, numbers as the shortest text that reads back as the same
  // double, null values (a null text too) as NULL.
  QString ArrayParameter(const std::vector<const QVariant*>& values, bool numbers) const override;

  bool CopyRows(QSqlDatabase database, const QString& table, const QStringList& columns,
                const std::vector<const QVariant*>& values, const QString& shownPath) const override;
  // One value in COPY's text form (without the column separator).
  static void AppendCopyValue(QByteArray& out, const QVariant& value);

  bool Begin(QSqlDatabase database, QString* failure) const override;
  bool Commit(QSqlDatabase database, QString* failure) const override;

  std::unique_ptr<HeldTableLock> LockTable(QSqlDatabase database, const QString& connectPath,
                                           const QString& table, bool exclusive) const override;

  bool HasPrivateTables() const override { return true; }
  void MakeTablePrivate(QSqlDatabase database, const QString& table, bool withRows) const override;
  void PublishPrivateRows(QSqlDatabase database, const QString& table, const QString& condition,
                          const QVariantList& parameters) const override;

  // The advisory lock key of a table: the same in every process for the same name, any case.
  static qint32 LockKey(const QString& table);

  // The columns of the database whose ORDER BY key can be the column itself in the C collation:
  // a name (lower case) that is a text column in every table that has one, and such a table's
  // "table.column". Other columns of a sort (another type, a name of texts in one table and of
  // numbers in another, a table made after the connection opened) are sorted by a key that tests
  // the value's type on every row, which costs more on a large sort.
  struct SortColumnKinds {
    QSet<QString> textNames;
    QSet<QString> textTableColumns;
  };
  // The statement as StatementText gives it, with the columns' kinds given.
  static QString StatementText(const QString& sql, const SortColumnKinds& kinds);

 private:
  // The module's statement with quoted upper-case names in lower case.
  static QString FoldedNames(const QString& sql);

  SortColumnKinds m_sortColumnKinds;
};

}  // namespace tarno::db
