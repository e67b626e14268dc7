// SQLite: rowid, flock() lock files, BEGIN IMMEDIATE, column kinds by SQLite's affinity rules.
#include "db/SqliteBackend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/Errors.h"
#include "base/FileLockHolders.h"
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
    // Texts of plain ASCII (codes, periods, most descriptions) go as the UTF-8 they are stored as,
    // narrowed into a buffer of the parameter's own: SQLite's conversion from UTF-16 took a tenth of
    // a run's writing of its report rows. Any other text goes in its own UTF-16 buffer, not copied
    // (the caller keeps it until Execute returns), and SQLite converts it as before.
    const auto size = static_cast<std::size_t>(text.size());
    const auto* wide = reinterpret_cast<const char16_t*>(text.utf16());
    // Sized once: the short texts live inside the strings, which must not move once bound.
    if (m_narrowTexts.empty()) m_narrowTexts.resize(static_cast<std::size_t>(std::max(ParameterCount(), 0)));
    if (position >= 0 && static_cast<std::size_t>(position) < m_narrowTexts.size()) {
      std::string& narrow = m_narrowTexts[static_cast<std::size_t>(position)];
      narrow.resize(size);
      char16_t allBits = 0;
      for (std::size_t i = 0; i < size; ++i) {
        allBits |= wide[i];
        narrow[i] = static_cast<char>(wide[i]);
      }
      if (allBits < 0x80) {
        Check(sqlite3_bind_text(m_statement, position + 1, narrow.data(), static_cast<int>(size),
                                SQLITE_STATIC),
              position);
        return;
      }
    }
    Check(sqlite3_bind_text16(m_statement, position + 1, wide, static_cast<int>(size * sizeof(char16_t)),
                              SQLITE_STATIC),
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
    const QString cause =
        result == SQLITE_BUSY
            ? SqliteBackend::BusyText(QString::fromUtf8(sqlite3_db_filename(m_connection, "main")))
            : QString::fromUtf8(sqlite3_errmsg(m_connection));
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
  std::vector<std::string> m_narrowTexts;  // per parameter, its ASCII text as bound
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
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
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

void SqliteBackend::ConfigureConnection(QSqlDatabase database) {
  QSqlQuery pragma(database);
  // The run reads each table forward once, in index order, so a large page cache buys nothing; the
  // default 2 MB was a tenth of the run's peak at 20,000 employees (41.3 MB, 38.3 MB with 1 MB, in
  // the same time). The sorter's helper threads (PRAGMA threads) stay off, even with two worker
  // threads: one made the report statement of a 1,000-employee year 0.25 s faster, but at 20,000
  // employees the run took 3 % longer with a quarter more processor time and 2.9 MB more.
  pragma.exec(QStringLiteral("PRAGMA cache_size=-1024"));
  // Debian's SQLite zeroes every page a delete frees (secure_delete on), so emptying a large RPTRX
  // wrote and journaled the whole table: 40 s to delete 22 million rows and 17 s to roll that back
  // on a stop, in one step no stop request can interrupt. FAST still zeroes deleted rows on the
  // pages that stay in use and leaves whole freed pages to the free list: 3.9 s and 0.03 s.
  pragma.exec(QStringLiteral("PRAGMA secure_delete=FAST"));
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
  *failure = IsBusy(begin.lastError()) ? BusyText(database.databaseName()) : begin.lastError().text();
  return false;
}

bool SqliteBackend::Commit(QSqlDatabase database, QString* failure) const {
  QSqlQuery commit(database);
  if (commit.exec(QStringLiteral("COMMIT"))) return true;
  *failure = IsBusy(commit.lastError()) ? BusyText(database.databaseName()) : commit.lastError().text();
  return false;
}

bool SqliteBackend::IsBusy(const QSqlError& error) {
  return error.nativeErrorCode() == QLatin1String("5") || IsBusy(error.text());
}

bool SqliteBackend::IsBusy(const QString& errorText) {
  return errorText.contains(QLatin1String("database is locked"));
}

QString SqliteBackend::BusyText(const QString& file) {
  // SQLite holds POSIX record locks on the database file (and on its "-shm" file in WAL mode);
  // this process's own connections are not whom the operator waits for.
  QStringList holders;
  const QString own = files::DescribeProcess(::getpid());
  for (const QString& path : {file, file + QStringLiteral("-shm")})
    for (const QString& holder : files::LockHolders(path))
      if (holder != own && !holders.contains(holder)) holders << holder;
  const QString who =
      holders.isEmpty()
          ? QStringLiteral("another connection holds it (which program cannot be told from here)")
          : QStringLiteral("it is held by %1").arg(holders.join(QStringLiteral(", ")));
  return QStringLiteral(
             "the database %1 is busy: %2; this run gave up after waiting %3 s for it. Try again "
             "when that program has finished")
      .arg(file, who)
      .arg(kBusyTimeoutMs / 1000);
}

QString SqliteBackend::LockDirectory(const QString& connectPath) {
  return QFileInfo(connectPath).absoluteFilePath() + QStringLiteral(".locks");
}

std::unique_ptr<HeldTableLock> SqliteBackend::LockTable(QSqlDatabase, const QString& connectPath,
                                                        const QString& table, bool exclusive) const {
  return LockFile(LockDirectory(connectPath), table, exclusive);
}

namespace {

// Who may do what with the lock folder and its files: the database file's group, and for each of
// owner, group and others read (and search) where they may read the database, write where they may
// write it. The owner of the folder always may do everything.
struct LockModes {
  mode_t folder = 0755;
  mode_t file = 0644;
  gid_t group = static_cast<gid_t>(-1);  // -1: leave the group as it is
};

LockModes ModesFollowing(const QString& lockDirectory) {
  LockModes modes;
  const QString suffix = QStringLiteral(".locks");
  if (!lockDirectory.endsWith(suffix)) return modes;
  struct stat database {};
  if (::stat(QFile::encodeName(lockDirectory.chopped(suffix.size())).constData(), &database) != 0)
    return modes;
  modes.folder = 0700;
  modes.file = 0600;
  // Group, then others: who may read the database may open the lock files to read (shared
  // locks); who may write it may also create them.
  for (const auto& [read, write, search] :
       {std::tuple{S_IRGRP, S_IWGRP, S_IXGRP}, std::tuple{S_IROTH, S_IWOTH, S_IXOTH}}) {
    if (database.st_mode & (read | write)) {
      modes.folder |= read | search;
      modes.file |= read;
    }
    if (database.st_mode & write) {
      modes.folder |= write;
      modes.file |= write;
    }
  }
  modes.group = database.st_gid;
  return modes;
}

// Gives a folder or file of ours the modes and group; one of another user stays as it is (its
// owner made it; the lock works for us when its modes let us open it).
void Adjust(int fd, const struct stat& info, mode_t mode, gid_t group) {
  if (info.st_uid != ::geteuid()) return;
  // A failure leaves the lock usable by this user: not a member of the database's group, the
  // group's permissions then stay unused; the next run by the folder's owner tries again.
  if (group != static_cast<gid_t>(-1) && info.st_gid != group &&
      ::fchown(fd, static_cast<uid_t>(-1), group) != 0)
    return;
  if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return;
}

}  // namespace

std::unique_ptr<HeldTableLock> SqliteBackend::LockFile(const QString& lockDirectory, const QString& table,
                                                       bool exclusive) {
  const LockModes modes = ModesFollowing(lockDirectory);
  const QByteArray folder = QFile::encodeName(lockDirectory);
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
    throw DatabaseError(QStringLiteral("The lock folder %1 for table %2 cannot be created: %3.")
                            .arg(lockDirectory, table, QString::fromLocal8Bit(std::strerror(errno))));
  // The folder itself: never a symbolic link, which could send the lock files anywhere.
  const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR)
      throw DatabaseError(
          QStringLiteral("The lock folder %1 for table %2 is not a folder but a symbolic link or "
                         "a file; it is refused. Remove it, and the next run makes the folder.")
              .arg(lockDirectory, table));
    throw DatabaseError(QStringLiteral("The lock folder %1 for table %2 cannot be opened: %3.")
                            .arg(lockDirectory, table, QString::fromLocal8Bit(std::strerror(error))));
  }
  struct stat folderInfo {};
  if (::fstat(folderFd, &folderInfo) == 0) Adjust(folderFd, folderInfo, modes.folder, modes.group);
  // Each lock opens the file itself, so two tables of two connections in one process conflict
  // just as two processes do. The file is opened in the folder just checked, never through a
  // symbolic link; a user who may only read the database takes its shared locks read-only.
  const QString name = table.toUpper() + QStringLiteral(".lock");
  const QString path = QDir(lockDirectory).filePath(name);
  const QByteArray nativeName = QFile::encodeName(name);
  int fd = ::openat(folderFd, nativeName.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, modes.file);
  int openError = errno;
  if (fd < 0 && openError == EACCES) {
    fd = ::openat(folderFd, nativeName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) openError = errno;
  }
  ::close(folderFd);
  if (fd < 0) {
    if (openError == ELOOP)
      throw DatabaseError(
          QStringLiteral("The lock file %1 of table %2 is a symbolic link; it is refused, since "
                         "the run would create or open the file it points to. Remove the link.")
              .arg(path, table));
    throw DatabaseError(QStringLiteral("The lock file %1 of table %2 cannot be opened: %3.")
                            .arg(path, table, QString::fromLocal8Bit(std::strerror(openError))));
  }
  struct stat fileInfo {};
  if (::fstat(fd, &fileInfo) == 0) Adjust(fd, fileInfo, modes.file, modes.group);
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
