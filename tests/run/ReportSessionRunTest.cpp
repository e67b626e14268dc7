// RunReport over small company databases: the range check, the clearing, the period loop, the
// summary figures and head count, the cost-centre breakdown, and failed, stopped and killed runs
// that leave RPTRX as it was before them and the session usable.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <csignal>

#include "base/Errors.h"
#include "context/DataModule.h"
#include "context/ScopedInstallation.h"
#include "context/Settings.h"
#include "entry/CompanyFixture.h"
#include "extraction/ExtractionFixture.h"
#include "extraction/HistoryStatements.h"
#include "run/ReportKinds.h"
#include "run/ReportSession.h"
#include "run/RunOfChoices.h"

using namespace tarno;

namespace {

// The dialog's choices as plain fields, and its Process and Report buttons.
class FakeRunState final : public RunControls {
 public:
  QString from = QStringLiteral("202401"), to = QStringLiteral("202401");
  int cycleIndex = extraction::kFullMonth;
  bool special = false, bonus = false, headCount = true, breakdown = false, csv = false;
  int kind = 0;
  bool buttonsEnabled = true;

  RunChoices Choices() const {
    RunChoices c;
    c.periodFrom = from;
    c.periodTo = to;
    c.cycleIndex = cycleIndex;
    c.includedSpecial = special;
    c.includedBonus = bonus;
    c.showHeadCount = headCount;
    c.costCentreBreakdown = breakdown;
    c.exportCsv = csv;
    c.reportKind = kind;
    return c;
  }
  void SetRunButtonsEnabled(bool enabled) override { buttonsEnabled = enabled; }
};

class ReportSessionRun : public ::testing::Test {
 protected:
  void Open(const QString& folder, const test::CompanyOptions& options = {}) {
    m_path = test::MakeCompanyDatabase(folder, options);
    m_sql.SetConnectPath(m_path);
    m_sql.SetConnected(true);
    m_dm = std::make_unique<TDataModule1>();
    m_dm->AdsConnection1.SetConnectPath(m_path);
    m_dm->AdsConnection1.SetConnected(true);
    SetCondition1("");
    m_dm->Context.values[10] = reinterpret_cast<std::intptr_t>(m_user.constData());  // UserId
    m_dm->Context.values[11] = 2024;                                                 // PayYear
    m_dm->Context.values[12] = 3;                                                    // PayMonth
    m_session = std::make_unique<ReportSession>(*m_dm, &m_state);
    m_session->FormShow();
  }
  void TearDown() override {
    m_session.reset();
    m_dm.reset();
  }
  void SetCondition1(const QByteArray& text) {
    m_condition1 = text;
    m_dm->Context.values[5] = reinterpret_cast<std::intptr_t>(m_condition1.constData());
  }
  void Sql(const QString& sql) { test::Sql(m_sql, sql); }
  // An employee of the operator (withService) and one pay run.
  void Employee(const char* code, bool withService = true) {
    Sql(QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('%1', 'Name %1')").arg(code));
    if (withService)
      Sql(QStringLiteral("INSERT INTO EMPSERV (EMP_NO, USERID, NEW_SALARY) VALUES ('%1', 'ANN', 3000)")
              .arg(code));
  }
  void PayRun(const char* code, const char* period, const char* cycle, double basic, double gross,
              double payday) {
    Sql(QStringLiteral(
            "INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC, GROSS_WAGE, NETT_WAGE, PAYDAY) VALUES "
            "('%1', '%2', '%3', %4, %5, %5, %6)")
            .arg(code, period, cycle)
            .arg(basic)
            .arg(gross)
            .arg(payday));
  }
  QVariant Value(const QString& sql) { return test::SqlValue(m_sql, sql); }
  double Amount(const char* emp, const char* payCode, const char* period, const char* column = "AMOUNT") {
    return Value(QStringLiteral("SELECT %4 FROM RPTRX WHERE EMPCODE='%1' AND PAYCODE='%2' AND PERIOD='%3'")
                     .arg(emp, payCode, period, column))
        .toDouble();
  }
  int Count(const QString& where) { return Value("SELECT COUNT(*) FROM RPTRX WHERE " + where).toInt(); }
  // Runs the costing mode with progress installed and expects the run to end stopped, saying expected.
  void RunExpectingStop(ProgressSink& progress, const QString& expected) {
    ScopedProgressSink installed(progress);
    try {
      test::Run(*m_session, RunMode::Costing, m_state.Choices());
      ADD_FAILURE() << "not stopped";
    } catch (const StoppedError& e) {
      EXPECT_EQ(e.Text(), expected);
    }
  }
  // RPTRX's rows, in key order, one a line, to compare runs.
  std::string Rows() { return RowList().join(u'\n').toStdString(); }
  QStringList RowList() {
    return test::QueryLines(
        m_sql.Database(),
        "SELECT EMPCODE, PAYCODE, PERIOD, COSTCENTRE_CODE, DEPT_CODE, CYCLE, DESCRIPTION, WAGE_TYPE, "
        "TRX_TYPE, AMOUNT, YTDAMOUNT, RATE FROM RPTRX ORDER BY 1, 2, 3, 4, 5");
  }

  QString m_path;
  db::Connection m_sql;
  QByteArray m_user = "ANN";
  QByteArray m_condition1;
  FakeRunState m_state;
  std::unique_ptr<TDataModule1> m_dm;
  std::unique_ptr<ReportSession> m_session;
};

TEST_F(ReportSessionRun, MidAndEndRunsAddUpAndCountOneHead) {
  Open("run-headcount");
  Employee("E001");
  Employee("E002", false);  // no EMPSERV row for the operator
  PayRun("E001", "202403", "M", 1000, 1000, 10);
  PayRun("E001", "202403", "E", 2000.5, 2000.5, 12);
  PayRun("E002", "202403", "E", 900, 900, 20);
  m_state.from = m_state.to = "202403";
  const RunResult result = test::Run(*m_session, RunMode::Costing, m_state.Choices());

  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202403"), 3000.5);
  // The head count and the new salary are the employee's: once per period, whatever the runs.
  EXPECT_DOUBLE_EQ(Amount("E001", "HCOUNT", "202403"), 1);
  EXPECT_DOUBLE_EQ(Amount("E001", "PAYDAY", "202403"), 22);
  EXPECT_DOUBLE_EQ(Amount("E001", "BASESAL", "202403"), 3000);
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202412", "YTDAMOUNT"), 3000.5);
  EXPECT_EQ(
      Value("SELECT DESCRIPTION || '|' || CYCLE || WAGE_TYPE || TRX_TYPE FROM RPTRX WHERE PAYCODE='HCOUNT' "
            "AND PERIOD='202403'")
          .toString(),
      "9990-HeadCount|EOP");
  EXPECT_EQ(Count("EMPCODE='E002'"), 0);
  EXPECT_EQ(Count("PERIOD<'202403'"), 0);
  EXPECT_EQ(result.lastPeriod.Text(), "202403");
  ASSERT_TRUE(result.costing.has_value());
  EXPECT_EQ(result.costing->period, "202403");
  EXPECT_EQ(result.rowsWritten, Value("SELECT COUNT(*) FROM RPTRX").toInt());
  EXPECT_TRUE(result.writtenFiles.isEmpty());
  EXPECT_TRUE(m_state.buttonsEnabled);
  // The statements stay composed on the dialog's queries.
  EXPECT_EQ(m_session->SummaryStatementOfRun(), extraction::SummaryStatementLines("", ""));
  EXPECT_EQ(m_session->OvertimeStatementOfRun(),
            extraction::DetailStatementLines(extraction::DetailKind::Overtime));

  // End Month only and no head count: the period is cleared and written again.
  m_state.cycleIndex = extraction::kEndMonth;
  m_state.headCount = false;
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202403"), 2000.5);
  EXPECT_EQ(Count("PAYCODE='HCOUNT' AND PERIOD='202403'"), 0);
  EXPECT_DOUBLE_EQ(Amount("E001", "PAYDAY", "202403"), 12);
  // Later months outside the range are not cleared: they keep their rows and take the new figure.
  EXPECT_DOUBLE_EQ(Amount("E001", "HCOUNT", "202404", "YTDAMOUNT"), 1);
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202404", "YTDAMOUNT"), 2000.5);
}

// Counts the progress steps of a run: one per period, one per summary row and one per employee
// whose rows are written.
class CountingProgress final : public ProgressSink {
 public:
  int steps = 0;
  int stopAtStep = 0;  // answer false (a confirmed stop request) at this step; 0 never
  void ShowProgress(int, const QString&) override {}
  bool StepProgress() override { return ++steps != stopAtStep; }
  void CloseProgress() override {}
};

// An operator who asked to stop before the run began: every stoppable statement ends.
class StopAlwaysPending final : public ProgressSink {
 public:
  int steps = 0;
  void ShowProgress(int, const QString&) override {}
  bool StepProgress() override {
    ++steps;
    return false;
  }
  bool StopPending() override { return true; }
  void CloseProgress() override {}
};

TEST_F(ReportSessionRun, RangeAcrossAYearEndWalksMonths) {
  Open("run-year-end");
  Employee("E001");
  for (const char* period : {"202411", "202412", "202501", "202502"})
    PayRun("E001", period, "E", 100, 100, 1);
  m_state.from = "202411";
  m_state.to = "202502";
  CountingProgress progress;
  QString lastPeriod;
  {
    ScopedProgressSink installed(progress);
    lastPeriod = test::Run(*m_session, RunMode::Costing, m_state.Choices()).lastPeriod.Text();
  }
  EXPECT_EQ(progress.steps, 4 + 4 + 1);  // four months, one summary row each, one employee written
  EXPECT_EQ(Value("SELECT COUNT(DISTINCT PERIOD) FROM RPTRX WHERE AMOUNT<>0").toInt(), 4);
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202412", "YTDAMOUNT"), 200);
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202502", "YTDAMOUNT"), 200);
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202512", "YTDAMOUNT"), 200);
  EXPECT_EQ(lastPeriod, "202502");
}

// Every table's rows as text, to see that a refused run changed nothing.
QString DatabaseSnapshot(db::Connection& connection) {
  QStringList tables;
  {
    QSqlQuery names(connection.Database());
    names.exec("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    while (names.next()) tables << names.value(0).toString();
  }
  QString snapshot;
  for (const QString& table : tables) {
    QSqlQuery rows(connection.Database());
    rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
    snapshot += table + u'\n';
    while (rows.next()) {
      for (int i = 0; i < rows.record().count(); ++i) snapshot += rows.value(i).toString() + u'|';
      snapshot += u'\n';
    }
  }
  return snapshot;
}

TEST_F(ReportSessionRun, PeriodsThatAreNoMonthsAreRefusedBeforeAnythingChanges) {
  Open("run-invalid-range");
  Employee("E001");
  PayRun("E001", "202403", "E", 1000, 1000, 20);
  Sql("INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT) VALUES ('E001', '202403', 'E', 'BASIC', "
      "5)");
  struct Case {
    const char* from;
    const char* to;
    const char* expected;  // the whole message, or a part of it that names the value
    bool whole;
  };
  const Case cases[] = {
      {"20241", "202403", "'20241'", false},
      {"202401", "202413", "'202413'", false},
      {"202400", "202403", "'202400'", false},
      {"2025-01", "202503", "'2025-01'", false},
      {"", "202403", "''", false},
      {"abc", "202403", "'abc'", false},
      {"202405", "202401", "Invalid Period Range!", true},
  };
  const QString before = DatabaseSnapshot(m_sql);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    m_state.from = c.from;
    m_state.to = c.to;
    try {
      test::Run(*m_session, RunMode::Workbook, m_state.Choices());
      ADD_FAILURE() << "no error";
    } catch (const ValidationError& e) {
      if (c.whole)
        EXPECT_EQ(e.Text(), QLatin1String(c.expected));
      else
        EXPECT_TRUE(e.Text().startsWith("Invalid Period Range!") &&
                    e.Text().contains(QLatin1String(c.expected)))
            << e.Text().toStdString();
    }
    EXPECT_TRUE(m_state.buttonsEnabled);
    EXPECT_EQ(DatabaseSnapshot(m_sql), before);
  }
}

// A stop request ends the whole range, not only the period in progress, at once: the rows
// computed before it are not written, the clearing of the range is undone, and no report is made.
TEST_F(ReportSessionRun, AStopRequestEndsTheRange) {
  Open("run-stopped");
  Employee("E001");
  for (const char* period : {"202401", "202402", "202403"}) PayRun("E001", period, "E", 100, 100, 1);
  m_state.from = "202401";
  m_state.to = "202403";
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  ASSERT_GT(Count("1=1"), 0);
  const std::string before = Rows();
  Sql("UPDATE P_HTRX SET BASIC=BASIC+1");
  CountingProgress progress;
  progress.stopAtStep = 3;  // the second period's own step
  RunExpectingStop(progress,
                   "The report run was stopped at period 202402 before it finished; no report was written.");
  EXPECT_EQ(progress.steps, 3);
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(m_state.buttonsEnabled);
}

// A stop request made before the run reached its periods ends the check of the master tables
// (seconds for a bureau's year) at once: no period was begun, the report rows stay as they were.
TEST_F(ReportSessionRun, AStopRequestEndsTheMasterDataCheck) {
  Open("run-stopped-in-check");
  for (int i = 1; i <= 400; ++i) {
    const QByteArray code = QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    Employee(code.constData());
    for (const char* period : {"202401", "202402", "202403"})
      PayRun(code.constData(), period, "E", 100, 100, 1);
  }
  m_state.from = "202401";
  m_state.to = "202403";
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  const std::string before = Rows();
  StopAlwaysPending progress;
  RunExpectingStop(progress,
                   "The report run was stopped at period 202401 before it finished; no report was written.");
  EXPECT_EQ(progress.steps, 0) << "the stop was seen only in the periods";
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(m_state.buttonsEnabled);
}

// Answers a confirmed stop request at the n-th step of the writing of the computed rows (the steps
// after its first message), and records the messages.
class WriteStop final : public ProgressSink {
 public:
  int stopAtWriteStep = 0;  // 0: never
  int writeSteps = 0;
  QStringList messages;
  void ShowProgress(int, const QString& message) override {
    messages << message;
    if (message.startsWith("Writing the report rows")) writing = true;
  }
  bool StepProgress() override { return !(writing && ++writeSteps == stopAtWriteStep); }
  void CloseProgress() override {}

 private:
  bool writing = false;
};

// A stop request while the computed rows are written ends the write at the next employee and
// undoes the run's clearing and writing: RPTRX holds the rows of the run before, whole, and the
// next run gives what a run that was never stopped gives.
TEST_F(ReportSessionRun, AStopWhileTheRowsAreWrittenLeavesTheRowsOfTheRunBefore) {
  Open("run-stopped-writing");
  const char* const employees[] = {"E001", "E002", "E003"};
  for (const char* code : employees) {
    Employee(code);
    PayRun(code, "202403", "E", 1000, 1000, 20);
    PayRun(code, "202402", "E", 900, 900, 20);
  }
  Sql("INSERT INTO P_DTRXOT (EMPCODE, PERIOD, CYCLE, OTTYPE, OTFACTOR, OT_DESC, OTRATE, OTHRS, OTAMT) "
      "VALUES ('E002', '202403', 'E', 'OT1', 1.5, 'OT 1.5', 10, 3, 45)");
  m_state.from = "202402";
  m_state.to = "202403";
  WriteStop untouchedProgress;
  {
    ScopedProgressSink installed(untouchedProgress);
    test::Run(*m_session, RunMode::Costing, m_state.Choices());
  }
  EXPECT_EQ(untouchedProgress.writeSteps, 3) << "one step per employee written";
  EXPECT_TRUE(untouchedProgress.messages.contains("Writing the report rows: employee 1 of 3"))
      << untouchedProgress.messages.join('\n').toStdString();
  const std::string before = Rows();
  ASSERT_FALSE(before.empty());

  // The history changes; the runs that are stopped must not show any of it.
  Sql("UPDATE P_HTRX SET BASIC=BASIC*2");
  for (int written : {0, 1, 2}) {
    SCOPED_TRACE(written);
    WriteStop progress;
    progress.stopAtWriteStep = written + 1;
    m_state.buttonsEnabled = false;
    RunExpectingStop(progress,
                     QStringLiteral("The report run was stopped while the computed report rows were "
                                    "being written, after %1 of 3 employees; no report was written.")
                         .arg(written));
    EXPECT_EQ(progress.writeSteps, written + 1) << "no step after the stop";
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(m_state.buttonsEnabled);
  }
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  EXPECT_NE(Rows(), before);
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202403"), 2000);
}

// An error in the periods ends the run without writing what was computed before it: RPTRX holds the
// rows of the run before (the range's rows included, which the run had cleared), never a part of
// the new run's. Then the next run works.
TEST_F(ReportSessionRun, AnErrorLeavesTheRowsOfTheRunBefore) {
  Open("run-error");
  for (const char* code : {"E001", "E002", "E003"}) {
    Employee(code);
    for (const char* period : {"202401", "202402", "202403"}) PayRun(code, period, "E", 1000, 1000, 20);
  }
  m_state.from = "202401";
  m_state.to = "202403";
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  const std::string before = Rows();
  ASSERT_GT(RowList().size(), 9);
  Sql("UPDATE P_HTRX SET BASIC=1500");
  test::RecordingUserInterface recorder;
  ScopedUserInterface ui(recorder);
  // The error comes at E003's shift rows in the last period (no shift parameter), after the
  // employees and periods before it were computed; or at a value that is no number in the second.
  const struct {
    const char* name;
    const char* damage;
    const char* undo;
    const char* expected;
  } cases[] = {
      {"missing shift parameter",
       "INSERT INTO P_DTRXSF (EMPCODE, PERIOD, CYCLE, SHIFT_DESC, SHIFT_STATUS, SHIFT_NO, SHIFTAMT) VALUES "
       "('E003', '202403', 'E', 'NIGHT', 'N', 2, 30)",
       "DELETE FROM P_DTRXSF", "Unable to locate Shift Parameter!"},
      {"NaN in the second period", "UPDATE P_HTRX SET BASIC='NaN' WHERE EMPCODE='E002' AND PERIOD='202402'",
       "UPDATE P_HTRX SET BASIC=1500", "Column BASIC of table P_HTRX holds 'NaN' for employee E002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sql(c.damage);
    try {
      test::Run(*m_session, RunMode::Costing, m_state.Choices());
      ADD_FAILURE() << "no error";
    } catch (const StoppedError& e) {
      ADD_FAILURE() << "the error became a stop: " << e.Text().toStdString();
    } catch (const Error& e) {
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.expected))) << e.Text().toStdString();
    }
    EXPECT_TRUE(m_state.buttonsEnabled);
    EXPECT_EQ(Rows(), before);
    Sql(c.undo);
  }
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  EXPECT_DOUBLE_EQ(Amount("E003", "BASIC", "202403"), 1500);
}

// Kills the process at the n-th step of the writing of the computed rows, as an operator's kill
// or a crash would end the run there.
class KillWhileWriting final : public ProgressSink {
 public:
  explicit KillWhileWriting(int step) : m_step(step) {}
  void ShowProgress(int, const QString& message) override {
    if (message.startsWith("Writing the report rows")) m_writing = true;
  }
  bool StepProgress() override {
    if (m_writing && ++m_steps == m_step) ::raise(SIGKILL);
    return true;
  }
  void CloseProgress() override {}

 private:
  int m_step;
  int m_steps = 0;
  bool m_writing = false;
};

// A run killed while it writes its rows back, at several points of the write (after the first
// employee, amid many units of rows, before the last employee), leaves RPTRX with the rows of the
// run before it, whole: also those of other periods, which a session of one run empties only in
// its run's transaction. The database stays sound, and the next run gives the rows of a run that
// was never killed.
TEST_F(ReportSessionRun, ARunKilledWhileWritingLeavesTheRowsOfTheRunBefore) {
  Open("run-killed");
  constexpr int kEmployees = 30;
  for (int e = 1; e <= kEmployees; ++e) {
    const QByteArray code = QStringLiteral("E%1").arg(e, 3, 10, QChar(u'0')).toLatin1();
    Employee(code.constData());
    for (const char* period : {"202401", "202402", "202403"})
      PayRun(code.constData(), period, "E", 1000 + e, 1000 + e, 20);
  }
  m_state.from = "202401";
  m_state.to = "202403";
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  // A run of another range before: a session of one run keeps its rows until its run commits.
  m_state.from = m_state.to = "202401";
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  const std::string before = Rows();
  ASSERT_GT(RowList().size(), 1000) << "too few rows for a write-back in many units";
  Sql("UPDATE P_HTRX SET BASIC=BASIC*2");
  m_state.from = "202402";
  m_state.to = "202403";

  const QString path = m_path;
  const RunChoices choices = m_state.Choices();
  for (int step : {1, 2, 15, kEmployees}) {
    SCOPED_TRACE(step);
    test::RunAndKillChild([&] {
      TDataModule1 dm;
      dm.AdsConnection1.SetConnectPath(path);
      dm.AdsConnection1.SetConnected(true);
      QByteArray user = "ANN";
      dm.Context.values[10] = reinterpret_cast<std::intptr_t>(user.constData());
      dm.Context.values[11] = 2024;
      dm.Context.values[12] = 3;
      ReportSession session(dm);
      session.HoldRunTurnForSession();
      session.EmptyReportRowsWithTheRun();
      session.FormShow();
      KillWhileWriting progress(step);
      ScopedProgressSink installed(progress);
      test::Run(session, RunMode::Costing, choices);
    });
    EXPECT_EQ(Value("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(Rows(), before);
  }
  // The same run, not killed, in a session of its own.
  {
    TDataModule1 dm;
    dm.AdsConnection1.SetConnectPath(path);
    dm.AdsConnection1.SetConnected(true);
    dm.Context.values[10] = reinterpret_cast<std::intptr_t>(m_user.constData());
    dm.Context.values[11] = 2024;
    dm.Context.values[12] = 3;
    ReportSession session(dm);
    session.EmptyReportRowsWithTheRun();
    session.FormShow();
    EXPECT_EQ(Rows(), before) << "the start-up of a session of one run empties nothing yet";
    test::Run(session, RunMode::Costing, choices);
  }
  EXPECT_EQ(Count("PERIOD<'202402'"), 0) << "the emptying of the start-up joined the run";
  EXPECT_DOUBLE_EQ(Amount("E030", "BASIC", "202403"), 2060);
}

// The range's history is checked against the master tables before anything changes: duplicate
// master rows and history rows without their keys are errors naming the table, the key and the
// count; pay runs of an employee without an EMPLOYEE row are left out with a warning naming what
// is left out. Duplicates that the operator's run does not read are no error.
TEST_F(ReportSessionRun, BadMasterDataIsFoundBeforeAnythingChanges) {
  Open("run-master-data");
  for (const char* code : {"E001", "E002", "E003"}) {
    Employee(code);
    PayRun(code, "202403", "E", 1000, 1000, 20);
  }
  PayRun("E003", "202403", "M", 500, 520.25, 5);
  Sql("UPDATE P_HTRX SET BASIC=3000, GROSS_WAGE=3100.5 WHERE EMPCODE='E003' AND CYCLE='E'");
  m_state.from = m_state.to = "202403";
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  const std::string before = Rows();
  Sql("DROP INDEX IF EXISTS \"EMPLOYEE_PRIMARY\"");
  Sql("DROP INDEX IF EXISTS \"EMPSERV_PRIMARY\"");
  Sql("DROP INDEX IF EXISTS \"P_HTRX_PRIMARY\"");
  test::RecordingUserInterface recorder;
  ScopedUserInterface ui(recorder);

  struct Case {
    const char* name;
    const char* damage;
    const char* undo;
    QStringList expected;  // parts of the error; empty: the run succeeds
  };
  const QList<Case> cases = {
      {"duplicate EMPLOYEE row",
       "INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E002', 'Again')",
       "DELETE FROM EMPLOYEE WHERE EMP_NAME='Again'",
       {"Table EMPLOYEE has 2 rows for EMP_NO 'E002'", "1 employee(s) of operator 'ANN'"}},
      {"duplicate EMPSERV row",
       "INSERT INTO EMPSERV (EMP_NO, USERID, NEW_SALARY) VALUES ('E001', 'ANN', 1)",
       "DELETE FROM EMPSERV WHERE NEW_SALARY=1",
       {"Table EMPSERV has 2 rows for EMP_NO 'E001' and USERID 'ANN'"}},
      {"history row without EMPCODE",
       "INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC) VALUES (NULL, '202403', 'E', 10)",
       "DELETE FROM P_HTRX WHERE EMPCODE IS NULL",
       {"Table P_HTRX has 1 row(s) without EMPCODE"}},
      {"history row without PERIOD",
       "INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC) VALUES ('E001', NULL, 'E', 10)",
       "DELETE FROM P_HTRX WHERE PERIOD IS NULL",
       {"1 row(s) without PERIOD"}},
      {"history rows without CYCLE",
       "INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC) VALUES ('E001', '202403', NULL, 10), "
       "('E002', '202403', NULL, 10)",
       "DELETE FROM P_HTRX WHERE CYCLE IS NULL",
       {"2 row(s) without CYCLE", "'ANN' from 202403 to 202403"}},
      // Not read by this run: another operator's duplicate, another period's missing cycle.
      {"another operator's duplicate EMPSERV rows",
       "INSERT INTO EMPSERV (EMP_NO, USERID) VALUES ('E001', 'BOB'), ('E001', 'BOB')",
       "DELETE FROM EMPSERV WHERE USERID='BOB'",
       {}},
      {"a row without CYCLE in another period",
       "INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC) VALUES ('E001', '202401', NULL, 10)",
       "DELETE FROM P_HTRX WHERE CYCLE IS NULL",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql(c.damage);
    recorder.warnings.clear();
    if (c.expected.isEmpty()) {
      EXPECT_NO_THROW(test::Run(*m_session, RunMode::Costing, m_state.Choices()));
      EXPECT_TRUE(recorder.warnings.isEmpty()) << recorder.warnings.join('\n').toStdString();
    } else {
      try {
        test::Run(*m_session, RunMode::Costing, m_state.Choices());
        ADD_FAILURE() << "the run succeeded";
      } catch (const ValidationError& e) {
        for (const QString& part : c.expected) EXPECT_TRUE(e.Text().contains(part)) << e.Text().toStdString();
      }
    }
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(m_state.buttonsEnabled);
    Sql(c.undo);
  }

  // E003 without an EMPLOYEE row: its two pay runs are left out, with one warning that says so.
  Sql("DELETE FROM EMPLOYEE WHERE EMP_NO='E003'");
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  EXPECT_EQ(
      recorder.warnings,
      QStringList{"1 employee(s) of operator 'ANN' have no row in table EMPLOYEE: their 2 pay run(s) from "
                  "202403 to 202403 (gross 3,620.75) are left out of the report."});
  // (The dialog's run clears its range only: E003's later months keep what the run before left.)
  EXPECT_EQ(Count("EMPCODE='E003' AND PERIOD='202403'"), 0);
  const auto others = [](const std::string& rows) {
    QStringList kept;
    for (const QString& row : QString::fromStdString(rows).split(u'\n'))
      if (!row.startsWith("E003|")) kept << row;
    return kept.join(u'\n').toStdString();
  };
  EXPECT_EQ(others(Rows()), others(before));
  // End Month only: the mid-month run is not one of the run's pay runs.
  recorder.warnings.clear();
  m_state.cycleIndex = extraction::kEndMonth;
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  ASSERT_EQ(recorder.warnings.size(), 1);
  EXPECT_TRUE(recorder.warnings[0].contains("their 1 pay run(s) from 202403 to 202403 (gross 3,100.50)"))
      << recorder.warnings[0].toStdString();
}

TEST_F(ReportSessionRun, CostCentreBreakdownSplitsEveryFigure) {
  Open("run-breakdown");
  Employee("E001");
  Employee("E002");
  PayRun("E001", "202403", "E", 1000, 1000, 20);
  PayRun("E002", "202403", "E", 500, 500, 20);  // no COSTCTR rows: all on its own cost centre
  Sql("UPDATE EMPLOYEE SET COST_CENTRE_CODE='CC9', DEPARTMENT_CODE='D9' WHERE EMP_NO='E002'");
  Sql("INSERT INTO COSTCTR (EMPCODE, PERIOD, COST_CENTRE, PERCENT, DEPARTMENT) VALUES "
      "('E001', '202403', 'CC2', 40, 'D2'), ('E001', '202403', 'CC1', 60, 'D1')");
  m_state.from = m_state.to = "202403";
  m_state.breakdown = true;
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  EXPECT_DOUBLE_EQ(Value("SELECT AMOUNT FROM RPTRX WHERE PAYCODE='HCOUNT' AND PERIOD='202403' AND "
                         "COSTCENTRE_CODE='CC1' AND DEPT_CODE='D1'")
                       .toDouble(),
                   0.6);
  EXPECT_DOUBLE_EQ(Value("SELECT AMOUNT FROM RPTRX WHERE PAYCODE='BASIC' AND PERIOD='202403' AND "
                         "COSTCENTRE_CODE='CC2'")
                       .toDouble(),
                   400);
  EXPECT_EQ(Count("EMPCODE='E002' AND (COSTCENTRE_CODE<>'CC9' OR DEPT_CODE<>'D9')"), 0);
  EXPECT_DOUBLE_EQ(Value("SELECT AMOUNT FROM RPTRX WHERE EMPCODE='E002' AND PAYCODE='BASIC' AND "
                         "PERIOD='202403'")
                       .toDouble(),
                   500);
  EXPECT_DOUBLE_EQ(Value("SELECT AMOUNT FROM RPTRX WHERE EMPCODE='E002' AND PAYCODE='HCOUNT' AND "
                         "PERIOD='202403'")
                       .toDouble(),
                   1);
  EXPECT_EQ(Count("COSTCENTRE_CODE='' OR COSTCENTRE_CODE IS NULL"), 0);
}

// Every kind clears what its row of the kind table says, and nothing outside the range or of
// another operator: RPTRX of the range always, RP_HTRX of the range and the operator's P_HIST1 rows
// for the kinds that clear the report history as well.
TEST_F(ReportSessionRun, EachKindClearsWhatItsTableRowSays) {
  Open("run-clears-by-kind");
  Employee("E001");
  PayRun("E001", "202402", "E", 100, 100, 1);
  m_state.from = "202402";
  m_state.to = "202402";
  for (const ReportKindItem& kind : kReportKinds) {
    SCOPED_TRACE(kind.displayText);
    // Rows of an employee the history does not know, so a run cannot write them again.
    for (const char* period : {"202402", "202312"}) {
      Sql(QStringLiteral(
              "INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT) VALUES ('ZZZ', '%1', 'E', "
              "'BASIC', 5)")
              .arg(period));
      Sql(QStringLiteral("INSERT INTO RP_HTRX (EMPCODE, PERIOD, CYCLE) VALUES ('ZZZ', '%1', 'E')")
              .arg(period));
    }
    Sql("INSERT INTO P_HIST1 (USERID, EMPCODE, PERIOD) VALUES ('ANN', 'ZZZ', '202402')");
    Sql("INSERT INTO P_HIST1 (USERID, EMPCODE, PERIOD) VALUES ('BOB', 'ZZZ', '202402')");

    m_state.kind = kind.index;
    test::Run(*m_session, RunMode::Costing, m_state.Choices());

    // The variance and the year-to-date kinds rebuild the report history as well.
    const bool history = kind.index == 8 || kind.index == 9;
    const struct {
      const char* where;
      int expected;
    } counts[] = {
        {"RPTRX WHERE EMPCODE='ZZZ' AND PERIOD='202402'", 0},
        {"RPTRX WHERE EMPCODE='ZZZ' AND PERIOD='202312'", 1},
        {"RP_HTRX WHERE EMPCODE='ZZZ' AND PERIOD='202402'", history ? 0 : 1},
        {"RP_HTRX WHERE EMPCODE='ZZZ' AND PERIOD='202312'", 1},
        {"P_HIST1 WHERE USERID='ANN'", history ? 0 : 1},
        {"P_HIST1 WHERE USERID='BOB'", 1},
    };
    for (const auto& c : counts)
      EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(c.where)).toInt(), c.expected)
          << c.where;
    EXPECT_GT(Count("EMPCODE='E001' AND PERIOD='202402'"), 0);  // the extraction ran
    for (const char* table : {"RPTRX", "RP_HTRX", "P_HIST1"})
      Sql(QStringLiteral("DELETE FROM %1 WHERE EMPCODE='ZZZ'").arg(QLatin1String(table)));
  }
}

TEST_F(ReportSessionRun, DictionaryConnectionRunsWithoutPasswords) {
  test::CompanyOptions options;
  options.fileName = "company.add";
  Open("run-dictionary", options);
  Employee("E001");
  PayRun("E001", "202403", "E", 1000, 1000, 20);
  m_state.from = m_state.to = "202403";
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202403"), 1000);
}

// Failed runs: a clear error, RPTRX as it was before the run, and the next run works.
TEST_F(ReportSessionRun, FailedRunsChangeNoRowsAndLeaveTheSessionUsable) {
  Open("run-failures");
  Employee("E001");
  Employee("E002");
  PayRun("E001", "202403", "E", 1000, 1000, 20);
  PayRun("E002", "202403", "E", 2000, 2000, 20);
  Sql("INSERT INTO P_DTRXSF (EMPCODE, PERIOD, CYCLE, SHIFT_DESC, SHIFT_STATUS, SHIFT_NO, SHIFTAMT) VALUES "
      "('E002', '202403', 'E', 'NIGHT', 'N', 2, 30)");

  // Rows of an earlier run, which a failed run must leave as they are.
  Sql("INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT) VALUES ('E001', '202403', 'E', 'BASIC', "
      "5), ('E009', '202401', 'E', 'BASIC', 7)");
  const std::string before = Rows();
  struct Case {
    const char* name;
    const char* from;
    QByteArray condition;
    const char* expectedText;  // part of the error text
  };
  const Case cases[] = {
      {"typed period not a number", "2024 3", "", "'2024 3'"},
      {"condition makes the statement invalid", "202403", "AND NOSUCHCOLUMN = 1", "NOSUCHCOLUMN"},
      {"condition that would leave its parentheses", "202403", ") OR (1=1",
       "could reach beyond the operator's employees (extra condition 1)"},
      {"missing shift parameter", "202403", "", "Unable to locate Shift Parameter!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_state.from = c.from;
    m_state.to = "202403";
    SetCondition1(c.condition);
    try {
      test::Run(*m_session, RunMode::Costing, m_state.Choices());
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.expectedText))) << e.Text().toStdString();
    }
    EXPECT_TRUE(m_state.buttonsEnabled);
    EXPECT_EQ(Rows(), before);
  }

  // A missing detail table ends the run at the first employee's details.
  Sql("DROP TABLE P_DTRXOT");
  SetCondition1("");
  m_state.from = "202403";
  EXPECT_THROW(test::Run(*m_session, RunMode::Costing, m_state.Choices()), DatabaseError);
  EXPECT_EQ(Rows(), before);
}

// The sums of the history are made in SQL, which takes a text as 0 and lets an infinity through:
// such a value is an error naming the table, column, employee and period, and nothing of the
// period is reported. Blank text and numbers stored as text are numbers as everywhere.
TEST_F(ReportSessionRun, ANumericColumnThatHoldsNoNumberIsAnErrorNamingIt) {
  Open("run-data-errors");
  Employee("E001");
  Employee("E002");
  struct Case {
    const char* name;
    const char* damage;    // SQL run on a clean period
    const char* expected;  // the error text, or nullptr: the run succeeds
    double gross;          // E001's gross when the run succeeds
  };
  const Case cases[] = {
      {"text in GROSS_WAGE", "UPDATE P_HTRX SET GROSS_WAGE='abc' WHERE EMPCODE='E002'",
       "Column GROSS_WAGE of table P_HTRX holds 'abc' for employee E002 in period 202403, which is not a "
       "number",
       0},
      {"text infinity", "UPDATE P_HTRX SET BASIC='inf' WHERE EMPCODE='E001'",
       "Column BASIC of table P_HTRX holds 'inf' for employee E001 in period 202403, which is not a finite "
       "number",
       0},
      {"real infinity", "UPDATE P_HTRX SET NETT_WAGE=9e999 WHERE EMPCODE='E001'",
       "Column NETT_WAGE of table P_HTRX holds 'inf' for employee E001", 0},
      {"text NaN", "UPDATE P_HTRX SET CPF_WAGE='nan' WHERE EMPCODE='E001'", "which is not a finite number",
       0},
      {"overtime amount",
       "INSERT INTO P_DTRXOT (EMPCODE, PERIOD, CYCLE, OTTYPE, OTFACTOR, OT_DESC, OTRATE, OTHRS, OTAMT) "
       "VALUES "
       "('E002', '202403', 'E', 'OT1', 1.5, 'OT 1.5', 10, 2, '30 dollars')",
       "Column OTAMT of table P_DTRXOT holds '30 dollars' for employee E002 in period 202403", 0},
      {"no-pay days",
       "INSERT INTO P_DTRXND (EMPCODE, PERIOD, CYCLE, NPL_DAY_TYPE, FREQUENCY, AMOUNT) VALUES "
       "('E001', '202403', 'E', 'NPL', 'one', 50)",
       "Column FREQUENCY of table P_DTRXND holds 'one' for employee E001 in period 202403", 0},
      {"CPF wages",
       "INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, ACTUAL_AW_PAID, CPFAWWAGE, CPFOWWAGE) "
       "VALUES ('E001', '202403', 'E', 0, 0, '1,000')",
       "Column CPFOWWAGE of table YTDEMPL holds '1,000'", 0},
      {"number as text", "UPDATE P_HTRX SET GROSS_WAGE=' 1000.50 ' WHERE EMPCODE='E001'", nullptr, 1000.5},
      {"blank text", "UPDATE P_HTRX SET GROSS_WAGE='' WHERE EMPCODE='E001'", nullptr, 0},
      {"another period", "UPDATE P_HTRX SET GROSS_WAGE='abc' WHERE PERIOD='202402'", nullptr, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* table : {"P_HTRX", "P_DTRXOT", "P_DTRXND", "YTDEMPL", "RPTRX"})
      Sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    PayRun("E001", "202403", "E", 1000, 1000, 20);
    PayRun("E002", "202403", "E", 2000, 2000, 20);
    PayRun("E001", "202402", "E", 1000, 1000, 20);
    Sql(c.damage);
    m_state.from = m_state.to = "202403";
    if (c.expected == nullptr) {
      EXPECT_NO_THROW(test::Run(*m_session, RunMode::Costing, m_state.Choices()));
      EXPECT_DOUBLE_EQ(Amount("E001", "GROSSAL", "202403"), c.gross);
      continue;
    }
    try {
      test::Run(*m_session, RunMode::Costing, m_state.Choices());
      ADD_FAILURE() << "the run succeeded";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.expected))) << e.Text().toStdString();
    }
    EXPECT_EQ(Count("PERIOD='202403'"), 0) << "figures of the damaged period were reported";
    EXPECT_TRUE(m_state.buttonsEnabled);
  }
}

// What a run needs is checked before it changes anything: an operator with employees, and in
// workbook mode the kind's template. The refused run leaves every table as it was.
TEST_F(ReportSessionRun, ARunThatCannotSucceedIsRefusedBeforeAnythingChanges) {
  Open("run-refused");
  Employee("E001");
  PayRun("E001", "202403", "E", 1000, 1000, 20);
  Sql("INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT) VALUES ('E001', '202403', 'E', 'BASIC', "
      "5)");
  Sql("INSERT INTO RP_HTRX (EMPCODE, PERIOD, CYCLE) VALUES ('E001', '202403', 'E')");
  const QString templates = test::ScratchFolder("run-refused-templates");
  {
    QFile unreadable(templates + "/HISTORY2.XLSX");
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.write("PK");
    unreadable.close();
    unreadable.setPermissions(QFileDevice::Permissions());
  }
  SetTemplatesFolder(templates);
  struct Case {
    const char* name;
    QByteArray user;
    RunMode mode;
    int kind;
    bool csv;
    const char* expected;
  };
  const Case cases[] = {
      {"operator without employees", "NOBODY", RunMode::Costing, 0, false,
       "The operator 'NOBODY' has no employees"},
      {"empty operator", "", RunMode::Workbook, 0, false, "The operator '' has no employees"},
      {"missing pivot template", "ANN", RunMode::Workbook, 0, false, "HISTORY1.XLSX of report kind 0"},
      {"missing mapped template", "ANN", RunMode::Workbook, 8, false, "HISTORY9.XLSX of report kind 8"},
      {"mapped kind as CSV needs its template too", "ANN", RunMode::Workbook, 9, true, "HISTORY9.XLSX"},
  };
  const bool canMakeUnreadable = !QFile(templates + "/HISTORY2.XLSX").open(QIODevice::ReadOnly);
  const QString before = DatabaseSnapshot(m_sql);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_user = c.user;
    m_dm->Context.values[10] = reinterpret_cast<std::intptr_t>(m_user.constData());
    m_state.from = m_state.to = "202403";
    m_state.kind = c.kind;
    m_state.csv = c.csv;
    try {
      test::Run(*m_session, c.mode, m_state.Choices());
      ADD_FAILURE() << "the run was not refused";
    } catch (const ValidationError& e) {
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.expected))) << e.Text().toStdString();
    }
    EXPECT_EQ(DatabaseSnapshot(m_sql), before);
    EXPECT_TRUE(m_state.buttonsEnabled);
  }
  if (canMakeUnreadable) {  // root reads every file
    m_user = "ANN";
    m_dm->Context.values[10] = reinterpret_cast<std::intptr_t>(m_user.constData());
    m_state.kind = 1;
    m_state.csv = false;
    try {
      test::Run(*m_session, RunMode::Workbook, m_state.Choices());
      ADD_FAILURE() << "an unreadable template was not refused";
    } catch (const ValidationError& e) {
      EXPECT_TRUE(e.Text().contains("cannot be read")) << e.Text().toStdString();
    }
    EXPECT_EQ(DatabaseSnapshot(m_sql), before);
  }
  // Kinds 0 to 7 written as CSV read no template: that run goes ahead.
  m_user = "ANN";
  m_dm->Context.values[10] = reinterpret_cast<std::intptr_t>(m_user.constData());
  m_state.kind = 0;
  m_state.csv = true;
  const RunRequest csv = MakeRunRequest(RunMode::Workbook, m_state.Choices(), "ANN", templates);
  EXPECT_EQ(csv.templatePath, QString());
  EXPECT_NO_THROW(RequireKindTemplate(csv));
  SetTemplatesFolder(QString());
}

// A range without history is no error: the run goes on to its (empty) outputs and says why they
// are empty.
TEST_F(ReportSessionRun, ARangeWithoutHistoryWarnsThatTheReportIsEmpty) {
  Open("run-empty-range");
  Employee("E001");
  PayRun("E001", "202403", "E", 1000, 1000, 20);
  test::RecordingUserInterface recorder;
  ScopedUserInterface installed(recorder);
  struct Case {
    const char* from;
    const char* to;
    bool warned;
  };
  const Case cases[] = {{"202401", "202402", true}, {"202403", "202403", false}, {"202501", "202512", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to);
    recorder.warnings.clear();
    m_state.from = c.from;
    m_state.to = c.to;
    RunResult result;
    EXPECT_NO_THROW(result = test::Run(*m_session, RunMode::Costing, m_state.Choices()));
    const bool warned =
        !recorder.warnings.isEmpty() &&
        recorder.warnings.last().contains(QStringLiteral("No payroll history was found for "
                                                         "operator 'ANN' from period %1 to %2")
                                              .arg(c.from, c.to));
    EXPECT_EQ(warned, c.warned) << recorder.warnings.join('\n').toStdString();
    // The result holds what the operator was shown, and only this run's warnings.
    EXPECT_EQ(result.warnings, recorder.warnings);
  }
}

TEST_F(ReportSessionRun, AGoodRunAfterAFailedOne) {
  Open("run-after-failure");
  Employee("E001");
  PayRun("E001", "202403", "E", 1000, 1000, 20);
  m_state.from = "x";
  m_state.to = "y";
  EXPECT_THROW(test::Run(*m_session, RunMode::Costing, m_state.Choices()), ValidationError);
  m_state.from = m_state.to = "202403";
  test::Run(*m_session, RunMode::Costing, m_state.Choices());
  EXPECT_DOUBLE_EQ(Amount("E001", "BASIC", "202403"), 1000);
}

}  // namespace
