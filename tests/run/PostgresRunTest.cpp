// A run whose database session ends in the middle (the server stopped or the session killed): a
// clear error naming the cause, the shared report tables as they were before the run, and the
// next run, in a new session, complete. Needs $TARNO_TEST_PG; skips without it.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <memory>

#include "base/Errors.h"
#include "common/PostgresScratch.h"
#include "context/DataModule.h"
#include "context/ScopedInstallation.h"
#include "demo/DemoCompany.h"
#include "run/ReportSession.h"
#include "run/RunOfChoices.h"

using namespace tarno;

namespace {

// Ends a database session from the server's side after a number of progress steps.
class SessionKillingProgress final : public ProgressSink {
 public:
  SessionKillingProgress(qint64 backendPid, int steps) : m_pid(backendPid), m_steps(steps) {}
  void ShowProgress(int, const QString&) override {}
  bool StepProgress() override {
    if (--m_steps == 0)
      killed = test::ScratchPostgresDatabase::AdminSql(
                   QStringLiteral("SELECT pg_terminate_backend(%1)").arg(m_pid))
                   .isEmpty();
    return true;
  }
  void CloseProgress() override {}
  bool killed = false;

 private:
  qint64 m_pid;
  int m_steps;
};

// Answers a confirmed stop request at the n-th step of the run, or of the writing of its computed
// rows (the steps after the write's first message).
class StoppingProgress final : public ProgressSink {
 public:
  StoppingProgress(int step, bool inRowWriting) : m_step(step), m_inRowWriting(inRowWriting) {}
  void ShowProgress(int, const QString& message) override {
    if (message.startsWith(QLatin1String("Writing the report rows"))) m_writing = true;
  }
  bool StepProgress() override {
    if (m_inRowWriting && !m_writing) return true;
    return ++m_steps != m_step;
  }
  void CloseProgress() override {}

 private:
  int m_step;
  bool m_inRowWriting;
  bool m_writing = false;
  int m_steps = 0;
};

struct Snapshot {
  qint64 rows = -1;
  QString total;
  bool operator==(const Snapshot& other) const { return rows == other.rows && total == other.total; }
};

class PostgresRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::TestPostgresServer().isEmpty()) GTEST_SKIP() << test::kNoPostgresServer;
    m_database = std::make_unique<test::ScratchPostgresDatabase>("tarno_pgrun");
    demo::CreateDemoCompany(m_database->ConnectPath(), {6, 2025, 5});
  }
  void TearDown() override { m_database.reset(); }

  std::unique_ptr<TDataModule1> Session() {
    auto dm = std::make_unique<TDataModule1>();
    dm->AdsConnection1.SetConnectPath(m_database->ConnectPath());
    dm->AdsConnection1.SetConnected(true);
    dm->Context.values[10] = reinterpret_cast<std::intptr_t>(m_user.constData());
    dm->Context.values[11] = 2025;
    dm->Context.values[12] = 6;
    return dm;
  }
  Snapshot Shared() {
    db::Connection reader;
    reader.SetConnectPath(m_database->ConnectPath());
    reader.SetConnected(true);
    QSqlQuery query(reader.Database());
    Snapshot s;
    if (query.exec("SELECT COUNT(*), SUM(AMOUNT)::text FROM RPTRX") && query.next()) {
      s.rows = query.value(0).toLongLong();
      s.total = query.value(1).toString();
    }
    return s;
  }
  static RunChoices Range(const char* from, const char* to) {
    RunChoices choices;
    choices.periodFrom = from;
    choices.periodTo = to;
    return choices;
  }

  std::unique_ptr<test::ScratchPostgresDatabase> m_database;
  QByteArray m_user = "ADMIN";
};

TEST_F(PostgresRunTest, ASessionEndedDuringTheRunLeavesTheSharedRowsAndTheNextRunWorks) {
  {
    auto dm = Session();
    ReportSession session(*dm);
    session.FormShow();
    test::Run(session, RunMode::Costing, Range("202501", "202503"));
  }
  const Snapshot before = Shared();
  ASSERT_GT(before.rows, 0);

  {
    auto dm = Session();
    QSqlQuery pid(dm->AdsConnection1.Database());
    ASSERT_TRUE(pid.exec("SELECT pg_backend_pid()") && pid.next());
    SessionKillingProgress progress(pid.value(0).toLongLong(), 3);
    ScopedProgressSink installed(progress);
    ReportSession session(*dm);
    session.FormShow();
    try {
      test::Run(session, RunMode::Costing, Range("202501", "202506"));
      FAIL() << "the run went on without its database session";
    } catch (const Error& error) {
      EXPECT_TRUE(progress.killed);
      EXPECT_TRUE(error.Text().contains("terminat", Qt::CaseInsensitive) ||
                  error.Text().contains("closed the connection", Qt::CaseInsensitive))
          << qPrintable(error.Text());
    }
  }
  EXPECT_EQ(Shared(), before) << "nothing of the broken run reached the shared report table";

  {
    auto dm = Session();
    ReportSession session(*dm);
    session.FormShow();
    test::Run(session, RunMode::Costing, Range("202501", "202503"));
  }
  EXPECT_EQ(Shared(), before) << "the next run gives what the first gave";
}

// A run stopped before its rows were all written shares none of them: the shared report table
// keeps the rows of the last whole run, and the next run works.
TEST_F(PostgresRunTest, AStoppedRunLeavesTheSharedRowsAsTheyWere) {
  const auto run = [&](const RunChoices& range, ProgressSink* progress) {
    auto dm = Session();
    std::unique_ptr<ScopedProgressSink> installed;
    if (progress) installed = std::make_unique<ScopedProgressSink>(*progress);
    ReportSession session(*dm);
    session.FormShow();
    test::Run(session, RunMode::Costing, range);
  };
  run(Range("202501", "202503"), nullptr);
  const Snapshot before = Shared();
  ASSERT_GT(before.rows, 0);

  const struct {
    const char* name;
    int step;
    bool inRowWriting;
    const char* named;  // in the error text
  } cases[] = {
      {"in the periods", 3, false, "stopped at period"},
      {"while the rows are written", 3, true,
       "while the computed report rows were being written, after 2 of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoppingProgress progress(c.step, c.inRowWriting);
    try {
      run(Range("202501", "202506"), &progress);
      ADD_FAILURE() << "not stopped";
    } catch (const StoppedError& e) {
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.named))) << qPrintable(e.Text());
    }
    EXPECT_EQ(Shared(), before);
  }
  run(Range("202501", "202503"), nullptr);
  EXPECT_EQ(Shared(), before);
}

}  // namespace
