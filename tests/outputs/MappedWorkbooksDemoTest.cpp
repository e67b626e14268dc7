// Whole runs of the variance (8) and year-to-date (9) kinds on a small demo company with encrypted
// tables on a free-table connection: the files written, EXCELMAP complete, and every workbook opened
// by LibreOffice with column totals equal to the sums of RP_HTRX's mapped fields for the period.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <cmath>
#include <optional>

#include "base/Currency.h"
#include "base/TextUtils.h"
#include "common/OoxmlSchemaCheck.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "demo/DemoCompany.h"
#include "entry/BatchSession.h"
#include "outputs/MappedLayout.h"
#include "xlsx/PageLayout.h"
#include "xlsx/Workbook.h"
#include "xlsx/XmlText.h"

namespace tarno::test {
namespace {

const QString kUser = QStringLiteral("ADMIN");
constexpr int kFolderNo = 4;

struct MapItem {
  QString payItem, column, fieldName;
};

// What a run wrote and what RP_HTRX and EXCELMAP held right after it (the next run changes both).
struct RunResult {
  QStringList files;
  QList<MapItem> map;
  QHash<QString, double> sums;  // period + "/" + FIELD_NO<n> -> SUM over RP_HTRX
  int recordsOfToPeriod = 0;    // RP_HTRX rows of the to-period with an EMPLOYEE row
  // The to-period's employees with an EMPLOYEE row, in EMP_NO order, each with its RP_HTRX runs and
  // the sums of the mapped fields over them (FIELD_NO<n> -> sum).
  QStringList employeesOfToPeriod;
  QHash<QString, int> runsOfToPeriod;
  QHash<QString, QHash<QString, double>> employeeSums;
  // Per period of the run: the employees paid in it (a run with gross, nett, FWL or SDF), from
  // P_HTRX, and the head-count field of RP_HTRX added up per employee.
  QHash<QString, QSet<QString>> paid;
  QHash<QString, QHash<QString, double>> headCounts;  // period -> EMPCODE -> head count
};

// One demo company and reports root for the whole program; the runs happen once.
class MappedDemo {
 public:
  static MappedDemo& Get() {
    static MappedDemo instance;
    return instance;
  }
  QString database;
  QString reportsRoot;
  QString folder;      // the company's report folder
  RunResult variance;  // kind 8, February to March 2025
  RunResult ytd;       // kind 9, March 2025

 private:
  MappedDemo() {
    const QString scratch = ScratchFolder(QStringLiteral("mapped-demo"));
    database = scratch + QStringLiteral("/company.db");
    reportsRoot = scratch + QStringLiteral("/REPORTS");
    demo::DemoOptions options;
    options.employees = 30;
    options.year = 2025;
    options.seed = 7;
    demo::CreateDemoCompany(database, options);
    m_reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mapped-demo-reader"));
    m_reader.setDatabaseName(database);
    m_reader.open();
    {
      // Read and released before the runs: an unfinished statement would keep the file locked.
      QSqlQuery company(m_reader);
      company.exec(QStringLiteral("SELECT COMPANY FROM PAYPARA1 WHERE \"YEAR\" = '2025'"));
      const QString name = company.next() ? company.value(0).toString().trimmed() : QString();
      company.finish();
      folder = reportsRoot + u'/' + CleanCompanyName(name) + u'/' + QString::number(kFolderNo);
    }
    variance = Run(8, QStringLiteral("202502"), QStringLiteral("202503"));
    ytd = Run(9, QStringLiteral("202503"), QStringLiteral("202503"));
  }

  RunResult Run(int kind, const QString& from, const QString& to) {
    BatchContext context;
    context.databasePath = database;
    context.userId = kUser;
    context.payYear = 2025;
    context.payMonth = 3;
    context.reportFolderNo = kFolderNo;
    context.companyTitle = QStringLiteral("Demo Title");
    context.reportsRoot = reportsRoot;
    context.templates = BinaryPath(QStringLiteral("bin/RPT"));
    RunChoices choices;
    choices.periodFrom = from;
    choices.periodTo = to;
    choices.reportKind = kind;
    RunResult result;
    {
      BatchSession session(context);
      result.files = session.Process(session.Request(RunMode::Workbook, choices));
    }
    QSqlQuery map(m_reader);
    map.exec(QStringLiteral("SELECT PAYITEM, EXCEL_COL, FIELDNAME FROM EXCELMAP"));
    while (map.next())
      result.map << MapItem{map.value(0).toString().trimmed(), map.value(1).toString().trimmed(),
                            map.value(2).toString().trimmed()};
    for (const QString& period : {from, to}) {
      for (const MapItem& item : result.map) {
        if (!item.fieldName.startsWith(QStringLiteral("FIELD_NO"))) continue;
        QSqlQuery sum(m_reader);
        sum.prepare(QStringLiteral("SELECT SUM(%1) FROM RP_HTRX WHERE PERIOD = ?").arg(item.fieldName));
        sum.addBindValue(period);
        sum.exec();
        result.sums.insert(period + u'/' + item.fieldName, sum.next() ? sum.value(0).toDouble() : 0.0);
      }
    }
    QString headCountField;
    for (const MapItem& item : result.map)
      if (item.payItem == QStringLiteral("HCOUNT")) headCountField = item.fieldName;
    for (const QString& period : {from, to}) {
      QSqlQuery paid(m_reader);
      paid.prepare(QStringLiteral(
          "SELECT DISTINCT EMPCODE FROM P_HTRX WHERE PERIOD = ? AND (GROSS_WAGE <> 0 OR NETT_WAGE <> 0 OR "
          "FWL "
          "<> 0 OR SDF <> 0) AND EMPCODE IN (SELECT EMP_NO FROM EMPSERV WHERE USERID = 'ADMIN')"));
      paid.addBindValue(period);
      paid.exec();
      while (paid.next()) result.paid[period].insert(paid.value(0).toString());
      if (headCountField.isEmpty()) continue;
      QSqlQuery counted(m_reader);
      counted.prepare(QStringLiteral("SELECT EMPCODE, SUM(%1) FROM RP_HTRX WHERE PERIOD = ? GROUP BY EMPCODE")
                          .arg(headCountField));
      counted.addBindValue(period);
      counted.exec();
      while (counted.next())
        result.headCounts[period].insert(counted.value(0).toString(), counted.value(1).toDouble());
    }
    QSqlQuery count(m_reader);
    count.prepare(
        QStringLiteral("SELECT COUNT(*) FROM RP_HTRX, EMPLOYEE WHERE EMPLOYEE.EMP_NO = RP_HTRX.EMPCODE AND "
                       "RP_HTRX.PERIOD = ?"));
    count.addBindValue(to);
    count.exec();
    result.recordsOfToPeriod = count.next() ? count.value(0).toInt() : -1;
    QStringList sums;
    for (const MapItem& item : result.map)
      if (item.fieldName.startsWith(QStringLiteral("FIELD_NO")))
        sums << QStringLiteral("SUM(%1)").arg(item.fieldName);
    QSqlQuery employees(m_reader);
    employees.prepare(QStringLiteral("SELECT EMPCODE, COUNT(*), %1 FROM RP_HTRX, EMPLOYEE WHERE "
                                     "EMPLOYEE.EMP_NO = RP_HTRX.EMPCODE AND RP_HTRX.PERIOD = ? "
                                     "GROUP BY EMPCODE ORDER BY EMPCODE")
                          .arg(sums.join(u',')));
    employees.addBindValue(to);
    employees.exec();
    while (employees.next()) {
      const QString employee = employees.value(0).toString().trimmed();
      result.employeesOfToPeriod << employee;
      result.runsOfToPeriod.insert(employee, employees.value(1).toInt());
      int field = 2;
      for (const MapItem& item : result.map)
        if (item.fieldName.startsWith(QStringLiteral("FIELD_NO")))
          result.employeeSums[employee].insert(item.fieldName, employees.value(field++).toDouble());
    }
    return result;
  }

  QSqlDatabase m_reader;
};

// The first sheet of a workbook as rows of cells, through LibreOffice; empty when it could not load.
QList<QStringList> ConvertFirstSheet(const QString& workbook) {
  const QString out = ScratchFolder(QStringLiteral("lo-out"));
  const QString profile = ScratchFolder(QStringLiteral("lo-profile"));
  QProcess soffice;
  soffice.start(
      QStringLiteral("soffice"),
      {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
       QStringLiteral("--convert-to"),
       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,1"),
       QStringLiteral("--outdir"), out, workbook});
  soffice.waitForFinished(180000);
  QList<QStringList> rows;
  const QStringList produced = QDir(out).entryList({QStringLiteral("*.csv")}, QDir::Files);
  if (produced.isEmpty()) return rows;
  QFile file(out + u'/' + produced.first());
  file.open(QIODevice::ReadOnly);
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
    // Cells of these sheets hold no commas or quotes except in names, which are quoted whole.
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (QChar ch : line.trimmed()) {
      if (ch == u'"')
        quoted = !quoted;
      else if (ch == u',' && !quoted)
        cells << std::exchange(cell, QString());
      else
        cell += ch;
    }
    cells << cell;
    rows << cells;
  }
  return rows;
}

// Each workbook is converted once per program: a conversion takes seconds.
QList<QStringList> FirstSheetThroughLibreOffice(const QString& workbook) {
  static QHash<QString, QList<QStringList>> converted;
  if (!converted.contains(workbook)) converted.insert(workbook, ConvertFirstSheet(workbook));
  return converted.value(workbook);
}

int ColumnIndex(const QString& letters) {
  int index = 0;
  for (QChar ch : letters) index = index * 26 + (ch.unicode() - 'A' + 1);
  return index - 1;
}

std::optional<double> NumberAt(const QList<QStringList>& rows, int row, const QString& column) {
  if (row < 1 || row > rows.size()) return std::nullopt;
  const QStringList& cells = rows[row - 1];
  const int index = ColumnIndex(column);
  if (index >= cells.size()) return std::nullopt;
  bool ok = false;
  const double value = cells[index].toDouble(&ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}

int RowWithText(const QList<QStringList>& rows, const QString& columnBText) {
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].size() > 1 && rows[i][1] == columnBText) return i + 1;
  return 0;
}

bool SofficeMissing() {
  return QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

// A totals row of a workbook against the sums of RP_HTRX's mapped fields right after the run.
void ExpectColumnTotals(const RunResult& run, const QList<QStringList>& rows, int totalsRow,
                        const QString& period) {
  int checked = 0;
  for (const MapItem& item : run.map) {
    if (!item.fieldName.startsWith(QStringLiteral("FIELD_NO"))) continue;
    SCOPED_TRACE((item.payItem + u' ' + item.column + QString::number(totalsRow)).toStdString());
    const std::optional<double> shown = NumberAt(rows, totalsRow, item.column);
    ASSERT_TRUE(shown.has_value());
    EXPECT_NEAR(*shown, run.sums.value(period + u'/' + item.fieldName), 0.005);
    ++checked;
  }
  EXPECT_GT(checked, 4);
}

// The employee rows of a run's first sheet: the variance kind's one per employee of the to-period,
// the year-to-date kind's one per RP_HTRX row (one per employee already).
int RowsOfToPeriod(const RunResult& run, const MappedDemo& demo) {
  return &run == &demo.variance ? static_cast<int>(run.employeesOfToPeriod.size()) : run.recordsOfToPeriod;
}

TEST(MappedWorkbooksDemo, RunsWriteTheWorkbooksUnderTheCompanyFolder) {
  MappedDemo& demo = MappedDemo::Get();
  EXPECT_EQ(demo.variance.files,
            QStringList({demo.folder + QStringLiteral("/Payroll Variance Report.xlsx"),
                         demo.folder + QStringLiteral("/Feb 25 Vs Mar 25 Variance Report.xlsx")}));
  EXPECT_EQ(demo.ytd.files, QStringList({demo.folder + QStringLiteral("/YTD Payroll Report .xlsx")}));
  for (const QString& file : demo.variance.files + demo.ytd.files)
    EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
  // Nothing half-written beside them.
  EXPECT_EQ(QDir(demo.folder).entryList(QDir::Files).size(), 3)
      << QDir(demo.folder).entryList(QDir::Files).join(", ").toStdString();
  EXPECT_TRUE(QFileInfo(demo.reportsRoot + QStringLiteral("/Variance.xlsx")).isFile());
}

// The variance kind's sheets hold the to-period only and say so: one row per employee in EMP_NO
// order, with the amounts of the employee's runs (mid-month and end-month in the demo) added, under
// a title that names the period and a line that names the runs.
TEST(MappedWorkbooksDemo, VarianceSheetsHoldOneRowPerEmployeeOfTheToPeriodWithTheRunsAdded) {
  MappedDemo& demo = MappedDemo::Get();
  const RunResult& run = demo.variance;
  ASSERT_FALSE(run.employeesOfToPeriod.isEmpty());
  int severalRuns = 0;
  for (int runs : run.runsOfToPeriod) severalRuns += runs > 1 ? 1 : 0;
  ASSERT_GT(severalRuns, 0) << "the demo has no employee with two runs in the period: nothing to add";
  const QString note = QStringLiteral(
      "One row per employee: the mid-month, end-month, special and bonus runs of Mar 25 added.");
  const struct {
    const QString* path;
    const char* title;
  } sheets[] = {{&run.files[0], "Payroll Register Report for Demo Title as at Period : 202503"},
                {&run.files[1], "Feb 25 Vs Mar 25 Variance Report"}};
  for (const auto& c : sheets) {
    SCOPED_TRACE(c.path->toStdString());
    xlsx::Workbook workbook = xlsx::Workbook::Open(*c.path);
    xlsx::Worksheet& sheet = workbook.Sheet(0);
    EXPECT_EQ(sheet.Value(QStringLiteral("B2")).toString(), QString::fromLatin1(c.title));
    EXPECT_EQ(sheet.Value(QStringLiteral("B3")).toString(), note);
    for (int i = 0; i < run.employeesOfToPeriod.size(); ++i) {
      const QString employee = run.employeesOfToPeriod[i];
      const QString row = QString::number(9 + i);
      SCOPED_TRACE(employee.toStdString());
      EXPECT_EQ(sheet.Value(QStringLiteral("A") + row).toString().trimmed(), employee);
      for (const MapItem& item : run.map) {
        if (!item.fieldName.startsWith(QStringLiteral("FIELD_NO"))) continue;
        EXPECT_NEAR(sheet.Value(item.column + row).toDouble(),
                    run.employeeSums.value(employee).value(item.fieldName), 0.00005)
            << item.payItem.toStdString();
      }
    }
    // The row after the employees is the totals row: nobody appears twice.
    EXPECT_EQ(sheet.Value(QStringLiteral("A%1").arg(9 + run.employeesOfToPeriod.size())).toString(), "Total");
  }
  // The summary sheet keeps the range's title: it shows both periods.
  xlsx::Workbook workbook = xlsx::Workbook::Open(run.files[0]);
  EXPECT_EQ(workbook.Sheet(QStringLiteral("Pivot")).Value(QStringLiteral("A1")).toString(),
            "Payroll Register Report for Demo Title From Period : 202502 To 202503");
}

TEST(MappedWorkbooksDemo, ExcelMapIsCompleteAfterAVarianceRun) {
  MappedDemo& demo = MappedDemo::Get();
  ASSERT_GT(demo.variance.map.size(), 6);
  // Every item of the demo's map has a field of RP_HTRX that carries its figure.
  for (const MapItem& item : demo.variance.map) {
    SCOPED_TRACE(item.payItem.toStdString());
    EXPECT_FALSE(item.column.isEmpty());
    EXPECT_TRUE(item.fieldName.startsWith(QStringLiteral("FIELD_NO"))) << item.fieldName.toStdString();
  }
}

// The head count of each RP_HTRX period is the number of people paid in it: 1 for each employee
// paid in the period, whatever the number of runs, 0 for the others (a year-to-date row counts its
// own period, not the months before it).
TEST(MappedWorkbooksDemo, HeadCountIsThePeoplePaidInTheRowsPeriod) {
  MappedDemo& demo = MappedDemo::Get();
  const struct {
    const RunResult* run;
    QString period;
  } cases[] = {{&demo.variance, QStringLiteral("202502")},
               {&demo.variance, QStringLiteral("202503")},
               {&demo.ytd, QStringLiteral("202503")}};
  for (const auto& c : cases) {
    SCOPED_TRACE((c.run->files.value(0) + u' ' + c.period).toStdString());
    const QSet<QString>& paid = c.run->paid.value(c.period);
    const QHash<QString, double>& counted = c.run->headCounts.value(c.period);
    ASSERT_GT(paid.size(), 0);
    ASSERT_FALSE(counted.isEmpty()) << "no head-count field";
    double total = 0;
    for (auto it = counted.begin(); it != counted.end(); ++it) {
      SCOPED_TRACE(it.key().toStdString());
      EXPECT_EQ(it.value(), paid.contains(it.key()) ? 1.0 : 0.0);
      total += it.value();
    }
    EXPECT_EQ(total, paid.size());
  }
}

TEST(MappedWorkbooksDemo, YearToDateWorkbookShowsTheHeadCountOfEachRow) {
  if (SofficeMissing()) GTEST_SKIP() << "soffice is not installed";
  MappedDemo& demo = MappedDemo::Get();
  QString column;
  for (const MapItem& item : demo.ytd.map)
    if (item.payItem == QStringLiteral("HCOUNT")) column = item.column;
  ASSERT_FALSE(column.isEmpty());
  const QList<QStringList> rows = FirstSheetThroughLibreOffice(demo.ytd.files.value(0));
  ASSERT_FALSE(rows.isEmpty()) << "LibreOffice could not load it";
  EXPECT_EQ(rows.value(7).value(ColumnIndex(column)), QStringLiteral("Headcount"));
  const QSet<QString>& paid = demo.ytd.paid.value(QStringLiteral("202503"));
  const int last = 8 + demo.ytd.recordsOfToPeriod;
  int employees = 0;
  for (int row = 9; row <= last; ++row) {
    const QString employee = rows.value(row - 1).value(0);
    SCOPED_TRACE(employee.toStdString());
    EXPECT_EQ(NumberAt(rows, row, column), std::optional<double>(paid.contains(employee) ? 1 : 0));
    ++employees;
  }
  EXPECT_GT(employees, 0);
  EXPECT_EQ(NumberAt(rows, last + 1, column), std::optional<double>(paid.size()));
}

TEST(MappedWorkbooksDemo, FilledWorkbooksShowTheFieldTotalsOfTheToPeriod) {
  if (SofficeMissing()) GTEST_SKIP() << "soffice is not installed";
  MappedDemo& demo = MappedDemo::Get();
  for (const RunResult* run : {&demo.variance, &demo.ytd}) {
    const QString workbook = run->files.value(0);
    SCOPED_TRACE(workbook.toStdString());
    ASSERT_GT(run->recordsOfToPeriod, 0);
    const QList<QStringList> rows = FirstSheetThroughLibreOffice(workbook);
    ASSERT_FALSE(rows.isEmpty()) << "LibreOffice could not load it";
    // The records fill rows 9 onwards; the totals row follows them.
    ExpectColumnTotals(*run, rows, 9 + RowsOfToPeriod(*run, demo), QStringLiteral("202503"));
  }
  const QList<QStringList> ytd = FirstSheetThroughLibreOffice(demo.ytd.files.value(0));
  ASSERT_GE(ytd.size(), 2);
  EXPECT_EQ(ytd[1].value(1), QStringLiteral("Mar 25 YTD Payroll Report"));
}

TEST(MappedWorkbooksDemo, VarianceWorkbookShowsBothPeriodsTotals) {
  if (SofficeMissing()) GTEST_SKIP() << "soffice is not installed";
  MappedDemo& demo = MappedDemo::Get();
  const QList<QStringList> rows = FirstSheetThroughLibreOffice(demo.variance.files.value(1));
  ASSERT_FALSE(rows.isEmpty()) << "LibreOffice could not load it";
  ASSERT_GE(rows.size(), 2);
  EXPECT_EQ(rows[1].value(1), QStringLiteral("Feb 25 Vs Mar 25 Variance Report"));
  const int t = RowWithText(rows, QStringLiteral("Feb 25 Total"));
  ASSERT_GT(t, 9);
  EXPECT_EQ(RowWithText(rows, QStringLiteral("Mar 25 Total")), t + 1);
  EXPECT_EQ(RowWithText(rows, QStringLiteral("Difference")), t + 2);
  EXPECT_EQ(RowWithText(rows, QStringLiteral("Variance due to:")), t + 5);
  ExpectColumnTotals(demo.variance, rows, t, QStringLiteral("202502"));
  ExpectColumnTotals(demo.variance, rows, t + 1, QStringLiteral("202503"));
}

// The number format code of every cell format of a saved workbook ("General" for none).
QStringList CellFormatCodes(xlsx::Workbook& workbook) {
  pugi::xml_document styles;
  xlsx::ParseXml(styles, workbook.Parts().Data(QStringLiteral("xl/styles.xml")), QStringLiteral("styles"));
  QHash<int, QString> codes = {{0, "General"}, {1, "0"}, {2, "0.00"}, {4, "#,##0.00"}};
  for (pugi::xml_node f = styles.document_element().child("numFmts").child("numFmt"); f; f = f.next_sibling())
    codes.insert(f.attribute("numFmtId").as_int(), QString::fromUtf8(f.attribute("formatCode").value()));
  QStringList result;
  for (pugi::xml_node xf = styles.document_element().child("cellXfs").child("xf"); xf; xf = xf.next_sibling())
    result << codes.value(xf.attribute("numFmtId").as_int(),
                          QStringLiteral("id %1").arg(xf.attribute("numFmtId").value()));
  return result;
}

// The three workbooks of the runs: kind 8's, the variance workbook, kind 9's.
QStringList AllWorkbooks(const MappedDemo& demo) {
  return {demo.variance.files.value(0), demo.variance.files.value(1), demo.ytd.files.value(0)};
}

// Amounts, the head count of the mapped items as a whole number ("0"), and the change of a pay item
// under "Variance due to:" as a percentage.
TEST(MappedWorkbooksDemo, EveryAmountCellCarriesAnAmountFormat) {
  const QStringList amountFormats = {"#,##0.00", "#,###0.00", "0.00", "0", "0.0%"};
  for (const QString& path : AllWorkbooks(MappedDemo::Get())) {
    SCOPED_TRACE(path.toStdString());
    xlsx::Workbook workbook = xlsx::Workbook::Open(path);
    const QStringList codes = CellFormatCodes(workbook);
    int amounts = 0;
    for (int s = 0; s < workbook.SheetCount(); ++s) {
      pugi::xml_document sheet;
      xlsx::ParseXml(sheet, workbook.Parts().Data(workbook.SheetPartName(s)), workbook.SheetName(s));
      for (pugi::xml_node row = sheet.document_element().child("sheetData").child("row"); row;
           row = row.next_sibling()) {
        for (pugi::xml_node cell = row.child("c"); cell; cell = cell.next_sibling()) {
          const std::string_view type = cell.attribute("t").value();
          if (!cell.child("v") || !(type.empty() || type == "n")) continue;  // texts and empty cells
          ++amounts;
          const QString code = codes.value(cell.attribute("s").as_int());
          // The reconciliation's percent changes are the one other figure.
          if (workbook.SheetName(s) == QLatin1String("Reconciliation") && code == QLatin1String("0.0%"))
            continue;
          EXPECT_TRUE(amountFormats.contains(code))
              << workbook.SheetName(s).toStdString() << "!" << cell.attribute("r").value() << " shows "
              << code.toStdString();
          // Only a whole number is shown without decimals.
          const double value = cell.child("v").text().as_double();
          if (code == QStringLiteral("0")) {
            EXPECT_EQ(value, std::trunc(value))
                << workbook.SheetName(s).toStdString() << "!" << cell.attribute("r").value();
          }
        }
      }
    }
    EXPECT_GT(amounts, 100);
  }
}

TEST(MappedWorkbooksDemo, WorkbooksAreSchemaValid) {
  const QString schemas = OoxmlSchemaFolder();
  if (schemas.isEmpty()) GTEST_SKIP() << kNoSchemaFolder;
  for (const QString& path : AllWorkbooks(MappedDemo::Get())) {
    SCOPED_TRACE(path.toStdString());
    const QStringList errors = OoxmlSchemaErrors(path, schemas);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  }
}

// Printed, every page shows the names beside the amounts and the captions above them; on screen the
// same stays in view; each amount column is wide enough for its largest figure.
TEST(MappedWorkbooksDemo, FirstSheetKeepsNamesAndCaptionsWithTheAmounts) {
  MappedDemo& demo = MappedDemo::Get();
  const struct {
    const QString* path;
    const RunResult* run;
    QString footerTitle;
  } cases[] = {
      {&demo.variance.files[0], &demo.variance,
       "Payroll Register Report for Demo Title as at Period : 202503"},
      {&demo.variance.files[1], &demo.variance, "Feb 25 Vs Mar 25 Variance Report"},
      {&demo.ytd.files[0], &demo.ytd, "Mar 25 YTD Payroll Report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path->toStdString());
    xlsx::Workbook workbook = xlsx::Workbook::Open(*c.path);
    EXPECT_EQ(xlsx::PrintTitles(workbook, 0), QStringLiteral("Sheet1!$A:$D,Sheet1!$8:$8"));
    pugi::xml_document sheetXml;
    xlsx::ParseXml(sheetXml, workbook.Parts().Data(workbook.SheetPartName(0)), QStringLiteral("Sheet1"));
    pugi::xml_node root = sheetXml.document_element();
    pugi::xml_node pane = root.child("sheetViews").child("sheetView").child("pane");
    EXPECT_STREQ(pane.attribute("topLeftCell").value(), "E9");
    EXPECT_STREQ(pane.attribute("state").value(), "frozen");
    EXPECT_STREQ(root.child("pageSetup").attribute("orientation").value(), "landscape");
    EXPECT_EQ(QString::fromUtf8(root.child("headerFooter").child_value("oddFooter")),
              QStringLiteral("&L") + c.footerTitle + QStringLiteral("&RPage &P of &N"));

    xlsx::Worksheet& sheet = workbook.Sheet(0);
    const int totalsRow = 9 + RowsOfToPeriod(*c.run, demo);
    for (const MapItem& item : c.run->map) {
      SCOPED_TRACE(item.payItem.toStdString());
      const double width = xlsx::ColumnWidth(sheet, item.column);
      // Wide enough for the totals (and so for each employee's amount below them).
      for (int row = totalsRow; row <= totalsRow + 3; ++row) {
        const QVariant value = sheet.Value(item.column + QString::number(row));
        if (value.typeId() != QMetaType::Double) continue;
        EXPECT_GE(width, outputs::AmountWidth(Currency::FromDouble(value.toDouble())))
            << item.column.toStdString() << row << " = " << value.toDouble();
      }
      EXPECT_GE(width, outputs::CaptionWidth(sheet.Value(item.column + u'8').toString()));
    }
  }
}

TEST(MappedWorkbooksDemo, PivotSheetSummarisesThePayItemsPerPeriod) {
  MappedDemo& demo = MappedDemo::Get();
  const struct {
    const QString* path;
    const RunResult* run;
    QString caption;
    QStringList headers;  // from C4
    QStringList periods;  // whose sums the columns hold
  } cases[] = {
      {&demo.variance.files[0],
       &demo.variance,
       "Totals per pay item by period, Feb 25 to Mar 25",
       {"Feb 25", "Mar 25", "Total"},
       {"202502", "202503"}},
      {&demo.ytd.files[0],
       &demo.ytd,
       "Year-to-date totals per pay item, Jan 25 to Mar 25",
       {"YTD Mar 25"},
       {"202503"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path->toStdString());
    xlsx::Workbook workbook = xlsx::Workbook::Open(*c.path);
    EXPECT_EQ(workbook.ActiveSheet(), QStringLiteral("Pivot"));
    xlsx::Worksheet& pivot = workbook.Sheet(QStringLiteral("Pivot"));
    EXPECT_TRUE(
        pivot.Value("A1").toString().startsWith(QStringLiteral("Payroll Register Report for Demo Title")));
    EXPECT_EQ(pivot.Value("A2").toString(), c.caption);
    EXPECT_EQ(pivot.Value("A4").toString(), QStringLiteral("Pay Item"));
    for (int h = 0; h < c.headers.size(); ++h)
      EXPECT_EQ(pivot.Value(xlsx::CellAddress{4, h + 3}.ToString()).toString(), c.headers[h]);
    // One row per mapped item with a field, each total equal to RP_HTRX's sum of the period.
    QHash<QString, QString> fieldOfItem;
    for (const MapItem& item : c.run->map)
      if (item.fieldName.startsWith(QStringLiteral("FIELD_NO")))
        fieldOfItem.insert(item.payItem, item.fieldName);
    int row = 5;
    for (; !pivot.Value(QStringLiteral("B%1").arg(row)).isNull(); ++row) {
      const QString payItem = pivot.Value(QStringLiteral("B%1").arg(row)).toString();
      SCOPED_TRACE(payItem.toStdString());
      ASSERT_TRUE(fieldOfItem.contains(payItem));
      Currency rangeTotal;
      for (int p = 0; p < c.periods.size(); ++p) {
        const double expected = c.run->sums.value(c.periods[p] + u'/' + fieldOfItem.value(payItem));
        EXPECT_NEAR(pivot.Value(xlsx::CellAddress{row, p + 3}.ToString()).toDouble(), expected, 0.00005);
        rangeTotal += Currency::FromDouble(expected);
      }
      if (c.periods.size() > 1) {
        const QVariant total =
            pivot.Value(xlsx::CellAddress{row, static_cast<int>(c.periods.size()) + 3}.ToString());
        if (payItem == QLatin1String("HCOUNT"))
          EXPECT_TRUE(total.isNull()) << "a head count has no total over periods";
        else
          EXPECT_NEAR(total.toDouble(), rangeTotal.ToDouble(), 0.00005);
      }
    }
    EXPECT_EQ(row - 5, fieldOfItem.size());
    EXPECT_EQ(pivot.Value("B5").toString(), QStringLiteral("GROSS_WAGE"));  // in the columns' order
    EXPECT_EQ(xlsx::PrintTitles(workbook, 1), QStringLiteral("Pivot!$A:$B,Pivot!$4:$4"));
  }
}

TEST(MappedWorkbooksDemo, VarianceChartShowsTheLargestDifferencesFirst) {
  MappedDemo& demo = MappedDemo::Get();
  xlsx::Workbook workbook = xlsx::Workbook::Open(demo.variance.files.value(1));
  ASSERT_GE(workbook.SheetIndex(QStringLiteral("Chart")), 0);
  xlsx::Worksheet& chart = workbook.Sheet(QStringLiteral("Chart"));
  EXPECT_EQ(chart.Value("A4").toString(), QStringLiteral("Pay Item"));
  EXPECT_EQ(chart.Value("D4").toString(), QStringLiteral("Difference"));
  int rows = 0;
  double previous = std::numeric_limits<double>::max();
  for (int row = 5; !chart.Value(QStringLiteral("A%1").arg(row)).isNull(); ++row, ++rows) {
    const QString item = chart.Value(QStringLiteral("A%1").arg(row)).toString();
    SCOPED_TRACE(item.toStdString());
    EXPECT_NE(item, QStringLiteral("Gross Wages"));
    EXPECT_NE(item, QStringLiteral("Nett Wages"));
    const double from = chart.Value(QStringLiteral("B%1").arg(row)).toDouble();
    const double to = chart.Value(QStringLiteral("C%1").arg(row)).toDouble();
    const double difference = chart.Value(QStringLiteral("D%1").arg(row)).toDouble();
    EXPECT_NEAR(to - from, difference, 0.00005);
    EXPECT_NE(difference, 0.0);
    EXPECT_LE(std::abs(difference), previous + 0.00005);
    previous = std::abs(difference);
  }
  EXPECT_GT(rows, 2);
  EXPECT_LE(rows, 10);
  const QString sheetPart = workbook.SheetPartName(workbook.SheetIndex(QStringLiteral("Chart")));
  const QVector<xlsx::Relationship> drawings =
      workbook.Parts().RelationshipsOf(sheetPart).OfType(xlsx::reltype::kDrawing);
  ASSERT_EQ(drawings.size(), 1);
  const QString drawing = xlsx::Relationships::ResolveTarget(sheetPart, drawings[0].target);
  const QVector<xlsx::Relationship> charts =
      workbook.Parts().RelationshipsOf(drawing).OfType(xlsx::reltype::kChart);
  ASSERT_EQ(charts.size(), 1);
  const QByteArray part =
      workbook.Parts().Data(xlsx::Relationships::ResolveTarget(drawing, charts[0].target));
  EXPECT_TRUE(part.contains(QStringLiteral("<c:f>Chart!$D$5:$D$%1</c:f>").arg(4 + rows).toUtf8()));
  EXPECT_TRUE(part.contains("<c:barDir val=\"bar\"/>"));
}

}  // namespace
}  // namespace tarno::test
