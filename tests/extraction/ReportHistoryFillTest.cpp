// The fill of RP_HTRX for the mapped kinds: one row per employee, period and selected run (variance)
// or one year-to-date row per employee (year to date), amounts per EXCELMAP field, only the operator's
// employees, and the rows of other periods left alone.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "base/Errors.h"
#include "context/ScopedInstallation.h"
#include "context/UserInterface.h"
#include "extraction/ReportHistoryFill.h"
#include "extraction/ReportTablesTestData.h"

namespace tarno::test {
namespace {

// Two employees of ADMIN and one of another user, January and February 2004, end- and mid-month runs.
constexpr bool kVariance = false;
constexpr bool kYearToDate = true;

class ReportHistoryFillTest : public ::testing::Test {
 protected:
  ReportHistoryFillTest() : db(QStringLiteral("history-fill")) {
    db.Insert("EMPSERV", {"EMP_NO", "USERID"}, {"E001", "ADMIN"});
    db.Insert("EMPSERV", {"EMP_NO", "USERID"}, {"E002", "ADMIN"});
    db.Insert("EMPSERV", {"EMP_NO", "USERID"}, {"E003", "CLERK"});
    AddAllowance(db, "$TRN", 2004, "Transport", "");
    AddAllowance(db, "@$LOAN", 2004, "Loan", "N");
    AddHistory(db, "200401", "E", "E001", {{"BASIC", 3000}, {"CPFEMPER", 510.25}, {"DEPARTMENT", "ENG"}});
    AddHistory(db, "200401", "M", "E001", {{"BASIC", 1000}, {"DEPARTMENT", "ENG"}});
    AddHistory(db, "200402", "E", "E001", {{"BASIC", 3100}, {"CPFEMPER", 527}, {"DEPARTMENT", "OPS"}});
    AddHistory(db, "200402", "E", "E002", {{"BASIC", 2000}, {"OTAMT", 75.5}});
    AddHistory(db, "200402", "E", "E003", {{"BASIC", 9999}});
    AddPayment(db, "200401", "E", "E001", "$TRN", 100);
    AddPayment(db, "200401", "E", "E001", "$TRN", 20.05);
    AddPayment(db, "200401", "M", "E001", "$TRN", 7);
    AddPayment(db, "200402", "E", "E001", "@$LOAN", -50);
    AddPayment(db, "200402", "E", "E003", "$TRN", 1);
    // A row of another period that the fill must not touch.
    db.Insert("RP_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "FIELD_NO1"}, {"200312", "E", "E001", 42});
    // The head count, kept by every rebuild.
    AddMapRow(db, {"HCOUNT", "Headcount", "Z", "C", "", "", "NOVAR", false}, "Y");
    RebuildExcelMap(db, "200401", "200402");
    fields = ReadExcelMap(db);
  }

  int Fill(bool yearToDate, const QString& from, const QString& to, const QString& cycles) {
    db::Table excelMap(db.connection(), QStringLiteral("EXCELMAP"));
    excelMap.SetIndexFieldNames(QStringLiteral("PAYITEM"));
    excelMap.Open();
    extraction::ReportHistoryRequest request;
    request.yearToDate = yearToDate;
    request.periodFrom = from;
    request.periodTo = to;
    request.userId = QStringLiteral("ADMIN");
    request.cycleLetters = cycles;
    return extraction::FillReportHistory(db.connection(), excelMap, request);
  }

  // 400 more employees of ADMIN, paid in February 2004: a fill long enough to fail or stop part-way.
  void AddManyFebruaryEmployees() {
    db.Exec("BEGIN");
    for (int i = 0; i < 400; ++i) {
      const QString employee = QStringLiteral("F%1").arg(i, 4, 10, QChar(u'0'));
      db.Insert("EMPSERV", {"EMP_NO", "USERID"}, {employee, "ADMIN"});
      AddHistory(db, "200402", "E", employee, {{"BASIC", 1000 + i}, {"DEPARTMENT", "ENG"}});
    }
    db.Exec("COMMIT");
  }

  // The amount of a pay item in an RP_HTRX row, through the item's mapped field.
  QVariant Amount(const QString& period, const QString& cycle, const QString& employee,
                  const QString& payItem) {
    return Value(period, cycle, employee, fields[payItem].fieldName);
  }
  QVariant Value(const QString& period, const QString& cycle, const QString& employee,
                 const QString& column) {
    QSqlQuery query(db.connection().Database());
    query.prepare(
        QStringLiteral("SELECT %1 FROM RP_HTRX WHERE PERIOD=? AND CYCLE=? AND EMPCODE=?").arg(column));
    query.addBindValue(period);
    query.addBindValue(cycle);
    query.addBindValue(employee);
    EXPECT_TRUE(query.exec());
    return query.next() ? query.value(0) : QVariant(QStringLiteral("<no row>"));
  }
  QStringList Keys() {
    QSqlQuery query(db.connection().Database());
    query.exec("SELECT PERIOD||CYCLE||EMPCODE FROM RP_HTRX ORDER BY 1");
    QStringList keys;
    while (query.next()) keys << query.value(0).toString();
    return keys;
  }

  ScratchDatabase db;
  QMap<QString, MapRow> fields;
};

TEST_F(ReportHistoryFillTest, VarianceKindWritesOneRowPerEmployeePeriodAndSelectedRun) {
  EXPECT_EQ(Fill(kVariance, "200401", "200402", "EMBS"), 4);
  EXPECT_EQ(Keys(), (QStringList{"200312EE001", "200401EE001", "200401ME001", "200402EE001", "200402EE002"}));

  const struct {
    const char* period;
    const char* cycle;
    const char* employee;
    const char* payItem;
    double amount;
  } cases[] = {
      {"200401", "E", "E001", "BASIC", 3000},   {"200401", "E", "E001", "CPFEMPER", 510.25},
      {"200401", "E", "E001", "$TRN", 120.05},  {"200401", "M", "E001", "$TRN", 7},
      {"200401", "M", "E001", "BASIC", 1000},   {"200402", "E", "E001", "@$LOAN", -50},
      {"200402", "E", "E001", "$TRN", 0},       {"200402", "E", "E002", "OTAMT", 75.5},
      {"200402", "E", "E002", "GROSS_WAGE", 0},  // a null history amount counts as 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(c.period, c.cycle, c.employee, c.payItem).toStdString());
    EXPECT_NEAR(Amount(c.period, c.cycle, c.employee, c.payItem).toDouble(), c.amount, 1e-9);
  }
  EXPECT_EQ(Value("200402", "E", "E001", "DEPARTMENT").toString().trimmed(), "OPS");
  EXPECT_EQ(Value("200312", "E", "E001", "FIELD_NO1").toDouble(), 42);
}

TEST_F(ReportHistoryFillTest, VarianceKindKeepsOnlyTheSelectedRuns) {
  EXPECT_EQ(Fill(kVariance, "200401", "200402", "EEEE"), 3);
  EXPECT_EQ(Keys(), (QStringList{"200312EE001", "200401EE001", "200402EE001", "200402EE002"}));
}

TEST_F(ReportHistoryFillTest, YearToDateKindWritesOneRowPerEmployeeAtTheToPeriod) {
  // The from-period does not matter: the sums run from January of the to-period's year.
  EXPECT_EQ(Fill(kYearToDate, "200402", "200402", "EMBS"), 2);
  EXPECT_EQ(Keys(), (QStringList{"200312EE001", "200402EE001", "200402EE002"}));
  EXPECT_NEAR(Amount("200402", "E", "E001", "BASIC").toDouble(), 7100, 1e-9);
  EXPECT_NEAR(Amount("200402", "E", "E001", "$TRN").toDouble(), 127.05, 1e-9);
  EXPECT_NEAR(Amount("200402", "E", "E001", "CPFEMPER").toDouble(), 1037.25, 1e-9);
  EXPECT_NEAR(Amount("200402", "E", "E001", "@$LOAN").toDouble(), -50, 1e-9);
  EXPECT_NEAR(Amount("200402", "E", "E002", "OTAMT").toDouble(), 75.5, 1e-9);
  // Header amounts are year-to-date too; codes come from the latest run.
  EXPECT_NEAR(Value("200402", "E", "E001", "BASIC").toDouble(), 7100, 1e-9);
  EXPECT_EQ(Value("200402", "E", "E001", "DEPARTMENT").toString().trimmed(), "OPS");
}

TEST_F(ReportHistoryFillTest, YearToDateKindSumsOnlyTheSelectedRuns) {
  EXPECT_EQ(Fill(kYearToDate, "200401", "200402", "EEEE"), 2);
  EXPECT_NEAR(Amount("200402", "E", "E001", "BASIC").toDouble(), 6100, 1e-9);
  EXPECT_NEAR(Amount("200402", "E", "E001", "$TRN").toDouble(), 120.05, 1e-9);
}

// The head count counts people: 1 on an employee's first run of the period that pays gross, nett,
// FWL or SDF (runs in cycle order), 0 on the other runs; a year-to-date row counts whether the
// employee was paid in the to-period, not how many months.
TEST_F(ReportHistoryFillTest, HeadCountCountsEachPaidEmployeeOncePerPeriod) {
  AddHistory(db, "200501", "M", "E001", {{"GROSS_WAGE", 1000}, {"NETT_WAGE", 800}});
  AddHistory(db, "200501", "E", "E001", {{"GROSS_WAGE", 2000}, {"NETT_WAGE", 1600}});
  AddHistory(db, "200501", "B", "E002", {{"BASIC", 0}});          // pays nothing
  AddHistory(db, "200501", "E", "E002", {{"FWL", 300}});          // a levy alone counts
  AddHistory(db, "200502", "E", "E001", {{"SDF", 2.25}});         // SDF alone counts
  AddHistory(db, "200502", "E", "E002", {{"BASIC", 0}});          // not paid in February
  AddHistory(db, "200502", "E", "E003", {{"GROSS_WAGE", 5000}});  // another operator's

  const struct {
    const char* period;
    const char* cycle;
    const char* employee;
    double headCount;
  } variance[] = {{"200501", "B", "E002", 0}, {"200501", "E", "E001", 1}, {"200501", "E", "E002", 1},
                  {"200501", "M", "E001", 0}, {"200502", "E", "E001", 1}, {"200502", "E", "E002", 0}};
  EXPECT_EQ(Fill(kVariance, "200501", "200502", "EMBS"), 6);
  for (const auto& c : variance) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.period, c.cycle, c.employee).toStdString());
    EXPECT_EQ(Amount(c.period, c.cycle, c.employee, "HCOUNT").toDouble(), c.headCount);
  }

  // Each run starts from RP_HTRX without rows of its range, as the run driver leaves it.
  const auto clear2005 = [&] {
    QSqlQuery(db.connection().Database()).exec("DELETE FROM RP_HTRX WHERE PERIOD>='200501'");
  };
  clear2005();
  EXPECT_EQ(Fill(kYearToDate, "200502", "200502", "EMBS"), 2);
  EXPECT_EQ(Amount("200502", "E", "E001", "HCOUNT").toDouble(), 1);
  EXPECT_EQ(Amount("200502", "E", "E002", "HCOUNT").toDouble(), 0);
  // Only the selected runs count: without the end-month run, nobody was paid in January.
  clear2005();
  EXPECT_EQ(Fill(kYearToDate, "200501", "200501", "MMMM"), 1);
  EXPECT_EQ(Amount("200501", "E", "E001", "HCOUNT").toDouble(), 1);
  clear2005();
  EXPECT_EQ(Fill(kYearToDate, "200501", "200501", "BBBB"), 1);
  EXPECT_EQ(Amount("200501", "E", "E002", "HCOUNT").toDouble(), 0);
}

// A full disk during the fill (the database may not grow: SQLite's max_page_count) is an error
// that names SQLite's cause and the database; the transaction ends without a second error (which
// terminated the program before), no transaction stays open, and the rows outside the range are
// intact. Both kinds fill in one transaction.
TEST_F(ReportHistoryFillTest, AFullDiskIsAClearErrorAndNoAbort) {
  AddManyFebruaryEmployees();
  for (const int kind : {8, 9}) {
    SCOPED_TRACE(kind);
    QSqlQuery pages(db.connection().Database());
    ASSERT_TRUE(pages.exec("PRAGMA page_count") && pages.next());
    db.Exec(QStringLiteral("PRAGMA max_page_count=%1").arg(pages.value(0).toInt()));
    QString error;
    try {
      Fill(kind, "200401", "200402", "EMBS");
      ADD_FAILURE() << "the fill fitted into the pages the database had";
    } catch (const DatabaseError& e) {
      error = e.Text();
    }
    EXPECT_TRUE(error.contains("database or disk is full")) << error.toStdString();
    EXPECT_TRUE(error.contains(db.Path())) << error.toStdString();
    EXPECT_FALSE(db.connection().InTransaction());
    db.Exec("PRAGMA max_page_count=1073741823");
    EXPECT_EQ(Value("200312", "E", "E001", "FIELD_NO1").toDouble(), 42);
    db.Exec("DELETE FROM RP_HTRX WHERE PERIOD<>'200312'");
  }
}

// Answers false (a confirmed stop request) at one step, and tells the statements a stop waits.
class StoppingProgress final : public ProgressSink {
 public:
  int steps = 0;
  int stopAtStep = 0;    // 0: never
  bool pending = false;  // what StopPending answers
  void ShowProgress(int, const QString&) override {}
  bool StepProgress() override { return ++steps != stopAtStep; }
  void CloseProgress() override {}
  bool StopPending() override { return pending; }
};

// A stop request ends the fill while it reads the history (its statement or its rows) or while it
// writes its rows; the rows written before the stop stay, as the extraction's do, and the rows of
// other periods are untouched.
TEST_F(ReportHistoryFillTest, AStopRequestEndsTheFillPartWay) {
  AddManyFebruaryEmployees();
  const struct {
    const char* name;
    int stopAtStep;
    bool pending;
    const char* named;   // the error text contains this
    int rowsOfTheRange;  // RP_HTRX rows of 200401-200402 after the stop
  } cases[] = {
      {"a statement that reads the history", 0, true, "operator's request", 0},
      {"reading the history rows", 1, false, "read the payroll history", 0},
      {"writing the rows", 2, false, "rows were written", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoppingProgress progress;
    progress.stopAtStep = c.stopAtStep;
    progress.pending = c.pending;
    ScopedProgressSink installed(progress);
    db.connection().SetStopCheck([&progress] { return progress.StopPending(); });
    try {
      Fill(kVariance, "200401", "200402", "EMBS");
      ADD_FAILURE() << "not stopped";
    } catch (const StoppedError& e) {
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.named))) << e.Text().toStdString();
    }
    db.connection().SetStopCheck(nullptr);
    EXPECT_FALSE(db.connection().InTransaction());
    QSqlQuery count(db.connection().Database());
    ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM RP_HTRX WHERE PERIOD<>'200312'") && count.next());
    EXPECT_EQ(count.value(0).toInt(), c.rowsOfTheRange);
    EXPECT_EQ(Value("200312", "E", "E001", "FIELD_NO1").toDouble(), 42);
    db.Exec("DELETE FROM RP_HTRX WHERE PERIOD<>'200312'");
  }
}

}  // namespace
}  // namespace tarno::test
