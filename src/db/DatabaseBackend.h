// What a database engine under the dataset layer can do, and how: the driver and its connect
// options, row identity, table locks, immediate transactions, identifier spelling, the columns of
// a table, and session-private copies of shared tables. Connection owns one backend, chosen by the
// connect path; Table, Query, StoredRowWriter and TableLock ask it instead of testing the engine.
//
// To add an engine: implement this interface, and return it from MakeBackend for its connect paths.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "base/Errors.h"

namespace tarno::db {

// A table lock refused because another connection holds a conflicting one (as opposed to a lock
// that cannot be taken at all): the caller may wait and try again.
class TableInUseError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

struct FieldInfo;
class DirectStatement;
class RecordCursor;

enum class Backend { Sqlite, Postgres };

// A table lock while it is held; dropping it releases the lock.
class HeldTableLock {
 public:
  virtual ~HeldTableLock() = default;
};

class DatabaseBackend {
 public:
  virtual ~DatabaseBackend() = default;

  virtual Backend Kind() const = 0;

  // Adds the Qt SQL connection for the path under the name, with its driver and options set (not
  // yet opened). Throws DatabaseError when the path cannot name a database of this engine.
  virtual QSqlDatabase AddDatabase(const QString& path, const QString& connectionName) const = 0;
  // The full sentence for a connection that failed to open.
  virtual QString ConnectFailure(const QString& path, const QString& driverText) const;
  // True when the database is a file of its own, which the module may create as a new file; false
  // for a server's database, which exists before the module connects.
  virtual bool IsFileDatabase() const = 0;

  // --- Row identity ---------------------------------------------------------------------------
  // The select-list expression that gives a stored row's identity, and the condition (with one
  // positional parameter) that finds the row again.
  virtual QString RowIdentityColumn() const = 0;
  virtual QString RowIdentityCondition() const = 0;
  // The identity as the layer keeps it, from the value the engine returned, and back.
  virtual qint64 RowIdentity(const QVariant& value) const = 0;
  virtual QVariant RowIdentityValue(qint64 identity) const = 0;
  // True when an UPDATE gives the row a new identity: the writer then asks for it back with
  // RETURNING, and a row that is no longer where it was read means another session changed it.
  virtual bool IdentityMovesOnUpdate() const = 0;
  // True when INSERT ... RETURNING <identity> gives the new row's identity (else lastInsertId).
  virtual bool InsertReturnsIdentity() const = 0;

  // --- Statements -------------------------------------------------------------------------------
  // A table or column name as a quoted identifier of this engine (the module's names are
  // case-insensitive; an engine that folds unquoted names to lower case gets them in lower case).
  virtual QString Identifier(const QString& name) const = 0;
  // The module's statement text in this engine's spelling (quoted upper-case names folded where
  // the engine folds unquoted names).
  virtual QString StatementText(const QString& sql) const = 0;
  // A result field's name as the module reads it (an engine that folds names gives them back in
  // upper case, as the module writes them).
  virtual QString ResultFieldName(const QString& returned) const { return returned; }
  // Whether a table of that name (any case) is visible to the connection.
  virtual bool HasTable(QSqlDatabase database, const QString& table) const;
  // The columns of an existing table, in stored order, with their kinds.
  virtual std::vector<FieldInfo> ReadColumns(QSqlDatabase database, const QString& table) const = 0;
  // A condition over a numeric column that holds for a row whose value may not be a finite number
  // (text that is no number, NaN or an infinity, as this engine stores them); the caller tells
  // which of those rows really are not.
  virtual QString NotFiniteNumberCondition(const QString& column) const = 0;
  // True when several forward-only statements may be read at once on one connection, each stepping
  // on its own (SQLite), or each through a cursor of the server a batch at a time (PostgreSQL, see
  // OpenServerCursor); false when a statement read forward must end before another starts (its rows
  // are then held whole).
  virtual bool ReadsSeveralForward() const = 0;

  // Settings the engine takes per connection, and what it learns of the database once, applied
  // when the connection is open. Engines without such settings do nothing.
  virtual void ConfigureConnection(QSqlDatabase database) { (void)database; }

  // Has the engine call handler(context) every few thousand steps of a statement; a non-zero answer
  // ends the statement with an error. Engines without such a hook do nothing.
  virtual void SetProgressHandler(QSqlDatabase database, int (*handler)(void*), void* context) const {
    (void)database;
    (void)handler;
    (void)context;
  }

  // Rows appended by one statement that takes one array per column, for an engine without direct
  // statements (parsing a dozen array literals costs about half of parsing thousands of VALUES
  // rows): the INSERT ... SELECT over the arrays, whose parameters :A0, :A1, ... follow the columns
  // (numbers[i]: the column holds numbers), and one column's values as such a parameter. An empty
  // text: the engine has no such form.
  virtual QString ArrayInsertText(const QString& table, const QStringList& columns,
                                  const std::vector<bool>& numbers) const {
    (void)table;
    (void)columns;
    (void)numbers;
    return QString();
  }
  virtual QString ArrayParameter(const std::vector<const QVariant*>& values, bool numbers) const {
    (void)values;
    (void)numbers;
    return QString();
  }

  // Whether the engine runs statements that write through its own interface over the connection's
  // handle (see DirectStatement); PrepareDirect prepares one. shownPath names the database in
  // error texts. Throws DatabaseError when the engine refuses the text or has no such interface.
  virtual bool HasDirectStatements() const { return false; }
  virtual std::unique_ptr<DirectStatement> PrepareDirect(QSqlDatabase database, const QString& sql,
                                                         const QString& shownPath) const;

  // A forward reader of the statement (its parameters already given as literals) through a cursor
  // of the server, its result's field names in *fields; null where the engine reads forward through
  // the driver. shownPath names the database in error texts.
  virtual std::unique_ptr<RecordCursor> OpenServerCursor(QSqlDatabase database, const QString& sql,
                                                         const QString& shownPath, QStringList* fields) const;

  // Appends rows to a table through the engine's copy stream where it has one that is faster than
  // an INSERT of many rows (PostgreSQL's COPY ... FROM STDIN), in the caller's transaction. values:
  // row after row, columns.size() values each (a null value or a null text is NULL; doubles as the
  // shortest text that reads back as the same double). False, with nothing written, where the
  // engine has no such stream; throws DatabaseError when the engine refuses the rows (then none of
  // them is written).
  virtual bool CopyRows(QSqlDatabase database, const QString& table, const QStringList& columns,
                        const std::vector<const QVariant*>& values, const QString& shownPath) const;

  // --- Transactions ---------------------------------------------------------------------------
  // Begins a transaction that holds the write lock from its start where the engine has one (so
  // that two writers never deadlock upgrading from reading), and commits it. False with the
  // driver's text in failure when the engine refuses.
  virtual bool Begin(QSqlDatabase database, QString* failure) const = 0;
  virtual bool Commit(QSqlDatabase database, QString* failure) const = 0;

  // --- Locks ------------------------------------------------------------------------------------
  // Takes the table's lock for the connection without waiting: shared for an open table,
  // exclusive for exclusive use, conflicting with every other connection of any process. Throws
  // DatabaseError naming the table when another holder conflicts.
  virtual std::unique_ptr<HeldTableLock> LockTable(QSqlDatabase database, const QString& connectPath,
                                                   const QString& table, bool exclusive) const = 0;

  // --- Session-private tables ---------------------------------------------------------------
  // True when the engine can give one connection a private copy of a shared table under the
  // same name (its own rows, invisible to other sessions), so that several operators' runs
  // proceed at once without seeing each other's report rows.
  virtual bool HasPrivateTables() const { return false; }
  // Shadows the shared table by a private copy of it, with its rows when withRows is true.
  virtual void MakeTablePrivate(QSqlDatabase database, const QString& table, bool withRows) const;
  // In the caller's transaction: the shared table's rows that match the condition (SQL over the
  // table's columns, positional parameters) are replaced by the private copy's rows that match it.
  virtual void PublishPrivateRows(QSqlDatabase database, const QString& table, const QString& condition,
                                  const QVariantList& parameters) const;
};

// The backend for a connect path: PostgreSQL for postgresql:// and postgres:// URIs, else SQLite.
std::unique_ptr<DatabaseBackend> MakeBackend(const QString& connectPath);
bool IsPostgresPath(const QString& path);
// Whether the connect path names a database file (MakeBackend(path)->IsFileDatabase()).
bool IsFileDatabasePath(const QString& path);
// The connect path as it may be shown: a password in it is left out.
QString DisplayedConnectPath(const QString& path);

}  // namespace tarno::db
