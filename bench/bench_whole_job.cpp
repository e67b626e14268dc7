// The whole job of report kind 0 over a demo company (extraction, then the pivot workbook or the CSV
// file), each job in a child process of its own so that its peak memory is its own, beside its floor
// measured in the same child right after the job:
//   extraction floor: bulk insert of the final RPTRX rows into an empty table with RPTRX's indexes;
//   workbook floor:   the pivot statement read forward with a plain query, its records written by
//                     libxlsxwriter in constant-memory mode (48 cells a record);
//   CSV floor:        the pivot statement read forward with a plain query, then the CSV file's bytes
//                     written again with a plain buffered write.
//
// Usage: bench_whole_job [EMPLOYEES] [FOLDER] [FROM] [TO]          (defaults 1000, temp, 202501 202512)
//        bench_whole_job --scaling [FOLDER] [FROM] [TO] [N...]     (defaults 1000 2000 4000 8000)
//        either with --csv-only: the CSV jobs alone, and with --threads: every job run with one
//        thread and with two (TARNO_THREADS), alternately, --repeat N times (1), and the ratio of
//        the two-thread time to the one-thread time per pair
// "cpu s" is the job's processor time, steadier than its seconds on a busy machine. Each job's second
// line times the check of the range's history against the master tables that the run makes first.
// The machine may be shared: compare the ratios, which are measured in the same run.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/Errors.h"
#include "base/WorkerThreads.h"
#include "context/DataModule.h"
#include "context/Settings.h"
#include "demo/DemoCompany.h"
#include "extraction/MasterDataAudit.h"
#include "outputs/TFormTarnoExel.h"
#include "run/ReportSession.h"

#ifdef TARNO_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

using namespace tarno;
using bench::Exec;
using bench::PeakKilobytes;

namespace {

// This process's processor time (user and system), which a busy shared machine disturbs far less
// than the wall-clock time.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The pivot statement of the job, executed forward only with a plain query.
QSqlQuery PivotStatement(db::Connection& connection, const QString& from, const QString& to,
                         const QString& user) {
  outputs::TFormTarnoExel form(connection, QStringLiteral("none.xlsx"), false, user);
  QSqlQuery query(connection.Database());
  query.setForwardOnly(true);
  query.prepare(form.qryAll.SQL().join(u'\n'));
  query.bindValue(QStringLiteral(":PERIOD1"), from);
  query.bindValue(QStringLiteral(":PERIOD2"), to);
  query.bindValue(QStringLiteral(":USERID"), user);
  if (!query.exec()) throw Error(query.lastError().text());
  return query;
}

// Reads every record of the pivot statement and, with libxlsxwriter, writes it as 48 cells.
double WorkbookFloor(db::Connection& connection, const QString& from, const QString& to, const QString& user,
                     const QString& path, qint64* records) {
  QElapsedTimer timer;
  timer.start();
  QSqlQuery query = PivotStatement(connection, from, to, user);
  const int columns = query.record().count();
#ifdef TARNO_HAVE_XLSXWRITER
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
#else
  (void)path;
#endif
  qint64 row = 0;
  std::vector<QByteArray> texts(static_cast<size_t>(columns));
  while (query.next()) {
    ++row;
    for (int c = 0; c < 48; ++c) {
      const int source = c % columns;
      const QVariant value = query.value(source);
      const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong ||
                          value.typeId() == QMetaType::Int;
#ifdef TARNO_HAVE_XLSXWRITER
      if (number && c < columns)
        worksheet_write_number(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(c),
                               value.toDouble(), nullptr);
      else {
        texts[static_cast<size_t>(source)] = value.toString().toUtf8();
        worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(c),
                               texts[static_cast<size_t>(source)].constData(), nullptr);
      }
#else
      if (!number) texts[static_cast<size_t>(source)] = value.toString().toUtf8();
#endif
    }
  }
#ifdef TARNO_HAVE_XLSXWRITER
  workbook_close(workbook);
#endif
  *records = row;
  return timer.nsecsElapsed() / 1e9;
}

// Reads every record of the pivot statement, then writes the bytes of the job's CSV file again; the
// file is read in blocks outside the clock (a bureau's CSV is gigabytes).
double CsvFloor(db::Connection& connection, const QString& from, const QString& to, const QString& user,
                const QString& csvPath, const QString& copyPath, qint64* records) {
  QFile source(csvPath);
  if (!source.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("No CSV file '%1'.").arg(csvPath));
  QElapsedTimer timer;
  timer.start();
  QSqlQuery query = PivotStatement(connection, from, to, user);
  const int columns = query.record().count();
  qint64 row = 0;
  QVariant sink;
  while (query.next()) {
    ++row;
    for (int c = 0; c < columns; ++c) sink = query.value(c);
  }
  qint64 nanoseconds = timer.nsecsElapsed();
  std::FILE* out = std::fopen(QFile::encodeName(copyPath).constData(), "wb");
  if (!out) throw Error(QStringLiteral("Cannot write '%1'.").arg(copyPath));
  constexpr qint64 kBlock = 1 << 16;
  QByteArray block(kBlock, Qt::Uninitialized);
  for (;;) {
    const qint64 got = source.read(block.data(), kBlock);
    if (got <= 0) break;
    timer.start();
    std::fwrite(block.constData(), 1, static_cast<size_t>(got), out);
    nanoseconds += timer.nsecsElapsed();
  }
  timer.start();
  std::fclose(out);
  nanoseconds += timer.nsecsElapsed();
  *records = row;
  return nanoseconds / 1e9;
}

QString FindFile(const QString& folder, const QString& suffix) {
  QDirIterator it(folder, {QStringLiteral("*") + suffix}, QDir::Files, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

// One job in this process; prints one line: mode, records, seconds, floors, ratio, peak.
int RunJob(const QString& file, const QString& user, bool csv, const QString& from, const QString& to) {
  QTemporaryDir reports;
  SetReportsRoot(reports.path());
  RunChoices choices;
  choices.periodFrom = from;
  choices.periodTo = to;
  choices.reportKind = 0;
  choices.exportCsv = csv;
  TDataModule1 dm;
  dm.AdsConnection1.SetConnectPath(file);
  dm.AdsConnection1.SetConnected(true);
  const QByteArray userBytes = user.toLocal8Bit();
  dm.Context.values[10] = reinterpret_cast<std::intptr_t>(userBytes.constData());
  dm.Context.values[11] = from.left(4).toInt();
  dm.Context.values[12] = 12;
  double seconds = 0;
  double processor = 0;
  {
    ReportSession session(dm);
    session.FormShow();
    QElapsedTimer timer;
    timer.start();
    const double processorStart = ProcessorSeconds();
    try {
      session.RunReport(MakeRunRequest(RunMode::Workbook, choices, dm.Context.UserId(), TemplatesFolder()));
    } catch (const OutputError& e) {
      // More records than a worksheet holds: the workbook is refused (the CSV job still runs).
      if (csv || !e.Text().contains(QStringLiteral("worksheet rows"))) throw;
      std::printf("%-6s refused after %.2f s: %s\n", "xlsx", timer.nsecsElapsed() / 1e9,
                  qPrintable(e.Text().section(QLatin1Char(';'), 0, 0)));
      std::fflush(stdout);
      return 0;
    }
    seconds = timer.nsecsElapsed() / 1e9;
    processor = ProcessorSeconds() - processorStart;
  }
  const long peak = PeakKilobytes();  // before the floors, which hold rows of their own
  // The check of the range's history against the master tables, which every run makes before it
  // changes anything: its time alone (the best of three), and its share of the job.
  double check = 0;
  for (int i = 0; i < 3; ++i) {
    extraction::MasterDataScope scope;
    scope.userId = user;
    scope.periodFrom = from;
    scope.periodTo = to;
    scope.cycleLetters = QStringLiteral("EMBS");
    QElapsedTimer checkTimer;
    checkTimer.start();
    extraction::CheckHistoryAgainstMasterData(dm.AdsConnection1, scope);
    const double one = checkTimer.nsecsElapsed() / 1e9;
    check = i == 0 ? one : qMin(check, one);
  }
  const double extraction = bench::ExtractionFloorSeconds(dm.AdsConnection1);
  qint64 records = 0;
  double output = 0;
  if (csv) {
    const QString written = FindFile(reports.path(), QStringLiteral(".csv"));
    output = CsvFloor(dm.AdsConnection1, from, to, user, written,
                      reports.path() + QStringLiteral("/floor.csv"), &records);
  } else {
    output = WorkbookFloor(dm.AdsConnection1, from, to, user, reports.path() + QStringLiteral("/floor.xlsx"),
                           &records);
  }
  const double floor = extraction + output;
  std::printf("%-6s %10lld %9.2f %9.2f %9.2f %7.2f %9.3f %9.2f %9.3f %9.1f\n", csv ? "csv" : "xlsx", records,
              seconds, extraction, output, seconds / floor, records > 0 ? seconds * 1000.0 / records : 0.0,
              processor, records > 0 ? processor * 1000.0 / records : 0.0, peak / 1024.0);
  std::printf("%-6s master-data check before the run: %.3f s, %.2f %% of the job's %.2f s\n",
              csv ? "csv" : "xlsx", check, 100.0 * check / seconds, seconds);
  std::fflush(stdout);
  return 0;
}

QString Company(const QString& folder, int employees, QString* user) {
  const QString file = folder + QStringLiteral("/job-%1.db").arg(employees);
  QElapsedTimer timer;
  timer.start();
  const demo::DemoSummary summary = QFile::exists(file) ? demo::SummarizeDemoCompany(file)
                                                        : demo::CreateDemoCompany(file, {employees, 2025, 1});
  std::printf("demo company: %d employees (%.1f s to prepare)\n", summary.employees,
              timer.nsecsElapsed() / 1e9);
  *user = summary.users.value(0);
  return file;
}

// The parent's lines go out before a child writes its own. threads: 0 as the machine gives, else
// 1 or 2 (TARNO_THREADS). The job's seconds go to *seconds (0 when it printed none).
bool Child(const QString& file, const QString& user, const char* mode, const QString& from, const QString& to,
           int threads = 0, double* seconds = nullptr) {
  std::fflush(stdout);
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (threads > 0) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNO_THREADS"), QString::number(threads));
    child.setProcessEnvironment(environment);
  }
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--child"), file, user, QString::fromLatin1(mode), from, to});
  child.waitForFinished(-1);
  const QByteArray output = child.readAllStandardOutput();
  QByteArray line = output;
  if (threads > 0 && line.size() > 4)
    line.replace(0, 4, (QByteArray(mode) + "/" + QByteArray::number(threads) + "   ").left(6));
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fflush(stdout);
  if (seconds) *seconds = output.simplified().split(' ').value(2).toDouble();
  return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Each job with one thread and with two, alternately, repeat times; then the ratios.
bool ThreadPairs(const QString& file, const QString& user, const std::vector<const char*>& modes,
                 const QString& from, const QString& to, int repeat) {
  for (const char* mode : modes) {
    QStringList ratios;
    for (int r = 0; r < repeat; ++r) {
      double one = 0, two = 0;
      if (!Child(file, user, mode, from, to, 1, &one) || !Child(file, user, mode, from, to, 2, &two))
        return false;
      if (one > 0) ratios << QString::number(two / one, 'f', 2);
    }
    std::printf("%-6s two threads / one thread: %s (load average %s)\n", mode, qPrintable(ratios.join(", ")),
                qPrintable(bench::LoadAverage()));
  }
  return true;
}

void Header() {
  std::printf("%-6s %10s %9s %9s %9s %7s %9s %9s %9s %9s\n", "job", "records", "seconds", "extr.fl", "out.fl",
              "ratio", "s/1000", "cpu s", "cpu/1000", "peak MB");
}

}  // namespace

int main(int argc, char** argv) {
  tarno::ConfigureAllocator();  // as the launcher does
  QCoreApplication application(argc, argv);
  const QStringList args = application.arguments().mid(1);
  try {
    if (args.size() == 6 && args[0] == QLatin1String("--child"))
      return RunJob(args[1], args[2], args[3] == QLatin1String("csv"), args[4], args[5]);

    QTemporaryDir temporary;
    // --csv-only leaves out the workbook jobs (a company whose records outgrow a worksheet).
    QStringList rest = args;
    const bool csvOnly = rest.removeAll(QStringLiteral("--csv-only")) > 0;
    const bool threadPairs = rest.removeAll(QStringLiteral("--threads")) > 0;
    int repeat = 1;
    const qsizetype repeatAt = rest.indexOf(QStringLiteral("--repeat"));
    if (repeatAt >= 0) {
      repeat = std::max(1, rest.value(repeatAt + 1).toInt());
      rest.remove(repeatAt, std::min<qsizetype>(2, rest.size() - repeatAt));
    }
    const std::vector<const char*> modes =
        csvOnly ? std::vector<const char*>{"csv"} : std::vector<const char*>{"xlsx", "csv"};
    if (!rest.isEmpty() && rest[0] == QLatin1String("--scaling")) {
      const QStringList& args = rest;
      const QString folder = args.value(1, temporary.path());
      const QString from = args.value(2, QStringLiteral("202501"));
      const QString to = args.value(3, QStringLiteral("202512"));
      QList<int> sizes;
      for (int i = 4; i < args.size(); ++i) sizes << args[i].toInt();
      if (sizes.isEmpty()) sizes = {1000, 2000, 4000, 8000};
      QDir().mkpath(folder);
      for (const int employees : sizes) {
        QString user;
        const QString file = Company(folder, employees, &user);
        Header();
        if (threadPairs) {
          if (!ThreadPairs(file, user, modes, from, to, repeat)) return 1;
          continue;
        }
        for (const char* mode : modes)
          if (!Child(file, user, mode, from, to)) return 1;
      }
      return 0;
    }
    const QStringList& args = rest;
    const int employees = args.value(0, QStringLiteral("1000")).toInt();
    const QString folder = args.value(1, temporary.path());
    const QString from = args.value(2, QStringLiteral("202501"));
    const QString to = args.value(3, QStringLiteral("202512"));
    QDir().mkpath(folder);
    QString user;
    const QString file = Company(folder, employees, &user);
    Header();
    if (threadPairs) return ThreadPairs(file, user, modes, from, to, repeat) ? 0 : 1;
    for (const char* mode : modes)
      if (!Child(file, user, mode, from, to)) return 1;
  } catch (const Error& e) {
    std::fprintf(stderr, "bench_whole_job: %s\n", qPrintable(e.Text()));
    return 1;
  }
  return 0;
}
