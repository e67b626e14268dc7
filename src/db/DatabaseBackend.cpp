// What every backend shares, and the choice of backend by connect path.
#include "db/DatabaseBackend.h"

#include "db/DatasetPrivate.h"

#include <QUrl>

#include "db/DirectStatement.h"
#include "db/PostgresBackend.h"
#include "db/SqliteBackend.h"

namespace tarno::db {

// The default sentence for a failed open: a path "books.db" and the driver text "unable to open
// file" give "Cannot connect to the database books.db: unable to open file." An engine may
// override it with its own wording.
QString DatabaseBackend::ConnectFailure(const QString& path, const QString& driverText) const {
  return QStringLiteral("Cannot connect to the database %1: %2.").arg(path, driverText);
}

// The default for engines whose HasDirectStatements is false: it always throws, so a caller asks
// HasDirectStatements before preparing. The statement appears shortened by ShortStatementText, and
// the database as shownPath names it.
std::unique_ptr<DirectStatement> DatabaseBackend::PrepareDirect(QSqlDatabase, const QString& sql,
                                                                const QString& shownPath) const {
  throw DatabaseError(
      QStringLiteral("The statement '%1' cannot be prepared directly: the database %2 offers no direct "
                     "statements; run it as a query.")
          .arg(detail::ShortStatementText(sql), shownPath));
}

// Null here tells the caller that the engine reads forward through the driver rather than through
// a server cursor.
std::unique_ptr<RecordCursor> DatabaseBackend::OpenServerCursor(QSqlDatabase, const QString&, const QString&,
                                                                QStringList*) const {
  return nullptr;
}

// False means no row was written, so the rows stay the caller's to write by other means.
bool DatabaseBackend::CopyRows(QSqlDatabase, const QString&, const QStringList&,
                               const std::vector<const QVariant*>&, const QString&) const {
  return false;
}

// The base has no private tables (HasPrivateTables is false), so this call and PublishPrivateRows
// always throw, naming the table in upper case.
void DatabaseBackend::MakeTablePrivate(QSqlDatabase, const QString& table, bool) const {
  throw DatabaseError(
      QStringLiteral("This database cannot give a session a private copy of table %1.").arg(table.toUpper()));
}

void DatabaseBackend::PublishPrivateRows(QSqlDatabase, const QString& table, const QString&,
                                         const QVariantList&) const {
  throw DatabaseError(
      QStringLiteral("This database has no private copy of table %1 to share.").arg(table.toUpper()));
}

// A linear scan of the driver's table list with a case-insensitive compare, because the module's
// names may differ in case from the stored ones: "rptrx" finds "RPTRX".
bool DatabaseBackend::HasTable(QSqlDatabase database, const QString& table) const {
  for (const QString& existing : database.tables())
    if (existing.compare(table, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool IsPostgresPath(const QString& path) {
  return path.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
         path.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

QString DisplayedConnectPath(const QString& path) {
  // A file path is shown as it is; only a URI is parsed, and it is shown with the password of its
  // user info removed.
  if (!IsPostgresPath(path)) return path;
  return QUrl(path).toDisplayString(QUrl::RemovePassword);
}

std::unique_ptr<DatabaseBackend> MakeBackend(const QString& connectPath) {
  if (IsPostgresPath(connectPath)) return std::make_unique<PostgresBackend>();
  return std::make_unique<SqliteBackend>();
}

// Builds a backend only to ask it, so the answer follows MakeBackend's choice exactly.
bool IsFileDatabasePath(const QString& path) {
  return MakeBackend(path)->IsFileDatabase();
}

}  // namespace tarno::db
