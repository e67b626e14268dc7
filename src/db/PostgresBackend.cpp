// PostgreSQL: ctid row identity with RETURNING, advisory table locks, lower-case names, and
// temporary tables that shadow shared ones in one session.
#include "db/PostgresBackend.h"

#include <libpq-fe.h>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <vector>

#include "base/Errors.h"
#include "db/DatasetPrivate.h"
#include "db/DirectStatement.h"
#include "db/SqlNames.h"

namespace tarno::db {

namespace {

// The first key of every table lock: keeps our locks apart from advisory locks of other programs
// on the same database.
constexpr qint32 kLockSpace = 0x54524E4F;

QSqlQuery Run(QSqlDatabase database, const QString& sql, const QString& what) {
  QSqlQuery query(database);
  if (!query.exec(sql))
    throw DatabaseError(QStringLiteral("%1: the statement '%2' failed: %3.")
                            .arg(what, sql.simplified(), query.lastError().text()));
  return query;
}

class AdvisoryLock final : public HeldTableLock {
 public:
  AdvisoryLock(QSqlDatabase database, qint32 key, bool exclusive)
      : m_database(std::move(database)), m_key(key), m_exclusive(exclusive) {}
  ~AdvisoryLock() override {
    // A session that is gone has dropped its locks already; nothing to report from here.
    if (!m_database.isOpen()) return;
    QSqlQuery unlock(m_database);
    unlock.exec(QStringLiteral("SELECT %1(%2, %3)")
                    .arg(m_exclusive ? QStringLiteral("pg_advisory_unlock")
                                     : QStringLiteral("pg_advisory_unlock_shared"))
                    .arg(kLockSpace)
                    .arg(m_key));
  }

 private:
  QSqlDatabase m_database;
  qint32 m_key;
  bool m_exclusive;
};

// Where the shared table of that name lives: its schema, first on the search path (the temporary
// schema left out), quoted.
QString SharedSchema(QSqlDatabase database, const QString& lowerName) {
  QSqlQuery query(database);
  query.prepare(QStringLiteral(
      "SELECT quote_ident(n.nspname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.relname = ? AND c.relkind IN ('r', 'p') AND n.nspname = ANY (current_schemas(false)) "
      "ORDER BY array_position(current_schemas(false), n.nspname) LIMIT 1"));
  query.addBindValue(lowerName);
  if (!query.exec() || !query.next())
    throw DatabaseError(QStringLiteral("Table %1 does not exist in the shared schemas of the database.")
                            .arg(lowerName.toUpper()));
  return query.value(0).toString();
}

bool HasPrivateCopy(QSqlDatabase database, const QString& lowerName) {
  QSqlQuery query(database);
  query.prepare(
      QStringLiteral("SELECT 1 FROM pg_class WHERE relnamespace = pg_my_temp_schema() AND relname = ?"));
  query.addBindValue(lowerName);
  return query.exec() && query.next();
}

// The indexes a private copy of the shared table gets, as statements that create them on the copy
// (named copy): every unique index, which decides what rows the table takes, and the
// narrowest of the others, which serves the run's lookups by key (RPTRX: an employee's rows, and
// the update of one row by employee, pay item and period). Every further index of the shared
// table serves its readers, not the run, and would only slow the writing of the run's rows (for
// RPTRX as much as the rows themselves).
QStringList PrivateCopyIndexes(QSqlDatabase database, const QString& shared, const QString& copy,
                               const QString& what) {
  QSqlQuery query =
      Run(database,
          QStringLiteral(
              "SELECT i.indisunique, array_to_string(ARRAY(SELECT pg_get_indexdef(i.indexrelid, k, true) "
              "FROM generate_series(1, i.indnkeyatts) k ORDER BY k), ',') FROM pg_index i "
              "WHERE i.indrelid = '%1'::regclass AND i.indexprs IS NULL AND i.indpred IS NULL "
              "ORDER BY i.indisunique DESC, i.indnkeyatts, i.indexrelid")
              .arg(shared),
          what);
  QStringList indexes;
  bool keyed = false;
  while (query.next()) {
    const bool unique = query.value(0).toBool();
    if (!unique && keyed) break;
    indexes << QStringLiteral("CREATE %1INDEX ON %2 (%3)")
                   .arg(unique ? QStringLiteral("UNIQUE ") : QString(), copy, query.value(1).toString());
    if (!unique) keyed = true;
  }
  return indexes;
}

// Records fetched from a server cursor at a time: large enough that the round trips cost little
// beside the rows, small enough that a batch of the widest statement holds well under a megabyte.
constexpr int kCursorBatch = 2000;

// A statement read forward through a cursor of the server. WITH HOLD, so that the cursor lives
// outside a transaction (the server keeps the result once the DECLARE's own transaction ends) and
// through the transactions of writes in between; it is closed when the reading ends.
class ServerCursor final : public RecordCursor {
 public:
  ServerCursor(QSqlDatabase database, const QString& sql, const QString& shownPath)
      : m_database(std::move(database)), m_text(sql), m_shownPath(shownPath) {
    static std::atomic<quint64> next{0};
    m_name = QStringLiteral("tarno_read_%1").arg(++next);
    QSqlQuery declare(m_database);
    if (!declare.exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR %2").arg(m_name, sql)))
      throw DatabaseError(QStringLiteral("The statement '%1' failed on the database %2: %3.")
                              .arg(detail::ShortStatementText(sql), m_shownPath, declare.lastError().text()));
    m_declared = true;
    FetchBatch();
  }
  ~ServerCursor() override { Finish(); }

  QSqlRecord Record() const { return m_batch.record(); }

  bool Next(const Connection::StoppableRead&) override {
    if (m_batch.next()) return true;
    if (m_lastBatch) return false;
    FetchBatch();
    return m_batch.next();
  }
  QVariant Value(int column) const override { return m_batch.value(column); }
  void Finish() override {
    m_batch = QSqlQuery();
    if (!m_declared) return;
    m_declared = false;
    // A session that is gone has dropped its cursors already.
    if (!m_database.isOpen()) return;
    QSqlQuery close(m_database);
    close.exec(QStringLiteral("CLOSE %1").arg(m_name));
  }

 private:
  void FetchBatch() {
    m_batch = QSqlQuery(m_database);
    if (!m_batch.exec(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(kCursorBatch).arg(m_name)))
      throw DatabaseError(
          QStringLiteral("The statement '%1' failed part-way on the database %2: %3.")
              .arg(detail::ShortStatementText(m_text), m_shownPath, m_batch.lastError().text()));
    m_lastBatch = m_batch.size() < kCursorBatch;
  }

  QSqlDatabase m_database;
  QString m_text;
  QString m_shownPath;
  QString m_name;
  QSqlQuery m_batch;  // the batch being read
  bool m_declared = false;
  bool m_lastBatch = false;
};

}  // namespace

std::unique_ptr<RecordCursor> PostgresBackend::OpenServerCursor(QSqlDatabase database, const QString& sql,
                                                                const QString& shownPath,
                                                                QStringList* fields) const {
  auto cursor = std::make_unique<ServerCursor>(std::move(database), sql, shownPath);
  const QSqlRecord record = cursor->Record();
  fields->clear();
  for (int i = 0; i < record.count(); ++i) fields->append(record.fieldName(i));
  return cursor;
}

namespace {

// The driver's libpq connection, or null.
PGconn* LibpqConnection(const QSqlDatabase& database) {
  const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
  // The driver hands the handle over as a PGconn*, which Qt 6 names after the struct behind the
  // typedef: "pg_conn*" (Qt 5 said "PGconn*").
  if (!handle.isValid() ||
      (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
    return nullptr;
  return *static_cast<PGconn* const*>(handle.constData());
}

// Bytes of COPY text sent to the server at a time.
constexpr qsizetype kCopyChunk = 256 * 1024;

}  // namespace

void PostgresBackend::AppendCopyValue(QByteArray& out, const QVariant& value) {
  const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
  if (!value.isValid() || value.isNull() || nullText) {
    out += "\\N";
    return;
  }
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      out += QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
      return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      out += value.toString().toLatin1();
      return;
    case QMetaType::Bool:
      out += value.toBool() ? "t" : "f";
      return;
    default:
      break;
  }
  // Text: backslash, tab, newline and carriage return escaped, as COPY's text format reads them.
  for (const char byte : value.toString().toUtf8()) {
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += byte;
    }
  }
}

QString PostgresBackend::ArrayInsertText(const QString& table, const QStringList& columns,
                                         const std::vector<bool>& numbers) const {
  QStringList values, arrays, names;
  for (qsizetype v = 0; v < columns.size(); ++v) {
    values << QStringLiteral("U.C%1").arg(v);
    arrays << QStringLiteral("CAST(:A%1 AS %2[])")
                  .arg(v)
                  .arg(numbers[static_cast<std::size_t>(v)] ? QStringLiteral("numeric")
                                                            : QStringLiteral("text"));
    names << QStringLiteral("C%1").arg(v);
  }
  return QStringLiteral("INSERT INTO %1 (%2)\nSELECT %3\nFROM unnest(%4) AS U(%5)")
      .arg(table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')),
           arrays.join(QLatin1Char(',')), names.join(QLatin1Char(',')));
}

QString PostgresBackend::ArrayParameter(const std::vector<const QVariant*>& values, bool numbers) const {
  QString out;
  out.reserve(static_cast<qsizetype>(values.size()) * (numbers ? 10 : 14) + 2);
  out += QLatin1Char('{');
  bool first = true;
  for (const QVariant* value : values) {
    if (!first) out += QLatin1Char(',');
    first = false;
    const bool nullText = value->typeId() == QMetaType::QString && value->toString().isNull();
    if (value->isNull() || nullText || !value->isValid()) {
      out += QLatin1String("NULL");
    } else if (numbers) {
      out += QString::number(value->toDouble(), 'g', QLocale::FloatingPointShortest);
    } else {
      out += QLatin1Char('"');
      for (const QChar c : value->toString()) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
      }
      out += QLatin1Char('"');
    }
  }
  out += QLatin1Char('}');
  return out;
}

bool PostgresBackend::CopyRows(QSqlDatabase database, const QString& table, const QStringList& columns,
                               const std::vector<const QVariant*>& values, const QString& shownPath) const {
  PGconn* connection = LibpqConnection(database);
  // COPY's text goes as UTF-8; a connection in another encoding takes the rows by INSERT.
  if (connection == nullptr || PQtransactionStatus(connection) != PQTRANS_INTRANS ||
      qstrcmp(pg_encoding_to_char(PQclientEncoding(connection)), "UTF8") != 0)
    return false;
  if (values.empty()) return true;
  QStringList names;
  for (const QString& column : columns) names << Identifier(column);
  const QString sql =
      QStringLiteral("COPY %1 (%2) FROM STDIN").arg(Identifier(table), names.join(QLatin1Char(',')));
  const auto failure = [&](const QString& cause) {
    return DatabaseError(QStringLiteral("The rows of table %1 cannot be copied to the database %2: %3")
                             .arg(table.toUpper(), shownPath, cause.trimmed()));
  };
  // Results are taken to the end whatever happens, so that the connection is ready for the next
  // statement; the first failure is the one reported.
  const auto finish = [&](QString cause) {
    while (PGresult* result = PQgetResult(connection)) {
      if (cause.isEmpty() && PQresultStatus(result) != PGRES_COMMAND_OK)
        cause = QString::fromUtf8(PQresultErrorMessage(result));
      PQclear(result);
    }
    if (!cause.isEmpty()) throw failure(cause);
  };
  PGresult* start = PQexec(connection, sql.toUtf8().constData());
  const ExecStatusType status = PQresultStatus(start);
  const QString startFailure =
      status == PGRES_COPY_IN ? QString() : QString::fromUtf8(PQresultErrorMessage(start));
  PQclear(start);
  if (status != PGRES_COPY_IN)
    finish(startFailure.isEmpty() ? QStringLiteral("the server did not start the copy.") : startFailure);
  const std::size_t width = static_cast<std::size_t>(columns.size());
  QByteArray chunk;
  chunk.reserve(kCopyChunk + 4096);
  QString sendFailure;
  const auto send = [&] {
    if (chunk.isEmpty() || !sendFailure.isEmpty()) return;
    if (PQputCopyData(connection, chunk.constData(), static_cast<int>(chunk.size())) != 1)
      sendFailure = QString::fromUtf8(PQerrorMessage(connection));
    chunk.clear();
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    AppendCopyValue(chunk, *values[i]);
    chunk += (i + 1) % width == 0 ? '\n' : '\t';
    if (chunk.size() >= kCopyChunk) send();
  }
  send();
  if (PQputCopyEnd(connection, sendFailure.isEmpty() ? nullptr : "the rows could not be sent") != 1 &&
      sendFailure.isEmpty())
    sendFailure = QString::fromUtf8(PQerrorMessage(connection));
  finish(sendFailure);
  return true;
}

QSqlDatabase PostgresBackend::AddDatabase(const QString& path, const QString& connectionName) const {
  const QUrl url(path, QUrl::StrictMode);
  const QString database = url.path().mid(1);
  // What the path leaves out, libpq takes from its own sources: the password from PGPASSWORD or the
  // password file (~/.pgpass, PGPASSFILE), everything from a service of pg_service.conf named by
  // "?service=NAME" or PGSERVICE, the host, database and user from PGHOST, PGDATABASE and PGUSER.
  // The driver leaves empty parts out of its connection string, so those sources then apply.
  const QUrlQuery query(url);
  QString service;
  bool onlyService = true;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == QLatin1String("service") && !value.isEmpty() && !value.contains(QLatin1Char(' ')) &&
        !value.contains(QLatin1Char('\'')) && !value.contains(QLatin1Char('\\')))
      service = value;
    else
      onlyService = false;
  }
  if (!url.isValid() || !onlyService || database.contains(QLatin1Char('/')) || !url.fragment().isEmpty())
    throw DatabaseError(QStringLiteral("The connect path %1 is not of the form "
                                       "postgresql://USER@HOST:PORT/DATABASE (parts left out are taken "
                                       "from a ?service=NAME, PGSERVICE or the PG* variables).")
                            .arg(url.toDisplayString(QUrl::RemovePassword)));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
  db.setHostName(url.host());
  if (url.port() > 0) db.setPort(url.port());
  db.setDatabaseName(database);
  db.setUserName(url.userName());
  db.setPassword(url.password());
  // A server that does not answer fails the connection within seconds instead of hanging a run.
  // NUMERIC as its decimal text, read exactly by the layer (see ExactDecimal).
  db.setNumericalPrecisionPolicy(QSql::HighPrecision);
  db.setConnectOptions(
      QStringLiteral("connect_timeout=5;application_name=tarnotable;options=-cclient_min_messages=warning") +
      (service.isEmpty() ? QString() : QStringLiteral(";service=") + service));
  return db;
}

QString PostgresBackend::ConnectFailure(const QString& path, const QString& driverText) const {
  const QUrl url(path);
  const QString shown = url.toDisplayString(QUrl::RemovePassword);
  const QString server = QStringLiteral("%1:%2").arg(url.host()).arg(url.port(5432));
  const QString text = driverText.simplified();
  if (text.contains(QLatin1String("password authentication failed")) ||
      text.contains(QLatin1String("no password supplied")))
    return QStringLiteral(
               "The database server %1 refused the user %2: the password is wrong or missing (%3). Give it "
               "in ~/.pgpass (or the file PGPASSFILE names), in PGPASSWORD or in a pg_service.conf "
               "service rather than in the connect path.")
        .arg(server, url.userName(), text);
  if (text.contains(QLatin1String("does not exist")) && text.contains(QLatin1String("database")))
    return QStringLiteral("The database server %1 has no database %2 (%3).")
        .arg(server, url.path().mid(1), text);
  if (text.contains(QLatin1String("Connection refused")) ||
      text.contains(QLatin1String("could not connect")) || text.contains(QLatin1String("timeout expired")) ||
      text.contains(QLatin1String("could not translate")))
    return QStringLiteral("The database server %1 cannot be reached: %2.").arg(server, text);
  return QStringLiteral("Cannot connect to the database %1: %2.").arg(shown, text);
}

qint64 PostgresBackend::RowIdentity(const QVariant& value) const {
  // "(block,offset)"
  const QString text = value.toString();
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  const qint64 block = text.mid(1, comma - 1).toLongLong();
  const qint64 offset = text.mid(comma + 1, text.size() - comma - 2).toLongLong();
  return (block << 16) | offset;
}

QVariant PostgresBackend::RowIdentityValue(qint64 identity) const {
  return QStringLiteral("(%1,%2)").arg(identity >> 16).arg(identity & 0xFFFF);
}

QString PostgresBackend::Identifier(const QString& name) const {
  return detail::QuoteIdentifier(name.toLower());
}

namespace {

// A word or quoted name of an ORDER BY list, with where it starts and ends in the text.
struct SortToken {
  QString text;  // as written (quotes kept)
  qsizetype begin = 0;
  qsizetype end = 0;
  bool quoted = false;
  bool word = false;  // a word or a quoted name
};

bool IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Skips a string, quoted name or comment that starts at i; returns the position after it, or i
// when none starts there.
qsizetype SkipLiteral(const QString& sql, qsizetype i) {
  const qsizetype n = sql.size();
  const QChar c = sql.at(i);
  if (c == QLatin1Char('\'') || c == QLatin1Char('"')) return detail::EndOfQuoted(sql, i);
  if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
    const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
    return end < 0 ? n : end;
  }
  if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
    const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
    return end < 0 ? n : end + 2;
  }
  return i;
}

// Whether one of the words (upper case) is a word of the statement, outside strings, quoted names
// and comments.
bool HasWord(const QString& sql, const QStringList& words) {
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype skipped = SkipLiteral(sql, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    if (IsNameChar(sql.at(i))) {
      qsizetype j = i;
      while (j < n && IsNameChar(sql.at(j))) ++j;
      if (words.contains(sql.mid(i, j - i).toUpper())) return true;
      i = j;
      continue;
    }
    ++i;
  }
  return false;
}

// Reads the tokens of one ORDER BY item from i: names, dots and words up to a comma, a closing
// parenthesis or the end; anything else (a call, an operator, a number) makes the item one that is
// left as it is (returned empty). next: where the item ends.
std::vector<SortToken> SortItem(const QString& sql, qsizetype i, qsizetype* next) {
  std::vector<SortToken> tokens;
  bool plain = true;
  const qsizetype n = sql.size();
  int depth = 0;
  while (i < n) {
    const QChar c = sql.at(i);
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('"')) {
      const qsizetype end = SkipLiteral(sql, i);
      tokens.push_back({sql.mid(i, end - i), i, end, true, true});
      i = end;
      continue;
    }
    const qsizetype skipped = SkipLiteral(sql, i);
    if (skipped != i) {
      plain = plain && c != QLatin1Char('\'');
      i = skipped;
      continue;
    }
    if (c == QLatin1Char('(')) {
      plain = false;
      ++depth;
    } else if (c == QLatin1Char(')')) {
      if (depth == 0) break;
      --depth;
    } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
      if (depth == 0) break;
    } else if (IsNameChar(c)) {
      qsizetype j = i;
      while (j < n && IsNameChar(sql.at(j))) ++j;
      const QString word = sql.mid(i, j - i);
      static const QStringList kEnds = {QStringLiteral("LIMIT"), QStringLiteral("OFFSET"),
                                        QStringLiteral("FETCH"), QStringLiteral("FOR")};
      if (depth == 0 && kEnds.contains(word.toUpper())) break;
      if (c.isDigit()) plain = false;  // a position in the select list
      tokens.push_back({word, i, j, false, true});
      i = j;
      continue;
    } else if (c != QLatin1Char('.')) {
      plain = false;
    } else {
      tokens.push_back({QStringLiteral("."), i, i + 1, false, false});
    }
    ++i;
  }
  *next = i;
  if (!plain) return {};
  return tokens;
}

// The sort key that orders the texts of a column by their characters' codes, whatever the
// database's collation, and is empty (so orders nothing) for a column of another type; the
// column itself follows it as the next key. ORDER BY item: NAME[.NAME] [ASC|DESC] [NULLS FIRST|LAST].
QString CollatedItem(const QString& sql, const std::vector<SortToken>& tokens,
                     const PostgresBackend::SortColumnKinds& kinds) {
  qsizetype nameEnd = 0;  // tokens of the column reference
  const auto isWord = [&](std::size_t k, const char* word) {
    return k < tokens.size() && !tokens[k].quoted &&
           tokens[k].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  };
  std::size_t k = 0;
  if (k >= tokens.size() || !tokens[k].word) return QString();
  ++k;
  while (k + 1 < tokens.size() && tokens[k].text == QLatin1String(".") && tokens[k + 1].word) k += 2;
  nameEnd = static_cast<qsizetype>(k);
  static const QStringList kReserved = {
      QStringLiteral("ASC"),  QStringLiteral("DESC"), QStringLiteral("NULLS"), QStringLiteral("CASE"),
      QStringLiteral("NULL"), QStringLiteral("TRUE"), QStringLiteral("FALSE")};
  for (qsizetype t = 0; t < nameEnd; ++t)
    if (!tokens[t].quoted && kReserved.contains(tokens[t].text.toUpper())) return QString();
  std::size_t rest = k;
  if (isWord(rest, "ASC") || isWord(rest, "DESC")) ++rest;
  if (isWord(rest, "NULLS") && (isWord(rest + 1, "FIRST") || isWord(rest + 1, "LAST"))) rest += 2;
  if (rest != tokens.size()) return QString();
  const QString column = sql.mid(tokens.front().begin, tokens[nameEnd - 1].end - tokens.front().begin);
  // An unqualified name that the select list gives to an expression is no column to look at.
  if (nameEnd == 1 && !tokens.front().quoted) {
    const QRegularExpression alias(QStringLiteral("\\bAS\\s+%1\\b").arg(QRegularExpression::escape(column)),
                                   QRegularExpression::CaseInsensitiveOption);
    if (alias.match(sql).hasMatch()) return QString();
  }
  const QString order =
      k < tokens.size() ? sql.mid(tokens[k].begin, tokens.back().end - tokens[k].begin) : QString();
  const QString suffix = order.isEmpty() ? QString() : QLatin1Char(' ') + order;
  // A column known to hold texts wherever its name is used: the C collation on the column itself
  // orders it the same, with one key and no test of each row's type.
  const auto catalogName = [](const SortToken& token) {
    return token.quoted ? token.text.mid(1, token.text.size() - 2) : token.text.toLower();
  };
  const QString name = catalogName(tokens[nameEnd - 1]);
  const bool knownText =
      kinds.textNames.contains(name) &&
      (nameEnd == 1 ||
       (nameEnd == 3 && kinds.textTableColumns.contains(catalogName(tokens.front()) + u'.' + name)));
  if (knownText) return QStringLiteral("%1 COLLATE \"C\"%2").arg(column, suffix);
  return QStringLiteral(
             "(CASE WHEN pg_typeof(%1) IN ('text'::regtype, 'character'::regtype, "
             "'character varying'::regtype) THEN (%1)::text COLLATE \"C\" END)%2, %1%2")
      .arg(column, suffix);
}

// Every ORDER BY item that names a column orders texts by character codes (the C collation), as
// SQLite's BINARY comparison does, so that rows come in the same order on every database whatever
// collation it was created with.
QString WithCodeOrder(const QString& sql, const PostgresBackend::SortColumnKinds& kinds) {
  // DISTINCT and set operations allow only select-list columns as sort keys.
  if (HasWord(sql, {QStringLiteral("DISTINCT"), QStringLiteral("UNION"), QStringLiteral("INTERSECT"),
                    QStringLiteral("EXCEPT")}))
    return sql;
  QString out;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  qsizetype copied = 0;
  while (i < n) {
    const qsizetype skipped = SkipLiteral(sql, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    if (!IsNameChar(sql.at(i))) {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < n && IsNameChar(sql.at(j))) ++j;
    if (sql.mid(i, j - i).compare(QLatin1String("ORDER"), Qt::CaseInsensitive) != 0) {
      i = j;
      continue;
    }
    qsizetype by = j;
    while (by < n && sql.at(by).isSpace()) ++by;
    if (sql.mid(by, 2).compare(QLatin1String("BY"), Qt::CaseInsensitive) != 0 ||
        (by + 2 < n && IsNameChar(sql.at(by + 2)))) {
      i = j;
      continue;
    }
    i = by + 2;
    // The items, one by one, up to the end of the list.
    while (true) {
      qsizetype next = i;
      const std::vector<SortToken> tokens = SortItem(sql, i, &next);
      if (!tokens.empty()) {
        const QString item = CollatedItem(sql, tokens, kinds);
        if (!item.isEmpty()) {
          out += QStringView(sql).mid(copied, tokens.front().begin - copied);
          out += item;
          copied = tokens.back().end;
        }
      }
      i = next;
      if (i < n && sql.at(i) == QLatin1Char(',')) {
        ++i;
        continue;
      }
      break;
    }
  }
  out += QStringView(sql).mid(copied);
  return out;
}

}  // namespace

QString PostgresBackend::StatementText(const QString& sql) const {
  return StatementText(sql, m_sortColumnKinds);
}

QString PostgresBackend::StatementText(const QString& sql, const SortColumnKinds& kinds) {
  return WithCodeOrder(FoldedNames(sql), kinds);
}

void PostgresBackend::ConfigureConnection(QSqlDatabase database) {
  // Every table the connection's user can see, read once: the catalog's names are the module's
  // names in lower case (see Identifier). A failed read leaves every column of a sort to the key
  // that tests the type, which orders the same.
  m_sortColumnKinds = {};
  QSqlQuery columns(database);
  columns.setForwardOnly(true);
  if (!columns.exec(QStringLiteral(
          "SELECT table_name, column_name, data_type IN ('character', 'character varying', 'text') "
          "FROM information_schema.columns WHERE table_schema NOT IN ('pg_catalog', 'information_schema')")))
    return;
  QSet<QString> otherNames;
  while (columns.next()) {
    const QString column = columns.value(1).toString();
    if (columns.value(2).toBool()) {
      m_sortColumnKinds.textNames.insert(column);
      m_sortColumnKinds.textTableColumns.insert(columns.value(0).toString() + u'.' + column);
    } else {
      otherNames.insert(column);
    }
  }
  m_sortColumnKinds.textNames.subtract(otherNames);
}

QString PostgresBackend::FoldedNames(const QString& sql) {
  // Quoted names written in upper case ("DESC", "YEAR") name the module's columns, which live in
  // lower case here; strings and comments are copied as they are.
  QString out;
  out.reserve(sql.size());
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'')) {
      const qsizetype start = i;
      i = detail::EndOfQuoted(sql, i);
      out += QStringView(sql).mid(start, i - start);
    } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
      const qsizetype start = i;
      while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
      out += QStringView(sql).mid(start, i - start);
    } else if (c == QLatin1Char('"')) {
      const qsizetype start = i++;
      while (i < n) {
        if (sql.at(i) == QLatin1Char('"')) {
          if (i + 1 < n && sql.at(i + 1) == QLatin1Char('"')) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      const QString quoted = sql.mid(start, i - start);
      out += quoted == quoted.toUpper() ? quoted.toLower() : quoted;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

QString PostgresBackend::ResultFieldName(const QString& returned) const {
  // Unquoted names and aliases come back folded to lower case; a name given quoted in mixed case
  // keeps its spelling.
  return returned == returned.toLower() ? returned.toUpper() : returned;
}

bool PostgresBackend::HasTable(QSqlDatabase database, const QString& table) const {
  QSqlQuery query(database);
  query.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
  query.addBindValue(Identifier(table));
  if (!query.exec() || !query.next())
    throw DatabaseError(QStringLiteral("Whether table %1 exists cannot be told: %2.")
                            .arg(table.toUpper(), query.lastError().text()));
  return query.value(0).toBool();
}

std::vector<FieldInfo> PostgresBackend::ReadColumns(QSqlDatabase database, const QString& table) const {
  const QSqlQuery query = Run(database, QStringLiteral("SELECT * FROM %1 WHERE false").arg(Identifier(table)),
                              QStringLiteral("The columns of table %1 cannot be read").arg(table.toUpper()));
  const QSqlRecord record = query.record();
  std::vector<FieldInfo> fields;
  for (int i = 0; i < record.count(); ++i) {
    FieldInfo field;
    field.name = record.fieldName(i).toUpper();
    switch (record.field(i).metaType().id()) {
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::ULongLong:
        field.kind = FieldKind::Integer;
        field.numeric = true;
        break;
      case QMetaType::Double:
        field.kind = FieldKind::Float;
        field.numeric = true;
        break;
      case QMetaType::QDate:
        field.kind = FieldKind::Date;
        break;
      default:
        break;
    }
    fields.push_back(field);
  }
  return fields;
}

bool PostgresBackend::Begin(QSqlDatabase database, QString* failure) const {
  if (database.transaction()) return true;
  *failure = database.lastError().text();
  return false;
}

bool PostgresBackend::Commit(QSqlDatabase database, QString* failure) const {
  if (database.commit()) return true;
  *failure = database.lastError().text();
  return false;
}

qint32 PostgresBackend::LockKey(const QString& table) {
  // FNV-1a over the upper-case name: stable across processes and versions.
  quint32 hash = 2166136261u;
  for (const char byte : table.trimmed().toUpper().toUtf8()) {
    hash ^= static_cast<quint8>(byte);
    hash *= 16777619u;
  }
  return static_cast<qint32>(hash);
}

std::unique_ptr<HeldTableLock> PostgresBackend::LockTable(QSqlDatabase database, const QString&,
                                                          const QString& table, bool exclusive) const {
  const qint32 key = LockKey(table);
  QSqlQuery query(database);
  const QString sql = QStringLiteral("SELECT %1(%2, %3)")
                          .arg(exclusive ? QStringLiteral("pg_try_advisory_lock")
                                         : QStringLiteral("pg_try_advisory_lock_shared"))
                          .arg(kLockSpace)
                          .arg(key);
  if (!query.exec(sql) || !query.next())
    throw DatabaseError(
        QStringLiteral("Table %1 cannot be locked: %2.").arg(table, query.lastError().text()));
  if (!query.value(0).toBool()) {
    if (exclusive)
      throw TableInUseError(
          QStringLiteral("Table %1 cannot be opened for exclusive use: it is open elsewhere.").arg(table));
    throw TableInUseError(
        QStringLiteral("Table %1 cannot be opened: it is open for exclusive use elsewhere.").arg(table));
  }
  return std::make_unique<AdvisoryLock>(database, key, exclusive);
}

void PostgresBackend::MakeTablePrivate(QSqlDatabase database, const QString& table, bool withRows) const {
  const QString lower = table.toLower();
  if (HasPrivateCopy(database, lower)) return;
  const QString shared = SharedSchema(database, lower) + QLatin1Char('.') + Identifier(table);
  const QString what = QStringLiteral("A private copy of table %1 cannot be made").arg(table.toUpper());
  Run(database,
      QStringLiteral("CREATE TEMPORARY TABLE %1 (LIKE %2 INCLUDING DEFAULTS)").arg(Identifier(table), shared),
      what);
  for (const QString& index :
       PrivateCopyIndexes(database, shared, QStringLiteral("pg_temp.") + Identifier(table), what))
    Run(database, index, what);
  if (withRows)
    Run(database, QStringLiteral("INSERT INTO pg_temp.%1 SELECT * FROM %2").arg(Identifier(table), shared),
        what);
}

void PostgresBackend::PublishPrivateRows(QSqlDatabase database, const QString& table,
                                         const QString& condition, const QVariantList& parameters) const {
  const QString lower = table.toLower();
  const QString shared = SharedSchema(database, lower) + QLatin1Char('.') + Identifier(table);
  const QString what = QStringLiteral("The report rows of table %1 cannot be shared").arg(table.toUpper());
  // Writers of the shared table one at a time (readers go on); every publisher locks its tables
  // in the same order, so two never wait on each other in a circle.
  Run(database, QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(shared), what);
  const QString where =
      condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + StatementText(condition);
  for (const QString& sql :
       {QStringLiteral("DELETE FROM %1%2").arg(shared, where),
        QStringLiteral("INSERT INTO %1 SELECT * FROM pg_temp.%2%3").arg(shared, Identifier(table), where)}) {
    QSqlQuery query(database);
    if (!query.prepare(sql))
      throw DatabaseError(
          QStringLiteral("%1: '%2' is not valid: %3.").arg(what, sql, query.lastError().text()));
    for (const QVariant& value : parameters) query.addBindValue(value);
    if (!query.exec())
      throw DatabaseError(QStringLiteral("%1: '%2' failed: %3.").arg(what, sql, query.lastError().text()));
  }
}

}  // namespace tarno::db
