// The chart of the company summary workbook (kind 4, pay items by period): its table holds the
// operator's RPTRX totals of the main pay items for each period of the range, the chart over it is
// tied to the "Chart" sheet and schema-valid, the pivot stays the active sheet; and a run without
// records of those pay items adds no chart.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlQuery>

#include "base/Errors.h"
#include "base/TextUtils.h"
#include "common/OoxmlSchemaCheck.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "demo/DemoCompany.h"
#include "entry/BatchSession.h"
#include "extraction/ReportTablesTestSupport.h"
#include "outputs/SummaryChart.h"
#include "run/RunChoices.h"
#include "xlsx/Drawing.h"
#include "xlsx/Package.h"
#include "xlsx/Workbook.h"

namespace tarno::test {
namespace {

// User id passed both to the batch run and to the EMPSERV filter of the expected-totals query, so
// the expected figures cover the same operator's employees.
const QString kUser = QStringLiteral("ADMIN");

// One kind 4 run over January to March 2025 of a small demo company, and the RPTRX figures right
// after it (the next run empties RPTRX).
struct SummaryRun {
  // Each test calls this instead of building its own run, so the demo company is created and the
  // kind 4 run is processed once for the whole file.
  static SummaryRun& Get() {
    // A function-local static is built on the first call only, and C++ makes that first
    // initialisation thread-safe; later tests reuse the same workbook and totals.
    static SummaryRun run;
    return run;
  }
  // Path of the first file the session produced, or an empty string if it produced none.
  QString workbook;
  // Keys join the trimmed pay code and trimmed period, e.g. a row with period "202502 " lands
  // under "<code>/202502".
  QMap<QString, Currency> expected;  // pay code + "/" + period -> the operator's total

 private:
  SummaryRun() {
    const QString folder = ScratchFolder(QStringLiteral("summary-chart"));
    const QString database = folder + QStringLiteral("/company.db");
    demo::DemoOptions options;
    options.employees = 12;
    options.year = 2025;
    options.seed = 5;
    demo::CreateDemoCompany(database, options);
    BatchContext context;
    context.databasePath = database;
    context.userId = kUser;
    context.payYear = 2025;
    context.payMonth = 3;
    context.reportFolderNo = 2;
    context.companyTitle = QStringLiteral("Demo & Co");
    context.reportsRoot = folder + QStringLiteral("/REPORTS");
    context.templates = BinaryPath(QStringLiteral("bin/RPT"));
    RunChoices choices;
    choices.periodFrom = QStringLiteral("202501");
    choices.periodTo = QStringLiteral("202503");
    choices.reportKind = 4;
    {
      // The session lives only inside these braces, so it is destroyed before RPTRX is read below.
      BatchSession session(context);
      workbook = session.Process(session.Request(RunMode::Workbook, choices)).value(0);
    }
    db::Connection connection;
    connection.SetConnectPath(database);
    connection.SetConnected(true);
    QSqlQuery query(connection.Database());
    // Joins RPTRX to EMPLOYEE and EMPSERV so that only records of employees tied to kUser are
    // summed.
    query.prepare(QStringLiteral(
        "SELECT RPTRX.PAYCODE, RPTRX.PERIOD, RPTRX.AMOUNT FROM RPTRX, EMPLOYEE, EMPSERV WHERE "
        "EMPLOYEE.EMP_NO = RPTRX.EMPCODE AND EMPSERV.EMP_NO = EMPLOYEE.EMP_NO AND EMPSERV.USERID = ?"));
    query.addBindValue(kUser);
    query.exec();
    // Several rows for the same pay code and period add into one entry, giving the per-period
    // total the chart table should show.
    while (query.next())
      expected[query.value(0).toString().trimmed() + u'/' + query.value(1).toString().trimmed()] +=
          Currency::FromDouble(query.value(2).toDouble());
  }
};

TEST(SummaryChart, TableHoldsTheMainPayItemsTotalsPerPeriod) {
  SummaryRun& run = SummaryRun::Get();
  ASSERT_TRUE(QFileInfo(run.workbook).isFile()) << run.workbook.toStdString();
  xlsx::Workbook workbook = xlsx::Workbook::Open(run.workbook);
  // Adding the chart must not change which sheet opens first.
  EXPECT_EQ(workbook.ActiveSheet(), QStringLiteral("Pivot"));
  ASSERT_GE(workbook.SheetIndex(QStringLiteral("Chart")), 0);
  xlsx::Worksheet& sheet = workbook.Sheet(QStringLiteral("Chart"));
  EXPECT_EQ(sheet.Value(QStringLiteral("A1")).toString(),
            QStringLiteral("Payroll Register Report for Demo & Co From Period : 202501 To 202503"));
  const QStringList periods = {"202501", "202502", "202503"};
  const QStringList captions = {"Jan 25", "Feb 25", "Mar 25"};
  for (int p = 0; p < periods.size(); ++p)
    EXPECT_EQ(sheet.Value(QStringLiteral("A%1").arg(p + 5)).toString(), captions[p]);
  // Pay items fill columns from B (column 2) across, with their caption in row 4 and one amount
  // per period in rows 5 to 7.
  int column = 2;
  for (const outputs::MainPayItem& item : outputs::kMainPayItems) {
    const QString letters = xlsx::ColumnLetters(column++);
    SCOPED_TRACE(item.payCode);
    EXPECT_EQ(sheet.Value(letters + u'4').toString(), QLatin1String(item.caption));
    for (int p = 0; p < periods.size(); ++p) {
      const Currency expected = run.expected.value(QLatin1String(item.payCode) + u'/' + periods[p]);
      EXPECT_FALSE(expected.IsZero()) << "the demo pays every main item every month";
      // Both sides go through Currency, so the cell's double and the summed amount compare at the
      // same precision.
      EXPECT_EQ(Currency::FromDouble(sheet.Value(letters + QString::number(p + 5)).toDouble()), expected);
    }
  }
}

TEST(SummaryChart, ChartPartIsTiedToTheChartSheetOverItsTable) {
  SummaryRun& run = SummaryRun::Get();
  xlsx::Workbook workbook = xlsx::Workbook::Open(run.workbook);
  const QString sheetPart = workbook.SheetPartName(workbook.SheetIndex(QStringLiteral("Chart")));
  xlsx::Package& package = workbook.Parts();
  const QVector<xlsx::Relationship> drawings =
      package.RelationshipsOf(sheetPart).OfType(xlsx::reltype::kDrawing);
  ASSERT_EQ(drawings.size(), 1);
  // Relationship targets are relative to the sheet part, so they are resolved to a full part name
  // before the drawing's own relationships are read.
  const QString drawing = xlsx::Relationships::ResolveTarget(sheetPart, drawings[0].target);
  const QVector<xlsx::Relationship> charts = package.RelationshipsOf(drawing).OfType(xlsx::reltype::kChart);
  ASSERT_EQ(charts.size(), 1);
  const QByteArray chart = package.Data(xlsx::Relationships::ResolveTarget(drawing, charts[0].target));
  // The category range is the three period captions in A5:A7, and each series below is one
  // pay-item column over the same rows.
  EXPECT_TRUE(chart.contains("<c:f>Chart!$A$5:$A$7</c:f>"));
  for (const char* ref :
       {"Chart!$B$5:$B$7", "Chart!$C$5:$C$7", "Chart!$D$5:$D$7", "Chart!$E$5:$E$7", "Chart!$F$5:$F$7"})
    EXPECT_TRUE(chart.contains(QByteArray("<c:f>") + ref + "</c:f>")) << ref;
  // No other sheet got a drawing.
  for (int i = 0; i < workbook.SheetCount(); ++i) {
    // The Chart sheet itself is skipped; every other sheet must have no drawing relationship.
    if (workbook.SheetPartName(i) == sheetPart) continue;
    EXPECT_TRUE(package.RelationshipsOf(workbook.SheetPartName(i)).OfType(xlsx::reltype::kDrawing).isEmpty());
  }
}

TEST(SummaryChart, WorkbookWithTheChartIsSchemaValid) {
  const QString schemas = OoxmlSchemaFolder();
  // Without an OOXML schema folder the check cannot run, so the test is skipped rather than
  // failed.
  if (schemas.isEmpty()) GTEST_SKIP() << kNoSchemaFolder;
  const QStringList errors = OoxmlSchemaErrors(SummaryRun::Get().workbook, schemas);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST(SummaryChart, NoPeriodsNoChart) {
  const QString path = ScratchFolder(QStringLiteral("no-chart")) + QStringLiteral("/book.xlsx");
  xlsx::Workbook::CreateNew(QStringLiteral("Pivot")).SaveAs(path);
  // Empty totals: no periods and no pay items to draw.
  outputs::AddMainPayItemsChart(path, outputs::MainPayItemTotals{}, QStringLiteral("title"));
  // The workbook still holds only the Pivot sheet, so no Chart sheet was added.
  EXPECT_EQ(xlsx::Workbook::Open(path).SheetCount(), 1);
}

}  // namespace
}  // namespace tarno::test
