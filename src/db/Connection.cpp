// The connection: a SQLite file (QSQLITE) or a postgresql:// URI (QPSQL), with a Qt SQL
// connection name of its own per object, the dictionary test, the encrypted-table metadata and
// nesting transactions.
#include "db/Connection.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>
#include <atomic>

#include "base/Errors.h"
#include "db/SqliteBackend.h"

namespace tarno::db {

namespace {

const QString kEncryptionTable = QStringLiteral("TARNO_ENCRYPTION");

// Qt keeps its connections in a registry shared by the whole process, so each connect takes a
// fresh name, from tarno_connection_1 upwards; the atomic counter keeps names distinct across
// threads.
QString NextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("tarno_connection_%1").arg(++counter);
}

// Lower-case hex of the SHA-256 of the UTF-8 bytes, the form that loadEncryption stores and
// CheckTablePassword compares against.
QString PasswordHash(const QString& password) {
  return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

struct Connection::Private {
  QString username;
  QString password;
  QString tablePassword;  // given to encrypted tables and statements without their own; "" == none
  QString connectPath;
  // Until SetConnectPath is called, the backend is the one MakeBackend chooses for an empty path.
  std::unique_ptr<DatabaseBackend> backend = MakeBackend(QString());
  QStringList privateTables;  // upper case
  QString connectionName;     // empty while disconnected
  int transactionDepth = 0;   // 0 == no transaction open
  // Upper-case table name -> password hash; loaded on first use, dropped when a table is marked.
  mutable bool encryptionLoaded = false;
  // Mutable so the const lookups can load and cache the list on first use.
  mutable QHash<QString, QString> encryptedTables;
  // The stop request during reads (see SetStopCheck).
  std::function<bool()> stopCheck;
  int stoppableReads = 0;  // StoppableRead scopes open
  bool stopped = false;    // the check ended the statement of the current scope

  // Called by the engine every few thousand steps of any statement: non-zero ends the statement.
  static int OnEngineProgress(void* context) {
    // Once a statement is stopped the handler keeps returning 1 without calling the check again.
    // Outside a StoppableRead scope, or with no check set, it does not call the check at all.
    auto* self = static_cast<Private*>(context);
    if (self->stoppableReads == 0 || !self->stopCheck || self->stopped) return self->stopped ? 1 : 0;
    if (self->stopCheck()) self->stopped = true;
    return self->stopped ? 1 : 0;
  }

  QSqlDatabase database() const {
    if (connectionName.isEmpty()) return QSqlDatabase();
    // The false argument looks the connection up without opening it; while disconnected an invalid
    // QSqlDatabase is returned.
    return QSqlDatabase::database(connectionName, false);
  }

  void loadEncryption() const {
    if (encryptionLoaded) return;
    encryptedTables.clear();
    QSqlDatabase db = database();
    bool hasMetadata = false;
    // db.tables() may report the name in another case, so the comparison ignores case.
    for (const QString& name : db.tables())
      if (name.compare(kEncryptionTable, Qt::CaseInsensitive) == 0) hasMetadata = true;
    // Without the metadata table no table is encrypted; the empty list is still marked loaded.
    if (hasMetadata) {
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("SELECT TABLE_NAME, PASSWORD_HASH FROM ") + kEncryptionTable))
        throw DatabaseError(
            QStringLiteral("The encrypted-table list %1 of database %2 cannot be read: %3.")
                .arg(kEncryptionTable, DisplayedConnectPath(connectPath), query.lastError().text()));
      while (query.next())
        encryptedTables.insert(query.value(0).toString().trimmed().toUpper(),
                               query.value(1).toString().trimmed().toLower());
    }
    encryptionLoaded = true;
  }

  void requireConnected(const char* what) const {
    if (connectionName.isEmpty())
      throw DatabaseError(
          QStringLiteral("The database connection is not open: cannot %1.").arg(QString::fromLatin1(what)));
  }
};

Connection::Connection() : d(std::make_unique<Private>()) {}

Connection::~Connection() {
  try {
    // This commits any open transaction, the same as an explicit disconnect.
    SetConnected(false);
  } catch (...) {
    // A destructor must not throw; the connection is gone either way.
  }
}

void Connection::SetUsername(const QString& name) {
  d->username = name;
}
QString Connection::Username() const {
  return d->username;
}
void Connection::SetPassword(const QString& password) {
  d->password = password;
}
QString Connection::Password() const {
  return d->password;
}

void Connection::SetConnectPath(const QString& path) {
  // The path also chooses the backend, so both may change only while disconnected.
  if (IsConnected())
    throw DatabaseError(QStringLiteral("The connect path cannot change to %1 while connected to %2.")
                            .arg(DisplayedConnectPath(path), DisplayedConnectPath(d->connectPath)));
  d->connectPath = path;
  d->backend = MakeBackend(path);
}
QString Connection::ConnectPath() const {
  return d->connectPath;
}

QString Connection::ShownConnectPath() const {
  return DisplayedConnectPath(d->connectPath);
}

QString Connection::ErrorCause(const QSqlError& error) const {
  // A busy SQLite error is reworded with the database file's absolute path.
  if (BackendKind() == Backend::Sqlite && SqliteBackend::IsBusy(error))
    return SqliteBackend::BusyText(QFileInfo(d->connectPath).absoluteFilePath());
  return error.text();
}

void Connection::SetConnected(bool connected) {
  if (connected == IsConnected()) return;
  if (!connected) {
    if (d->transactionDepth > 0) {
      // The depth is forced to 1 so that this single commit ends the real transaction instead of
      // only closing one inner level.
      d->transactionDepth = 1;
      CommitTransaction();
    }
    const QString name = d->connectionName;
    {
      QSqlDatabase db = QSqlDatabase::database(name, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
    d->connectionName.clear();
    d->encryptionLoaded = false;
    d->privateTables.clear();  // temporary tables end with the session
    return;
  }

  const QString path = d->connectPath;
  if (path.trimmed().isEmpty())
    throw DatabaseError(QStringLiteral("No connect path is set: there is no database to connect to."));
  // Each connect registers under a new name, even on the same Connection object.
  const QString name = NextConnectionName();
  QString failure;
  {
    QSqlDatabase db = d->backend->AddDatabase(path, name);
    if (!db.isValid())
      failure =
          QStringLiteral("The database driver for %1 is not installed.").arg(DisplayedConnectPath(path));
    else if (!db.open())
      failure = d->backend->ConnectFailure(path, db.lastError().text());
    else if (db.driverName() == QLatin1String("QSQLITE")) {
      // SQLite opens any file lazily: read its schema now, so that a file that is no database
      // (or a damaged one) is named as such instead of as a database without tables.
      QSqlQuery probe(db);
      if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !probe.next()) {
        // Another writer's exclusive lock: the file is a database, only busy.
        if (SqliteBackend::IsBusy(probe.lastError())) {
          const QString busy = SqliteBackend::BusyText(QFileInfo(path).absoluteFilePath());
          // The busy text is used here as a whole message, so its first letter is upper-cased and
          // a full stop added.
          failure = busy.left(1).toUpper() + busy.mid(1) + u'.';
        } else {
          failure = QStringLiteral("The file %1 is not a SQLite database, or it is damaged: %2.")
                        .arg(path, probe.lastError().text());
        }
      }
    }
    if (!failure.isEmpty() && db.isOpen()) db.close();
  }
  if (!failure.isEmpty()) {
    // The failed registration is removed and connectionName stays empty, so IsConnected remains
    // false and no name is left behind.
    QSqlDatabase::removeDatabase(name);
    throw DatabaseError(failure);
  }
  d->connectionName = name;
  d->transactionDepth = 0;
  // A new session reloads the encrypted-table list from the database.
  d->encryptionLoaded = false;
  d->backend->ConfigureConnection(d->database());
  // The context is the Private object owned through d; OnEngineProgress reads stopCheck and the
  // scope count from it.
  d->backend->SetProgressHandler(d->database(), &Private::OnEngineProgress, d.get());
}

void Connection::SetStopCheck(std::function<bool()> check) {
  d->stopCheck = std::move(check);
}

Connection::StoppableRead::StoppableRead(Connection& connection) : m_connection(connection) {
  // Scopes nest: only the outermost one clears the stop flag on entry and on exit, so inner scopes
  // see a stop made inside the outer one.
  if (m_connection.d->stoppableReads++ == 0) m_connection.d->stopped = false;
}

Connection::StoppableRead::~StoppableRead() {
  if (--m_connection.d->stoppableReads == 0) m_connection.d->stopped = false;
}

bool Connection::StoppableRead::Stopped() const {
  return m_connection.d->stopped;
}

bool Connection::IsConnected() const {
  return !d->connectionName.isEmpty();
}

bool Connection::IsDictionary() const {
  // The test ignores case, so a path such as "data.add" counts, and so does any path containing
  // ".add" anywhere.
  return d->connectPath.toUpper().contains(QStringLiteral(".ADD"));
}

Backend Connection::BackendKind() const {
  return d->backend->Kind();
}

const DatabaseBackend& Connection::Engine() const {
  return *d->backend;
}

QString Connection::Identifier(const QString& name) const {
  return d->backend->Identifier(name);
}

QString Connection::StatementText(const QString& sql) const {
  return d->backend->StatementText(sql);
}

void Connection::MakeTablePrivate(const QString& table, bool withRows) {
  d->requireConnected("make a private table");
  // Stored upper-case and without extension; a second call for the same table runs the backend
  // again but does not add the name twice.
  const QString name = TableNameWithoutExtension(table).toUpper();
  d->backend->MakeTablePrivate(d->database(), name, withRows);
  if (!d->privateTables.contains(name)) d->privateTables << name;
}

bool Connection::IsPrivateTable(const QString& table) const {
  return !d->privateTables.isEmpty() && d->privateTables.contains(TableNameWithoutExtension(table).toUpper());
}

QStringList Connection::PrivateTables() const {
  return d->privateTables;
}

// scopes is taken by value so its names can be normalised here. Every table is checked before
// anything is written, and the scopes are sorted so the tables are shared in name order.
void Connection::PublishPrivateRows(QList<PublishScope> scopes) {
  d->requireConnected("share report rows");
  for (PublishScope& scope : scopes) {
    scope.table = TableNameWithoutExtension(scope.table).toUpper();
    if (!d->privateTables.contains(scope.table))
      throw DatabaseError(
          QStringLiteral("Table %1 has no private copy in this session: there is nothing to share.")
              .arg(scope.table));
  }
  std::sort(scopes.begin(), scopes.end(),
            [](const PublishScope& a, const PublishScope& b) { return a.table < b.table; });
  // An open transaction is refused because the failure path below resets the depth and rolls back,
  // which would also discard the caller's own work.
  if (d->transactionDepth > 0)
    throw DatabaseError(
        QStringLiteral("Report rows cannot be shared while a transaction is open on the database %1.")
            .arg(DisplayedConnectPath(d->connectPath)));
  // All or nothing: a failure leaves the shared rows as they were.
  BeginTransaction();
  try {
    for (const PublishScope& scope : scopes)
      d->backend->PublishPrivateRows(d->database(), scope.table, scope.condition, scope.parameters);
  } catch (...) {
    // The depth is cleared before the rollback so no later CommitTransaction tries to end this
    // transaction.
    d->transactionDepth = 0;
    d->database().rollback();
    throw;
  }
  CommitTransaction();
}

void Connection::SetTablePassword(const QString& password) {
  d->tablePassword = password;
}
QString Connection::TablePassword() const {
  return d->tablePassword;
}

bool Connection::IsEncryptedTable(const QString& table) const {
  d->requireConnected("look up encrypted tables");
  d->loadEncryption();
  // Names are looked up upper-case and without extension, so "pay.dbf" and "PAY" match the same
  // entry.
  return d->encryptedTables.contains(TableNameWithoutExtension(table).toUpper());
}

void Connection::CheckTablePassword(const QString& table, const QString& password) const {
  d->requireConnected("check a table password");
  d->loadEncryption();
  const QString name = TableNameWithoutExtension(table).toUpper();
  const auto found = d->encryptedTables.constFind(name);
  // A table not on the list accepts any password.
  if (found == d->encryptedTables.constEnd()) return;
  if (PasswordHash(password) != found.value())
    throw DatabaseError(QStringLiteral("The password given for table %1 is wrong.").arg(name));
}

void Connection::MarkTableEncrypted(const QString& table, const QString& password) {
  d->requireConnected("mark a table encrypted");
  QSqlDatabase db = d->database();
  QSqlQuery query(db);
  if (!query.exec(
          QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TABLE_NAME TEXT PRIMARY KEY, PASSWORD_HASH TEXT)")
              .arg(kEncryptionTable)))
    throw DatabaseError(QStringLiteral("The encrypted-table list %1 cannot be created: %2.")
                            .arg(kEncryptionTable, query.lastError().text()));
  const QString name = TableNameWithoutExtension(table).toUpper();
  // Deleting before inserting replaces an earlier hash for the same table; clearing
  // encryptionLoaded below makes the next lookup read the new one.
  query.prepare(QStringLiteral("DELETE FROM %1 WHERE TABLE_NAME = :NAME").arg(kEncryptionTable));
  query.bindValue(QStringLiteral(":NAME"), name);
  bool ok = query.exec();
  if (ok) {
    query.prepare(QStringLiteral("INSERT INTO %1 (TABLE_NAME, PASSWORD_HASH) VALUES (:NAME, :HASH)")
                      .arg(kEncryptionTable));
    query.bindValue(QStringLiteral(":NAME"), name);
    query.bindValue(QStringLiteral(":HASH"), PasswordHash(password));
    ok = query.exec();
  }
  if (!ok)
    throw DatabaseError(
        QStringLiteral("Table %1 cannot be marked encrypted: %2.").arg(name, query.lastError().text()));
  d->encryptionLoaded = false;
}

bool Connection::HasTable(const QString& table) const {
  d->requireConnected("look up a table");
  return d->backend->HasTable(d->database(), TableNameWithoutExtension(table));
}

void Connection::BeginTransaction() {
  d->requireConnected("begin a transaction");
  // Only the outermost call begins a real transaction; nested calls just count up.
  if (d->transactionDepth == 0) {
    QString failure;
    const bool begun = d->backend->Begin(d->database(), &failure);
    if (!begun)
      throw DatabaseError(QStringLiteral("A transaction cannot begin on the database %1: %2.")
                              .arg(ShownConnectPath(), failure));
  }
  ++d->transactionDepth;
}

void Connection::CommitTransaction() {
  if (d->transactionDepth == 0)
    throw DatabaseError(
        QStringLiteral("There is no open transaction to commit on the database %1.").arg(ShownConnectPath()));
  // Inner levels only count down; the commit happens when the outermost level ends.
  if (--d->transactionDepth > 0) return;
  QString failure;
  const bool committed = d->backend->Commit(d->database(), &failure);
  if (!committed) {
    // Leave no transaction open behind a refused commit; when the database has already rolled
    // back, this rollback fails harmlessly.
    QSqlDatabase db = d->database();
    // The depth is already 0 here, so after the throw no transaction is counted as open.
    if (BackendKind() == Backend::Sqlite)
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    else
      db.rollback();
    throw DatabaseError(QStringLiteral("The transaction on the database %1 cannot be committed: %2.")
                            .arg(ShownConnectPath(), failure));
  }
}

// Never throws: it returns an empty text on success or with nothing open, and the error text on
// failure.
QString Connection::EndTransactionQuietly() noexcept {
  try {
    if (d->transactionDepth == 0) return QString();
    if (d->transactionDepth > 1) {
      --d->transactionDepth;  // an inner scope: the outermost one commits
      return QString();
    }
    CommitTransaction();
    return QString();
  } catch (const Error& e) {
    // After a failed end the depth is 0, so the caller is not left inside a transaction that no
    // longer exists.
    d->transactionDepth = 0;
    return e.Text();
  } catch (...) {
    d->transactionDepth = 0;
    return QStringLiteral("The transaction on the database %1 ended with an unknown error.")
        .arg(ShownConnectPath());
  }
}

QString Connection::RollBackTransaction() noexcept {
  try {
    if (d->transactionDepth == 0) return QString();
    // A rollback ends every nesting level at once, and the depth is zeroed before trying so it is
    // 0 even when the rollback fails.
    d->transactionDepth = 0;
    QSqlDatabase db = d->database();
    if (BackendKind() == Backend::Sqlite) {
      QSqlQuery rollback(db);
      // After some failures (a full disk) SQLite has rolled back on its own: then there is no
      // transaction left, which is what was asked for.
      if (!rollback.exec(QStringLiteral("ROLLBACK")) &&
          !rollback.lastError().text().contains(QLatin1String("no transaction is active")))
        return rollback.lastError().text();
      return QString();
    }
    if (!db.rollback()) return db.lastError().text();
    return QString();
  } catch (...) {
    d->transactionDepth = 0;
    return QStringLiteral("The transaction on the database %1 could not be rolled back.")
        .arg(ShownConnectPath());
  }
}

bool Connection::InTransaction() const {
  return d->transactionDepth > 0;
}

QSqlDatabase Connection::Database() const {
  d->requireConnected("reach the database");
  return d->database();
}

QString Connection::LockDirectory() const {
  if (BackendKind() != Backend::Sqlite) return QString();
  return SqliteBackend::LockDirectory(d->connectPath);
}

QString TableNameWithoutExtension(const QString& name) {
  // One to three letters or digits after a final dot are removed once trimmed: " emp.dbf " gives
  // "emp", "a.b.c" gives "a.b", and "name.long" stays as it is.
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,3}$"));
  QString result = name.trimmed();
  result.remove(extension);
  return result;
}

}  // namespace tarno::db
