// The disk room a workbook run takes in its reports folder: the launcher runs one report kind into
// a fresh reports root while this program sums, every few milliseconds, the sizes of the run's
// temporary files there (every name starting ".tarno-": work files of streamed parts, the workbook
// being written, libzip's file beside it). Prints the largest sum seen, the final workbook's size
// and their ratio, with the load average (the machine may be shared).
//
// Usage: bench_scratch_space DATABASE USER [FROM] [TO] [--kind K] [--program PATH] [--runs N]
//        (defaults 202501 202512, kind 0, the tarnotable beside this program, 1 run)
// A database of the 1,000-employee year: tarnotable demo-db job.db --employees 1000 --year 2025
// Give --program another build's tarnotable to measure it the same way.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

// The sizes of the run's temporary files below root, and the output files (all others).
qint64 SumOf(const QString& root, bool temporary) {
  qint64 sum = 0;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    if (it.fileName().startsWith(QLatin1String(".tarno-")) == temporary) sum += it.fileInfo().size();
  }
  return sum;
}

QString LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList args = application.arguments().mid(1);
  const auto option = [&](const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size()) return fallback;
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
  };
  const QString kind = option(QStringLiteral("--kind"), QStringLiteral("0"));
  const QString program = option(QStringLiteral("--program"),
                                 QCoreApplication::applicationDirPath() + QStringLiteral("/tarnotable"));
  const int runs = option(QStringLiteral("--runs"), QStringLiteral("1")).toInt();
  if (args.size() < 2) {
    std::fprintf(
        stderr,
        "usage: bench_scratch_space DATABASE USER [FROM] [TO] [--kind K] [--program PATH] [--runs N]\n");
    return 2;
  }
  const QString database = args[0];
  const QString user = args[1];
  const QString from = args.value(2, QStringLiteral("202501"));
  const QString to = args.value(3, QStringLiteral("202512"));

  std::printf("%s\n%-4s %14s %14s %7s %9s %s\n", qPrintable(program), "run", "peak scratch", "final output",
              "ratio", "seconds", "load average (start, end)");
  for (int run = 1; run <= runs; ++run) {
    QTemporaryDir reports;
    const QString loadBefore = LoadAverage();
    QProcess process;
    process.setProgram(program);
    process.setArguments({"run", "--db", database, "--user", user, "--year", from.left(4), "--month",
                          QString::number(to.mid(4).toInt()), "--from", from, "--to", to, "--kind", kind,
                          "--reports-root", reports.path()});
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForStarted()) {
      std::fprintf(stderr, "%s does not start\n", qPrintable(program));
      return 1;
    }
    qint64 peak = 0;
    while (!process.waitForFinished(2)) peak = qMax(peak, SumOf(reports.path(), true));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      std::fprintf(stderr, "the run failed: %s\n", process.readAllStandardError().constData());
      return 1;
    }
    const qint64 output = SumOf(reports.path(), false);
    std::printf("%-4d %11.1f MB %11.1f MB %7.2f %9.1f %s, %s\n", run, peak / 1e6, output / 1e6,
                output > 0 ? double(peak) / double(output) : 0.0, seconds, qPrintable(loadBefore),
                qPrintable(LoadAverage()));
    std::fflush(stdout);
  }
  return 0;
}
