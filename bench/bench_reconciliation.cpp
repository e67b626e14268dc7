// The reconciliation's share of a variance run on a demo company: the whole variance run (kind 8,
// November against December, the reconciliation sheet included) timed as a job, then the
// reconciliation alone over the RP_HTRX that the run left (read, reconciled, its sheet written into
// a workbook of its own and saved), three times each, alternately. Prints the load average, since
// the machine is shared.
//   bench_reconciliation [EMPLOYEES] [ROUNDS]   (defaults: 1000, 3)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "base/Errors.h"
#include "context/DataModule.h"
#include "db/Connection.h"
#include "db/Table.h"
#include "demo/DemoCompany.h"
#include "entry/BatchSession.h"
#include "outputs/ReconciliationData.h"
#include "outputs/ReconciliationSheet.h"
#include "xlsx/Workbook.h"

using namespace tarno;

namespace {

QString LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                        : QStringLiteral("?");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int employees = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
  const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
  try {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("company.db"));
    const demo::DemoSummary summary = demo::CreateDemoCompany(file, {employees, 2025, 1});
    BatchContext context;
    context.databasePath = file;
    context.userId = summary.users.value(0);
    context.payYear = 2025;
    context.payMonth = 12;
    context.companyTitle = summary.company;
    context.reportsRoot = folder.filePath(QStringLiteral("REPORTS"));
    context.templates = QCoreApplication::applicationDirPath() + QStringLiteral("/RPT");
    RunChoices choices;
    choices.periodFrom = QStringLiteral("202511");
    choices.periodTo = QStringLiteral("202512");
    choices.reportKind = 8;
    std::printf("%d employees, %s against %s, load average before: %s\n", summary.employees,
                qPrintable(choices.periodFrom), qPrintable(choices.periodTo), qPrintable(LoadAverage()));

    for (int round = 1; round <= rounds; ++round) {
      QElapsedTimer timer;
      timer.start();
      {
        BatchSession session(context);
        session.Process(session.Request(RunMode::Workbook, choices));
      }
      const double runSeconds = timer.elapsed() / 1000.0;

      db::Connection connection;
      connection.SetUsername(QStringLiteral("bench"));
      connection.SetConnectPath(file);
      connection.SetConnected(true);
      db::Table excelMap(connection, QStringLiteral("EXCELMAP"));
      excelMap.SetIndexFieldNames(QStringLiteral("PAYITEM"));
      excelMap.Open();
      timer.restart();
      const auto input = outputs::ReadReconciliationInput(
          connection, excelMap, {choices.periodFrom, choices.periodTo, context.userId});
      const double readSeconds = timer.elapsed() / 1000.0;
      const outputs::Reconciliation reconciliation =
          outputs::Reconcile(input, Period(2025, 11), Period(2025, 12), {}, false);
      xlsx::Workbook workbook = xlsx::Workbook::CreateNew(QStringLiteral("Sheet1"));
      outputs::WriteReconciliationSheet(workbook, reconciliation, QStringLiteral("bench"));
      workbook.SaveAs(folder.filePath(QStringLiteral("reconciliation.xlsx")));
      const double reconciliationSeconds = timer.elapsed() / 1000.0;
      // The run includes the reconciliation: its share is measured against the rest of the run.
      const double rest = runSeconds - reconciliationSeconds;
      std::printf(
          "round %d: variance run %.2f s (reconciliation included); reconciliation %.3f s (read %.3f s, "
          "%zu employee rows) = %.1f %% of the rest of the run; load %s\n",
          round, runSeconds, reconciliationSeconds, readSeconds, reconciliation.employees.size(),
          rest > 0 ? 100.0 * reconciliationSeconds / rest : 0.0, qPrintable(LoadAverage()));
    }
  } catch (const Error& e) {
    std::fprintf(stderr, "bench_reconciliation: %s\n", qPrintable(e.Text()));
    return 1;
  }
  return 0;
}
