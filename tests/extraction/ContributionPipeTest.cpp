// The row writer's own thread: its steps applied in the order they were made, a failure thrown by
// a later call with nothing applied after it, an early end that does not wait for the rest, and
// the writer's rows the same as when every step is applied at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "base/Errors.h"
#include "extraction/ContributionPipe.h"
#include "extraction/ReportRowWriter.h"

using namespace tarno;
using namespace tarno::extraction;

namespace {

WriterStep Step(double amount) {
  WriterStep step;
  step.amount.amount = amount;
  return step;
}

ReportAmount Contribution(const char* employee, const char* period, const char* payCode, double amount) {
  ReportAmount c;
  c.empCode = QString::fromLatin1(employee);
  c.period = QString::fromLatin1(period);
  c.payCode = QString::fromLatin1(payCode);
  c.description = c.payCode + QStringLiteral("-text");
  c.wageType = QStringLiteral("O");
  c.trxType = QStringLiteral("P");
  c.rate = amount / 10;
  c.amount = amount;
  return c;
}

}  // namespace

TEST(ContributionPipeTest, StepsAreAppliedInTheOrderTheyWereMade) {
  std::vector<double> applied;  // the thread's until Drain returns
  ContributionPipe pipe([&](const WriterStep& step) { applied.push_back(step.amount.amount); });
  for (int i = 0; i < 1000; ++i) pipe.Add(Step(i));
  pipe.Drain();
  ASSERT_EQ(applied.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(applied[static_cast<size_t>(i)], i);
  // And again after a drain, a batch not yet full.
  for (int i = 1000; i < 1010; ++i) pipe.Add(Step(i));
  pipe.Drain();
  ASSERT_EQ(applied.size(), 1010u);
  EXPECT_EQ(applied.back(), 1009);
}

TEST(ContributionPipeTest, AFailureIsThrownByALaterCallAndNothingAfterItIsApplied) {
  std::atomic<int> applied = 0;
  ContributionPipe pipe([&](const WriterStep& step) {
    if (step.amount.amount == 300) throw Error(QStringLiteral("step 300 refused"));
    ++applied;
  });
  bool thrown = false;
  try {
    for (int i = 0; i < 5000; ++i) pipe.Add(Step(i));
    pipe.Drain();
  } catch (const Error& e) {
    thrown = true;
    EXPECT_EQ(e.Text(), "step 300 refused");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(applied, 300);
  EXPECT_THROW(pipe.Drain(), Error) << "the failure stays";
}

TEST(ContributionPipeTest, AnEarlyEndDoesNotApplyTheStepsLeft) {
  std::atomic<int> applied = 0;
  {
    ContributionPipe pipe([&](const WriterStep&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++applied;
    });
    for (int i = 0; i < 700; ++i) pipe.Add(Step(i));
  }
  EXPECT_LT(applied, 700);
}

// A run's writer with its own thread keeps the same rows as one that applies each step at once:
// several employees taking turns, pay items, later months, and cost-centre splits whose shares
// change between the summary rows.
TEST(ContributionPipeTest, TheWritersRowsAreTheSameOnItsOwnThread) {
  const auto fill = [](ReportRowWriter& writer) {
    const char* employees[] = {"E001", "E002", "E003"};
    for (int month = 1; month <= 12; ++month) {
      const QByteArray period = QByteArray("2024") + QByteArray::number(month).rightJustified(2, '0');
      for (int e = 0; e < 3; ++e) {
        if (month % 2)
          writer.SetCostCentres(
              {{"A", "D1", Currency::FromUnits(400000)}, {"B", "D2", Currency::FromUnits(600000)}});
        else
          writer.SetCostCentres({}, {"HOME", "DH"});
        for (const char* payCode : {"BASIC", "OT1", "ALW"})
          writer.AddReportAmount(
              Contribution(employees[e], period.constData(), payCode, 100.25 * (e + 1) + month));
      }
    }
  };
  ReportRowWriter atOnce([] { return true; });
  fill(atOnce);
  ReportRowWriter ownThread([] { return true; });
  ownThread.ApplyOnOwnThread();
  fill(ownThread);
  const auto expected = atOnce.Rows();
  const auto rows = ownThread.Rows();
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].empCode, expected[i].empCode);
    EXPECT_EQ(rows[i].payCode, expected[i].payCode);
    EXPECT_EQ(rows[i].period, expected[i].period);
    EXPECT_EQ(rows[i].costCentre, expected[i].costCentre);
    EXPECT_EQ(rows[i].department, expected[i].department);
    EXPECT_EQ(rows[i].amount, expected[i].amount);
    EXPECT_EQ(rows[i].ytdAmount, expected[i].ytdAmount);
    EXPECT_EQ(rows[i].rate, expected[i].rate);
  }
  EXPECT_EQ(ownThread.RowCount(), atOnce.RowCount());
}

// A figure that is no number is refused by the call that gives it; a failure while the step is
// applied (a period without its month) comes from a later call.
TEST(ContributionPipeTest, TheWritersFailuresReachTheCaller) {
  ReportRowWriter writer([] { return false; });
  writer.ApplyOnOwnThread();
  EXPECT_THROW(writer.AddReportAmount(Contribution("E001", "202401", "BASIC", std::nan(""))), DatabaseError);
  writer.AddReportAmount(Contribution("E001", "2024", "BASIC", 5));
  EXPECT_THROW(writer.RowCount(), DatabaseError);
}
