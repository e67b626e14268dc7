// The reconciliation in whole variance runs on the demo company (joiners, leavers, raises and leave
// over the year): December against November, with the cost-centre breakdown and the CSV, and
// December against January. Each bridge runs from the variance sheet's from-period total to its
// to-period total, to the cent, and the workbook stays schema-valid.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "base/Currency.h"
#include "common/OoxmlSchemaCheck.h"
#include "common/TestSupport.h"
#include "demo/DemoCompany.h"
#include "entry/BatchSession.h"
#include "outputs/ReconciliationSheet.h"
#include "xlsx/Workbook.h"

namespace tarno::test {
namespace {

// Output of one batch run: the file paths BatchSession::Process returned, and the EXCELMAP column
// letter for each pay item. CheckBridges reads the workbook from files[1]; the CSV test reads
// files[2].
struct DemoRun {
  QStringList files;
  QHash<QString, QString> columns;  // PAYITEM -> EXCEL_COL of the run's EXCELMAP
};

class ReconciliationDemo : public ::testing::Test {
 protected:
  // Builds the demo company once for the whole suite, so both tests share one database and one
  // REPORTS folder. The heap-allocated paths are freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    const QString scratch = ScratchFolder(QStringLiteral("reconciliation-demo"));
    s_database = new QString(scratch + QStringLiteral("/company.db"));
    s_reports = new QString(scratch + QStringLiteral("/REPORTS"));
    demo::DemoOptions options;
    options.employees = 60;
    options.year = 2025;
    options.seed = 11;
    demo::CreateDemoCompany(*s_database, options);
  }
  static void TearDownTestSuite() {
    delete s_database;
    delete s_reports;
  }

  // The pay period is fixed at December 2025. Only the compared range and the two options vary
  // between tests.
  DemoRun Run(const QString& from, const QString& to, bool costCentre, bool csv) {
    BatchContext context;
    context.databasePath = *s_database;
    context.userId = QStringLiteral("ADMIN");
    context.payYear = 2025;
    context.payMonth = 12;
    context.reportsRoot = *s_reports;
    context.templates = BinaryPath(QStringLiteral("bin/RPT"));
    RunChoices choices;
    choices.periodFrom = from;
    choices.periodTo = to;
    choices.reportKind = 8;
    choices.costCentreBreakdown = costCentre;
    choices.exportCsv = csv;
    DemoRun run;
    {
      BatchSession session(context);
      run.files = session.Process(session.Request(RunMode::Workbook, choices));
    }
    {
      // This handle is a local in the block. QSqlDatabase::removeDatabase may only drop the named
      // connection once every handle to it is gone, which is why the removal follows the closing
      // brace.
      QSqlDatabase reader =
          QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reconciliation-map"));
      reader.setDatabaseName(*s_database);
      reader.open();
      QSqlQuery map(reader);
      map.exec(QStringLiteral("SELECT PAYITEM, EXCEL_COL FROM EXCELMAP"));
      // Both sides are trimmed, so padded values in the table still match lookups such as
      // "GROSS_WAGE".
      while (map.next())
        run.columns.insert(map.value(0).toString().trimmed(), map.value(1).toString().trimmed());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reconciliation-map"));
    return run;
  }

  // The variance sheet's totals of one pay item in the rows whose column B reads caption.
  static Currency Total(xlsx::Worksheet& sheet, const QString& column, const QString& caption) {
    if (column.isEmpty()) return Currency();  // an item the range never paid has no column
    // Scans column B from row 9 for the first row whose caption matches. It returns that row's
    // figure in the item's column: for column "F" and a match at row 40, it reads F40.
    for (int row = 9; row < 5000; ++row)
      if (sheet.Value(QStringLiteral("B%1").arg(row)).toString() == caption)
        return Currency::FromDouble(sheet.Value(column + QString::number(row)).toDouble());
    ADD_FAILURE() << "no row " << caption.toStdString();
    return Currency();
  }

  // Checks one variance workbook against itself. Each bridge column on the reconciliation sheet
  // must start at the variance sheet's from-period total and end at its to-period total. Total
  // employer cost is taken as gross pay plus employer CPF, SDF and FWL.
  void CheckBridges(const DemoRun& run, const QString& fromCaption, const QString& toCaption) {
    const QString path = run.files.value(1);
    ASSERT_TRUE(path.endsWith(fromCaption + " Vs " + toCaption + " Variance Report.xlsx"))
        << path.toStdString();
    xlsx::Workbook workbook = xlsx::Workbook::Open(path);
    xlsx::Worksheet& variance = workbook.Sheet(0);
    xlsx::Worksheet& sheet = workbook.Sheet(outputs::kReconciliationSheet);
    const QString fromTotal = fromCaption + QStringLiteral(" Total");
    const QString toTotal = toCaption + QStringLiteral(" Total");
    const auto amount = [&](const char* item, const QString& caption) {
      return Total(variance, run.columns.value(QLatin1String(item)), caption);
    };
    // Gross pay, employer CPF and total employer cost as the variance sheet totals them.
    const Currency expected[3][2] = {{amount("GROSS_WAGE", fromTotal), amount("GROSS_WAGE", toTotal)},
                                     {amount("CPFEMPER", fromTotal), amount("CPFEMPER", toTotal)},
                                     {amount("GROSS_WAGE", fromTotal) + amount("CPFEMPER", fromTotal) +
                                          amount("SDF", fromTotal) + amount("FWL", fromTotal),
                                      amount("GROSS_WAGE", toTotal) + amount("CPFEMPER", toTotal) +
                                          amount("SDF", toTotal) + amount("FWL", toTotal)}};
    // Looks for the "Money bridge" caption in column A within the first 199 rows. If it is absent,
    // header stays 0 and the assert below ends the check.
    int header = 0;
    for (int row = 1; row < 200 && header == 0; ++row)
      if (sheet.Value(QStringLiteral("A%1").arg(row)).toString() == QLatin1String("Money bridge"))
        header = row;
    ASSERT_GT(header, 0);
    const QString columns[] = {"B", "C", "D"};
    // Columns B, C and D are checked against expected rows 0, 1 and 2 in that order. Lines after
    // the opening total are added until the to-period total row is reached. The assert caps the
    // bridge at 18 lines, so a missing closing caption cannot loop to the end of the sheet.
    for (int m = 0; m < 3; ++m) {
      SCOPED_TRACE(columns[m].toStdString());
      const auto cell = [&](int row) {
        return Currency::FromDouble(sheet.Value(columns[m] + QString::number(row)).toDouble());
      };
      EXPECT_EQ(sheet.Value(QStringLiteral("A%1").arg(header + 1)).toString(), fromCaption + " total");
      EXPECT_EQ(cell(header + 1), expected[m][0]);
      int row = header + 2;
      Currency running = cell(header + 1);
      for (; sheet.Value(QStringLiteral("A%1").arg(row)).toString() != toCaption + " total"; ++row) {
        ASSERT_LT(row, header + 20);
        running += cell(row);
      }
      EXPECT_EQ(cell(row), expected[m][1]);
      EXPECT_EQ(running, expected[m][1]) << "the lines add up to the to-period's total";
    }
    EXPECT_NE(expected[0][0], expected[0][1]) << "the demo's months differ";
    // People: opening + joiners - leavers (shown negative) = closing.
    const auto count = [&](int row) { return sheet.Value(QStringLiteral("B%1").arg(row)).toInt(); };
    // Rows 5 to 8 of column B hold opening, joiners, leavers and closing. Leavers are written
    // negative, so the first three sum to the fourth.
    EXPECT_EQ(count(5) + count(6) + count(7), count(8));
    EXPECT_GT(count(5), 0);

    const QString schemas = OoxmlSchemaFolder();
    // The schema check runs only when a schema folder is found; otherwise it is silently left out.
    if (!schemas.isEmpty()) {
      EXPECT_EQ(OoxmlSchemaErrors(path, schemas), QStringList());
    }
  }

  static QString* s_database;
  static QString* s_reports;
};
// Definitions of the suite-wide paths, null until SetUpTestSuite runs.
QString* ReconciliationDemo::s_database = nullptr;
QString* ReconciliationDemo::s_reports = nullptr;

TEST_F(ReconciliationDemo, DecemberAgainstNovemberWithCostCentresAndCsv) {
  // With the cost-centre breakdown and CSV both on, three files come back, and the CSV is the
  // third.
  const DemoRun run = Run(QStringLiteral("202511"), QStringLiteral("202512"), true, true);
  ASSERT_EQ(run.files.size(), 3);
  CheckBridges(run, QStringLiteral("Nov 25"), QStringLiteral("Dec 25"));
  EXPECT_TRUE(run.files[2].endsWith(QStringLiteral("Nov 25 Vs Dec 25 Reconciliation.csv")));
  QFile csv(run.files[2]);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  // The CSV uses CRLF line ends. It carries a cost-centre header row and at least one employee row
  // after its first line.
  EXPECT_TRUE(bytes.contains("\r\n\"cost centre\",\"from total\","));
  EXPECT_TRUE(bytes.contains("\r\nemployee,"));
}

TEST_F(ReconciliationDemo, DecemberAgainstJanuary) {
  const DemoRun run = Run(QStringLiteral("202501"), QStringLiteral("202512"), false, false);
  // Without the CSV, only two files come back.
  ASSERT_EQ(run.files.size(), 2);
  CheckBridges(run, QStringLiteral("Jan 25"), QStringLiteral("Dec 25"));
}

}  // namespace
}  // namespace tarno::test
