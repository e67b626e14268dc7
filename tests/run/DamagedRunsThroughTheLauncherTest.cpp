// Runs of the launcher on a small demo company that fail or meet damaged data, on SQLite and (with
// $TARNO_TEST_PG) on PostgreSQL: a failed run leaves the report rows the host reads as the last
// whole run left them, bad master data is found before anything changes, and the host's extra
// conditions only narrow the operator's employees. Each case is compared with a snapshot taken
// before it or with a run on data that never had the fault.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>

#include "common/LaunchProgram.h"
#include "common/PostgresScratch.h"
#include "common/TestSupport.h"
#include "db/Connection.h"

using namespace tarno;

namespace {

using Outcome = tarno::test::LaunchOutcome;

Outcome RunLauncher(const QStringList& arguments) {
  return tarno::test::LaunchProgram(arguments, 300000);
}

// The demo company (20 employees, 2025) on one engine, and what the host reads of it.
class Company {
 public:
  virtual ~Company() = default;
  virtual QString Path() const = 0;
  QString Name() const { return Path().startsWith("postgresql:") ? "PostgreSQL" : "SQLite"; }

  void Sql(const QString& sql) {
    QSqlQuery query(Connection().Database());
    ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
  }
  // The shared RPTRX in key order.
  QStringList ReportRows() {
    return test::QueryLines(
        Connection().Database(),
        "SELECT EMPCODE, PAYCODE, PERIOD, COSTCENTRE_CODE, DEPT_CODE, DESCRIPTION, AMOUNT, "
        "YTDAMOUNT, RATE FROM RPTRX ORDER BY EMPCODE, PAYCODE, PERIOD, COSTCENTRE_CODE, "
        "DEPT_CODE");
  }
  Outcome Run(const QStringList& extra, const QString& user = "HRCLERK") {
    return RunLauncher(QStringList{"run", "--db", Path(), "--user", user, "--year", "2025", "--month", "6",
                                   "--reports-root", m_reports, "--from", "202501", "--to", "202506",
                                   "--kind", "0", "--csv"} +
                       extra);
  }
  QString CsvPath() const { return m_reports + "/" + m_companyFolder + "/0/Payroll Analysis Report.csv"; }

 protected:
  void Created(const QString& reports) {
    m_reports = reports;
    QSqlQuery company(Connection().Database());
    if (company.exec("SELECT COMPANY FROM PAYPARA1 WHERE YEAR='2025'") && company.next())
      m_companyFolder = company.value(0).toString().trimmed();
  }

 private:
  db::Connection& Connection() {
    if (!m_connection) {
      m_connection = std::make_unique<db::Connection>();
      m_connection->SetConnectPath(Path());
      m_connection->SetConnected(true);
    }
    return *m_connection;
  }
  std::unique_ptr<db::Connection> m_connection;
  QString m_reports;
  QString m_companyFolder;
};

Outcome MakeDemo(const QString& path) {
  return RunLauncher({"demo-db", path, "--employees", "20", "--year", "2025", "--seed", "7"});
}

class SqliteCompany final : public Company {
 public:
  explicit SqliteCompany(const QString& name) {
    static const QString demo = [] {
      const QString path = test::ScratchFolder("launcher-damage-demo") + "/demo.db";
      const Outcome made = MakeDemo(path);
      EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
      return path;
    }();
    const QString folder = test::ScratchFolder(name);
    m_path = folder + "/company.db";
    EXPECT_TRUE(QFile::copy(demo, m_path));
    Created(folder + "/REPORTS");
  }
  QString Path() const override { return m_path; }

 private:
  QString m_path;
};

class PostgresCompany final : public Company {
 public:
  explicit PostgresCompany(const QString& name) : m_database("tarno_damage") {
    const Outcome made = MakeDemo(m_database.ConnectPath());
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    Created(test::ScratchFolder(name) + "/REPORTS");
  }
  QString Path() const override { return m_database.ConnectPath(); }

 private:
  test::ScratchPostgresDatabase m_database;
};

// The demo company on each engine there is: SQLite always, PostgreSQL when a test server is named.
std::vector<std::unique_ptr<Company>> Companies(const QString& name) {
  std::vector<std::unique_ptr<Company>> companies;
  companies.push_back(std::make_unique<SqliteCompany>(name + "-sqlite"));
  if (!test::TestPostgresServer().isEmpty())
    companies.push_back(std::make_unique<PostgresCompany>(name + "-pg"));
  return companies;
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A run that fails in its fourth month (a BASIC that is NaN) exits 1 with an error naming it, and
// the report rows the host reads stay those of the last whole run: all of them, not the months
// before the fault nor zero amounts after it. Its CSV is not replaced either.
TEST(DamagedRunsThroughTheLauncher, AFailedRunLeavesTheRowsOfTheLastWholeRun) {
  for (const auto& company : Companies("launcher-failed")) {
    SCOPED_TRACE(company->Name().toStdString());
    const Outcome whole = company->Run({});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    const QStringList rows = company->ReportRows();
    ASSERT_GT(rows.size(), 1000);
    const QByteArray csv = FileBytes(company->CsvPath());
    ASSERT_FALSE(csv.isEmpty());

    company->Sql(
        "UPDATE P_HTRX SET BASIC='NaN' WHERE EMPCODE=(SELECT MIN(EMPCODE) FROM P_HTRX WHERE PERIOD='202504' "
        "AND "
        "EMPCODE IN (SELECT EMP_NO FROM EMPSERV WHERE USERID='HRCLERK')) AND PERIOD='202504'");
    const Outcome failed = company->Run({});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains("Column BASIC of table P_HTRX")) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains("202504")) << failed.err.toStdString();
    EXPECT_TRUE(company->ReportRows() == rows) << "the failed run changed the report rows";
    EXPECT_TRUE(FileBytes(company->CsvPath()) == csv);
  }
}

// Bad master data: duplicate EMPLOYEE or EMPSERV rows and pay runs without their keys stop the run
// before anything changes, with an error naming the table, the key and the count; an employee
// without an EMPLOYEE row is left out with a warning, and the report is that of a company whose
// history never had that employee's pay runs.
TEST(DamagedRunsThroughTheLauncher, BadMasterDataIsFoundBeforeAnythingChanges) {
  for (const auto& company : Companies("launcher-master")) {
    SCOPED_TRACE(company->Name().toStdString());
    for (const char* index : {"EMPLOYEE_PRIMARY", "EMPSERV_PRIMARY", "P_HTRX_PRIMARY"})
      company->Sql(QStringLiteral("DROP INDEX IF EXISTS \"%1\"")
                       .arg(company->Name() == "SQLite" ? QLatin1String(index)
                                                        : QString::fromLatin1(index).toLower()));
    const Outcome whole = company->Run({}, "ADMIN");
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    const QStringList rows = company->ReportRows();

    struct Case {
      const char* name;
      const char* damage;
      const char* undo;
      QStringList named;
    };
    const QList<Case> cases = {
        {"duplicate EMPLOYEE row",
         "INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) SELECT EMP_NO, 'Again' FROM EMPLOYEE WHERE EMP_NO='E00001'",
         "DELETE FROM EMPLOYEE WHERE EMP_NAME='Again'",
         {"Table EMPLOYEE has 2 rows for EMP_NO 'E00001'"}},
        {"duplicate EMPSERV row",
         "INSERT INTO EMPSERV (EMP_NO, USERID, NEW_SALARY) VALUES ('E00001', 'ADMIN', -1)",
         "DELETE FROM EMPSERV WHERE NEW_SALARY=-1",
         {"Table EMPSERV has 2 rows for EMP_NO 'E00001' and USERID 'ADMIN'"}},
        {"no EMPCODE",
         "UPDATE P_HTRX SET EMPCODE=NULL WHERE EMPCODE='E00001' AND PERIOD='202503' AND CYCLE='E'",
         "UPDATE P_HTRX SET EMPCODE='E00001' WHERE EMPCODE IS NULL",
         {"1 row(s) without EMPCODE", "P_HTRX"}},
        {"no PERIOD",
         "UPDATE P_HTRX SET PERIOD=NULL WHERE EMPCODE='E00001' AND PERIOD='202503' AND CYCLE='E'",
         "UPDATE P_HTRX SET PERIOD='202503' WHERE PERIOD IS NULL",
         {"1 row(s) without PERIOD", "P_HTRX"}},
        {"no CYCLE",
         "UPDATE P_HTRX SET CYCLE=NULL WHERE EMPCODE='E00001' AND PERIOD='202503' AND CYCLE='E'",
         "UPDATE P_HTRX SET CYCLE='E' WHERE CYCLE IS NULL",
         {"1 row(s) without CYCLE", "P_HTRX"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      company->Sql(c.damage);
      const Outcome outcome = company->Run({}, "ADMIN");
      EXPECT_EQ(outcome.exitCode, 1);
      for (const QString& part : c.named)
        EXPECT_TRUE(outcome.err.contains(part)) << outcome.err.toStdString();
      EXPECT_TRUE(company->ReportRows() == rows);
      company->Sql(c.undo);
    }

    // E00001 without its EMPLOYEE row: left out, with the warning, as if it had no pay runs.
    company->Sql("DELETE FROM EMPLOYEE WHERE EMP_NO='E00001'");
    const Outcome leftOut = company->Run({}, "ADMIN");
    EXPECT_EQ(leftOut.exitCode, 0) << leftOut.err.toStdString();
    EXPECT_TRUE(
        leftOut.err.contains("1 employee(s) of operator 'ADMIN' have no row in table EMPLOYEE: their "))
        << leftOut.err.toStdString();
    EXPECT_TRUE(leftOut.err.contains("from 202501 to 202506 (gross ")) << leftOut.err.toStdString();
    const QStringList withoutEmployee = company->ReportRows();
    const QByteArray csv = FileBytes(company->CsvPath());
    company->Sql("DELETE FROM P_HTRX WHERE EMPCODE='E00001'");
    const Outcome solo = company->Run({}, "ADMIN");
    EXPECT_EQ(solo.exitCode, 0) << solo.err.toStdString();
    EXPECT_FALSE(solo.err.contains("have no row in table EMPLOYEE")) << solo.err.toStdString();
    EXPECT_TRUE(company->ReportRows() == withoutEmployee);
    EXPECT_TRUE(FileBytes(company->CsvPath()) == csv);
    EXPECT_LT(withoutEmployee.size(), rows.size());
  }
}

// The host's conditions narrow the operator's employees and never widen them: "OR 1=1" reports
// what no condition reports, a narrowing condition reports less, and a condition that would leave
// its parentheses is refused before anything changes.
TEST(DamagedRunsThroughTheLauncher, TheExtraConditionsOnlyNarrowTheOperatorsEmployees) {
  for (const auto& company : Companies("launcher-conditions")) {
    SCOPED_TRACE(company->Name().toStdString());
    const Outcome plain = company->Run({});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const QStringList rows = company->ReportRows();

    const Outcome widened = company->Run({"--cond1", "OR 1=1", "--cond2", "OR EMPSERV.USERID<>'HRCLERK'"});
    EXPECT_EQ(widened.exitCode, 0) << widened.err.toStdString();
    EXPECT_TRUE(company->ReportRows() == rows);

    const Outcome narrowed = company->Run({"--cond1", "AND P_HTRX.EMPCODE<>'E00002'"});
    EXPECT_EQ(narrowed.exitCode, 0) << narrowed.err.toStdString();
    const QStringList fewer = company->ReportRows();
    EXPECT_LT(fewer.size(), rows.size());
    for (const QString& row : fewer) EXPECT_FALSE(row.startsWith("E00002|"));

    for (const char* condition :
         {") OR (1=1", "AND 1=1) OR (1=1", "AND 1=1 /* ", "AND 1=1; DELETE FROM RPTRX"}) {
      SCOPED_TRACE(condition);
      const Outcome refused = company->Run({"--cond1", condition});
      EXPECT_EQ(refused.exitCode, 1);
      EXPECT_TRUE(refused.err.contains("could reach beyond the operator's employees (extra condition 1)"))
          << refused.err.toStdString();
      EXPECT_TRUE(company->ReportRows() == fewer);
    }
  }
}

}  // namespace
