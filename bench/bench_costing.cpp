// The costing report of a 1,000-employee demo company: the Report job's extraction of one period
// with the cost-centre breakdown, then the costing PDF read from RPTRX, laid out and written.
// Each phase is timed on its own.
//   bench_costing [EMPLOYEES] [PERIOD]   (defaults: 1000, 202506)
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "base/Errors.h"
#include "context/DataModule.h"
#include "costing/CostingExport.h"
#include "costing/CostingQuery.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Table.h"
#include "demo/DemoCompany.h"
#include "entry/BatchSession.h"

using namespace tarno;

int main(int argc, char** argv) {
  // Qt is told to use the offscreen platform unless the caller already chose one, so the
  // QGuiApplication that the PDF layout needs can start without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int employees = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
  // The period is YYYYMM: "202506" gives year 2025 from left(4) and month 6 from mid(4, 2). A
  // non-numeric employee count converts to 0.
  const QString period = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("202506");
  try {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("company.db"));
    QElapsedTimer timer;

    timer.start();
    // The demo company is built for the year taken from the period's first four digits, so the
    // period asked for falls inside its data.
    const demo::DemoSummary summary = demo::CreateDemoCompany(file, {employees, period.left(4).toInt(), 1});
    std::printf("demo company (%d employees):        %8.2f s\n", summary.employees, timer.elapsed() / 1000.0);

    BatchContext context;
    context.databasePath = file;
    context.userId = summary.users.value(0);
    context.payYear = period.left(4).toInt();
    context.payMonth = period.mid(4, 2).toInt();
    context.companyTitle = summary.company;
    context.reportsRoot = folder.filePath(QStringLiteral("REPORTS"));
    RunChoices choices;
    choices.periodFrom = choices.periodTo = period;
    choices.costCentreBreakdown = true;

    const QString firstPdf = folder.filePath(QStringLiteral("report.pdf"));
    // The timed span runs until the session's scope closes. The session's destruction is therefore
    // included in the report job's figure.
    timer.restart();
    {
      // The job gets its own session and leaves its RPTRX rows in the file. The rest of the
      // program reads them through a separate connection.
      BatchSession session(context);
      session.Report(session.Request(RunMode::Costing, choices), {firstPdf});
    }
    std::printf("report job (start-up, extraction, PDF): %6.2f s\n", timer.elapsed() / 1000.0);

    // The costing part alone, over the RPTRX that the job left behind.
    db::Connection connection;
    connection.SetUsername(QStringLiteral("bench"));
    connection.SetConnectPath(file);
    connection.SetConnected(true);
    db::Query queryRpt(connection);
    // RPTRX needs its table password before the costing query can open it.
    queryRpt.SetTablePassword(QStringLiteral("rptrx"), TDataModule1::GetTablePassword());
    db::Table code(connection, QStringLiteral("CODE.ADT"));
    // CODE is opened in CATEGORY;CODE order before ReadCostingGroups receives it.
    code.SetIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
    code.Open();

    // The read figure covers opening the costing query over RPTRX and reading its groups. Filling
    // the report data between them adds almost nothing.
    timer.restart();
    costing::OpenCostingQuery(queryRpt, period);
    costing::CostingReportData data;
    data.companyTitle = summary.company;
    data.period = period;
    data.userId = context.userId;
    data.printedAt = QDateTime::currentDateTime();
    data.costCentreBreakdown = choices.costCentreBreakdown;
    data.groups = costing::ReadCostingGroups(queryRpt, code, data.costCentreBreakdown);
    const double readSeconds = timer.elapsed() / 1000.0;
    timer.restart();
    // The layout is timed as the construction of the report, which takes the data by move.
    const costing::CostingReport report(std::move(data));
    const double layoutSeconds = timer.elapsed() / 1000.0;
    timer.restart();
    costing::ExportCostingReport(report, folder.filePath(QStringLiteral("costing.pdf")));
    const double pdfSeconds = timer.elapsed() / 1000.0;

    std::size_t lines = 0;
    // The line count is the sum of every group's lines. It goes into the read figure's label.
    for (const costing::CostingGroup& group : report.Data().groups) lines += group.lines.size();
    std::printf("costing query and read (%zu groups, %zu lines): %6.3f s\n", report.Data().groups.size(),
                lines, readSeconds);
    std::printf("layout (%d pages):                  %8.3f s\n", report.PageCount(), layoutSeconds);
    std::printf("PDF written:                        %8.3f s\n", pdfSeconds);
  } catch (const Error& e) {
    std::fprintf(stderr, "bench_costing: %s\n", qPrintable(e.Text()));
    return 1;
  }
  return 0;
}
