// What the benchmarks share: the peak memory of the process, a statement run or an error naming it,
// and the extraction's floor (the final RPTRX rows bulk-inserted into an empty table with RPTRX's
// indexes, in one transaction with one prepared statement: the least any extraction must spend to
// store these rows).
#pragma once

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "base/Errors.h"
#include "db/Connection.h"

namespace tarno::bench {

// The process's peak resident memory so far, in kilobytes.
inline long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The machine's load averages (1, 5 and 15 minutes), which the figures depend on.
inline QString LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2);
}

inline void Exec(QSqlQuery& query, const QString& sql) {
  if (!query.exec(sql)) throw Error(QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
}

// Seconds to insert RPTRX's rows again into an empty copy of the table with the same indexes; the
// reading of the rows is not timed.
inline double ExtractionFloorSeconds(db::Connection& connection) {
  QSqlDatabase database = connection.Database();
  QSqlQuery query(database);
  Exec(query, "DROP TABLE IF EXISTS RPTRX_FLOOR");
  Exec(query, "CREATE TABLE RPTRX_FLOOR AS SELECT * FROM RPTRX WHERE 0");
  Exec(query, "CREATE INDEX RPTRX_FLOOR_1 ON RPTRX_FLOOR (EMPCODE, PERIOD, CYCLE, PAYCODE)");
  Exec(query, "CREATE INDEX RPTRX_FLOOR_2 ON RPTRX_FLOOR (EMPCODE, PAYCODE, PERIOD)");
  Exec(query,
       "CREATE INDEX RPTRX_FLOOR_3 ON RPTRX_FLOOR (EMPCODE, PAYCODE, PERIOD, COSTCENTRE_CODE, DEPT_CODE)");
  QSqlQuery read(database);
  read.setForwardOnly(true);
  Exec(read, "SELECT * FROM RPTRX");
  const QSqlRecord record = read.record();
  QStringList columns, marks;
  for (int i = 0; i < record.count(); ++i) {
    columns << record.fieldName(i);
    marks << QStringLiteral("?");
  }
  // The rows are read in slices outside the timer and each slice is inserted within it, so that
  // only the inserts are timed and a bureau's 27 million rows are never held at once.
  constexpr std::size_t kSliceRows = 100000;
  std::vector<std::vector<QVariant>> rows;
  rows.reserve(kSliceRows);
  QElapsedTimer timer;
  qint64 insertNanoseconds = 0;
  QSqlQuery insert(database);
  insert.prepare(
      QStringLiteral("INSERT INTO RPTRX_FLOOR (%1) VALUES (%2)").arg(columns.join(','), marks.join(',')));
  database.transaction();
  bool more = true;
  while (more) {
    rows.clear();
    while (rows.size() < kSliceRows && (more = read.next())) {
      std::vector<QVariant> row;
      row.reserve(static_cast<std::size_t>(record.count()));
      for (int i = 0; i < record.count(); ++i) row.push_back(read.value(i));
      rows.push_back(std::move(row));
    }
    timer.start();
    for (const auto& row : rows) {
      for (int i = 0; i < static_cast<int>(row.size()); ++i) insert.bindValue(i, row[i]);
      if (!insert.exec()) throw Error(insert.lastError().text());
    }
    insertNanoseconds += timer.nsecsElapsed();
  }
  read.finish();
  timer.start();
  database.commit();
  insertNanoseconds += timer.nsecsElapsed();
  const double seconds = insertNanoseconds / 1e9;
  Exec(query, "DROP TABLE RPTRX_FLOOR");
  return seconds;
}

}  // namespace tarno::bench
