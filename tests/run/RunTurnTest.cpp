// On SQLite one report run at a time per database: a session whose start or run finds another
// operator's run in progress says why it waits in the progress window, goes on when the turn is
// free, and gives up after the time-out with a clear error and nothing changed. The costing report
// of a run is the run's own even when another operator's run follows before it is printed.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "base/Errors.h"
#include "common/TestSupport.h"
#include "context/DataModule.h"
#include "context/ScopedInstallation.h"
#include "db/TableLock.h"
#include "demo/DemoCompany.h"
#include "run/ReportSession.h"
#include "run/RunOfChoices.h"
#include "run/RunTurn.h"

using namespace tarno;

namespace {

const QString kWaiting =
    QStringLiteral("Waiting for another operator's report run on this database to finish...");

// Records the progress texts; after a number of steps lets the other operator's run end.
class TurnReleasingProgress final : public ProgressSink {
 public:
  explicit TurnReleasingProgress(db::TableLock& otherRun, int stepsBeforeRelease)
      : m_otherRun(otherRun), m_stepsLeft(stepsBeforeRelease) {}
  void ShowProgress(int, const QString& message) override { messages << message; }
  bool StepProgress() override {
    if (m_stepsLeft >= 0 && --m_stepsLeft < 0) m_otherRun.Release();
    return true;
  }
  void CloseProgress() override {}
  QStringList messages;

 private:
  db::TableLock& m_otherRun;
  int m_stepsLeft;
};

class RunTurnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_file = test::ScratchFolder("run-turn") + "/company.db";
    demo::CreateDemoCompany(s_file, {4, 2025, 3});
  }
  void SetUp() override {
    Connect(m_dm);
    m_other.SetConnectPath(s_file);
    m_other.SetConnected(true);
  }
  void TearDown() override { qunsetenv("TARNO_RUN_WAIT_SECONDS"); }
  // A data module on the company, as operator ADMIN in March 2025.
  void Connect(TDataModule1& module) {
    module.AdsConnection1.SetConnectPath(s_file);
    module.AdsConnection1.SetConnected(true);
    module.Context.values[10] = reinterpret_cast<std::intptr_t>(m_user.constData());
    module.Context.values[11] = 2025;
    module.Context.values[12] = 3;
  }
  int ReportRows() {
    QSqlQuery query(m_other.Database());
    return query.exec("SELECT COUNT(*) FROM RPTRX") && query.next() ? query.value(0).toInt() : -1;
  }
  static RunChoices March() {
    RunChoices choices;
    choices.periodFrom = "202503";
    choices.periodTo = "202503";
    return choices;
  }

  static inline QString s_file;
  QByteArray m_user = "ADMIN";
  TDataModule1 m_dm;
  db::Connection m_other;  // the other operator's session
};

TEST_F(RunTurnTest, SessionStartAndRunWaitForTheRunInProgressAndSaySo) {
  db::TableLock otherRun;
  TurnReleasingProgress progress(otherRun, 3);
  ScopedProgressSink installed(progress);
  ReportSession session(m_dm);
  otherRun.Acquire(m_other, "REPORT_RUN", true);
  session.FormShow();  // empties RPTRX once the other run has ended
  EXPECT_EQ(progress.messages.value(0), kWaiting);
  EXPECT_FALSE(otherRun.IsHeld());

  otherRun.Acquire(m_other, "REPORT_RUN", true);
  TurnReleasingProgress again(otherRun, 5);
  ScopedProgressSink installedAgain(again);
  test::Run(session, RunMode::Costing, March());
  EXPECT_EQ(again.messages.value(0), kWaiting);
  EXPECT_GT(ReportRows(), 0);
}

TEST_F(RunTurnTest, AWaitThatOutlastsTheTimeOutEndsWithAClearErrorAndChangesNothing) {
  {
    ReportSession first(m_dm);
    first.FormShow();
    test::Run(first, RunMode::Costing, March());
  }
  const int rowsBefore = ReportRows();
  ASSERT_GT(rowsBefore, 0);
  qputenv("TARNO_RUN_WAIT_SECONDS", "1");
  db::TableLock otherRun;
  otherRun.Acquire(m_other, "REPORT_RUN", true);
  TurnReleasingProgress progress(otherRun, -1);  // never lets go
  ScopedProgressSink installed(progress);
  ReportSession session(m_dm);
  for (const char* step : {"FormShow", "RunReport"}) {
    SCOPED_TRACE(step);
    try {
      if (QByteArray(step) == "FormShow")
        session.FormShow();
      else
        test::Run(session, RunMode::Costing, March());
      FAIL() << "the wait did not end";
    } catch (const DatabaseError& error) {
      // The sentence, then (where the lock table tells) which process holds the run.
      EXPECT_TRUE(error.Text().startsWith(
          QStringLiteral("Another operator's report run on the database %1 did not finish "
                         "within 1 s; nothing was changed. Try again when it has "
                         "finished.")
              .arg(s_file)))
          << error.Text().toStdString();
    }
    EXPECT_EQ(ReportRows(), rowsBefore);
  }
}

// A session of one run (the batch jobs) holds the turn from its start-up to its end: no other
// operator's run can come between its emptying of RPTRX and its own run and leave rows there that
// would show in its report.
TEST_F(RunTurnTest, ASessionHoldingItsTurnKeepsOtherRunsOutFromStartUpToItsEnd) {
  db::TableLock otherRun;
  {
    ReportSession session(m_dm);
    session.HoldRunTurnForSession();
    for (const char* step : {"after the start-up", "after the run"}) {
      SCOPED_TRACE(step);
      if (QByteArray(step) == "after the start-up")
        session.FormShow();
      else
        test::Run(session, RunMode::Costing, March());
      EXPECT_THROW(otherRun.Acquire(m_other, "REPORT_RUN", true), db::TableInUseError);
    }
  }
  otherRun.Acquire(m_other, "REPORT_RUN", true);  // free once the session has ended
  EXPECT_TRUE(otherRun.IsHeld());
}

// The costing report's groups as comparable texts.
QStringList CostingLines(const costing::CostingReportData& report) {
  QStringList lines;
  for (const costing::CostingGroup& group : report.groups)
    for (const costing::CostingLine& line : group.lines)
      lines << group.costCentreCode + "|" + line.description + "|" + line.amount.ToString();
  return lines;
}

TEST_F(RunTurnTest, TheCostingReportIsTheRunsOwnWhenAnotherRunComesBeforeItIsPrinted) {
  QStringList alone;
  {
    ReportSession solo(m_dm);
    solo.FormShow();
    alone = CostingLines(*test::Run(solo, RunMode::Costing, March()).costing);
  }
  ASSERT_FALSE(alone.isEmpty());

  ReportSession first(m_dm);
  first.FormShow();
  const RunResult firstRun = test::Run(first, RunMode::Costing, March());
  // Another operator's run of the same period, split by cost centre, ends before the first
  // operator's report is printed: it rewrites RPTRX.
  TDataModule1 otherModule;
  Connect(otherModule);
  ReportSession second(otherModule);
  second.FormShow();
  RunChoices split = March();
  split.costCentreBreakdown = true;
  const QStringList secondLines = CostingLines(*test::Run(second, RunMode::Costing, split).costing);
  ASSERT_NE(secondLines, alone) << "the other run must leave other rows for the test to show anything";

  EXPECT_EQ(CostingLines(*firstRun.costing), alone);
}

}  // namespace
