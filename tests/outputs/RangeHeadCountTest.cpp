// Head counts of the pivot workbooks over several months, on a small demo company whose range has
// joiners, leavers, mid-month and end-month runs, and (in COSTCTR) people who change department
// and cost centre within the range. For every pivot kind, with and without the cost-centre
// breakdown, every head-count cell of the stored pivot and of the pivot LibreOffice computes from
// the written rows counts people, never months: a line at most the people paid in its scope, and
// exactly each person once, where their last paid period of the range puts them; the range's
// total the people paid in the range; the summary by period its month's people in each month.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <map>

#include "base/Currency.h"
#include "base/TextUtils.h"
#include "common/TestSupport.h"
#include "context/DataModule.h"
#include "context/Settings.h"
#include "db/Connection.h"
#include "demo/DemoCompany.h"
#include "entry/BatchSession.h"
#include "extraction/ReportTablesTestSupport.h"
#include "outputs/DatasetRecordSource.h"
#include "outputs/TFormTarnoExel.h"
#include "run/ReportKinds.h"
#include "run/RunChoices.h"
#include "xlsx/Workbook.h"
#include "xlsx/Worksheet.h"

namespace tarno::test {
namespace {

const QString kUser = QStringLiteral("ADMIN");
const QString kFrom = QStringLiteral("202506");
const QString kTo = QStringLiteral("202511");
const QString kHeadCount = QStringLiteral("9990-HeadCount");

// The row fields of each pivot kind's table (the templates' definitions), and whether its columns
// are the periods rather than the pay items.
struct KindCase {
  int kind;
  QStringList rowFields;
  bool periodColumns;
};
const KindCase kKinds[] = {
    {0, {"EMP_NO", "EMP_NAME"}, false}, {1, {"DEPARTMENT_CODE"}, false},
    {2, {"DIVISION_CODE"}, false},      {3, {"DEPARTMENT_CODE_DESC"}, false},
    {4, {"DESCRIPTION"}, true},         {5, {"OCCUPATION_CODE_DESC"}, false},
    {6, {"DEPARTMENT"}, false},         {7, {"DEPARTMENT", "COST_CENTRE"}, false},
};

QVariant Single(const QSqlDatabase& db, const QString& sql) {
  QSqlQuery query(db);
  if (!query.exec(sql) || !query.next()) ADD_FAILURE() << sql.toStdString();
  return query.value(0);
}

// The demo company of 2025 with people who move: two employees paid in every month of the range
// change department and cost centre from September (one of them split 60/40 before the move).
struct MovingCompany {
  QString database;
  QString company;
  QString error;
  static MovingCompany& Get() {
    static MovingCompany instance;
    return instance;
  }

 private:
  MovingCompany() {
    database = ScratchFolder(QStringLiteral("range-heads")) + QStringLiteral("/company.db");
    demo::DemoOptions options;
    options.employees = 30;
    options.year = 2025;
    options.seed = 11;
    const demo::DemoSummary summary = demo::CreateDemoCompany(database, options);
    company = summary.company.trimmed();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("range-heads"));
    db.setDatabaseName(database);
    db.open();
    QSqlQuery query(db);
    query.exec(
        QStringLiteral(
            "SELECT EMPCODE FROM P_HTRX WHERE PERIOD BETWEEN '%1' AND '%2' AND CYCLE = 'E' GROUP BY EMPCODE "
            "HAVING COUNT(DISTINCT PERIOD) = 6 ORDER BY EMPCODE")
            .arg(kFrom, kTo));
    QStringList steady;
    while (query.next()) steady << query.value(0).toString();
    if (steady.size() < 2) {
      error = QStringLiteral("fewer than two employees are paid in every month");
      return;
    }
    // period, cost centre, department, percent
    const struct {
      int employee;
      const char* period;
      const char* costCentre;
      const char* department;
      int percent;
    } moves[] = {
        {0, "202506", "CC200", "PRD", 100}, {0, "202507", "CC200", "PRD", 100},
        {0, "202508", "CC200", "PRD", 100}, {0, "202509", "CC300", "QA", 100},
        {0, "202510", "CC300", "QA", 100},  {0, "202511", "CC300", "QA", 100},
        {1, "202506", "CC100", "FIN", 60},  {1, "202506", "CC600", "SAL", 40},
        {1, "202507", "CC100", "FIN", 60},  {1, "202507", "CC600", "SAL", 40},
        {1, "202508", "CC100", "FIN", 60},  {1, "202508", "CC600", "SAL", 40},
        {1, "202509", "CC700", "ENG", 100}, {1, "202510", "CC700", "ENG", 100},
        {1, "202511", "CC700", "ENG", 100},
    };
    for (const int e : {0, 1})
      query.exec(QStringLiteral("DELETE FROM COSTCTR WHERE EMPCODE = '%1'").arg(steady[e]));
    for (const auto& m : moves) {
      query.prepare(
          QStringLiteral("INSERT INTO COSTCTR (EMPCODE, PERIOD, COST_CENTRE, DEPARTMENT, PERCENT) "
                         "VALUES (?, ?, ?, ?, ?)"));
      query.addBindValue(steady[m.employee]);
      query.addBindValue(QString::fromLatin1(m.period));
      query.addBindValue(QString::fromLatin1(m.costCentre));
      query.addBindValue(QString::fromLatin1(m.department));
      query.addBindValue(m.percent);
      if (!query.exec()) error = query.lastError().text();
    }
    // What the range must hold for the test to mean something.
    const QString range = QStringLiteral("BETWEEN '%1' AND '%2'").arg(kFrom, kTo);
    if (Single(db, "SELECT COUNT(*) FROM P_HTRX WHERE CYCLE = 'M' AND PERIOD " + range).toInt() == 0)
      error = QStringLiteral("no mid-month run in the range");
    if (Single(db, "SELECT COUNT(*) FROM EMPLOYEE WHERE HIRED_DATE BETWEEN '2025-07-01' AND '2025-11-30'")
            .toInt() == 0)
      error = QStringLiteral("no joiner in the range");
    if (Single(db,
               "SELECT COUNT(*) FROM EMPLOYEE WHERE TERMINATION_DATE BETWEEN '2025-06-01' AND "
               "'2025-10-31'")
            .toInt() == 0)
      error = QStringLiteral("no leaver in the range");
  }
};

// The people the head-count records count, from the report query's records before any workbook
// rule: per period, in the range, and per line of the kind's table.
struct People {
  std::map<QString, QSet<QString>> paidIn;  // period -> employees
  QSet<QString> inRange;
  std::map<QStringList, QSet<QString>> inLine;       // line labels -> employees with a record there
  std::map<QStringList, Currency> lastPeriodShares;  // line labels -> records of each one's last period
  std::map<QString, QSet<QString>> inGroup;          // outer label -> employees (subtotals)
};

QString Blankless(const QString& label) {
  return label == QLatin1String("(blank)") || label == QLatin1String("(empty)") ? QString() : label;
}

People PeopleOf(const QString& database, const KindCase& kind, bool breakdown) {
  db::Connection connection;
  connection.SetConnectPath(database);
  connection.SetConnected(true);
  // The encrypted tables read with the module's table password, as a run reads them.
  connection.SetTablePassword(TDataModule1::GetTablePassword());
  outputs::TFormTarnoExel form(
      connection, TemplatesFolder() + u'/' + QString::fromLatin1(kReportKinds[kind.kind].templateName),
      breakdown, kUser);
  form.qryAll.SetParam(QStringLiteral("PERIOD1"), kFrom);
  form.qryAll.SetParam(QStringLiteral("PERIOD2"), kTo);
  form.qryAll.Open();
  outputs::DatasetRecordSource records(form.qryAll, outputs::TFormTarnoExel::PivotFieldKinds());
  const QStringList names = records.FieldNames();
  const auto field = [&](const QString& name) {
    for (int i = 0; i < names.size(); ++i)
      if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  };
  struct Record {
    QString employee, period;
    QStringList line;
    Currency amount;
  };
  std::vector<Record> heads;
  std::map<QString, QString> lastPeriod;
  while (records.Next()) {
    // A head-count record of no amount carries the year-to-date figure into a month without pay.
    if (records.Value(field("DESCRIPTION")).toString() != kHeadCount ||
        Currency::FromDouble(records.Value(field("AMOUNT")).toDouble()).IsZero())
      continue;
    Record r;
    r.employee = records.Value(field("EMP_NO")).toString();
    r.period = records.Value(field("PERIOD")).toString();
    for (const QString& name : kind.rowFields) r.line << Blankless(records.Value(field(name)).toString());
    r.amount = Currency::FromDouble(records.Value(field("AMOUNT")).toDouble());
    lastPeriod[r.employee] = std::max(lastPeriod[r.employee], r.period);
    heads.push_back(r);
  }
  form.qryAll.Close();
  People people;
  for (const Record& r : heads) {
    people.paidIn[r.period].insert(r.employee);
    people.inRange.insert(r.employee);
    people.inLine[r.line].insert(r.employee);
    people.inGroup[r.line.first()].insert(r.employee);
    if (r.period == lastPeriod[r.employee]) people.lastPeriodShares[r.line] += r.amount;
  }
  return people;
}

template <typename Map>
typename Map::mapped_type FindOrEmpty(const Map& map, const typename Map::key_type& key) {
  const auto found = map.find(key);
  return found == map.end() ? typename Map::mapped_type() : found->second;
}

using Grid = std::vector<QStringList>;

QString CellText(const QVariant& value) {
  if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'f', 4);
  return value.toString();
}

Grid StoredPivot(const QString& path) {
  xlsx::Workbook workbook = xlsx::Workbook::Open(path, xlsx::ReadLimits::OwnOutput());
  const xlsx::Worksheet& sheet = workbook.Sheet(QStringLiteral("Pivot"));
  Grid grid;
  for (int row = 1; row <= sheet.LastRow(); ++row) {
    QStringList cells;
    for (int column = 1; column <= sheet.LastColumn(); ++column)
      cells << CellText(sheet.Value(xlsx::CellAddress{row, column}.ToString()));
    grid.push_back(cells);
  }
  return grid;
}

QStringList SplitCsv(const QString& line) {
  QStringList cells;
  QString cell;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar ch = line.at(i);
    if (quoted && ch == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
      cell += u'"';
      ++i;
    } else if (ch == u'"') {
      quoted = !quoted;
    } else if (ch == u',' && !quoted) {
      cells << cell;
      cell.clear();
    } else {
      cell += ch;
    }
  }
  cells << cell;
  return cells;
}

Grid CsvPivot(const QString& path) {
  QFile file(path);
  Grid grid;
  if (!file.open(QIODevice::ReadOnly)) return grid;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) grid.push_back(SplitCsv(line));
  return grid;
}

QString At(const Grid& grid, size_t row, qsizetype column) {
  return row < grid.size() ? grid[row].value(column).trimmed() : QString();
}

Currency Number(const QString& text) {
  return text.isEmpty() ? Currency() : Currency::FromDouble(text.toDouble());
}

bool IsGrandTotal(const QString& label) {
  return label == QLatin1String("Grand Total") || label == QLatin1String("Total Result");
}

// Checks one rendering of a kind's Pivot sheet against the people; which: "stored" or "LibreOffice".
void CheckPivot(const Grid& grid, const KindCase& kind, const People& people, const char* which) {
  SCOPED_TRACE(which);
  ASSERT_FALSE(grid.empty());
  const qsizetype labels = kind.rowFields.size();
  if (kind.periodColumns) {
    // The pay items are lines: the head count is none of them (a summed line would add months).
    size_t header = 0;
    for (size_t r = 0; r < grid.size(); ++r) {
      EXPECT_NE(At(grid, r, 0), kHeadCount) << "the summary has a head-count line at row " << r + 1;
      if (At(grid, r, 1) == kFrom) header = r;
    }
    ASSERT_GT(header, 0u) << "no row of period columns";
    // The line of people paid: each month's people under the month, the range's under its total.
    size_t line = 0;
    for (size_t r = header; r < grid.size(); ++r)
      if (At(grid, r, 0) == QLatin1String("People paid (head count)")) line = r;
    ASSERT_GT(line, header) << "no line of people paid below the pivot";
    int periods = 0;
    for (qsizetype c = 1; c < grid[header].size(); ++c) {
      const QString column = At(grid, header, c);
      if (column.isEmpty()) continue;
      SCOPED_TRACE(column.toStdString());
      const int expected = IsGrandTotal(column) ? static_cast<int>(people.inRange.size())
                                                : static_cast<int>(people.paidIn.at(column).size());
      EXPECT_EQ(Number(At(grid, line, c)), Currency::FromDouble(expected));
      periods += IsGrandTotal(column) ? 0 : 1;
    }
    EXPECT_EQ(periods, 6);
    return;
  }
  // The pay items are columns: the head count's column, below its caption.
  size_t header = grid.size();
  qsizetype column = -1;
  for (size_t r = 0; r < grid.size() && column < 0; ++r) {
    column = grid[r].indexOf(kHeadCount);
    header = r;
  }
  ASSERT_GE(column, 0) << "no head-count column";
  QStringList current(labels, QString());
  bool grandTotalSeen = false;
  int lines = 0;
  for (size_t r = header + 1; r < grid.size(); ++r) {
    const QString first = At(grid, r, 0);
    if (first.isEmpty() && At(grid, r, labels - 1).isEmpty()) continue;
    const Currency value = Number(At(grid, r, column));
    if (IsGrandTotal(first)) {
      // The range: each person once.
      EXPECT_EQ(value, Currency::FromDouble(people.inRange.size()));
      grandTotalSeen = true;
      break;
    }
    if (first.endsWith(QLatin1String(" Total")) || first.endsWith(QLatin1String(" Result"))) {
      const QString group = first.left(first.lastIndexOf(u' '));
      SCOPED_TRACE(group.toStdString());
      EXPECT_LE(value, Currency::FromDouble(FindOrEmpty(people.inGroup, Blankless(group)).size()));
      continue;
    }
    // Labels of outer fields stand on the first line of their group only.
    for (qsizetype p = 0; p < labels; ++p) {
      const QString label = At(grid, r, p);
      if (!label.isEmpty()) {
        current[p] = Blankless(label);
        for (qsizetype q = p + 1; q < labels; ++q) current[q].clear();
      }
    }
    SCOPED_TRACE(current.join(u'|').toStdString());
    const auto seen = people.inLine.find(current);
    if (seen == people.inLine.end()) {
      EXPECT_TRUE(value.IsZero()) << "a head count on a line nobody was paid in";
      continue;
    }
    ++lines;
    EXPECT_LE(value, Currency::FromDouble(seen->second.size()));
    const auto shares = people.lastPeriodShares.find(current);
    EXPECT_EQ(value, shares == people.lastPeriodShares.end() ? Currency() : shares->second);
  }
  EXPECT_TRUE(grandTotalSeen) << "no grand total line";
  EXPECT_GT(lines, 0);
}

class RangeHeadCountTest : public ::testing::TestWithParam<bool> {};

TEST_P(RangeHeadCountTest, EveryPivotKindCountsPeopleNotMonths) {
  const bool breakdown = GetParam();
  MovingCompany& company = MovingCompany::Get();
  ASSERT_TRUE(company.error.isEmpty()) << company.error.toStdString();
  const QString work =
      ScratchFolder(breakdown ? QStringLiteral("range-heads-cc") : QStringLiteral("range-heads-plain"));
  const QString root = work + QStringLiteral("/REPORTS");

  std::vector<People> people;
  QStringList workbooks;
  for (const KindCase& kind : kKinds) {
    BatchContext context;
    context.databasePath = company.database;
    context.userId = kUser;
    context.payYear = 2025;
    context.payMonth = 11;
    context.reportFolderNo = 1;
    context.reportsRoot = root;
    context.templates = BinaryPath(QStringLiteral("bin/RPT"));
    RunChoices choices;
    choices.periodFrom = kFrom;
    choices.periodTo = kTo;
    choices.reportKind = kind.kind;
    choices.costCentreBreakdown = breakdown;
    RecordingInterface ui;
    BatchSession session(context);
    const QStringList written = session.Process(session.Request(RunMode::Workbook, choices));
    ASSERT_EQ(written.size(), 1) << kind.kind;
    // Each run starts from an empty RPTRX: the people are read before the next run.
    people.push_back(PeopleOf(company.database, kind, breakdown));
    const QString copy = work + QStringLiteral("/kind%1.xlsx").arg(kind.kind);
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(written.first(), copy));
    workbooks << copy;
  }
  // The fixture pays people in some months only: a sum of months would exceed the range's people.
  int monthsOfPeople = 0;
  for (const auto& [period, paid] : people.front().paidIn) monthsOfPeople += static_cast<int>(paid.size());
  ASSERT_GT(monthsOfPeople, people.front().inRange.size());

  // LibreOffice lays every pivot out again from the written rows when it opens the workbook.
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (!soffice.isEmpty()) {
    QProcess office;
    office.setWorkingDirectory(work);
    office.start(
        soffice,
        QStringList{QStringLiteral("-env:UserInstallation=file://") + work + QStringLiteral("/profile"),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,"
                                   "false,false,-1"),
                    QStringLiteral("--outdir"), work + QStringLiteral("/csv")} +
            workbooks);
    ASSERT_TRUE(office.waitForFinished(300000));
  }
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const KindCase& kind = kKinds[i];
    SCOPED_TRACE(
        QStringLiteral("kind %1%2").arg(kind.kind).arg(breakdown ? " by cost centre" : "").toStdString());
    CheckPivot(StoredPivot(workbooks[static_cast<qsizetype>(i)]), kind, people[i], "stored");
    if (soffice.isEmpty()) continue;
    const QString csv = work + QStringLiteral("/csv/kind%1-Pivot.csv").arg(kind.kind);
    ASSERT_TRUE(QFileInfo(csv).isFile()) << "LibreOffice wrote no Pivot sheet";
    CheckPivot(CsvPivot(csv), kind, people[i], "LibreOffice");
  }
  if (soffice.isEmpty()) GTEST_SKIP() << "soffice is not installed: only the stored pivots were checked";
}

INSTANTIATE_TEST_SUITE_P(Breakdown, RangeHeadCountTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ByCostCentre" : "ByEmployee";
                         });

}  // namespace
}  // namespace tarno::test
