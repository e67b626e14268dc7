// SQLite: rowid, flock() lock files, BEGIN IMMEDIATE, column kinds by SQLite's affinity rules.
#include "db/SqliteBackend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <cstring>

#include "base/Errors.h"
#include "db/DatasetPrivate.h"
#include "db/SqlNames.h"

namespace tarno::db {

namespace {

// The column's kind from its declared type, by SQLite's affinity rules; dates are ISO text.
FieldInfo SqliteColumn(const QString& name, const QString& declaredType) {
  FieldInfo field;
  field.name = name;
  const QString type = declaredType.toUpper();
  if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME"))) {
    field.kind = FieldKind::Date;
  } else if (type.contains(QLatin1String("INT"))) {
    field.kind = FieldKind::Integer;
    field.numeric = true;
  } else if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
             type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("BLOB")) || type.isEmpty()) {
    field.kind = FieldKind::String;
  } else {
    field.kind = FieldKind::Float;  // REAL, DOUBLE, FLOAT, NUMERIC, DECIMAL, MONEY ...
    field.numeric = true;
  }
  return field;
}

class FileLock final : public HeldTableLock {
 public:
  explicit FileLock(int fd) : m_fd(fd) {}
  ~FileLock() override { ::close(m_fd); }  // closing the descriptor drops its flock

 private:
  int m_fd;
};

}  // namespace

QSqlDatabase SqliteBackend::AddDatabase(const QString& path, const QString& connectionName) const {
  // SQLite would create a missing file: a wrong path must fail instead.
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile())
    throw DatabaseError(QStringLiteral("The database %1 does not exist.").arg(path));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
  db.setDatabaseName(path);
  // Other operators' writers wait for the database instead of failing at once.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  return db;
}

QString SqliteBackend::Identifier(const QString& name) const {
  return detail::QuoteIdentifier(name);
}

std::vector<FieldInfo> SqliteBackend::ReadColumns(QSqlDatabase database, const QString& table) const {
  std::vector<FieldInfo> fields;
  QSqlQuery query(database);
  if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Identifier(table))))
    throw DatabaseError(
        QStringLiteral("The columns of table %1 cannot be read: %2.").arg(table, query.lastError().text()));
  while (query.next()) fields.push_back(SqliteColumn(query.value(1).toString(), query.value(2).toString()));
  return fields;
}

void SqliteBackend::SetProgressHandler(QSqlDatabase database, int (*handler)(void*), void* context) const {
  // The driver's handle is the library's own connection (the driver links the system's SQLite).
  const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return;
  sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
  // About a tenth of a millisecond of work between two calls: a stop is seen at once, and the
  // call (a flag read) costs nothing measurable.
  constexpr int kStepsBetweenCalls = 4096;
  if (connection) sqlite3_progress_handler(connection, kStepsBetweenCalls, handler, context);
}

bool SqliteBackend::Begin(QSqlDatabase database, QString* failure) const {
  // IMMEDIATE takes the write lock at once (waiting up to the busy timeout), so that two
  // operators' transactions never deadlock upgrading from reading to writing.
  QSqlQuery begin(database);
  if (begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
  *failure = begin.lastError().text();
  return false;
}

bool SqliteBackend::Commit(QSqlDatabase database, QString* failure) const {
  QSqlQuery commit(database);
  if (commit.exec(QStringLiteral("COMMIT"))) return true;
  *failure = commit.lastError().text();
  return false;
}

QString SqliteBackend::LockDirectory(const QString& connectPath) {
  return QFileInfo(connectPath).absoluteFilePath() + QStringLiteral(".locks");
}

std::unique_ptr<HeldTableLock> SqliteBackend::LockTable(QSqlDatabase, const QString& connectPath,
                                                        const QString& table, bool exclusive) const {
  return LockFile(LockDirectory(connectPath), table, exclusive);
}

std::unique_ptr<HeldTableLock> SqliteBackend::LockFile(const QString& lockDirectory, const QString& table,
                                                       bool exclusive) {
  if (!QDir().mkpath(lockDirectory))
    throw DatabaseError(
        QStringLiteral("The lock folder %1 for table %2 cannot be created.").arg(lockDirectory, table));
  // Each lock opens the file itself, so two tables of two connections in one process conflict
  // just as two processes do.
  const QString path = QDir(lockDirectory).filePath(table.toUpper() + QStringLiteral(".lock"));
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    throw DatabaseError(QStringLiteral("The lock file %1 of table %2 cannot be opened: %3.")
                            .arg(path, table, QString::fromLocal8Bit(std::strerror(errno))));
  int result;
  do {
    result = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      if (exclusive)
        throw TableInUseError(
            QStringLiteral("Table %1 cannot be opened for exclusive use: it is open elsewhere.").arg(table));
      throw TableInUseError(
          QStringLiteral("Table %1 cannot be opened: it is open for exclusive use elsewhere.").arg(table));
    }
    throw DatabaseError(QStringLiteral("Table %1 cannot be locked: %2.")
                            .arg(table, QString::fromLocal8Bit(std::strerror(error))));
  }
  return std::make_unique<FileLock>(fd);
}

}  // namespace tarno::db
