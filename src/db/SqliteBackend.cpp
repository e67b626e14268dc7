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
#include "db/DirectStatement.h"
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

// The library's own connection under the driver (the driver links the system's SQLite, as this
// program does), or null when the driver is not SQLite's or not open.
sqlite3* SqliteHandle(QSqlDatabase database) {
  const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(handle.constData());
}

bool IsAscii(const char* text, int size) {
  for (int i = 0; i < size; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

// One prepared statement of the connection's handle. Each run steps it to its end and resets it,
// so that it holds no lock between runs and a commit never finds it in progress.
class SqliteDirectStatement final : public DirectStatement {
 public:
  SqliteDirectStatement(sqlite3* connection, sqlite3_stmt* statement, const QString& sql,
                        const QString& shownPath)
      : m_connection(connection), m_statement(statement), m_sql(sql), m_shownPath(shownPath) {}
  ~SqliteDirectStatement() override { sqlite3_finalize(m_statement); }

  int ParameterCount() const override { return sqlite3_bind_parameter_count(m_statement); }

  int ParameterPosition(const QString& name) const override {
    QString wanted = name.trimmed();
    if (wanted.startsWith(QLatin1Char(':'))) wanted.remove(0, 1);
    const int count = ParameterCount();
    for (int i = 1; i <= count; ++i) {
      const char* own = sqlite3_bind_parameter_name(m_statement, i);
      // Named parameters carry their prefix character (':', '@' or '$'); '?' ones have no name.
      if (own && own[0] != '\0' && QString::fromUtf8(own + 1).compare(wanted, Qt::CaseInsensitive) == 0)
        return i - 1;
    }
    throw DatabaseError(QStringLiteral("The statement '%1' has no parameter :%2.")
                            .arg(detail::ShortStatementText(m_sql), wanted));
  }

  void BindText(int position, const QString& text) override {
    if (text.isNull()) {
      BindNull(position);
      return;
    }
    // The text's own UTF-16 buffer, not copied: the caller keeps it until Execute returns.
    Check(sqlite3_bind_text16(m_statement, position + 1, text.utf16(),
                              static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_STATIC),
          position);
  }
  void BindDouble(int position, double value) override {
    Check(sqlite3_bind_double(m_statement, position + 1, value), position);
  }
  void BindInteger(int position, qint64 value) override {
    Check(sqlite3_bind_int64(m_statement, position + 1, value), position);
  }
  void BindNull(int position) override { Check(sqlite3_bind_null(m_statement, position + 1), position); }

  void Execute() override {
    while (Step()) {
    }
    m_rowsAffected = sqlite3_changes(m_connection);
  }

  int RowsAffected() const override { return m_rowsAffected; }

  int ColumnCount() const override { return sqlite3_column_count(m_statement); }
  QString ColumnName(int column) const override {
    // As the driver names result columns: quotes left out.
    return QString::fromUtf8(sqlite3_column_name(m_statement, column)).remove(QLatin1Char('"'));
  }

  bool Step() override {
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) {
      sqlite3_reset(m_statement);
      return false;
    }
    // The cause before the reset, which may replace it.
    const QString cause = QString::fromUtf8(sqlite3_errmsg(m_connection));
    sqlite3_reset(m_statement);
    throw DatabaseError(QStringLiteral("The statement '%1' failed on the database %2: %3.")
                            .arg(detail::ShortStatementText(m_sql), m_shownPath, cause));
  }

  QVariant Value(int column) const override {
    // The driver's reading of each storage class, so that both give the same values.
    switch (sqlite3_column_type(m_statement, column)) {
      case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_statement, column)));
      case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
      case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
      case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                                   sqlite3_column_bytes(m_statement, column)));
      default: {
        // Texts of plain ASCII (codes, periods, most names) are taken as stored, without SQLite's
        // conversion to UTF-16 in a buffer of its own; any other text goes through that conversion,
        // as the driver reads it, so that even malformed UTF-8 reads the same.
        const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        const int size = sqlite3_column_bytes(m_statement, column);
        if (utf8 && IsAscii(utf8, size)) return QVariant(QString::fromLatin1(utf8, size));
        const void* text = sqlite3_column_text16(m_statement, column);
        const int bytes = sqlite3_column_bytes16(m_statement, column);
        return QVariant(
            QString(reinterpret_cast<const QChar*>(text), bytes / static_cast<int>(sizeof(QChar))));
      }
    }
  }

  void Reset() override { sqlite3_reset(m_statement); }

 private:
  void Check(int result, int position) const {
    if (result == SQLITE_OK) return;
    throw DatabaseError(
        QStringLiteral("The value of parameter %1 of the statement '%2' cannot be bound: %3.")
            .arg(position + 1)
            .arg(detail::ShortStatementText(m_sql), QString::fromUtf8(sqlite3_errstr(result))));
  }

  sqlite3* m_connection;
  sqlite3_stmt* m_statement;
  QString m_sql;
  QString m_shownPath;
  int m_rowsAffected = 0;
};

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

std::unique_ptr<DirectStatement> SqliteBackend::PrepareDirect(QSqlDatabase database, const QString& sql,
                                                              const QString& shownPath) const {
  sqlite3* connection = SqliteHandle(database);
  if (!connection)
    throw DatabaseError(QStringLiteral("The statement '%1' cannot run: the database %2 is not open.")
                            .arg(detail::ShortStatementText(sql), shownPath));
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* statement = nullptr;
  const char* rest = nullptr;
  const int result = sqlite3_prepare_v3(connection, text.constData(), static_cast<int>(text.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, &rest);
  if (result != SQLITE_OK || !statement) {
    const QString cause = result != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(connection))
                                              : QStringLiteral("it holds no statement");
    sqlite3_finalize(statement);
    throw DatabaseError(
        QStringLiteral("The statement '%1' is not valid: %2.").arg(detail::ShortStatementText(sql), cause));
  }
  if (!QByteArray(rest).trimmed().isEmpty()) {
    sqlite3_finalize(statement);
    throw DatabaseError(QStringLiteral("The statement '%1' is not valid: it holds more than one statement.")
                            .arg(detail::ShortStatementText(sql)));
  }
  return std::make_unique<SqliteDirectStatement>(connection, statement, sql, shownPath);
}

void SqliteBackend::SetProgressHandler(QSqlDatabase database, int (*handler)(void*), void* context) const {
  sqlite3* connection = SqliteHandle(database);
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
