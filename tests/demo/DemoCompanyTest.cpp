// A small demo company (30 employees) checked the way a payroll auditor would: every payslip adds
// up, the detail lines carry the header totals, CPF stays within its ceilings, the reference rows
// the extraction looks up exist, and the same seed gives the same file.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include "base/Currency.h"
#include "base/Errors.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "demo/DemoCompany.h"
#include "schema/TableDescriptions.h"

namespace tarno::demo {
namespace {

constexpr int kYear = 2025;

Currency Money(const QVariant& value) {
  return Currency::FromDouble(value.toDouble());
}
Currency Dollars(qint64 dollars, int cents = 0) {
  return Currency::FromUnits(dollars * 10000 + cents * 100);
}

class DemoCompanyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Builds one 30-employee company for the whole suite before any test runs; every test reads
    // the same file through its own connection, so no test may write to it.
    s_file = test::ScratchFolder("company") + "/company.db";
    DemoOptions options;
    options.employees = 30;
    options.year = kYear;
    options.seed = 1;
    // The summary lives on the heap so that it can be created here, after the file path is known,
    // and freed in TearDownTestSuite.
    s_summary = new DemoSummary(CreateDemoCompany(s_file, options));
  }
  static void TearDownTestSuite() {
    delete s_summary;
    s_summary = nullptr;
  }
  void SetUp() override {
    // Each test opens a fresh connection to the shared file, so no connection state carries over
    // between tests.
    m_connection.SetConnectPath(s_file);
    m_connection.SetConnected(true);
  }

  QSqlQuery Select(const QString& sql) {
    // Forward-only is enough because every caller walks the rows once with next().
    QSqlQuery query(m_connection.Database());
    query.setForwardOnly(true);
    // A failed statement is only an EXPECT, so the test goes on with a query that yields no rows;
    // later checks then fail on zero counts or empty sums.
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    return query;
  }
  QVariant Single(const QString& sql) {
    QSqlQuery query = Select(sql);
    // With no row the result is an invalid QVariant, which reads as 0 through toInt() or
    // toLongLong().
    return query.next() ? query.value(0) : QVariant();
  }
  // Sum of a detail column per run, keyed PERIOD|CYCLE|EMPCODE.
  QHash<QString, Currency> SumsPerRun(const QString& table, const QString& column,
                                      const QString& where = QString()) {
    QHash<QString, Currency> sums;
    // The column may be an expression, as "-AMOUNT", and the where text goes after the table name;
    // an empty where selects every row.
    QSqlQuery query =
        Select(QStringLiteral("SELECT PERIOD, CYCLE, EMPCODE, %1 FROM %2 %3").arg(column, table, where));
    // Several detail lines of one run add into one entry; a run with no lines gets no key, and
    // value() then returns a default Currency.
    while (query.next())
      sums[query.value(0).toString() + '|' + query.value(1).toString() + '|' + query.value(2).toString()] +=
          Money(query.value(3));
    return sums;
  }

  static QString s_file;
  static DemoSummary* s_summary;
  db::Connection m_connection;
};

QString DemoCompanyTest::s_file;
DemoSummary* DemoCompanyTest::s_summary = nullptr;

TEST_F(DemoCompanyTest, EveryTableExistsAndTheEncryptedOnesAreMarked) {
  // Tables that must stay empty in a fresh company; every other table must hold at least one row.
  const QStringList empty = {"RPTRX", "RP_HTRX", "P_HIST1", "RBFIELD"};
  for (const schema::TableDescription& table : schema::AllTables()) {
    SCOPED_TRACE(table.name.toStdString());
    ASSERT_TRUE(m_connection.HasTable(table.name));
    EXPECT_EQ(m_connection.IsEncryptedTable(table.name), table.encrypted);
    // Table names are quoted so that they are read as identifiers.
    const qint64 rows = Single(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table.name)).toLongLong();
    if (empty.contains(table.name))
      EXPECT_EQ(rows, 0);
    else
      EXPECT_GT(rows, 0);
    // The row counts reported by CreateDemoCompany must agree with the file, table by table; a
    // missing key reads as 0 and then matches only the empty tables.
    EXPECT_EQ(s_summary->rows.value(table.name), rows);
  }
  // The demo password must open the encrypted payroll header table.
  EXPECT_NO_THROW(m_connection.CheckTablePassword("P_HTRX", kDemoTablePassword));
}

TEST_F(DemoCompanyTest, EveryPayslipAddsUp) {
  // Positive AMOUNT lines are allowances, summed per run to compare with TOTAL_ALLOWANCE.
  const auto allowances = SumsPerRun("P_DTRXAW", "AMOUNT", "WHERE AMOUNT > 0");
  // Deductions are stored as negative AMOUNT; selecting -AMOUNT makes their sum positive, to match
  // TOTAL_DEDUCTION.
  const auto deductions = SumsPerRun("P_DTRXAW", "-AMOUNT", "WHERE AMOUNT < 0");
  const auto overtime = SumsPerRun("P_DTRXOT", "OTAMT");
  const auto shifts = SumsPerRun("P_DTRXSF", "SHIFTAMT");
  const auto restDays = SumsPerRun("P_DTRXRD", "AMOUNT");
  const auto nplDays = SumsPerRun("P_DTRXND", "AMOUNT");
  const auto nplHours = SumsPerRun("P_DTRXNH", "AMOUNT");
  const auto absences = SumsPerRun("P_DTRXAS", "AMOUNT");

  QSqlQuery run = Select(
      "SELECT PERIOD, CYCLE, EMPCODE, BASIC, TOTAL_ALLOWANCE, OTAMT, SHIFTAMT, RESTAMT, TOTAL_NPL, NPL_AMT, "
      "ABSENT_AMT, GROSS_WAGE, CPFEMPEE, VOLCPFEE, TOTAL_DEDUCTION, NETT_WAGE, BANKAMT, CHEQAMT, CASHAMT, "
      "VOLCPFER, "
      "TOTAL_CPF, CPFEMPER FROM P_HTRX");
  int runs = 0;
  while (run.next()) {
    ++runs;
    const QString key =
        run.value(0).toString() + '|' + run.value(1).toString() + '|' + run.value(2).toString();
    SCOPED_TRACE(key.toStdString());
    // Indices follow the SELECT list: 3 BASIC through 11 GROSS_WAGE, 12 CPFEMPEE, 13 VOLCPFEE, 14
    // TOTAL_DEDUCTION, 15 NETT_WAGE, 16 to 18 the three payment channels, 19 VOLCPFER, 20
    // TOTAL_CPF, 21 CPFEMPER.
    const auto v = [&](int i) { return Money(run.value(i)); };
    const Currency basic = v(3), allowance = v(4), ot = v(5), shift = v(6), rest = v(7), totalNpl = v(8);
    const Currency gross = v(11), nett = v(15);
    EXPECT_EQ(gross, basic + allowance + ot + shift + rest - totalNpl);
    // Nett is gross less the employee CPF share, the employee's voluntary CPF and the other
    // deductions.
    EXPECT_EQ(nett, gross - v(12) - v(13) - v(14));
    // Bank, cheque and cash together must pay out exactly the nett wage.
    EXPECT_EQ(v(16) + v(17) + v(18), nett);
    EXPECT_GT(nett, Currency());
    // TOTAL_CPF is the employee share plus the employer share.
    EXPECT_EQ(v(20), v(12) + v(21));
    // The detail lines carry the header totals.
    EXPECT_EQ(allowance, allowances.value(key));
    EXPECT_EQ(v(14), deductions.value(key));
    EXPECT_EQ(ot, overtime.value(key));
    EXPECT_EQ(shift, shifts.value(key));
    EXPECT_EQ(rest, restDays.value(key));
    // NPL_AMT covers both day and hour lines of no-pay leave.
    EXPECT_EQ(v(9), nplDays.value(key) + nplHours.value(key));
    EXPECT_EQ(v(10), absences.value(key));
    EXPECT_EQ(totalNpl, v(9) + v(10));
  }
  // 30 employees over 13 periods gives 390; the count must exceed that.
  EXPECT_GT(runs, 30 * 13);
}

TEST_F(DemoCompanyTest, CpfLeviesAndFundsStayWithinTheirRules) {
  QSqlQuery run = Select(
      "SELECT H.PERIOD, H.CYCLE, H.CPF_WAGE, H.CPFEMPEE, H.CPFEMPER, H.SDF, H.FWL, E.RESIDENT_STATUS, "
      "E.CATEGORY_CODE FROM P_HTRX H JOIN EMPLOYEE E ON E.EMP_NO = H.EMPCODE");
  while (run.next()) {
    const QString period = run.value(0).toString();
    const QString cycle = run.value(1).toString();
    SCOPED_TRACE((period + cycle).toStdString());
    const Currency wage = Money(run.value(2)), employee = Money(run.value(3)), employer = Money(run.value(4));
    // RESIDENT_STATUS "F" must have both CPF shares zero.
    if (run.value(7).toString() == "F") {
      EXPECT_TRUE(employee.IsZero() && employer.IsZero()) << "foreigners pay no CPF";
    }
    // Employee share at most 20%, both shares at most 37% (plus the dollar rounding).
    EXPECT_LE(employee.Units(), wage.Units() / 5);
    // Dollars counts 10000 units per dollar, so the 5000 allowed over 37% is half a dollar.
    EXPECT_LE((employee + employer).Units(), wage.Units() * 37 / 100 + 5000);
    if (cycle == "E") {
      // Only end-month runs carry the monthly ceiling: 6800 dollars in 2024 periods, 7400 dollars
      // otherwise.
      EXPECT_LE(wage, period.startsWith("2024") ? Dollars(6800) : Dollars(7400));
      // SDF on an end-month run lies between 2 dollars and 11.25 dollars, that is between 20000
      // and 112500 units.
      EXPECT_GE(Money(run.value(5)), Dollars(2));
      EXPECT_LE(Money(run.value(5)), Dollars(11, 25));
    } else {
      EXPECT_TRUE(Money(run.value(5)).IsZero());
    }
    // Only category WP may carry a levy in FWL.
    if (run.value(8).toString() != "WP") {
      EXPECT_TRUE(Money(run.value(6)).IsZero());
    }
  }
  // Ordinary plus additional wages of the payroll year within the annual ceiling.
  QSqlQuery year = Select(QStringLiteral("SELECT EMPCODE, SUM(CPFOWWAGE) + SUM(CPFAWWAGE) FROM YTDEMPL "
                                         "WHERE PERIOD LIKE '%1%%' GROUP BY EMPCODE")
                              .arg(kYear));
  // The sum of CPFOWWAGE and CPFAWWAGE per employee over the year's periods may not pass 102000
  // dollars.
  while (year.next())
    EXPECT_LE(Money(year.value(1)), Dollars(102000)) << year.value(0).toString().toStdString();
  // At least one run must carry a levy, so the check above is not passed by having none.
  EXPECT_GT(Single("SELECT COUNT(*) FROM P_HTRX WHERE FWL > 0").toInt(), 0);
  // Fund deductions only from residents of the fund's community.
  QSqlQuery funds = Select(
      "SELECT A.ALLW_DED_CODE, E.RACE, E.RESIDENT_STATUS FROM P_DTRXAW A JOIN EMPLOYEE E ON E.EMP_NO = "
      "A.EMPCODE "
      "WHERE A.ALLW_DED_CODE IN ('CDAC', 'EUCF', 'MOSQ', 'SINDA')");
  // A fund code outside this map would give an empty race and fail the comparison.
  const QHash<QString, QString> raceOf = {
      {"CDAC", "CHINESE"}, {"MOSQ", "MALAY"}, {"SINDA", "INDIAN"}, {"EUCF", "EURASIAN"}};
  int fundLines = 0;
  while (funds.next()) {
    ++fundLines;
    EXPECT_EQ(funds.value(1).toString(), raceOf.value(funds.value(0).toString()));
    EXPECT_NE(funds.value(2).toString(), "F");
  }
  // At least one fund line must exist, so the loop has checked something.
  EXPECT_GT(fundLines, 0);
}

TEST_F(DemoCompanyTest, RunsCoverTheYearAndEveryKindOfDetail) {
  QStringList periods;
  QSqlQuery p = Select("SELECT DISTINCT PERIOD FROM P_HTRX ORDER BY PERIOD");
  while (p.next()) periods.append(p.value(0).toString());
  // The 13 periods run from December of the year before to December of kYear.
  ASSERT_EQ(periods.size(), 13);
  EXPECT_EQ(periods.first(), "202412");
  EXPECT_EQ(periods.last(), "202512");
  // Each of the four cycles must appear in at least one run.
  for (const char* cycle : {"M", "E", "B", "S"})
    EXPECT_GT(Single(QStringLiteral("SELECT COUNT(*) FROM P_HTRX WHERE CYCLE = '%1'").arg(cycle)).toInt(), 0)
        << cycle;
  // Every employee has an end-month run in each month employed.
  EXPECT_EQ(
      Single(
          "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO NOT IN (SELECT EMPCODE FROM P_HTRX WHERE CYCLE = 'E')")
          .toInt(),
      0);

  QSet<QString> restTypes;
  QSqlQuery r = Select("SELECT DISTINCT RESTDAY_TYPE FROM P_DTRXRD");
  while (r.next()) restTypes.insert(r.value(0).toString());
  // Exactly these six rest-day types, no more and no fewer.
  EXPECT_EQ(restTypes,
            (QSet<QString>{"0.5D Day", "1.0D Day", "2.0D Day", "0.5LDay#", "1.0LDay#", "2.0LDay#"}));

  QSet<QString> factors;
  QSqlQuery o = Select("SELECT OT_DESC, OTFACTOR, OTRATE, OTHRS, OTAMT FROM P_DTRXOT");
  while (o.next()) {
    factors.insert(o.value(0).toString());
    // Units()/100 gives cents, since a dollar is 10000 units; cents times hundredths of an hour,
    // divided by 100, is again cents: a rate of 12.50 and 2.5 hours give 1250 × 250 = 312500, then
    // 3125 cents.
    const qint64 expected =
        (Money(o.value(2)).Units() / 100) * (Money(o.value(3)).Units() / 100);  // cents x hundredths
    // The stored amount may differ from rate times hours by at most half a cent.
    EXPECT_NEAR(Money(o.value(4)).Units() / 100.0, expected / 100.0, 0.5);
  }
  EXPECT_EQ(factors, (QSet<QString>{"OT1.5", "OT2.0"}));
  for (const char* table : {"P_DTRXND", "P_DTRXNH", "P_DTRXAS", "P_DTRXSF"})
    EXPECT_GT(Single(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0) << table;
  // The employer's voluntary CPF is in the header alone: an allowance line VOLEMPER as well would
  // be reported as a second pay item of the same money.
  EXPECT_GT(Single("SELECT COUNT(*) FROM P_HTRX WHERE VOLCPFER > 0").toInt(), 0);
  // No allowance line VOLEMPER, while some headers carry VOLCPFER above.
  EXPECT_EQ(Single("SELECT COUNT(*) FROM P_DTRXAW WHERE ALLW_DED_CODE = 'VOLEMPER'").toInt(), 0);
  // Each of these allowance codes must appear in at least one detail line.
  for (const char* code : {"$AWS", "@$ADVREC", "CDAC"})
    EXPECT_GT(
        Single(QStringLiteral("SELECT COUNT(*) FROM P_DTRXAW WHERE ALLW_DED_CODE = '%1'").arg(code)).toInt(),
        0)
        << code;
}

TEST_F(DemoCompanyTest, LookupRowsExistForEveryDetail) {
  // Allowance codes by the year of their period, shift statuses likewise.
  EXPECT_EQ(Single("SELECT COUNT(*) FROM P_DTRXAW A WHERE NOT EXISTS (SELECT 1 FROM ALLOWNCE L WHERE "
                   "L.ALLOW_CODE = A.ALLW_DED_CODE AND L.\"YEAR\" = CAST(SUBSTR(A.PERIOD, 1, 4) AS INTEGER))")
                .toInt(),
            0);
  // Shift lines need a PPARA_SF row for their status in the same way.
  EXPECT_EQ(
      Single("SELECT COUNT(*) FROM P_DTRXSF S WHERE NOT EXISTS (SELECT 1 FROM PPARA_SF P WHERE "
             "P.SHIFT_STATUS = S.SHIFT_STATUS AND P.\"YEAR\" = CAST(SUBSTR(S.PERIOD, 1, 4) AS INTEGER))")
          .toInt(),
      0);
  // Two years of allowance codes, matching the two years covered by the periods.
  EXPECT_EQ(Single("SELECT COUNT(DISTINCT \"YEAR\") FROM ALLOWNCE").toInt(), 2);
  // IS_FUND may only be Y, N, empty or NULL.
  EXPECT_EQ(
      Single("SELECT COUNT(*) FROM ALLOWNCE WHERE IS_FUND NOT IN ('Y', 'N', '') AND IS_FUND IS NOT NULL")
          .toInt(),
      0);
  // At least one code starts with "@$".
  EXPECT_GT(Single("SELECT COUNT(*) FROM ALLOWNCE WHERE ALLOW_CODE LIKE '@$%'").toInt(), 0);

  // CODE: all eight categories, yet one cost centre and one division in use have no row.
  EXPECT_EQ(Single("SELECT COUNT(DISTINCT CATEGORY) FROM CODE").toInt(), 8);
  // %1 is the EMPLOYEE column and %2 the CODE category; each pair must leave at least one employee
  // without a matching CODE row.
  for (const auto& [column, category] :
       {std::pair{"COST_CENTRE_CODE", "CST"}, std::pair{"DIVISION_CODE", "DIV"}})
    EXPECT_GT(
        Single(QStringLiteral("SELECT COUNT(*) FROM EMPLOYEE E WHERE NOT EXISTS (SELECT 1 FROM CODE C WHERE "
                              "C.CATEGORY = '%2' AND C.CODE = E.%1)")
                   .arg(column, category))
            .toInt(),
        0)
        << column;

  // Cost-centre splits: about one in seven, each period's shares adding up to 100%.
  QSqlQuery split =
      Select("SELECT EMPCODE, PERIOD, SUM(PERCENT), COUNT(*) FROM COSTCTR GROUP BY EMPCODE, PERIOD");
  while (split.next()) {
    // The shares of one split add up to 100 within floating-point tolerance.
    EXPECT_NEAR(split.value(2).toDouble(), 100.0, 1e-9);
    // Every group has two or more rows, so COSTCTR holds no employee with a single 100% share.
    EXPECT_GE(split.value(3).toInt(), 2);
  }
  EXPECT_EQ(Single("SELECT COUNT(*) FROM COSTCTR WHERE DEPARTMENT IS NULL OR DEPARTMENT = ''").toInt(), 0);
  // The summary counts at least one split.
  EXPECT_GE(s_summary->costCentreSplits, 1);

  // One reserved row, the head count, which never explains a variance; no row that RP_HTRX
  // could not fill (such as a PERCENT field).
  EXPECT_EQ(
      Single("SELECT PAYITEM || '|' || DESCR || '|' || LINE FROM EXCELMAP WHERE RESV IS NOT NULL").toString(),
      "HCOUNT|Headcount|NOVAR");
  EXPECT_EQ(Single("SELECT COUNT(*) FROM EXCELMAP WHERE RESV IS NOT NULL").toInt(), 1);
  EXPECT_EQ(Single("SELECT COUNT(*) FROM EXCELMAP WHERE FIELDNAME = 'PERCENT'").toInt(), 0);
  // No OTCOMP parameter in CUSTOM.
  EXPECT_EQ(Single("SELECT COUNT(*) FROM CUSTOM WHERE PARAMETER = 'OTCOMP'").toInt(), 0);
  QSqlQuery para =
      Select(QStringLiteral("SELECT COMPANY, G_DATEFORMAT FROM PAYPARA1 WHERE \"YEAR\" = '%1'").arg(kYear));
  ASSERT_TRUE(para.next());
  EXPECT_EQ(para.value(0).toString(), "Lion City Precision Engineering Pte Ltd");
  EXPECT_EQ(para.value(1).toString(), "DD/MM/YYYY");
}

TEST_F(DemoCompanyTest, HostUsersSeeTheirEmployees) {
  // Exactly these two users, in this order.
  EXPECT_EQ(s_summary->users, (QStringList{"ADMIN", "HRCLERK"}));
  // ADMIN sees all 30 employees.
  EXPECT_EQ(Single("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'ADMIN'").toInt(), 30);
  const int clerk = Single("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'HRCLERK'").toInt();
  EXPECT_GT(clerk, 0);
  // HRCLERK sees some employees but not all.
  EXPECT_LT(clerk, 30);
  // HRCLERK sees no employee of grade G5 or G6.
  EXPECT_EQ(Single("SELECT COUNT(*) FROM EMPSERV S JOIN EMPLOYEE E ON E.EMP_NO = S.EMP_NO WHERE S.USERID = "
                   "'HRCLERK' AND E.JOB_GRADE_CODE IN ('G5', 'G6')")
                .toInt(),
            0);
  // Every visible employee carries a positive NEW_SALARY and a department.
  EXPECT_EQ(Single("SELECT COUNT(*) FROM EMPSERV WHERE NEW_SALARY <= 0 OR DEPARTMENT IS NULL").toInt(), 0);
}

TEST_F(DemoCompanyTest, SummaryDescribesTheCompany) {
  EXPECT_EQ(s_summary->employees, 30);
  EXPECT_EQ(s_summary->year, kYear);
  // Gross exceeds nett, since deductions are taken off every run.
  EXPECT_GT(s_summary->gross, s_summary->nett);
  // The describing text must name the company, users, first and last period and head count.
  const QString text = DescribeDemo(*s_summary);
  for (const char* part :
       {"Lion City Precision Engineering Pte Ltd", "ADMIN, HRCLERK", "202412", "202512", "Employees: 30"})
    EXPECT_TRUE(text.contains(part)) << part << "\n" << text.toStdString();
  // The report tables are the module's working tables, emptied by every run: their counts tell
  // the reader of the summary nothing.
  EXPECT_FALSE(text.contains("RPTRX")) << text.toStdString();
}

// Every row of every table, in insertion order, as text.
QStringList Dump(const QString& file) {
  // A fresh connection of its own, so Dump can read any file without the fixture.
  db::Connection connection;
  connection.SetConnectPath(file);
  connection.SetConnected(true);
  QStringList lines;
  for (const schema::TableDescription& table : schema::AllTables()) {
    QSqlQuery query(connection.Database());
    // Ordering by rowid gives insertion order, so two files built the same way give the same
    // lines.
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table.name)));
    while (query.next()) {
      QStringList values;
      // Every value is turned into text and joined with "|", prefixed by the table name.
      for (int i = 0; i < query.record().count(); ++i) values.append(query.value(i).toString());
      lines.append(table.name + ':' + values.join('|'));
    }
  }
  return lines;
}

TEST(DemoCompanyCreation, SameSeedSameCompanyOtherSeedOther) {
  const QString folder = test::ScratchFolder("determinism");
  DemoOptions options;
  options.employees = 12;
  // a and b use the same default options, hence the same seed.
  CreateDemoCompany(folder + "/a.db", options);
  CreateDemoCompany(folder + "/b.db", options);
  // Only the seed changes for c, with 12 employees still.
  options.seed = 2;
  CreateDemoCompany(folder + "/c.db", options);
  const QStringList a = Dump(folder + "/a.db");
  // Identical seed must give an identical file, row by row.
  EXPECT_EQ(a, Dump(folder + "/b.db"));
  // Seed 2 must give some different row.
  EXPECT_NE(a, Dump(folder + "/c.db"));
}

TEST(DemoCompanyCreation, RefusesAnExistingFileAndBadOptions) {
  const QString folder = test::ScratchFolder("refusal");
  const QString existing = folder + "/existing.db";
  {
    // The scope closes the file before CreateDemoCompany sees it.
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
  }
  // An existing file is refused with Error.
  EXPECT_THROW(CreateDemoCompany(existing, DemoOptions()), Error);
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The refused file keeps its contents untouched.
  EXPECT_EQ(file.readAll(), QByteArray("keep me"));

  struct Bad {
    int employees, year;
  };
  // Zero and negative head counts and the years 1999 and 2100 are each refused.
  for (const Bad& bad : {Bad{0, 2025}, Bad{-5, 2025}, Bad{10, 1999}, Bad{10, 2100}}) {
    DemoOptions options;
    options.employees = bad.employees;
    options.year = bad.year;
    const QString target = folder + "/bad.db";
    EXPECT_THROW(CreateDemoCompany(target, options), Error) << bad.employees << " " << bad.year;
    // A refused creation leaves neither the target nor its ".partial" file behind.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + ".partial"));
  }
  // A folder that does not exist is refused as well.
  EXPECT_THROW(CreateDemoCompany(folder + "/no/such/folder/x.db", DemoOptions()), Error);
}

TEST(DemoCompanyCreation, EnsureCreatesOnceThenSummarizes) {
  const QString folder = test::ScratchFolder("ensure") + "/demo";
  bool created = false;
  // The first call creates the company in a folder with nothing in it and reports created.
  const DemoSummary first = EnsureDemoCompany(folder, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(first.employees, DemoOptions().employees);
  // The second call finds the company, reports not created, and returns the same summary.
  const DemoSummary second = EnsureDemoCompany(folder, &created);
  EXPECT_FALSE(created);
  EXPECT_EQ(second.gross, first.gross);
  EXPECT_EQ(second.rows, first.rows);
}

}  // namespace
}  // namespace tarno::demo
