// Whole runs of the pivot kinds on a small demo company: every workbook saved where the reports
// root says, sound as a package and valid against the schemas, loaded by openpyxl, its stored pivot
// cells adding up to the sum of the operator's RPTRX amounts without a refresh, and the same cells
// as LibreOffice computes when it rebuilds the pivot; the CSV variant; and the failures that must
// leave nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "base/TextUtils.h"
#include "common/OoxmlSchemaCheck.h"
#include "common/TestSupport.h"
#include "context/DataModule.h"
#include "context/ScopedInstallation.h"
#include "context/Settings.h"
#include "db/Connection.h"
#include "demo/DemoCompany.h"
#include "entry/BatchSession.h"
#include "extraction/ReportTablesTestSupport.h"
#include "outputs/CodePage.h"
#include "outputs/TFormTarnoExel.h"
#include "run/ReportKinds.h"
#include "run/RunChoices.h"
#include "xlsx/Package.h"
#include "xlsx/Workbook.h"

namespace tarno::test {
namespace {

const QString kUser = QStringLiteral("ADMIN");
const QString kPeriod = QStringLiteral("202503");
constexpr int kFolderNo = 7;

// One demo company for the whole program: creating it is the slow part.
class DemoCompanyEnvironment {
 public:
  static DemoCompanyEnvironment& Get() {
    static DemoCompanyEnvironment instance;
    return instance;
  }
  QString database;
  QString company;  // PAYPARA1's COMPANY of the year

 private:
  DemoCompanyEnvironment() {
    database = ScratchFolder(QStringLiteral("demo")) + QStringLiteral("/company.db");
    demo::DemoOptions options;
    options.employees = 30;
    options.year = 2025;
    options.seed = 11;
    demo::CreateDemoCompany(database, options);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-reader"));
    db.setDatabaseName(database);
    db.open();
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT COMPANY FROM PAYPARA1 WHERE \"YEAR\" = 2025"));
    if (query.next()) company = query.value(0).toString().trimmed();
  }
};

BatchContext ContextFor(const QString& database, const QString& reportsRoot,
                        const QString& templates = BinaryPath(QStringLiteral("bin/RPT"))) {
  BatchContext context;
  context.databasePath = database;
  context.userId = kUser;
  context.payYear = 2025;
  context.payMonth = 3;
  context.reportFolderNo = kFolderNo;
  context.companyTitle = QStringLiteral("Demo / Title");
  context.reportsRoot = reportsRoot;
  context.templates = templates;
  return context;
}

RunChoices ChoicesFor(int kind, bool csv = false, const QString& from = kPeriod) {
  RunChoices choices;
  choices.periodFrom = from;
  choices.periodTo = kPeriod;
  choices.reportKind = kind;
  choices.exportCsv = csv;
  return choices;
}

QStringList Process(const BatchContext& context, const RunChoices& choices) {
  BatchSession session(context);
  return session.Process(session.Request(RunMode::Workbook, choices));
}

// The operator's RPTRX amounts of the period, summed exactly, and the pivot query's record count.
struct Expected {
  Currency total;
  int records = 0;
};

// headCountApart: the run's workbook leaves the head-count rows out (the summary by period over
// more than one period shows its people beside the pivot instead).
Expected ExpectedOf(const QString& database, const QString& from = kPeriod, bool headCountApart = false) {
  Expected expected;
  db::Connection connection;
  connection.SetConnectPath(database);
  connection.SetConnected(true);
  // The encrypted tables read with the module's table password, as a run reads them.
  connection.SetTablePassword(TDataModule1::GetTablePassword());
  QSqlQuery query(connection.Database());
  query.prepare(QStringLiteral(
      "SELECT RPTRX.AMOUNT, RPTRX.PAYCODE FROM RPTRX, EMPLOYEE, EMPSERV WHERE EMPLOYEE.EMP_NO = "
      "RPTRX.EMPCODE "
      "AND EMPSERV.EMP_NO = EMPLOYEE.EMP_NO AND EMPSERV.USERID = ? AND RPTRX.PERIOD >= ? AND RPTRX.PERIOD <= "
      "?"));
  query.addBindValue(kUser);
  query.addBindValue(from);
  query.addBindValue(kPeriod);
  query.exec();
  while (query.next()) {
    if (headCountApart && query.value(1).toString().trimmed() == QLatin1String("HCOUNT")) continue;
    expected.total += Currency::FromDouble(query.value(0).toDouble());
  }
  RunChoices state;
  outputs::TFormTarnoExel form(connection, TemplatesFolder() + u'/' + state.ReportKindValue(),
                               state.costCentreBreakdown, kUser);
  form.qryAll.SetParam(QStringLiteral("PERIOD1"), from);
  form.qryAll.SetParam(QStringLiteral("PERIOD2"), kPeriod);
  form.qryAll.Open();
  for (; !form.qryAll.Eof(); form.qryAll.Next()) {
    if (!headCountApart || form.qryAll.FieldAsString(QStringLiteral("PAYCODE")).trimmed() != "HCOUNT")
      ++expected.records;
  }
  form.qryAll.Close();
  return expected;
}

QJsonObject CheckWorkbook(const QString& path, const QString& title, const QString& pivotCsv = QString()) {
  QProcess python;
  QStringList arguments{SourcePath(QStringLiteral("tests/outputs/PivotWorkbookCheck.py")), path, title};
  if (!pivotCsv.isEmpty()) arguments << pivotCsv;
  python.start(QStringLiteral("/usr/bin/python3"), arguments);
  python.waitForFinished(120000);
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Splits a CSV line of LibreOffice's export (comma, double quotes).
QStringList SplitCsvLine(const QString& line) {
  QStringList cells;
  QString cell;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar ch = line.at(i);
    if (quoted) {
      if (ch == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
        cell += u'"';
        ++i;
      } else if (ch == u'"') {
        quoted = false;
      } else {
        cell += ch;
      }
    } else if (ch == u'"') {
      quoted = true;
    } else if (ch == u',') {
      cells << cell;
      cell.clear();
    } else {
      cell += ch;
    }
  }
  cells << cell;
  return cells;
}

// The grand total of a pivot sheet exported as CSV, exactly: the sum of the numbers on the line
// whose first non-empty cell is the grand-total caption (the totals of each column), or, where the
// table has no such line, of the column headed by that caption (the total of each line). LibreOffice
// and Excel name the caption differently.
std::optional<Currency> GrandTotal(const QString& csvPath) {
  QFile file(csvPath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  auto isCaption = [](const QString& cell) {
    return cell.trimmed() == QStringLiteral("Total Result") ||
           cell.trimmed() == QStringLiteral("Grand Total");
  };
  auto add = [](Currency& sum, const QString& cell) {
    bool ok = false;
    const double value = cell.trimmed().toDouble(&ok);
    if (ok) sum += Currency::FromDouble(value);
  };
  qsizetype totalColumn = -1;
  Currency columnSum;
  for (const QString& line : lines) {
    const QStringList cells = SplitCsvLine(line.trimmed());
    auto first =
        std::find_if(cells.begin(), cells.end(), [](const QString& c) { return !c.trimmed().isEmpty(); });
    if (first == cells.end()) {
      // The pivot ends at its first empty line; what stands below it (the summary's line of people
      // paid) is no part of its total.
      if (totalColumn >= 0) break;
      continue;
    }
    if (isCaption(*first)) {
      Currency sum;
      for (auto cell = first + 1; cell != cells.end(); ++cell) add(sum, *cell);
      return sum;
    }
    if (totalColumn >= 0 && totalColumn < cells.size()) add(columnSum, cells[totalColumn]);
    for (qsizetype c = cells.size() - 1; c >= 0 && totalColumn < 0; --c) {
      if (!cells[c].trimmed().isEmpty()) {
        if (isCaption(cells[c])) totalColumn = c;
        break;
      }
    }
  }
  if (totalColumn >= 0) return columnSum;
  return std::nullopt;
}

// The pivot kinds run once on the demo company, each over its own RPTRX: the workbooks and what
// their pivots must add up to.
class PivotRuns {
 public:
  static PivotRuns& Get() {
    static PivotRuns instance;
    return instance;
  }
  QStringList workbooks;
  std::vector<Expected> expected;
  QString folder;
  QString error;  // why the runs did not complete

 private:
  PivotRuns() {
    DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
    const QString root = ScratchFolder(QStringLiteral("reports-all")) + QStringLiteral("/REPORTS");
    folder = root + u'/' + CleanCompanyName(demo.company) + u'/' + QString::number(kFolderNo);
    // Kind 4 (pay items by period) runs over two periods, the others over one; kind 7 (departments
    // and cost centres) with the cost-centre breakdown.
    for (const ReportKindItem& item : kReportKinds) {
      if (item.index > 7) continue;
      const QString from = item.index == 4 ? QStringLiteral("202502") : kPeriod;
      RunChoices choices = ChoicesFor(item.index, false, from);
      choices.costCentreBreakdown = item.index == 7;  // rows split by cost centre add up all the same
      const QStringList written = Process(ContextFor(demo.database, root), choices);
      const QString path = folder + u'/' + QString::fromLatin1(item.displayText) + QStringLiteral(".xlsx");
      if (written != QStringList({path})) {
        error = QStringLiteral("kind %1 wrote %2").arg(item.index).arg(written.join(u' '));
        return;
      }
      workbooks << path;
      // Each run starts from an empty RPTRX, so the figures are taken before the next run.
      expected.push_back(ExpectedOf(demo.database, from, !item.pivot.payItemsAreColumns && from != kPeriod));
    }
  }
};

QString TitleOfKind(int index) {
  return index == 4
             ? QStringLiteral("Payroll Register Report for Demo / Title From Period : 202502 To 202503")
             : QStringLiteral("Payroll Register Report for Demo / Title as at Period : 202503");
}

TEST(RunOutputsTest, EveryPivotKindGivesASoundWorkbookWhosePivotAddsUp) {
  PivotRuns& runs = PivotRuns::Get();
  ASSERT_TRUE(runs.error.isEmpty()) << runs.error.toStdString();
  ASSERT_EQ(runs.workbooks.size(), 8);
  for (const Expected& expected : runs.expected) {
    ASSERT_GT(expected.records, 0);
    ASSERT_FALSE(expected.total.IsZero());
  }
  // Nothing beside the workbooks: no temporary or half-written file.
  EXPECT_EQ(QDir(runs.folder).entryList(QDir::Files).size(), runs.workbooks.size());

  // LibreOffice rebuilds every pivot from the written rows when it opens the workbook; its Pivot
  // sheets are what the stored cells must equal.
  QStringList pivotCsvs;
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  QString officeErrors;
  if (!soffice.isEmpty()) {
    const QString work = ScratchFolder(QStringLiteral("lo"));
    QStringList inputs;
    for (int i = 0; i < runs.workbooks.size(); ++i) {
      const QString copy = work + QStringLiteral("/kind%1.xlsx").arg(i);
      ASSERT_TRUE(QFile::copy(runs.workbooks[i], copy));
      inputs << copy;
      pivotCsvs << work + QStringLiteral("/csv/kind%1-Pivot.csv").arg(i);
    }
    QProcess office;
    office.setWorkingDirectory(work);
    office.start(
        soffice,
        QStringList{QStringLiteral("-env:UserInstallation=file://") + work + QStringLiteral("/profile"),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,"
                                   "false,-1"),
                    QStringLiteral("--outdir"), work + QStringLiteral("/csv")} +
            inputs);
    ASSERT_TRUE(office.waitForFinished(300000));
    officeErrors = QString::fromUtf8(office.readAllStandardError());
  }

  for (int i = 0; i < runs.workbooks.size(); ++i) {
    const QString& path = runs.workbooks[i];
    SCOPED_TRACE(path.toStdString());
    const Expected& expected = runs.expected[i];
    const QString pivotCsv = pivotCsvs.value(i);
    if (!pivotCsv.isEmpty()) {
      ASSERT_TRUE(QFileInfo(pivotCsv).isFile())
          << "LibreOffice wrote no Pivot sheet: " << officeErrors.toStdString();
    }
    const QJsonObject report = CheckWorkbook(path, TitleOfKind(i), pivotCsv);
    ASSERT_FALSE(report.isEmpty()) << "the checker printed nothing";
    for (const QJsonValue& problem : report["problems"].toArray())
      ADD_FAILURE() << problem.toString().toStdString();
    EXPECT_EQ(report["openpyxl"].toString(), QStringLiteral("ok"));
    EXPECT_EQ(report["activeSheet"].toString(), QStringLiteral("Pivot"));
    EXPECT_TRUE(report["titleFound"].toBool()) << TitleOfKind(i).toStdString();
    // "SourceRange" is the header row and one row per record, every one of them written.
    EXPECT_EQ(report["rangeRows"].toInt(), expected.records + 1);
    EXPECT_EQ(report["filledRows"].toInt(), expected.records);
    // Every amount, in the data and in the pivot, carries a number format.
    EXPECT_EQ(report["unformattedNumbers"].toInt(), 0);
    // Each pay item in the pivot in the format of what it measures: amounts with separators, days
    // two decimals, the head count whole, one format per item. The data rows keep the amount format:
    // LibreOffice gives the pivot it rebuilds the format of the column's cells (the last one's).
    const QJsonObject pivotFormats = report["pivotItemFormats"].toObject();
    const QJsonObject dataFormats = report["dataItemFormats"].toObject();
    const struct {
      const char* item;
      const char* format;
    } knownItems[] = {{"1000-BASIC", "#,##0.00"},
                      {"6002-NETT WAGE", "#,##0.00"},
                      // Split over cost centres (kind 7's run) a head count of 1 becomes 0.6 and 0.4.
                      {"9990-HeadCount", i == 7 ? "0.00" : "0"},
                      {"9991-WORKING DAY", "0.00"}};
    for (const auto& known : knownItems) {
      const QString item = QLatin1String(known.item);
      // Kind 4 runs over two months: its head count is a line of people beside the pivot.
      if (i == 4 && item == QLatin1String("9990-HeadCount")) {
        EXPECT_FALSE(pivotFormats.contains(item));
        continue;
      }
      EXPECT_EQ(pivotFormats[item].toArray(), QJsonArray{QLatin1String(known.format)})
          << known.item << ": " << QJsonDocument(pivotFormats[item].toArray()).toJson().toStdString();
    }
    ASSERT_FALSE(pivotFormats.isEmpty());
    for (auto item = pivotFormats.begin(); item != pivotFormats.end(); ++item) {
      EXPECT_EQ(item.value().toArray().size(), 1) << item.key().toStdString();
      EXPECT_EQ(dataFormats[item.key()].toArray(), QJsonArray{QStringLiteral("#,##0.00")})
          << item.key().toStdString();
    }

    // A reader that does not refresh pivots finds the total in the stored cells: on the grand total
    // line where the columns are pay items, in the grand total column where the lines are.
    ASSERT_EQ(report["pivotTables"].toInt(), 1);
    ASSERT_TRUE(report.contains("storedTotal")) << "the pivot has no grand total";
    if (i == 4) {
      EXPECT_FALSE(report.contains("grandTotalLine")) << "pay items are added across in kind 4";
      EXPECT_EQ(report["grandTotalColumn"].toString(), QStringLiteral("Grand Total"));
    } else {
      EXPECT_EQ(report["grandTotalLine"].toString(), QStringLiteral("Grand Total"));
    }
    EXPECT_EQ(Currency::FromString(report["storedTotal"].toString()), expected.total)
        << report["storedTotal"].toString().toStdString() << " against "
        << expected.total.ToString().toStdString();

    // LibreOffice computes the same total, and the same cells everywhere on the sheet.
    if (pivotCsv.isEmpty()) continue;
    EXPECT_GT(report["csvCompared"].toInt(), 0);
    EXPECT_EQ(report["csvMismatches"].toInt(), 0);
    const std::optional<Currency> total = GrandTotal(pivotCsv);
    ASSERT_TRUE(total.has_value()) << "no grand total in " << pivotCsv.toStdString();
    EXPECT_EQ(*total, expected.total)
        << total->ToString().toStdString() << " against " << expected.total.ToString().toStdString();
  }
  if (soffice.isEmpty())
    GTEST_SKIP() << "soffice is not installed: the stored pivots were not compared with "
                    "LibreOffice's";
}

TEST(RunOutputsTest, EveryPivotKindIsValidAgainstTheSchemas) {
  const QString schemas = OoxmlSchemaFolder();
  if (schemas.isEmpty()) GTEST_SKIP() << kNoSchemaFolder;
  PivotRuns& runs = PivotRuns::Get();
  ASSERT_TRUE(runs.error.isEmpty()) << runs.error.toStdString();
  for (const QString& path : runs.workbooks) {
    SCOPED_TRACE(path.toStdString());
    const QStringList errors = OoxmlSchemaErrors(path, schemas);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  }
}

// A host that passes no company title: every heading names the company of PAYPARA1, in the
// pivot and mapped workbooks' titles and in the summary's chart.
TEST(RunOutputsTest, WithoutACompanyTitleEveryHeadingNamesTheParameterTablesCompany) {
  DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
  ASSERT_FALSE(demo.company.isEmpty());
  const QString root = ScratchFolder(QStringLiteral("reports-untitled"));
  BatchContext context = ContextFor(demo.database, root);
  context.companyTitle.clear();
  const QString range = QStringLiteral("Payroll Register Report for %1 From Period : 202502 To 202503");
  const struct {
    int kind;
    const char* sheet;
    const char* cell;
  } headings[] = {{0, "Pivot", "A1"}, {0, "Data", "A1"},  {4, "Pivot", "A1"},
                  {4, "Chart", "A1"}, {8, "Pivot", "A1"}, {9, "Pivot", "A1"}};
  QMap<int, QStringList> written;
  for (const auto& heading : headings) {
    SCOPED_TRACE(heading.kind);
    if (!written.contains(heading.kind)) {
      RecordingInterface ui;
      written[heading.kind] = Process(context, ChoicesFor(heading.kind, false, QStringLiteral("202502")));
      ASSERT_FALSE(written[heading.kind].isEmpty());
    }
    xlsx::Workbook workbook =
        xlsx::Workbook::Open(written[heading.kind].first(), xlsx::ReadLimits::OwnOutput());
    EXPECT_EQ(workbook.Sheet(QLatin1String(heading.sheet)).Value(QLatin1String(heading.cell)).toString(),
              range.arg(demo.company))
        << heading.sheet << "!" << heading.cell;
  }
}

TEST(RunOutputsTest, CsvRunWritesTheGridAndTellsTheOperator) {
  DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
  const QString root = ScratchFolder(QStringLiteral("reports-csv"));
  RecordingInterface ui;
  const QStringList written = Process(ContextFor(demo.database, root), ChoicesFor(3, true));
  const QString folder = root + u'/' + CleanCompanyName(demo.company) + u'/' + QString::number(kFolderNo);
  const QString path = folder + QStringLiteral("/Payroll Analysis Report (Code+Desc).csv");
  ASSERT_EQ(written, QStringList({path}));
  EXPECT_EQ(ui.offered, QStringList({path}));
  EXPECT_TRUE(ui.messages.contains(QStringLiteral("Prepare CSV file!")));
  EXPECT_TRUE(ui.messages.contains(QStringLiteral("- EXPORTS CSV FORMAT COMPLETED")));
  EXPECT_LT(ui.messages.indexOf(QStringLiteral("Prepare CSV file!")),
            ui.messages.indexOf(QStringLiteral("- EXPORTS CSV FORMAT COMPLETED")));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = outputs::DecodeWindows1252(file.readAll());
  ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
  QStringList lines = text.split(QStringLiteral("\r\n"));
  lines.removeLast();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(),
            QStringLiteral("COMPANY_CODE,PERIOD,COST_CENTRE_CODE,COSTCENTRE_CODE,DEPARTMENT_CODE,"
                           "DESCRIPTION,EMP_NO,EMP_NAME,AMOUNT,YTDAMOUNT"));
  const Expected expected = ExpectedOf(demo.database);
  EXPECT_EQ(lines.size() - 1, expected.records);
  Currency total;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList cells = SplitCsvLine(lines[i]);
    ASSERT_EQ(cells.size(), 10) << lines[i].toStdString();
    EXPECT_EQ(cells[1], kPeriod);
    total += Currency::FromString(cells[8]);
  }
  EXPECT_EQ(total, expected.total);
}

// A template folder with one broken template in place of HISTORY1.XLSX.
QString TemplatesWith(const QString& name, void (*build)(const QString& path)) {
  const QString folder = ScratchFolder(name);
  build(folder + QStringLiteral("/HISTORY1.XLSX"));
  return folder;
}

void NoSourceRange(const QString& path) {
  xlsx::Workbook book = xlsx::Workbook::CreateNew(QStringLiteral("Data"));
  book.Sheet(0).SetText(QStringLiteral("A1"), QStringLiteral("=qryAll_EMP_NO"));
  book.AddSheet(QStringLiteral("Pivot"));
  book.SaveAs(path);
}

void NoPivotSheet(const QString& path) {
  xlsx::Workbook book = xlsx::Workbook::CreateNew(QStringLiteral("Data"));
  book.Sheet(0).SetText(QStringLiteral("A1"), QStringLiteral("EMP_NO"));
  book.Sheet(0).SetText(QStringLiteral("A2"), QStringLiteral("=qryAll_EMP_NO"));
  book.SetDefinedName(QStringLiteral("SourceRange"), QStringLiteral("Data!$A$1:$A$2"));
  book.SaveAs(path);
}

void NotAWorkbook(const QString& path) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("this is no zip file");
}

TEST(RunOutputsTest, BadTemplatesAndReportsRootsFailClearlyAndLeaveNothing) {
  DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
  const QString blocker = ScratchFolder(QStringLiteral("blocker")) + QStringLiteral("/a-file");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const struct {
    const char* name;
    QString templates;
    QString reportsRoot;  // empty: a fresh one
    QString named;        // the error text must contain this
  } cases[] = {
      {"missing template", ScratchFolder(QStringLiteral("empty-rpt")), QString(),
       QStringLiteral("HISTORY1.XLSX")},
      {"template without SourceRange", TemplatesWith(QStringLiteral("no-range"), NoSourceRange), QString(),
       QStringLiteral("SourceRange")},
      {"template without a Pivot sheet", TemplatesWith(QStringLiteral("no-pivot"), NoPivotSheet), QString(),
       QStringLiteral("Pivot")},
      {"template that is no workbook", TemplatesWith(QStringLiteral("no-zip"), NotAWorkbook), QString(),
       QStringLiteral("HISTORY1.XLSX")},
      {"reports root below a file", BinaryPath(QStringLiteral("bin/RPT")),
       blocker + QStringLiteral("/REPORTS"), QStringLiteral("a-file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = c.reportsRoot.isEmpty()
                             ? ScratchFolder(QStringLiteral("bad-root")) + QStringLiteral("/R")
                             : c.reportsRoot;
    try {
      Process(ContextFor(demo.database, root, c.templates), ChoicesFor(0));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(e.Text().contains(c.named)) << e.Text().toStdString();
    }
    // No workbook and no temporary file anywhere below the root.
    QStringList files;
    if (QFileInfo(root).isDir()) {
      QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) files << it.next();
    }
    EXPECT_TRUE(files.isEmpty()) << files.join(u' ').toStdString();
  }
}

TEST(RunOutputsTest, ATypedReportKindIsRefusedByName) {
  DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
  const QString root = ScratchFolder(QStringLiteral("typed")) + QStringLiteral("/R");
  RunChoices choices = ChoicesFor(-1);
  const auto before = ExpectedOf(demo.database).records;
  try {
    Process(ContextFor(demo.database, root), choices);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(e.Text().startsWith(QStringLiteral("Unknown report kind"))) << e.Text().toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(root));
  // Refused before the extraction: the report table holds the last complete run's rows, as they
  // were (a batch session empties it only inside its run's own transaction).
  EXPECT_EQ(ExpectedOf(demo.database).records, before);
}

// The built HISTORY1.XLSX with one part added or replaced, as a damaged or crafted copy would have it.
QString TemplatesWithPart(const QString& name, const QString& part, const QByteArray& content) {
  const QString folder = ScratchFolder(name);
  for (const ReportKindItem& item : kReportKinds)
    QFile::copy(BinaryPath(QStringLiteral("bin/RPT/")) + QString::fromLatin1(item.templateName),
                folder + u'/' + QString::fromLatin1(item.templateName));
  xlsx::Package package = xlsx::Package::Read(folder + QStringLiteral("/HISTORY1.XLSX"));
  package.SetData(part, content);
  package.Write(folder + QStringLiteral("/HISTORY1.XLSX"));
  return folder;
}

// Every file below a folder, hidden ones included, as paths relative to it.
QStringList FilesBelow(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
  files.sort();
  return files;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The reports written before a failed or stopped run are as they were (a working template that the
// run rebuilt is whole), and no temporary file of the run is left beside them (a lock file may be).
void ExpectLastGoodReportsKept(const QString& root, const QStringList& earlier, const QStringList& before,
                               bool workingTemplateRebuilt) {
  for (const QString& path : earlier) {
    if (workingTemplateRebuilt && path.endsWith(QStringLiteral("/Variance.xlsx"))) {
      EXPECT_NO_THROW(xlsx::Workbook::Open(path));
      continue;
    }
    EXPECT_EQ(ReadAll(path), "last good report of " + path.toUtf8()) << path.toStdString();
  }
  QStringList after = FilesBelow(root);
  after.removeIf([](const QString& f) { return f.endsWith(QStringLiteral(".lock")); });
  EXPECT_EQ(after, before);
}

TEST(RunOutputsTest, AFailedRunLeavesTheLastGoodReportAsItWas) {
  DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
  const QString rpt = BinaryPath(QStringLiteral("bin/RPT"));
  const QString kind0 = QStringLiteral("Payroll Analysis Report");
  const QString kind8 = QString::fromLatin1(kReportKinds[8].displayText);
  const QString varianceReport = QStringLiteral("Mar 25 Vs Mar 25 Variance Report.xlsx");
  const auto failSave = [](const QString& fileName) {
    return [fileName](const QString& target) {
      return QFileInfo(target).fileName() == fileName ? QStringLiteral("no space left on device") : QString();
    };
  };
  const struct {
    const char* name;
    int kind;
    bool csv;
    QString templates;
    std::function<QString(const QString&)> commitFailure;
    const char* named;  // the error text must contain this
    // The working template is prepared before the workbook: when the workbook's save fails, the
    // working template is a new, whole one.
    bool workingTemplateRebuilt = false;
  } cases[] = {
      {"template that is no workbook",
       0,
       false,
       TemplatesWith(QStringLiteral("keep-no-zip"), NotAWorkbook),
       {},
       "HISTORY1.XLSX"},
      {"template with an inflation bomb",
       0,
       false,
       TemplatesWithPart(QStringLiteral("keep-bomb"), QStringLiteral("xl/media/zeros.bin"),
                         QByteArray(64 << 20, '\0')),
       {},
       "more than 200 times"},
      {"template with a part outside the package",
       0,
       false,
       TemplatesWithPart(QStringLiteral("keep-unsafe"), QStringLiteral("../../evil.xml"), "<a/>"),
       {},
       "leaves its folder"},
      {"template with a document type declaration",
       0,
       false,
       TemplatesWithPart(
           QStringLiteral("keep-doctype"), QStringLiteral("xl/evil.xml"),
           "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"),
       {},
       "document type declaration"},
      {"workbook save fails", 0, false, rpt, failSave(kind0 + QStringLiteral(".xlsx")),
       "no space left on device"},
      {"CSV save fails: the workbook is not removed either", 0, true, rpt,
       failSave(kind0 + QStringLiteral(".csv")), "no space left on device"},
      {"kind 8 workbook save fails", 8, false, rpt, failSave(kind8 + QStringLiteral(".xlsx")),
       "no space left on device", true},
      {"working template save fails", 8, false, rpt, failSave(QStringLiteral("Variance.xlsx")),
       "no space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = ScratchFolder(QStringLiteral("keep")) + QStringLiteral("/R");
    const QString folder = root + u'/' + CleanCompanyName(demo.company) + u'/' + QString::number(kFolderNo);
    // The last good reports of every kind this case could touch.
    const QStringList earlier = {folder + u'/' + kind0 + QStringLiteral(".xlsx"),
                                 folder + u'/' + kind0 + QStringLiteral(".csv"),
                                 folder + u'/' + kind8 + QStringLiteral(".xlsx"),
                                 folder + u'/' + varianceReport, root + QStringLiteral("/Variance.xlsx")};
    for (const QString& path : earlier) WriteFile(path, "last good report of " + path.toUtf8());
    const QStringList before = FilesBelow(root);

    files::SetCommitFailureForTesting(c.commitFailure);
    try {
      Process(ContextFor(demo.database, root, c.templates), ChoicesFor(c.kind, c.csv));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.named))) << e.Text().toStdString();
    }
    files::SetCommitFailureForTesting({});

    ExpectLastGoodReportsKept(root, earlier, before, c.workingTemplateRebuilt);
  }
}

// The operator's stop request as a phase of the run sees it: a stop waiting for the statements
// (StopPending) from the start or once the extraction closed its progress, a confirmed request
// answered by the n-th step after that close, or one answered by the writing of the computed rows.
class PhaseStop final : public ProgressSink {
 public:
  bool pendingFromStart = false;
  bool pendingAfterClose = false;
  int stopAtStepAfterClose = 0;       // 0: never
  bool stopWhileRowsWritten = false;  // a confirmed request at the first step of the row writing
  int closes = 0;
  int stepsAfterClose = 0;
  bool writingRows = false;
  void ShowProgress(int, const QString& message) override {
    if (message.startsWith(QLatin1String("Writing the report rows"))) writingRows = true;
  }
  bool StepProgress() override {
    if (stopWhileRowsWritten && writingRows && closes == 0) return false;
    return !(closes > 0 && ++stepsAfterClose == stopAtStepAfterClose);
  }
  void CloseProgress() override { ++closes; }
  bool StopPending() override { return pendingFromStart || (pendingAfterClose && closes > 0); }
};

// A run stopped in any phase ends with StoppedError and leaves the last good reports as they were,
// with no temporary file beside them.
TEST(RunOutputsTest, AStopInEachPhaseLeavesTheLastGoodReportAsItWas) {
  DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
  const QString kind0 = QStringLiteral("Payroll Analysis Report");
  const QString kind8 = QString::fromLatin1(kReportKinds[8].displayText);
  const struct {
    const char* name;
    int kind;
    bool csv;
    bool pendingFromStart;
    bool pendingAfterClose;
    int stopAtStepAfterClose;
    const char* named;  // the error text contains this
    // The working template is prepared before the mapped workbook is filled: a stop after it
    // leaves a new, whole one.
    bool workingTemplateRebuilt = false;
    bool stopWhileRowsWritten = false;
  } cases[] = {
      {"a history statement of the extraction", 0, false, true, false, 0, "stopped at period 202503"},
      {"the writing of the computed rows, workbook", 0, false, false, false, 0,
       "while the computed report rows were being written, after 0 of", false, true},
      {"the writing of the computed rows, CSV", 0, true, false, false, 0,
       "while the computed report rows were being written, after 0 of", false, true},
      {"the writing of the variance kind's computed rows", 8, false, false, false, 0,
       "while the computed report rows were being written, after 0 of", false, true},
      {"the report's statement, workbook", 0, false, false, true, 0, "operator's request"},
      {"the report's statement, CSV", 0, true, false, true, 0, "operator's request"},
      {"between the workbook's records", 0, false, false, false, 1, "was stopped after 255 records"},
      {"between the CSV file's lines", 0, true, false, false, 1, "was stopped after 0 records"},
      {"the variance kind's statements after the extraction", 8, false, false, true, 0, "operator's request",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = ScratchFolder(QStringLiteral("stopped")) + QStringLiteral("/R");
    const QString folder = root + u'/' + CleanCompanyName(demo.company) + u'/' + QString::number(kFolderNo);
    const QStringList earlier = {
        folder + u'/' + kind0 + QStringLiteral(".xlsx"), folder + u'/' + kind0 + QStringLiteral(".csv"),
        folder + u'/' + kind8 + QStringLiteral(".xlsx"), root + QStringLiteral("/Variance.xlsx")};
    for (const QString& path : earlier) WriteFile(path, "last good report of " + path.toUtf8());
    const QStringList before = FilesBelow(root);

    PhaseStop progress;
    progress.pendingFromStart = c.pendingFromStart;
    progress.pendingAfterClose = c.pendingAfterClose;
    progress.stopAtStepAfterClose = c.stopAtStepAfterClose;
    progress.stopWhileRowsWritten = c.stopWhileRowsWritten;
    {
      ScopedProgressSink installed(progress);
      try {
        Process(ContextFor(demo.database, root), ChoicesFor(c.kind, c.csv));
        ADD_FAILURE() << "not stopped";
      } catch (const StoppedError& e) {
        EXPECT_TRUE(e.Text().contains(QLatin1String(c.named))) << e.Text().toStdString();
      }
    }
    ExpectLastGoodReportsKept(root, earlier, before, c.workingTemplateRebuilt);
  }
}

TEST(RunOutputsTest, ACsvRunRemovesTheWorkbookOfItsKindOnlyOnceTheCsvIsWritten) {
  DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
  const QString root = ScratchFolder(QStringLiteral("csv-pair")) + QStringLiteral("/R");
  const QString folder = root + u'/' + CleanCompanyName(demo.company) + u'/' + QString::number(kFolderNo);
  const QString workbook = folder + QStringLiteral("/Payroll Analysis Report.xlsx");
  WriteFile(workbook, "workbook of an earlier run");
  const QStringList written = Process(ContextFor(demo.database, root), ChoicesFor(0, true));
  EXPECT_EQ(written, QStringList({folder + QStringLiteral("/Payroll Analysis Report.csv")}));
  EXPECT_EQ(FilesBelow(root),
            QStringList({CleanCompanyName(demo.company) + u'/' + QString::number(kFolderNo) +
                         QStringLiteral("/Payroll Analysis Report.csv")}));
}

TEST(RunOutputsTest, TheNextRunRemovesWhatAKilledRunLeftBesideItsReports) {
  DemoCompanyEnvironment& demo = DemoCompanyEnvironment::Get();
  const QString root = ScratchFolder(QStringLiteral("leftovers")) + QStringLiteral("/R");
  const QString folder = root + u'/' + CleanCompanyName(demo.company) + u'/' + QString::number(kFolderNo);
  const QString workbook = folder + QStringLiteral("/Payroll Analysis Report.xlsx");
  WriteFile(workbook, "workbook of an earlier run");
  WriteFile(root + QStringLiteral("/Variance.xlsx"), "working template of an earlier run");
  // A run killed while it wrote: its half-written workbook, its streamed sheet, libzip's own file,
  // and a half-written working template under the reports root.
  RunAndKillChild([&] {
    auto* report = new files::ReplacingFile(workbook, QStringLiteral("workbook"));
    auto* sheet = new files::ScratchFile(folder, QStringLiteral("the worksheet Data"));
    auto* working =
        new files::ReplacingFile(root + QStringLiteral("/Variance.xlsx"), QStringLiteral("workbook"));
    QFile zipOwn(report->TemporaryPath() + QStringLiteral(".aB3dE9"));
    zipOwn.open(QIODevice::WriteOnly);
    zipOwn.write(QByteArray(1 << 20, 'z'));
    zipOwn.flush();
    for (QFile* file : {&report->Device(), &sheet->Device(), &working->Device()}) {
      file->write(QByteArray(1 << 20, 'x'));
      file->flush();
    }
  });
  ASSERT_EQ(FilesBelow(root).size(), 6) << FilesBelow(root).join(u' ').toStdString();

  // The next run, a year-to-date workbook: it writes the working template and the workbook.
  const QStringList written = Process(ContextFor(demo.database, root), ChoicesFor(9));
  ASSERT_FALSE(written.isEmpty());
  QStringList left = FilesBelow(root);
  left.removeIf([](const QString& f) { return f.endsWith(QStringLiteral(".lock")); });
  const QString relativeFolder = CleanCompanyName(demo.company) + u'/' + QString::number(kFolderNo);
  QStringList expected = {QStringLiteral("Variance.xlsx"),
                          relativeFolder + QStringLiteral("/Payroll Analysis Report.xlsx")};
  for (const QString& path : written) expected << QDir(root).relativeFilePath(path);
  expected.removeDuplicates();
  expected.sort();
  EXPECT_EQ(left, expected);
}

}  // namespace
}  // namespace tarno::test
