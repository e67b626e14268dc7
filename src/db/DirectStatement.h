// A statement prepared once and run many times, its values bound by position straight through the
// engine's own interface where the backend has one (SQLite's C API on the connection's own
// handle). A loop of thousands of rows then costs the engine's work and little else: no per-value
// lookup of a parameter name, no copy of every value into a variant list of the driver, no cache
// of the records read.
//
// It runs inside the connection's transactions and savepoints like any other statement of the
// connection. Its table passwords are checked when it is prepared, as Query checks them before it
// runs. A failing run throws DatabaseError with the engine's own text and the database, and leaves
// the statement ready for the next values.
//
// Order of calls: PrepareDirectStatement, then per row Bind... for every position and Execute();
// or, for a statement that yields rows, Bind... then Step() and Value() until Step() is false.
// Destroy it before the connection disconnects.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace tarno::db {

class Connection;

class DirectStatement {
 public:
  virtual ~DirectStatement() = default;

  // Positions count from 0 in the order in which the parameters first appear in the text (a
  // parameter named twice, ":A ... :A", has one position).
  virtual int ParameterCount() const = 0;
  // The position of a named parameter (":NAME" or "NAME", any case); throws DatabaseError when
  // the text has no such parameter.
  virtual int ParameterPosition(const QString& name) const = 0;

  // A null text binds NULL, an empty one ''. The text is not copied: it must stay alive and
  // unchanged until Execute returns.
  virtual void BindText(int position, const QString& text) = 0;
  virtual void BindDouble(int position, double value) = 0;
  virtual void BindInteger(int position, qint64 value) = 0;
  virtual void BindNull(int position) = 0;
  // By the value's type: a null value (or a null text) binds NULL, texts as texts, doubles as
  // doubles, integers and booleans as integers, as the dataset layer's statements bind them, so
  // that both store the same bytes. Any other type throws DatabaseError (a text converted here
  // would not outlive the call).
  void BindValue(int position, const QVariant& value);
  // Whether BindValue takes the value.
  static bool CanBind(const QVariant& value);

  // Runs the statement with the values bound; the values stay bound for the next run. Throws
  // DatabaseError naming the statement, the database and the engine's cause.
  virtual void Execute() = 0;
  // Rows changed by the last Execute.
  virtual int RowsAffected() const = 0;

  // --- Reading ----------------------------------------------------------------------------------
  // The result's columns (0 for a statement that yields no rows) and their names.
  virtual int ColumnCount() const = 0;
  virtual QString ColumnName(int column) const = 0;
  // Runs the statement to its next record: true when there is one, false at the end (the
  // statement is then ready to run again). Throws DatabaseError naming the statement, the
  // database and the engine's cause (an interruption by the progress handler included).
  virtual bool Step() = 0;
  // A value of the current record, as the layer's statements read it: integers as qlonglong,
  // reals as double, texts as QString, blobs as QByteArray, NULL as a null QString.
  virtual QVariant Value(int column) const = 0;
  // Ends a read before its end: the statement holds no lock and is ready to run again.
  virtual void Reset() = 0;
};

// The statement prepared on the connection's engine, which must have direct statements
// (Engine().HasDirectStatements(); the others run it through Query). tablePasswords: upper-case
// table name -> password; an encrypted table the text names without one gets the connection's
// (free-table connections). Throws DatabaseError when the connection is not open, a password is
// missing or wrong, or the engine refuses the text.
std::unique_ptr<DirectStatement> PrepareDirectStatement(Connection& connection, const QString& sql,
                                                        const QHash<QString, QString>& tablePasswords = {});

// Appends rows to the table through the engine's copy stream (DatabaseBackend::CopyRows), in the
// caller's transaction, after the same password check as an INSERT into the table. values: row
// after row, columns.size() values each. False, with nothing written, where the engine has none.
bool CopyRowsDirect(Connection& connection, const QString& table, const QStringList& columns,
                    const std::vector<const QVariant*>& values,
                    const QHash<QString, QString>& tablePasswords = {});

namespace detail {

// Throws DatabaseError when an encrypted table among `tables` (upper case, as named in `text`)
// has no password in `passwords` (nor the connection one) or not its own (free-table connections
// only).
void CheckStatementPasswords(const Connection& connection, const QString& text, const QStringList& tables,
                             const QHash<QString, QString>& passwords);

// The statement as error texts show it: its lines as one, at most 200 characters.
QString ShortStatementText(const QString& sql);

}  // namespace detail

}  // namespace tarno::db
