// The extraction of a full payroll year ("Full Month", January to December) of a 1,000-employee
// demo company on PostgreSQL beside the same run on SQLite, and beside PostgreSQL's floor: COPY of
// the final RPTRX rows (through psql's \copy) into an empty table with the same indexes.
//
// Usage: bench_postgres SERVER_URI [EMPLOYEES]
//   SERVER_URI: postgresql://USER@HOST:PORT/DB of a user who may create databases; the benchmark
//   creates the database tarno_bench_<EMPLOYEES> there once (kept for later runs) and a SQLite
//   file of the same company in a temporary folder.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

#include "base/Errors.h"
#include "base/WorkerThreads.h"
#include "context/DataModule.h"
#include "context/Settings.h"
#include "demo/DemoCompany.h"
#include "run/ReportSession.h"

using namespace tarno;

namespace {

void Exec(QSqlQuery& query, const QString& sql) {
  if (!query.exec(sql)) throw Error(QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
}

QString WithDatabase(const QString& server, const QString& database) {
  QUrl url(server);
  url.setPath(QLatin1Char('/') + database);
  return url.toString();
}

void RunSql(const QString& path, const QString& sql) {
  db::Connection connection;
  connection.SetConnectPath(path);
  connection.SetConnected(true);
  QSqlQuery query(connection.Database());
  Exec(query, sql);
}

bool HasDatabase(const QString& server, const QString& name) {
  db::Connection connection;
  connection.SetConnectPath(server);
  connection.SetConnected(true);
  QSqlQuery query(connection.Database());
  Exec(query, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(name));
  return query.next();
}

// The machine's load averages (1, 5 and 15 minutes), which the figures depend on.
QString LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2);
}

struct RunFigures {
  double seconds = 0;
  qint64 rows = 0;
};

RunFigures RunYear(const QString& path, const QByteArray& user) {
  RunChoices choices;
  choices.periodFrom = QStringLiteral("202501");
  choices.periodTo = QStringLiteral("202512");
  TDataModule1 dm;
  dm.AdsConnection1.SetConnectPath(path);
  dm.AdsConnection1.SetConnected(true);
  dm.Context.values[10] = reinterpret_cast<std::intptr_t>(user.constData());
  dm.Context.values[11] = 2025;
  dm.Context.values[12] = 12;
  RunFigures figures;
  {
    ReportSession session(dm);
    QElapsedTimer timer;
    timer.start();
    session.FormShow();
    session.RunReport(MakeRunRequest(RunMode::Costing, choices, dm.Context.UserId(), TemplatesFolder()));
    figures.seconds = timer.nsecsElapsed() / 1e9;
  }
  db::Connection reader;
  reader.SetConnectPath(path);
  reader.SetConnected(true);
  QSqlQuery count(reader.Database());
  Exec(count, "SELECT COUNT(*) FROM RPTRX");
  count.next();
  figures.rows = count.value(0).toLongLong();
  return figures;
}

int Psql(const QString& path, const QString& command) {
  QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
  if (psql.isEmpty()) psql = QStringLiteral("/usr/lib/postgresql/15/bin/psql");
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(psql, {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), path,
                       QStringLiteral("-c"), command});
  process.waitForFinished(-1);
  return process.exitCode();
}

// COPY of the final RPTRX rows into an empty table with RPTRX's indexes.
double FloorSeconds(const QString& path, const QString& folder) {
  const QString file = folder + QStringLiteral("/rptrx.copy");
  if (Psql(path, QStringLiteral("\\copy rptrx TO '%1'").arg(file)) != 0)
    throw Error("psql \\copy out failed");
  RunSql(path, "DROP TABLE IF EXISTS rptrx_floor");
  RunSql(path, "CREATE TABLE rptrx_floor (LIKE rptrx INCLUDING INDEXES)");
  QElapsedTimer timer;
  timer.start();
  if (Psql(path, QStringLiteral("\\copy rptrx_floor FROM '%1'").arg(file)) != 0)
    throw Error("psql \\copy in failed");
  const double seconds = timer.nsecsElapsed() / 1e9;
  RunSql(path, "DROP TABLE rptrx_floor");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  tarno::ConfigureAllocator();  // as the launcher does
  QCoreApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_postgres SERVER_URI [EMPLOYEES]\n");
    return 2;
  }
  const QString server = QString::fromLocal8Bit(argv[1]);
  const int employees = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
  QTemporaryDir temporary;
  try {
    const QString name = QStringLiteral("tarno_bench_%1").arg(employees);
    const QString postgres = WithDatabase(server, name);
    const demo::DemoOptions options{employees, 2025, 1};
    QElapsedTimer timer;
    timer.start();
    if (!HasDatabase(server, name)) {
      RunSql(server, QStringLiteral("CREATE DATABASE %1").arg(name));
      demo::CreateDemoCompany(postgres, options);
    }
    const double pgPrepare = timer.nsecsElapsed() / 1e9;
    timer.restart();
    const QString sqlite = temporary.path() + QStringLiteral("/bench.db");
    const demo::DemoSummary summary = demo::CreateDemoCompany(sqlite, options);
    std::printf(
        "demo company: %d employees, %lld pay runs (written in %.1f s on PostgreSQL, %.1f s on SQLite)\n",
        summary.employees, summary.rows.value("P_HTRX"), pgPrepare, timer.nsecsElapsed() / 1e9);
    std::printf("load average before the runs: %s\n", qPrintable(LoadAverage()));
    const QByteArray user = summary.users.value(0).toLocal8Bit();
    const RunFigures onFile = RunYear(sqlite, user);
    // The first run finds the shared RPTRX empty, as the floor's table is; the second replaces the
    // first run's rows, as an operator's next run does (the deleted rows stay in the table and its
    // indexes until the server's vacuum).
    RunSql(postgres, "TRUNCATE RPTRX");
    const RunFigures onServer = RunYear(postgres, user);
    const RunFigures again = RunYear(postgres, user);
    const double floor = FloorSeconds(postgres, temporary.path());
    std::printf("%-34s %10s %10s\n", "", "rows", "seconds");
    std::printf("%-34s %10lld %10.2f\n", "extraction, SQLite", onFile.rows, onFile.seconds);
    std::printf("%-34s %10lld %10.2f\n", "extraction, PostgreSQL", onServer.rows, onServer.seconds);
    std::printf("%-34s %10lld %10.2f\n", "  again, over the first run's rows", again.rows, again.seconds);
    std::printf("%-34s %10lld %10.2f\n", "floor: COPY into indexed table", onServer.rows, floor);
    std::printf("PostgreSQL / SQLite: %.2f; PostgreSQL / its floor: %.2f (again: %.2f)\n",
                onServer.seconds / onFile.seconds, onServer.seconds / floor, again.seconds / floor);
    std::printf("load average after the runs: %s\n", qPrintable(LoadAverage()));
  } catch (const Error& e) {
    std::fprintf(stderr, "bench_postgres: %s\n", qPrintable(e.Text()));
    return 1;
  }
  return 0;
}
