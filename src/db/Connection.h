// The one database connection of a call: credentials, connect path, connect and disconnect, the
// dictionary test, the encrypted-table emulation and transactions.
//
// Connect path: a SQLite database file (the embedded default), or a postgresql:// URI. What
// differs between the engines lives in the connection's backend (db/DatabaseBackend.h).
// It is a dictionary connection exactly when its upper-cased text contains ".ADD": then no table
// password is given or needed anywhere. On any other (free-table) connection every encrypted
// table must be given the table password. The connection gives it itself once it knows it
// (SetTablePassword): to every table it opens and every statement that names an encrypted table;
// a table or statement may also be given one of its own (Table::EnableEncryption,
// Query::SetTablePassword), which is what the database checks then. The database lists its
// encrypted tables in the metadata table TARNO_ENCRYPTION (TABLE_NAME, PASSWORD_HASH); a database
// without it has no encrypted tables.
//
// Order of calls: SetUsername/SetPassword, SetConnectPath, SetConnected(true), ... use tables and
// queries ..., SetConnected(false).
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

#include "db/DatabaseBackend.h"

namespace tarno::db {

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void SetUsername(const QString& name);
  QString Username() const;
  void SetPassword(const QString& password);
  QString Password() const;

  // Only while disconnected; throws DatabaseError otherwise.
  void SetConnectPath(const QString& path);
  QString ConnectPath() const;
  // The connect path as messages show it: a password in a postgresql:// path left out.
  QString ShownConnectPath() const;
  // The cause of a failed statement for an error text: the driver's text, or for a database that
  // stayed busy past the busy time-out, that it is busy, by whom where that can be told, and after
  // how long the run gave up.
  QString ErrorCause(const QSqlError& error) const;

  // Connects or disconnects. Connecting to a path that does not exist throws DatabaseError naming
  // the path; nothing is created.
  void SetConnected(bool connected);
  bool IsConnected() const;

  // True when the upper-cased connect path contains ".ADD".
  bool IsDictionary() const;
  Backend BackendKind() const;
  // The engine of the connect path (valid also while disconnected).
  const DatabaseBackend& Engine() const;
  // A name, and a statement of the module, as this engine spells them.
  QString Identifier(const QString& name) const;
  QString StatementText(const QString& sql) const;

  // Session-private tables (engines with HasPrivateTables only): from now on this connection sees
  // its own copy of each table (with the shared rows copied when withRows), which no other
  // connection sees, and which takes no table lock. PublishPrivateRows replaces, in one short
  // transaction, the shared rows that match each condition by this connection's rows that match
  // it; tables are published in name order, so that two publishers never wait on each other in
  // a circle.
  struct PublishScope {
    QString table;
    QString condition;  // SQL over the table's columns with positional parameters; "" == all rows
    QVariantList parameters;
  };
  void MakeTablePrivate(const QString& table, bool withRows);
  bool IsPrivateTable(const QString& table) const;
  QStringList PrivateTables() const;
  void PublishPrivateRows(QList<PublishScope> scopes);

  // The password of the encrypted tables, given by this connection to every table and statement
  // that needs one and was not given its own. Empty (the default): each must be given its own.
  // Ignored on a dictionary connection. A wrong password fails where it is used, naming the table.
  void SetTablePassword(const QString& password);
  QString TablePassword() const;

  // Whether the database marks the table (name without extension, any case) as encrypted.
  bool IsEncryptedTable(const QString& table) const;
  // Throws DatabaseError when the password is not the table's (only meaningful for encrypted
  // tables on a free-table connection).
  void CheckTablePassword(const QString& table, const QString& password) const;
  // Marks a table encrypted with the password (used by the demo company and by tests).
  void MarkTableEncrypted(const QString& table, const QString& password);

  // Whether the table exists (name without extension, any case).
  bool HasTable(const QString& table) const;

  // Transactions nest: only the outermost Commit commits. A report run's clearing and writing of
  // its rows is one transaction that a failure rolls back whole (RollBackTransaction); elsewhere
  // what was written before an error stays (see TransactionScope).
  // A commit that fails rolls the transaction back (the database is left without an open
  // transaction) and throws DatabaseError naming the database and the cause.
  void BeginTransaction();
  void CommitTransaction();
  bool InTransaction() const;
  // Ends the transaction at any depth without throwing: commits what it holds, or, when the
  // database refuses (full disk, a statement that already rolled it back), rolls it back.
  // Returns the refusal's text, empty when the commit succeeded. For destructors.
  QString EndTransactionQuietly() noexcept;
  // Undoes the whole open transaction, whatever the depth (inner scopes' work with it), and leaves
  // none open; nothing when none is open. Returns the engine's refusal, empty when it rolled back
  // (a transaction the database has already rolled back counts as rolled back).
  QString RollBackTransaction() noexcept;

  // The operator's stop request during long reads. While a check is set, the engine asks it every
  // few thousand steps of a statement that runs inside a StoppableRead (opening a query or a
  // table, the next record of a forward-only query); when it answers true the statement ends with
  // an error that StoppableRead::Stopped() tells from others. A statement that writes runs
  // inside one only where a stop may undo its whole transaction (SQLite rolls the transaction of
  // an interrupted write back), as the run's deletes of report rows. An
  // engine without such a hook (PostgreSQL here) runs every statement to its end.
  void SetStopCheck(std::function<bool()> check);

  class StoppableRead {
   public:
    explicit StoppableRead(Connection& connection);
    ~StoppableRead();
    StoppableRead(const StoppableRead&) = delete;
    StoppableRead& operator=(const StoppableRead&) = delete;
    // Whether the stop check ended the statement run inside this scope.
    bool Stopped() const;

   private:
    Connection& m_connection;
  };

  // The Qt SQL handle, for the layer itself and for code that creates tables (demo, tests).
  QSqlDatabase Database() const;

  // A directory for this database's lock files (SQLite: "<file>.locks" beside the file; empty for
  // engines whose locks live in the server).
  QString LockDirectory() const;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

// Opens a transaction and commits it when the scope ends, also when an exception leaves it, so
// that what was written before an error stays written, while a run is not one commit per row.
// The destructor never throws: while an error unwinds the stack that error is the one the
// operator must see (after "database or disk is full" SQLite has already rolled back, and a
// commit would only add "no transaction is active"). Call Commit() to have a failing commit
// reported.
class TransactionScope {
 public:
  explicit TransactionScope(Connection& connection) : m_connection(connection) {
    m_connection.BeginTransaction();
  }
  ~TransactionScope() {
    if (m_open) m_connection.EndTransactionQuietly();
  }
  void Commit() {
    m_open = false;
    m_connection.CommitTransaction();
  }
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

 private:
  Connection& m_connection;
  bool m_open = true;
};

// The table name as the module names it ("RPTRX.ADT", "ALLOWNCE.adt") without its extension.
QString TableNameWithoutExtension(const QString& name);

}  // namespace tarno::db
