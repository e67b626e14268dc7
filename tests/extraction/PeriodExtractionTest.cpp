// The period extraction over small payroll histories: the figures of the employee (new salary,
// head count) once per employee and period whatever the number of runs, the amounts of every run
// added up, the cost-centre breakdown that keeps the contributions of employees without COSTCTR
// records on their own cost centre, and the detail rows and cost-centre shares read alongside the
// summary in the database's order of employee codes.
#include <gtest/gtest.h>

#include <QHash>
#include <algorithm>

#include "base/Errors.h"
#include "context/ScopedInstallation.h"
#include "db/Query.h"
#include "db/Table.h"
#include "extraction/ExtractionFixture.h"
#include "extraction/PeriodExtraction.h"

using namespace tarno;
using namespace tarno::extraction;

namespace {

class PeriodExtractionTest : public test::CompanyDatabaseTest {
 protected:
  void Sql(const QString& sql) { test::Sql(m_connection, sql); }

  // An employee of the operator ANN, with its own cost centre and department (empty: none).
  void Employee(const char* code, const char* costCentre = "", const char* department = "",
                double newSalary = 3000) {
    const auto text = [](const char* value) {
      return *value ? QStringLiteral("'%1'").arg(QLatin1String(value)) : QStringLiteral("NULL");
    };
    Sql(QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, COST_CENTRE_CODE, DEPARTMENT_CODE) VALUES "
                       "('%1', 'Name %1', %2, %3)")
            .arg(QLatin1String(code), text(costCentre), text(department)));
    Sql(QStringLiteral("INSERT INTO EMPSERV (EMP_NO, USERID, NEW_SALARY) VALUES ('%1', 'ANN', %2)")
            .arg(QLatin1String(code))
            .arg(newSalary));
  }
  // One pay run; gross and nett are the basic, FWL and SDF as given.
  void PayRun(const char* code, const char* period, const char* cycle, double basic, double fwl = 0,
              double sdf = 0) {
    Sql(QStringLiteral("INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC, GROSS_WAGE, NETT_WAGE, FWL, SDF, "
                       "PAYDAY) VALUES ('%1', '%2', '%3', %4, %4, %4, %5, %6, 10)")
            .arg(QLatin1String(code), QLatin1String(period), QLatin1String(cycle))
            .arg(basic)
            .arg(fwl)
            .arg(sdf));
  }
  void CostCentre(const char* code, const char* period, const char* costCentre, const char* department,
                  double percent) {
    Sql(QStringLiteral("INSERT INTO COSTCTR (EMPCODE, PERIOD, COST_CENTRE, DEPARTMENT, PERCENT) VALUES "
                       "('%1', '%2', '%3', '%4', %5)")
            .arg(QLatin1String(code), QLatin1String(period), QLatin1String(costCentre),
                 QLatin1String(department))
            .arg(percent));
  }

  // One allowance row (P_DTRXAW) and one no-pay-day row (P_DTRXND) of a pay run.
  void Allowance(const char* code, const char* period, const char* cycle, const char* allowance,
                 double amount) {
    Sql(QStringLiteral("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, NO, AMOUNT) VALUES "
                       "('%1', '%2', '%3', '%4', %5, %6)")
            .arg(QLatin1String(code), QLatin1String(period), QLatin1String(cycle), QLatin1String(allowance))
            .arg(++m_allowanceNumber)
            .arg(amount));
  }
  void NoPayDays(const char* code, const char* period, const char* cycle, double days) {
    Sql(QStringLiteral("INSERT INTO P_DTRXND (EMPCODE, PERIOD, CYCLE, NPL_DAY_TYPE, FREQUENCY, AMOUNT) "
                       "VALUES ('%1', '%2', '%3', 'UNPAID', %4, %5)")
            .arg(QLatin1String(code), QLatin1String(period), QLatin1String(cycle))
            .arg(days)
            .arg(-100 * days));
  }
  // Makes the tables order and compare EMPCODE without regard to case (SQLite's NOCASE), as a
  // database with a locale's collation would: "a02" before "B01", where a byte order puts "B01" first.
  void CaseBlindEmployeeCodes(const QStringList& tables) {
    for (const QString& table : tables) {
      QString create =
          test::SqlValue(m_connection, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND "
                                                      "name='%1' COLLATE NOCASE")
                                           .arg(table))
              .toString();
      const QString column = QStringLiteral("\"EMPCODE\" CHAR(12)");
      ASSERT_TRUE(create.contains(column)) << create.toStdString();
      create.replace(column, column + QStringLiteral(" COLLATE NOCASE"));
      Sql(QStringLiteral("DROP TABLE %1").arg(table));
      Sql(create);
    }
  }

  // Runs the extraction for each period in turn, as the run driver does, and writes the rows.
  // False when a stop request ended a period.
  bool Extract(const QStringList& periods) {
    db::Table rptrx(m_connection, "RPTRX");
    rptrx.SetIndexFieldNames(choices.costCentreBreakdown ? "EMPCODE;PAYCODE;PERIOD;COSTCENTRE_CODE;DEPT_CODE"
                                                         : "EMPCODE;PAYCODE;PERIOD");
    rptrx.Open();
    rptrx.EnableEncryption(test::kTablePassword);
    db::Query summary(m_connection);
    for (const char* table : {"EMPSERV", "P_HTRX", "EMPLOYEE"})
      summary.SetTablePassword(QLatin1String(table), test::kTablePassword);
    db::Table costCentres(m_connection, "COSTCTR");
    costCentres.SetIndexFieldNames("EMPCODE;PERIOD;COST_CENTRE");
    db::Table allowances(m_connection, "ALLOWNCE");
    allowances.SetIndexFieldNames("YEAR;ALLOW_CODE");
    allowances.Open();
    db::Table shifts(m_connection, "PPARA_SF");
    shifts.SetIndexFieldNames("YEAR;SHIFT_STATUS;SHIFT_DESC");
    shifts.Open();
    db::Query npl(m_connection), nh(m_connection), abs(m_connection), rd(m_connection), ot(m_connection),
        sf(m_connection), cpf(m_connection), aw(m_connection);
    ExtractionContext context{QStringLiteral("ANN"), QString(), QString(), 2024};
    PeriodExtraction extraction(
        {rptrx, summary, costCentres, allowances, shifts, npl, nh, abs, rd, ot, sf, cpf, aw}, context,
        choices, 2024, 2024);
    bool finished = true;
    for (const QString& period : periods) finished = extraction.BuildPeriodHistory(period) && finished;
    extraction.Flush();
    return finished;
  }

  // RPTRX as "EMPCODE PAYCODE PERIOD CC/DEPT" -> "AMOUNT YTDAMOUNT", both to two decimals.
  QHash<QString, QString> Rows() {
    QHash<QString, QString> rows;
    QSqlQuery query(m_connection.Database());
    query.exec(
        "SELECT EMPCODE, PAYCODE, PERIOD, COALESCE(COSTCENTRE_CODE, ''), COALESCE(DEPT_CODE, ''), AMOUNT, "
        "YTDAMOUNT FROM RPTRX");
    while (query.next())
      rows.insert(QStringLiteral("%1 %2 %3 %4/%5")
                      .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                           query.value(3).toString(), query.value(4).toString()),
                  QStringLiteral("%1 %2")
                      .arg(query.value(5).toDouble(), 0, 'f', 2)
                      .arg(query.value(6).toDouble(), 0, 'f', 2));
    return rows;
  }
  int CountRows(const QString& where) {
    return test::SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX WHERE " + where).toInt();
  }

  ExtractionChoices choices;
  int m_allowanceNumber = 0;
};

// The figures of the employee against the amounts of the runs, for several run layouts of one
// period. Head count and new salary are counted once per employee and period; BASIC and the
// working days add up over the runs.
struct RunsCase {
  const char* name;
  struct Run {
    const char* cycle;
    double basic, fwl, sdf;
  };
  std::vector<Run> runs;
  bool headCountBox;
  const char* headCount;  // "AMOUNT YTDAMOUNT" of HCOUNT, nullptr: no row
  const char* newSalary;  // of BASESAL
  const char* basic;      // of BASIC, nullptr: no row
  const char* payDays;    // of PAYDAY, nullptr: no row
};

void PrintTo(const RunsCase& c, std::ostream* os) {
  *os << c.name;
}

class EmployeeFiguresTest : public PeriodExtractionTest, public ::testing::WithParamInterface<RunsCase> {};

TEST_P(EmployeeFiguresTest, OncePerEmployeeAndPeriodWhateverTheRuns) {
  const RunsCase& c = GetParam();
  Employee("E001", "", "", 4200);
  for (const RunsCase::Run& run : c.runs) PayRun("E001", "202403", run.cycle, run.basic, run.fwl, run.sdf);
  choices.showHeadCount = c.headCountBox;
  Extract({"202403"});
  const QHash<QString, QString> rows = Rows();
  const auto expect = [&](const char* payCode, const char* expected) {
    SCOPED_TRACE(payCode);
    const QString key = QStringLiteral("E001 %1 202403 /").arg(QLatin1String(payCode));
    if (expected == nullptr) {
      EXPECT_FALSE(rows.contains(key)) << rows.value(key).toStdString();
    } else {
      EXPECT_EQ(rows.value(key), QLatin1String(expected));
    }
  };
  expect("HCOUNT", c.headCount);
  expect("BASESAL", c.newSalary);
  expect("BASIC", c.basic);
  expect("PAYDAY", c.payDays);
  // The later months carry the same year-to-date figure: one head, one salary.
  if (c.headCount != nullptr) {
    EXPECT_EQ(rows.value("E001 HCOUNT 202412 /"),
              QStringLiteral("0.00 ") + QString(c.headCount).section(' ', 1));
  }
  EXPECT_EQ(rows.value("E001 BASESAL 202412 /"),
            QStringLiteral("0.00 ") + QString(c.newSalary).section(' ', 1));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EmployeeFiguresTest,
    ::testing::Values(RunsCase{"EndMonthOnly",
                               {{"E", 2000, 0, 0}},
                               true,
                               "1.00 1.00",
                               "4200.00 4200.00",
                               "2000.00 2000.00",
                               "10.00 10.00"},
                      RunsCase{"MidAndEndMonth",
                               {{"M", 1000, 0, 0}, {"E", 2000.5, 0, 0}},
                               true,
                               "1.00 1.00",
                               "4200.00 4200.00",
                               "3000.50 3000.50",
                               "20.00 20.00"},
                      RunsCase{"FourRuns",
                               {{"M", 1000, 0, 0}, {"E", 2000, 0, 0}, {"B", 500, 0, 0}, {"S", 250, 0, 0}},
                               true,
                               "1.00 1.00",
                               "4200.00 4200.00",
                               "3750.00 3750.00",
                               "40.00 40.00"},
                      // The first run pays nothing: the head is counted at the run that does.
                      RunsCase{"FirstRunUnpaid",
                               {{"B", 0, 0, 0}, {"E", 2000, 0, 0}},
                               true,
                               "1.00 1.00",
                               "4200.00 4200.00",
                               "2000.00 2000.00",
                               "10.00 10.00"},
                      // FWL alone makes a run count; SDF alone too, once.
                      RunsCase{"OnlyLeviesPaid",
                               {{"M", 0, 0, 2.25}, {"E", 0, 30, 0}},
                               true,
                               "1.00 1.00",
                               "4200.00 4200.00",
                               nullptr,
                               nullptr},
                      RunsCase{"NoRunPaid",
                               {{"M", 0, 0, 0}, {"E", 0, 0, 0}},
                               true,
                               nullptr,
                               "4200.00 4200.00",
                               nullptr,
                               nullptr},
                      RunsCase{"HeadCountBoxUnticked",
                               {{"M", 1000, 0, 0}, {"E", 2000, 0, 0}},
                               false,
                               nullptr,
                               "4200.00 4200.00",
                               "3000.00 3000.00",
                               "20.00 20.00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeriodExtractionTest, HeadCountAndNewSalaryAreCountedAgainInEachPeriod) {
  Employee("E001", "", "", 4200);
  Employee("E002", "", "", 1800);
  for (const char* period : {"202401", "202402"}) {
    PayRun("E001", period, "M", 1000);
    PayRun("E001", period, "E", 1000);
    PayRun("E002", period, "E", 900);
  }
  Extract({"202401", "202402"});
  const QHash<QString, QString> rows = Rows();
  EXPECT_EQ(rows.value("E001 HCOUNT 202402 /"), "1.00 2.00");
  EXPECT_EQ(rows.value("E001 BASESAL 202402 /"), "4200.00 8400.00");
  EXPECT_EQ(rows.value("E002 HCOUNT 202402 /"), "1.00 2.00");
  EXPECT_EQ(rows.value("E001 BASIC 202402 /"), "2000.00 4000.00");
  // The head count of a period is the number of people paid in it.
  EXPECT_DOUBLE_EQ(
      test::SqlValue(m_connection, "SELECT SUM(AMOUNT) FROM RPTRX WHERE PAYCODE='HCOUNT' AND PERIOD='202401'")
          .toDouble(),
      2);
}

// The breakdown: employees with COSTCTR records split by their percentages; without records for
// the period, every amount goes whole to EMPLOYEE's own cost centre and department, with the same
// year-to-date (per cost centre and department) and later months as a share.
TEST_F(PeriodExtractionTest, BreakdownKeepsEmployeesWithoutRecordsOnTheirOwnCostCentre) {
  Employee("E001", "HOME", "DH");
  Employee("E002");  // no cost centre and no department in EMPLOYEE
  // E001: split 60/40 over CC1 and CC2 in January and March, no records in February and April.
  for (const char* period : {"202401", "202403"}) {
    CostCentre("E001", period, "CC1", "D1", 60);
    CostCentre("E001", period, "CC2", "D2", 40);
  }
  for (const char* period : {"202401", "202402", "202403", "202404"}) PayRun("E001", period, "E", 1000);
  PayRun("E002", "202402", "E", 500);
  // E002 has a December run: its rows of the year end there.
  PayRun("E002", "202412", "E", 700);
  choices.costCentreBreakdown = true;
  Extract({"202401", "202402", "202403", "202404", "202412"});
  const QHash<QString, QString> rows = Rows();

  struct Expected {
    const char* key;
    const char* amounts;  // "AMOUNT YTDAMOUNT"
  };
  const Expected expected[] = {
      // Split periods: 60/40, and the head count 0.6/0.4.
      {"E001 BASIC 202401 CC1/D1", "600.00 600.00"},
      {"E001 BASIC 202401 CC2/D2", "400.00 400.00"},
      {"E001 HCOUNT 202401 CC1/D1", "0.60 0.60"},
      {"E001 HCOUNT 202401 CC2/D2", "0.40 0.40"},
      // February without records: whole on HOME/DH, its year-to-date its own.
      {"E001 BASIC 202402 HOME/DH", "1000.00 1000.00"},
      {"E001 HCOUNT 202402 HOME/DH", "1.00 1.00"},
      {"E001 BASESAL 202402 HOME/DH", "3000.00 3000.00"},
      {"E001 PAYDAY 202402 HOME/DH", "10.00 10.00"},
      {"E001 GROSSAL 202402 HOME/DH", "1000.00 1000.00"},
      // January's shares carried into February with their own year-to-date.
      {"E001 BASIC 202402 CC1/D1", "0.00 600.00"},
      // March split again: each cost centre's year-to-date passes over HOME's February.
      {"E001 BASIC 202403 CC1/D1", "600.00 1200.00"},
      {"E001 BASIC 202403 CC2/D2", "400.00 800.00"},
      {"E001 BASIC 202403 HOME/DH", "0.00 1000.00"},
      // April without records: HOME again, adding to its own February.
      {"E001 BASIC 202404 HOME/DH", "1000.00 2000.00"},
      {"E001 HCOUNT 202404 HOME/DH", "1.00 2.00"},
      // Later months of every key carry its figure to December.
      {"E001 BASIC 202412 HOME/DH", "0.00 2000.00"},
      {"E001 BASIC 202412 CC1/D1", "0.00 1200.00"},
      {"E001 BASIC 202412 CC2/D2", "0.00 800.00"},
      // An employee without cost centre and department: empty codes, not lost.
      {"E002 BASIC 202402 /", "500.00 500.00"},
      {"E002 BASIC 202411 /", "0.00 500.00"},
      {"E002 BASIC 202412 /", "700.00 1200.00"},
      {"E002 HCOUNT 202412 /", "1.00 2.00"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key);
    EXPECT_EQ(rows.value(QLatin1String(e.key)), QLatin1String(e.amounts));
  }
  // Nothing of E001 lands on a cost centre it was not given.
  EXPECT_EQ(CountRows("EMPCODE='E001' AND COSTCENTRE_CODE NOT IN ('CC1','CC2','HOME')"), 0);
  // The breakdown adds up to the report without it, period by period.
  for (const char* period : {"202401", "202402", "202403", "202404", "202412"}) {
    SCOPED_TRACE(period);
    EXPECT_DOUBLE_EQ(test::SqlValue(m_connection, QStringLiteral("SELECT SUM(AMOUNT) FROM RPTRX WHERE "
                                                                 "PAYCODE='BASIC' AND PERIOD='%1'")
                                                      .arg(QLatin1String(period)))
                         .toDouble(),
                     QString(period) == "202402" ? 1500 : (QString(period) == "202412" ? 700 : 1000));
  }
}

TEST_F(PeriodExtractionTest, BreakdownSplitsTheHeadCountOnceOverMidAndEndRuns) {
  Employee("E001", "HOME", "DH");
  CostCentre("E001", "202403", "CC1", "D1", 60);
  CostCentre("E001", "202403", "CC2", "D2", 40);
  PayRun("E001", "202403", "M", 1000);
  PayRun("E001", "202403", "E", 1500);
  choices.costCentreBreakdown = true;
  Extract({"202403"});
  const QHash<QString, QString> rows = Rows();
  EXPECT_EQ(rows.value("E001 HCOUNT 202403 CC1/D1"), "0.60 0.60");
  EXPECT_EQ(rows.value("E001 HCOUNT 202403 CC2/D2"), "0.40 0.40");
  EXPECT_EQ(rows.value("E001 BASESAL 202403 CC1/D1"), "1800.00 1800.00");
  EXPECT_EQ(rows.value("E001 BASESAL 202403 CC2/D2"), "1200.00 1200.00");
  EXPECT_EQ(rows.value("E001 BASIC 202403 CC1/D1"), "1500.00 1500.00");
  EXPECT_EQ(rows.value("E001 BASIC 202403 CC2/D2"), "1000.00 1000.00");
  EXPECT_EQ(CountRows("COSTCENTRE_CODE='HOME'"), 0);
}

// Answers false (a confirmed stop request) at one step.
class StopAtStep final : public ProgressSink {
 public:
  int steps = 0;
  int stopAt = 0;
  void ShowProgress(int, const QString&) override {}
  bool StepProgress() override { return ++steps != stopAt; }
  void CloseProgress() override {}
};

// A stop request taken by a detail loop (here the first employee's allowance rows) ends the period,
// not only that loop: the employees after it are not extracted and the period tells that it was
// stopped, so that the run ends rather than going on to its last period.
TEST_F(PeriodExtractionTest, AStopTakenByADetailLoopEndsThePeriod) {
  for (const char* code : {"E001", "E002", "E003"}) {
    Employee(code);
    PayRun(code, "202403", "E", 1000);
  }
  Sql("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, NO, AMOUNT) VALUES "
      "('E001', '202403', 'E', 'TRN', 1, 50)");
  const struct {
    const char* name;
    int stopAt;
    bool finished;
    int employeesExtracted;
  } cases[] = {
      {"by the first employee's summary row", 1, false, 0},
      {"by the first employee's allowance loop", 2, false, 1},
      {"never", 0, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM RPTRX");
    StopAtStep progress;
    progress.stopAt = c.stopAt;
    ScopedProgressSink installed(progress);
    EXPECT_EQ(Extract({"202403"}), c.finished);
    EXPECT_EQ(test::SqlValue(m_connection, "SELECT COUNT(DISTINCT EMPCODE) FROM RPTRX WHERE PAYCODE='BASIC'")
                  .toInt(),
              c.employeesExtracted);
  }
}

// The detail rows are read alongside the summary, one employee at a time: every employee's rows
// must reach that employee's runs and no other, whatever the employees without a summary row, the
// runs per period and the database's order of codes.
struct DetailMergeCase {
  const char* name;
  bool caseBlindCodes;  // the history tables order EMPCODE without regard to case
  std::vector<std::pair<const char*, const char*>> runs;  // summary rows: employee, cycle
  struct Detail {
    const char* code;
    const char* cycle;
    const char* allowance;  // nullptr: a no-pay day instead
    double amount;          // the allowance, or the no-pay days
  };
  std::vector<Detail> details;
  // "EMPCODE PAYCODE AMOUNT" of RPTRX's BASIC, allowance and no-pay-day rows, in any order.
  std::vector<const char*> expected;
};

void PrintTo(const DetailMergeCase& c, std::ostream* os) {
  *os << c.name;
}

class DetailMergeTest : public PeriodExtractionTest, public ::testing::WithParamInterface<DetailMergeCase> {};

TEST_P(DetailMergeTest, EachEmployeeGetsItsOwnRowsOfEachRun) {
  const DetailMergeCase& c = GetParam();
  if (c.caseBlindCodes)
    CaseBlindEmployeeCodes({"P_HTRX", "P_DTRXAW", "P_DTRXND", "P_DTRXNH", "P_DTRXAS", "P_DTRXRD", "P_DTRXOT",
                            "P_DTRXSF", "YTDEMPL", "COSTCTR"});
  QStringList employees;
  for (const auto& [code, cycle] : c.runs) {
    if (!employees.contains(QLatin1String(code))) {
      employees << QLatin1String(code);
      Employee(code);
    }
    PayRun(code, "202403", cycle, 1000);
  }
  for (const DetailMergeCase::Detail& d : c.details) {
    if (d.allowance != nullptr)
      Allowance(d.code, "202403", d.cycle, d.allowance, d.amount);
    else
      NoPayDays(d.code, "202403", d.cycle, d.amount);
  }
  Extract({"202403"});
  QStringList actual;
  QSqlQuery query(m_connection.Database());
  ASSERT_TRUE(
      query.exec("SELECT EMPCODE, PAYCODE, AMOUNT FROM RPTRX WHERE PERIOD='202403' AND "
                 "(PAYCODE IN ('BASIC', 'ALWA', 'ALWB') OR PAYCODE LIKE '5003-%')"));
  while (query.next())
    actual << QStringLiteral("%1 %2 %3")
                  .arg(query.value(0).toString(), query.value(1).toString())
                  .arg(query.value(2).toDouble(), 0, 'f', 2);
  QStringList expected;
  for (const char* row : c.expected) expected << QLatin1String(row);
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetailMergeTest,
    ::testing::Values(
        DetailMergeCase{"employees with detail rows but no summary row, before, between and after",
                        false,
                        {{"E002", "E"}, {"E004", "E"}},
                        {{"E001", "E", "ALWA", 11},
                         {"E002", "E", "ALWA", 22},
                         {"E003", "E", "ALWA", 33},
                         {"E003", "E", nullptr, 3},
                         {"E004", "E", "ALWB", 44},
                         {"E004", "E", nullptr, 4},
                         {"E005", "E", "ALWA", 55}},
                        {"E002 BASIC 1000.00", "E002 ALWA 22.00", "E004 BASIC 1000.00", "E004 ALWB 44.00",
                         "E004 5003-UNPAID -400.00"}},
        DetailMergeCase{"mid-month and end-month runs, each with its own rows; a run the summary lacks",
                        false,
                        {{"E001", "M"}, {"E001", "E"}, {"E002", "E"}},
                        {{"E001", "M", "ALWA", 50},
                         {"E001", "E", "ALWA", 70},
                         {"E001", "E", "ALWB", 5},
                         {"E001", "M", nullptr, 1},
                         {"E001", "B", "ALWA", 900},
                         {"E002", "M", "ALWA", 800},
                         {"E002", "E", "ALWA", 8}},
                        {"E001 BASIC 2000.00", "E001 ALWA 120.00", "E001 ALWB 5.00",
                         "E001 5003-UNPAID -100.00", "E002 BASIC 1000.00", "E002 ALWA 8.00"}},
        DetailMergeCase{"codes ordered without regard to case, digits before letters",
                        true,
                        {{"B01", "E"}, {"a02", "M"}, {"a02", "E"}, {"10", "E"}, {"A04", "E"}, {"9Z", "E"}},
                        {{"b03", "E", "ALWA", 3},
                         {"a02", "M", "ALWA", 20},
                         {"a02", "E", "ALWA", 2},
                         {"B01", "E", "ALWA", 1},
                         {"A04", "E", nullptr, 4},
                         {"10", "E", "ALWB", 10},
                         {"9Z", "E", "ALWB", 9}},
                        {"B01 BASIC 1000.00", "B01 ALWA 1.00", "a02 BASIC 2000.00", "a02 ALWA 22.00",
                         "10 BASIC 1000.00", "10 ALWB 10.00", "A04 BASIC 1000.00", "A04 5003-UNPAID -400.00",
                         "9Z BASIC 1000.00", "9Z ALWB 9.00"}},
        DetailMergeCase{"empty detail tables",
                        false,
                        {{"E001", "E"}, {"E002", "M"}, {"E002", "E"}},
                        {},
                        {"E001 BASIC 1000.00", "E002 BASIC 2000.00"}},
        DetailMergeCase{"only the last employee has detail rows",
                        true,
                        {{"c1", "E"}, {"B2", "E"}, {"a3", "E"}},
                        {{"C1", "E", "ALWA", 99}, {"c1", "E", "ALWB", 1}},
                        {"c1 BASIC 1000.00", "B2 BASIC 1000.00", "a3 BASIC 1000.00", "c1 ALWB 1.00"}}),
    [](const ::testing::TestParamInfo<DetailMergeCase>& info) { return std::to_string(info.index); });

// A detail table that orders employees otherwise than the summary would have its rows given to
// nobody: the period fails, naming the table, rather than leaving them out unsaid.
TEST_F(PeriodExtractionTest, DetailRowsInAnotherOrderThanTheSummaryFailThePeriod) {
  CaseBlindEmployeeCodes({"P_DTRXAW"});
  for (const char* code : {"B01", "a02"}) {
    Employee(code);
    PayRun(code, "202403", "E", 1000);
    Allowance(code, "202403", "E", "ALWA", 10);
  }
  try {
    Extract({"202403"});
    FAIL() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.Text().contains("P_DTRXAW")) << e.Text().toStdString();
    EXPECT_TRUE(e.Text().contains("not in the order of the period's summary")) << e.Text().toStdString();
  }
}

// Read forward alongside the summary: the held employee is served again for each of its runs, an
// employee skipped by the caller is passed over, and going back to an earlier employee fails
// instead of answering with nothing.
TEST_F(PeriodExtractionTest, PeriodDetailRowsServeTheSummarysEmployeesInTurn) {
  for (const char* code : {"E1", "E2", "E3"}) {
    Allowance(code, "202403", "M", "ALWA", 1);
    Allowance(code, "202403", "E", "ALWA", 2);
    Allowance(code, "202403", "E", "ALWB", 3);
  }
  db::Query query(m_connection);
  query.SetTablePassword("P_DTRXAW", test::kTablePassword);
  query.SetForwardOnly(true);
  query.SetSQL(
      {"SELECT EMPCODE,CYCLE,ALLW_DED_CODE,AMOUNT FROM P_DTRXAW ORDER BY EMPCODE,CYCLE,ALLW_DED_CODE"});
  query.Open();
  EmployeeOrder order;
  for (const char* code : {"E1", "E2", "E3"}) order.Add(code);
  order.Add("E1");  // a second run keeps the first position
  EXPECT_EQ(order.PositionOf("E1"), 0);
  EXPECT_EQ(order.PositionOf("E9"), -1);
  PeriodDetailRows rows;
  rows.Start(query, "the test statement", order);
  const auto amounts = [&](const char* code, const char* cycle) {
    const DetailRows& found = rows.Of(code, cycle);
    QStringList texts;
    for (int row = 0; row < found.Size(); ++row)
      texts << found.Text(row, "ALLW_DED_CODE") + u'=' + QString::number(found.Number(row, "AMOUNT"));
    return texts.join(u' ');
  };
  EXPECT_EQ(amounts("E1", "E"), "ALWA=2 ALWB=3");
  EXPECT_EQ(amounts("E1", "M"), "ALWA=1");
  EXPECT_EQ(amounts("E1", "B"), "");
  EXPECT_EQ(amounts("E3", "E"), "ALWA=2 ALWB=3");  // E2 passed over
  EXPECT_EQ(amounts("E9", "E"), "");               // not in the summary
  EXPECT_THROW(rows.Of("E2", "E"), DatabaseError);
}

// Records the progress window's maxima.
class RecordingProgress final : public ProgressSink {
 public:
  QList<int> totals;
  void ShowProgress(int total, const QString&) override { totals << total; }
  bool StepProgress() override { return true; }
  void CloseProgress() override {}
};

// The summary is counted before its loop (it may be read forward, without a count of its own): the
// progress window's maximum is the period's number of summary rows, each run of an employee counted.
TEST_F(PeriodExtractionTest, ProgressMaximumIsThePeriodsSummaryRows) {
  Employee("E001");
  Employee("E002");
  PayRun("E001", "202403", "M", 500);
  PayRun("E001", "202403", "E", 500);
  PayRun("E002", "202403", "E", 500);
  PayRun("E002", "202404", "E", 500);
  Allowance("E001", "202403", "E", "ALWA", 10);
  RecordingProgress progress;
  ScopedProgressSink installed(progress);
  Extract({"202403", "202404"});
  ASSERT_FALSE(progress.totals.isEmpty());
  EXPECT_EQ(progress.totals.count(3) + progress.totals.count(1), progress.totals.size());
  EXPECT_EQ(progress.totals.first(), 3);
  EXPECT_EQ(progress.totals.last(), 1);
}

// The shares of an employee are applied in the order of their cost-centre codes as the program
// compares texts (the last share takes the rounding remainder), whatever order the database keeps
// or sorts them in; they serve every run of the employee, and shares of employees without a
// summary row, or of other periods, go nowhere.
class BreakdownShareOrderTest : public PeriodExtractionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BreakdownShareOrderTest, EachEmployeesSharesInCodeOrder) {
  if (GetParam()) CaseBlindEmployeeCodes({"P_HTRX", "COSTCTR"});
  Employee("b01", "HOME", "DH");
  Employee("A02", "HOME", "DH");
  // Stored out of code order; "cc1" sorts after "CC3" byte by byte, before "CC2" without case.
  // The percentages add up to more than 100, so the share that takes the remainder shows.
  CostCentre("b01", "202403", "CC3", "D3", 30);
  CostCentre("b01", "202403", "cc1", "D1", 30);
  CostCentre("b01", "202403", "CC2", "D2", 50);
  CostCentre("A02", "202402", "CC9", "D9", 100);  // another period
  CostCentre("a00", "202403", "CC9", "D9", 100);  // no summary row
  CostCentre("Z99", "202403", "CC9", "D9", 100);  // no summary row
  PayRun("b01", "202403", "M", 100);
  PayRun("b01", "202403", "E", 200);
  PayRun("A02", "202403", "E", 50);
  choices.costCentreBreakdown = true;
  Extract({"202403"});
  const QHash<QString, QString> rows = Rows();
  // Per run CC2 50 %, CC3 30 %, and cc1 last with the rest (20 %), over 100 and 200.
  EXPECT_EQ(rows.value("b01 BASIC 202403 CC2/D2"), "150.00 150.00");
  EXPECT_EQ(rows.value("b01 BASIC 202403 CC3/D3"), "90.00 90.00");
  EXPECT_EQ(rows.value("b01 BASIC 202403 cc1/D1"), "60.00 60.00");
  EXPECT_EQ(rows.value("A02 BASIC 202403 HOME/DH"), "50.00 50.00");
  EXPECT_EQ(CountRows("COSTCENTRE_CODE='CC9'"), 0);
  EXPECT_EQ(CountRows("EMPCODE IN ('a00', 'Z99')"), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BreakdownShareOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "CodesWithoutRegardToCase" : "CodesByteByByte";
                         });

}  // namespace
