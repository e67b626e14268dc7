// What the run command says about options it cannot use as given: extra conditions the database
// cannot run (named, with the engine's own message, on SQLite and on PostgreSQL when
// $TARNO_TEST_PG names a server), the documented condition examples running on the demo company,
// and --csv with the year-to-date kind (a warning, the workbook written, exit status 0).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <memory>

#include "common/LaunchProgram.h"
#include "common/PostgresScratch.h"
#include "common/TestSupport.h"

namespace {

using Outcome = tarno::test::LaunchOutcome;

Outcome Launch(const QStringList& arguments) {
  return tarno::test::LaunchProgram(arguments, 300000);
}

const QStringList kDemoOptions = {"--employees", "12", "--year", "2025", "--seed", "7"};

QStringList RunArguments(const QString& database, const QString& reports) {
  return {"run",     "--db", database,         "--user", "ADMIN",  "--year", "2025",
          "--month", "3",    "--reports-root", reports,  "--kind", "0"};
}

class RunOptions : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    s_sqlite = tarno::test::ScratchFolder(QStringLiteral("run-options")) + QStringLiteral("/company.db");
    const Outcome made = Launch(QStringList{"demo-db", s_sqlite} + kDemoOptions);
    ASSERT_EQ(made.exitCode, 0) << qPrintable(made.err);
    if (tarno::test::TestPostgresServer().isEmpty()) return;
    s_postgres = std::make_unique<tarno::test::ScratchPostgresDatabase>("tarno_run_options");
    const Outcome madePg = Launch(QStringList{"demo-db", s_postgres->ConnectPath()} + kDemoOptions);
    ASSERT_EQ(madePg.exitCode, 0) << qPrintable(madePg.err);
  }
  static void TearDownTestSuite() { s_postgres.reset(); }

  // The database of the parameter's engine; empty (the test skips) without a server.
  static QString Database(const QString& engine) {
    if (engine == QLatin1String("sqlite")) return s_sqlite;
    return s_postgres ? s_postgres->ConnectPath() : QString();
  }

  static inline QString s_sqlite;
  static inline std::unique_ptr<tarno::test::ScratchPostgresDatabase> s_postgres;
};

TEST_P(RunOptions, ExtraConditionsRunOrAreNamedWithTheEnginesMessage) {
  const QString database = Database(QLatin1String(GetParam()));
  if (database.isEmpty()) GTEST_SKIP() << "TARNO_TEST_PG is not set";
  struct Case {
    const char* cond1;
    const char* cond2;
    const char* culprit;  // null: the run succeeds
    const char* named;    // what the engine's message names (lower case)
  };
  const Case cases[] = {
      // The README's and the help's examples.
      {"AND EMPLOYEE.DEPARTMENT_CODE='PRD'", "AND P_HTRX.GROSS_WAGE>5000", nullptr, nullptr},
      {"", "AND P_HTRX.GROSS_WAGE>5000", nullptr, nullptr},
      // A column the table lacks, in either condition; the good one is not blamed.
      {"AND EMPLOYEE.DEPARTMENT='ENG'", "", "AND EMPLOYEE.DEPARTMENT='ENG'", "department"},
      {"AND EMPLOYEE.DEPARTMENT_CODE='PRD'", "AND NOSUCH.CODE=1", "AND NOSUCH.CODE=1", "nosuch"},
      // A slip of syntax.
      {"AND (EMPLOYEE.DEPARTMENT_CODE='PRD'", "", "AND (EMPLOYEE.DEPARTMENT_CODE='PRD'", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cond1) + " | " + c.cond2);
    QStringList arguments =
        RunArguments(database, tarno::test::ScratchFolder(QStringLiteral("run-options-reports")));
    if (*c.cond1) arguments << "--cond1" << QString::fromLatin1(c.cond1);
    if (*c.cond2) arguments << "--cond2" << QString::fromLatin1(c.cond2);
    const Outcome outcome = Launch(arguments);
    if (!c.culprit) {
      EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.err);
      EXPECT_TRUE(outcome.out.trimmed().endsWith(QLatin1String("Payroll Analysis Report.xlsx")))
          << qPrintable(outcome.out);
      continue;
    }
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.out.isEmpty()) << qPrintable(outcome.out);
    const QString opening = QStringLiteral("The extra condition \"%1\" is not valid SQL for this database: ")
                                .arg(QLatin1String(c.culprit));
    const qsizetype at = outcome.err.indexOf(opening);
    ASSERT_GE(at, 0) << qPrintable(outcome.err);
    const QString engineMessage = outcome.err.mid(at + opening.size()).trimmed();
    EXPECT_FALSE(engineMessage.isEmpty());
    if (c.named) {
      EXPECT_TRUE(engineMessage.toLower().contains(QLatin1String(c.named))) << qPrintable(engineMessage);
    }
    // The engine's message, not the statement cut short.
    EXPECT_FALSE(outcome.err.contains(QLatin1String("SELECT P_HTRX"))) << qPrintable(outcome.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RunOptions, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST(RunOptionsCsv, CsvWithTheYearToDateKindWarnsAndWritesTheWorkbook) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("run-options-ytd"));
  const QString database = folder + QStringLiteral("/company.db");
  ASSERT_EQ(Launch(QStringList{"demo-db", database} + kDemoOptions).exitCode, 0);
  QStringList arguments = RunArguments(database, folder + QStringLiteral("/REPORTS"));
  arguments.replace(arguments.indexOf("0"), "9");
  arguments << "--csv";
  const Outcome outcome = Launch(arguments);
  EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.err);
  EXPECT_TRUE(outcome.err.contains(QLatin1String("warning: --csv does not apply to --kind 9")))
      << qPrintable(outcome.err);
  const QStringList written = outcome.out.trimmed().split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(written.size(), 1) << qPrintable(outcome.out);
  EXPECT_TRUE(written.first().endsWith(QLatin1String("YTD Payroll Report .xlsx")));
  EXPECT_TRUE(QFileInfo(written.first()).isFile());
  // Without --csv nothing is said.
  arguments.removeLast();
  const Outcome plain = Launch(arguments);
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_FALSE(plain.err.contains(QLatin1String("warning: --csv"))) << qPrintable(plain.err);
}

}  // namespace
