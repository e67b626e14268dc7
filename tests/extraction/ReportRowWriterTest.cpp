// The row writer: keys, year-to-date and later months, the cost-centre split, and the write-back
// of the working set to RPTRX.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "base/WorkerThreads.h"
#include "common/PostgresScratch.h"
#include "db/Query.h"
#include "db/Table.h"
#include "extraction/ExtractionFixture.h"
#include "extraction/ReportRowWriter.h"

using namespace tarno;
using namespace tarno::extraction;

namespace {

Currency C(const char* text) {
  return Currency::FromString(QString::fromLatin1(text));
}

ReportAmount Contribution(const QString& period, double amount,
                          const QString& payCode = QStringLiteral("BASIC"),
                          const QString& description = QStringLiteral("1000-BASIC"), double rate = 0) {
  ReportAmount c;
  c.empCode = QStringLiteral("E001");
  c.period = period;
  c.payCode = payCode;
  c.description = description;
  c.wageType = QStringLiteral("O");
  c.trxType = QStringLiteral("P");
  c.rate = rate;
  c.amount = amount;
  return c;
}

// The rows of the writer as "PERIOD CC/DEPT AMOUNT YTD" lines, for compact expectations.
QStringList Lines(const ReportRowWriter& writer) {
  QStringList lines;
  for (const ReportRowValues& r : writer.Rows())
    lines << QStringLiteral("%1 %2 %3/%4 %5 %6")
                 .arg(r.payCode, r.period, r.costCentre, r.department, r.amount.ToString(),
                      r.ytdAmount.ToString());
  return lines;
}

struct WriterTest : ::testing::Test {
  bool breakdown = false;
  ReportRowWriter writer{[this] { return breakdown; }};
};

TEST_F(WriterTest, JanuaryAppendsElevenLaterMonthsWithItsYearToDate) {
  writer.AddReportAmount(Contribution("202401", 1500.25, "BASIC", "1000-BASIC", 12.5));
  const auto rows = writer.Rows();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0].period, "202401");
  EXPECT_EQ(rows[0].amount, C("1500.25"));
  EXPECT_EQ(rows[0].rate, C("12.5"));
  EXPECT_TRUE(rows[0].hasRate);
  for (std::size_t i = 1; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].period, QStringLiteral("2024%1").arg(i + 1, 2, 10, QChar(u'0')));
    EXPECT_TRUE(rows[i].amount.IsZero());
    EXPECT_EQ(rows[i].ytdAmount, C("1500.25"));
    EXPECT_FALSE(rows[i].hasRate);
    EXPECT_EQ(rows[i].description, "1000-BASIC");
    EXPECT_TRUE(rows[i].costCentre.isEmpty());
  }
}

TEST_F(WriterTest, DecemberWritesOnlyItsOwnRowAndZeroWritesNothing) {
  writer.AddReportAmount(Contribution("202412", 10));
  writer.AddReportAmount(Contribution("202401", 0));
  writer.AddReportAmount(Contribution("202401", 0.00004));  // rounds to 0.0000 in the currency column
  EXPECT_EQ(Lines(writer), QStringList{"BASIC 202412 / 10.0000 10.0000"});
}

TEST_F(WriterTest, TwoPayRunsOfOnePeriodAddUpAndKeepTheFirstDescription) {
  writer.AddReportAmount(Contribution("202412", 100.10, "BASIC", "first", 1));
  ReportAmount second = Contribution("202412", 200.20, "BASIC", "second", 2);
  second.wageType = "X";
  writer.AddReportAmount(second);
  const auto rows = writer.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].amount, C("300.3"));
  EXPECT_EQ(rows[0].ytdAmount, C("300.3"));  // both runs count in the year-to-date
  EXPECT_EQ(rows[0].rate, C("2"));
  EXPECT_EQ(rows[0].description, "first");
  EXPECT_EQ(rows[0].wageType, "O");
}

TEST_F(WriterTest, MarchAfterJanuaryLeavesFebruaryAndCarriesTheNewTotal) {
  writer.AddReportAmount(Contribution("202401", 100));
  writer.AddReportAmount(Contribution("202403", 50.5));
  const QStringList lines = Lines(writer);
  ASSERT_EQ(lines.size(), 12);
  EXPECT_EQ(lines[0], "BASIC 202401 / 100.0000 100.0000");
  EXPECT_EQ(lines[1], "BASIC 202402 / 0.0000 100.0000");
  EXPECT_EQ(lines[2], "BASIC 202403 / 50.5000 150.5000");
  EXPECT_EQ(lines[11], "BASIC 202412 / 0.0000 150.5000");
}

TEST_F(WriterTest, YearToDateNeverCrossesIntoTheNextYear) {
  writer.AddReportAmount(Contribution("202412", 100));
  writer.AddReportAmount(Contribution("202501", 7));
  const QStringList lines = Lines(writer);
  EXPECT_EQ(lines[1], "BASIC 202501 / 7.0000 7.0000");
}

TEST_F(WriterTest, PeriodWithoutMonthDigitsFailsAfterItsOwnRow) {
  try {
    writer.AddReportAmount(Contribution("2024", 5));
    FAIL() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.Text().contains("'2024'")) << e.Text().toStdString();
  }
  EXPECT_EQ(Lines(writer), QStringList{"BASIC 2024 / 5.0000 5.0000"});
}

struct SplitCase {
  const char* name;
  double amount;
  std::vector<double> percents;
  std::vector<const char*> shares;  // nullptr: no row for that cost centre
  const char* homeShare = nullptr;  // the row of the employee's own cost centre HOME/DH, if any
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SharesAddUpWithTheRemainderOnTheLastCostCentre) {
  const SplitCase& c = GetParam();
  ReportRowWriter writer([] { return true; });
  std::vector<CostCentreShare> records;
  for (std::size_t i = 0; i < c.percents.size(); ++i)
    records.push_back({QStringLiteral("CC%1").arg(i + 1), QStringLiteral("D%1").arg(i + 1),
                       Currency::FromDouble(c.percents[i])});
  writer.SetCostCentres(records, {QStringLiteral("HOME"), QStringLiteral("DH")});
  writer.AddReportAmount(Contribution("202412", c.amount));
  QStringList expected;
  for (std::size_t i = 0; i < c.shares.size(); ++i)
    if (c.shares[i] != nullptr)
      expected << QStringLiteral("BASIC 202412 CC%1/D%1 %2 %2").arg(i + 1).arg(C(c.shares[i]).ToString());
  if (c.homeShare != nullptr)
    expected << QStringLiteral("BASIC 202412 HOME/DH %1 %1").arg(C(c.homeShare).ToString());
  EXPECT_EQ(Lines(writer), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(SplitCase{"HalfOfOddCents", 100.01, {50, 50}, {"50.01", "50.00"}},
                      SplitCase{"Thirds", 100, {33.33, 33.33, 33.34}, {"33.33", "33.33", "33.34"}},
                      SplitCase{"PercentsBelowHundred", 100, {50, 30}, {"50", "50"}},
                      SplitCase{"PercentsAboveHundred", 100, {60, 60, 10}, {"60", "60", "-20"}},
                      SplitCase{"ZeroPercentRecord", 100, {0, 100}, {nullptr, "100"}},
                      SplitCase{"HeadCountSplit", 1, {60, 40}, {"0.6", "0.4"}},
                      // Without records the whole amount goes to the employee's own cost centre.
                      SplitCase{"NoCostCentre", 100.01, {}, {}, "100.01"},
                      SplitCase{"NoCostCentreHeadCount", 1, {}, {}, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterTest, SplitYearToDatePassesOverOtherCostCentres) {
  breakdown = true;
  writer.SetCostCentres({{"A", "D1", C("50")}, {"B", "D1", C("50")}});
  writer.AddReportAmount(Contribution("202401", 100));  // 50 each
  writer.SetCostCentres({{"A", "D1", C("20")}, {"B", "D1", C("80")}});
  writer.AddReportAmount(Contribution("202403", 10));  // 2 and 8
  const auto rows = writer.Rows();
  auto find = [&](const char* period, const char* cc) -> const ReportRowValues* {
    for (const auto& r : rows)
      if (r.period == period && r.costCentre == cc) return &r;
    return nullptr;
  };
  ASSERT_NE(find("202403", "A"), nullptr);
  EXPECT_EQ(find("202403", "A")->ytdAmount, C("52"));
  EXPECT_EQ(find("202403", "B")->ytdAmount, C("58"));
  EXPECT_EQ(find("202412", "B")->ytdAmount, C("58"));
  EXPECT_EQ(find("202402", "A")->ytdAmount, C("50"));
  EXPECT_EQ(rows.size(), 24u);
}

TEST_F(WriterTest, WithoutRecordsTheOwnCostCentreKeepsYearToDateAndLaterMonths) {
  breakdown = true;
  writer.SetCostCentres({{"A", "D1", C("50")}, {"HOME", "DH", C("50")}});
  writer.AddReportAmount(Contribution("202410", 100));  // 50 each
  writer.SetCostCentres({}, {"HOME", "DH"});
  writer.AddReportAmount(Contribution("202411", 30));  // whole on HOME/DH
  writer.SetCostCentres({}, {});                       // an employee without codes: empty keys
  writer.AddReportAmount(Contribution("202412", 7));
  EXPECT_EQ(Lines(writer),
            (QStringList{"BASIC 202410 A/D1 50.0000 50.0000", "BASIC 202410 HOME/DH 50.0000 50.0000",
                         "BASIC 202411 A/D1 0.0000 50.0000", "BASIC 202411 HOME/DH 30.0000 80.0000",
                         "BASIC 202412 / 7.0000 7.0000", "BASIC 202412 A/D1 0.0000 50.0000",
                         "BASIC 202412 HOME/DH 0.0000 80.0000"}));
}

TEST_F(WriterTest, BreakdownIsAskedAtEveryContribution) {
  writer.SetCostCentres({{"A", "D1", C("100")}});
  writer.AddReportAmount(Contribution("202412", 1));
  breakdown = true;
  writer.AddReportAmount(Contribution("202412", 2));
  EXPECT_EQ(Lines(writer), (QStringList{"BASIC 202412 / 1.0000 1.0000", "BASIC 202412 A/D1 2.0000 2.0000"}));
}

// Write-back: the rows land in RPTRX as held; rows of an earlier run keep AMOUNT and RATE and take
// the new year-to-date.
class WriterFlushTest : public test::CompanyDatabaseTest {};

TEST_F(WriterFlushTest, RowsOfAnEarlierRunAreUpdatedAndNewRowsInserted) {
  test::Sql(m_connection,
            "INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT, RATE, YTDAMOUNT, DESCRIPTION, "
            "COSTCENTRE_CODE, DEPT_CODE) VALUES ('E001', '202405', 'E', 'BASIC', 70, 3, 70, 'old', '', '')");
  db::Table rptrx(m_connection, "RPTRX");
  rptrx.SetIndexFieldNames("EMPCODE;PAYCODE;PERIOD");
  rptrx.Open();
  rptrx.EnableEncryption(test::kTablePassword);
  ReportRowWriter writer([] { return false; });
  writer.Load(rptrx, "2024", "2025");
  rptrx.Close();
  writer.AddReportAmount(Contribution("202403", 30, "BASIC", "1000-BASIC", 9));
  EXPECT_EQ(writer.Flush(m_connection, 4), 10);
  EXPECT_EQ(writer.DirtyRowCount(), 0);
  EXPECT_EQ(test::SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 10);
  EXPECT_DOUBLE_EQ(test::SqlValue(m_connection, "SELECT AMOUNT FROM RPTRX WHERE PERIOD='202405'").toDouble(),
                   70);
  EXPECT_DOUBLE_EQ(test::SqlValue(m_connection, "SELECT RATE FROM RPTRX WHERE PERIOD='202405'").toDouble(),
                   3);
  EXPECT_DOUBLE_EQ(
      test::SqlValue(m_connection, "SELECT YTDAMOUNT FROM RPTRX WHERE PERIOD='202405'").toDouble(), 30);
  EXPECT_EQ(test::SqlValue(m_connection, "SELECT DESCRIPTION FROM RPTRX WHERE PERIOD='202405'").toString(),
            "old");
  EXPECT_EQ(
      test::SqlValue(m_connection, "SELECT CYCLE || DESCRIPTION || RATE FROM RPTRX WHERE PERIOD='202403'")
          .toString(),
      "E1000-BASIC9");
  EXPECT_TRUE(test::SqlValue(m_connection, "SELECT RATE FROM RPTRX WHERE PERIOD='202404'").isNull());

  // A second contribution after the write-back updates the rows now stored.
  writer.AddReportAmount(Contribution("202403", 1));
  EXPECT_EQ(writer.Flush(m_connection), 10);
  EXPECT_EQ(test::SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 10);
  EXPECT_DOUBLE_EQ(
      test::SqlValue(m_connection, "SELECT YTDAMOUNT FROM RPTRX WHERE PERIOD='202412'").toDouble(), 31);
}

// An employee's rows reach the table in PAYCODE order whatever order the pay items came in, so
// that two runs of the same range leave the table in the same order.
TEST_F(WriterFlushTest, AnEmployeesRowsAreWrittenInPayCodeOrder) {
  ReportRowWriter writer([] { return false; });
  const QStringList payCodes = {"P7", "P2", "P9", "P1", "P5", "P3", "P8", "P4", "P6", "P0"};
  for (const QString& payCode : payCodes) writer.AddReportAmount(Contribution("202412", 1, payCode));
  // December: each pay item has its own row only.
  ASSERT_EQ(writer.Flush(m_connection, 4), payCodes.size());
  QStringList written;
  for (int i = 0; i < payCodes.size(); ++i)
    written << test::SqlValue(
                   m_connection,
                   QStringLiteral("SELECT PAYCODE FROM RPTRX ORDER BY rowid LIMIT 1 OFFSET %1").arg(i))
                   .toString()
                   .trimmed();
  QStringList sorted = payCodes;
  sorted.sort();
  EXPECT_EQ(written, sorted);
}

// Employees take turns: the rows of the one not in turn are parked and come back unchanged, also
// rows stored with NULL codes, which the write-back must still find and update rather than insert
// again.
TEST_F(WriterFlushTest, EmployeesTakingTurnsKeepTheirRowsAndStoredKeys) {
  test::Sql(m_connection,
            "INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT, RATE, YTDAMOUNT, DESCRIPTION, "
            "COSTCENTRE_CODE, DEPT_CODE) VALUES "
            "('E001', '202402', 'E', 'BASIC', 20, 1, 20, 'old', NULL, NULL), "
            "('E002', '202402', 'E', 'BASIC', 5, 1, 5, 'old', 'CC1', NULL), "
            "('E003', '202312', 'E', 'BASIC', 99, 1, 99, 'last year', '', '')");
  db::Query rptrx(m_connection);
  rptrx.SetTablePassword("RPTRX", test::kTablePassword);
  rptrx.SetForwardOnly(true);
  rptrx.SetSQL({"SELECT * FROM RPTRX ORDER BY EMPCODE"});
  rptrx.Open();
  ReportRowWriter writer([] { return false; });
  writer.Load(rptrx, "2024", "2025");
  rptrx.Close();
  EXPECT_EQ(writer.RowCount(), 2);

  struct Turn {
    const char* employee;
    const char* period;
    double amount;
  };
  const Turn turns[] = {{"E001", "202401", 10}, {"E002", "202401", 1}, {"E001", "202401", 1},
                        {"E001", "202403", 30}, {"E002", "202403", 2}, {"E004", "202412", 7}};
  for (const Turn& turn : turns) {
    ReportAmount c = Contribution(QString::fromLatin1(turn.period), turn.amount);
    c.empCode = QString::fromLatin1(turn.employee);
    writer.AddReportAmount(c);
  }
  EXPECT_GE(writer.ParkedEmployeeCount(), 2);
  EXPECT_GT(writer.SpillBytes(), 0);

  const auto rows = writer.Rows();
  // E001 and E002: January to December; E004: December only.
  ASSERT_EQ(rows.size(), 25u);
  const auto find = [&](const char* employee, const char* period) {
    for (const ReportRowValues& r : rows)
      if (r.empCode == QLatin1String(employee) && r.period == QLatin1String(period)) return r;
    ADD_FAILURE() << employee << " " << period;
    return ReportRowValues{};
  };
  EXPECT_EQ(find("E001", "202401").amount, C("11"));
  EXPECT_EQ(find("E001", "202402").amount, C("20"));
  EXPECT_EQ(find("E001", "202402").description, "old");
  EXPECT_EQ(find("E001", "202403").ytdAmount, C("61"));
  EXPECT_EQ(find("E001", "202412").ytdAmount, C("61"));
  EXPECT_EQ(find("E002", "202402").costCentre, "CC1");
  EXPECT_EQ(find("E002", "202403").ytdAmount, C("8"));  // January 1, February's stored 5, March 2
  EXPECT_EQ(find("E004", "202412").ytdAmount, C("7"));
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_LE(std::tie(rows[i - 1].empCode, rows[i - 1].payCode, rows[i - 1].period),
              std::tie(rows[i].empCode, rows[i].payCode, rows[i].period));

  writer.Flush(m_connection, 7);
  EXPECT_EQ(writer.DirtyRowCount(), 0);
  // 3 stored rows (one of last year) + 22 appended for E001/E002 + 1 for E004.
  EXPECT_EQ(test::SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 26);
  EXPECT_DOUBLE_EQ(
      test::SqlValue(m_connection, "SELECT YTDAMOUNT FROM RPTRX WHERE EMPCODE='E001' AND PERIOD='202402'")
          .toDouble(),
      11);
  EXPECT_TRUE(test::SqlValue(m_connection,
                             "SELECT COSTCENTRE_CODE FROM RPTRX WHERE EMPCODE='E001' AND PERIOD='202402'")
                  .isNull());
  EXPECT_DOUBLE_EQ(
      test::SqlValue(m_connection, "SELECT YTDAMOUNT FROM RPTRX WHERE EMPCODE='E002' AND PERIOD='202402'")
          .toDouble(),
      1);
  EXPECT_DOUBLE_EQ(test::SqlValue(m_connection, "SELECT AMOUNT FROM RPTRX WHERE EMPCODE='E003'").toDouble(),
                   99);
}

// Each kind of value reaches RPTRX as the column takes it: texts (beyond Latin-1 too), empty cost
// centre and department as '' (so that keyed statements find them), no rate as NULL, amounts and
// year-to-date figures exact to four decimals; updated rows take the same kinds.
TEST_F(WriterFlushTest, EveryValueIsStoredWithItsKind) {
  test::Sql(m_connection,
            "INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT, RATE, YTDAMOUNT, DESCRIPTION, "
            "COSTCENTRE_CODE, DEPT_CODE) VALUES ('E001', '202411', 'E', 'OT', 5, 2, 5, 'old', NULL, NULL)");
  ReportRowWriter writer([] { return false; });
  {
    db::Table rptrx(m_connection, "RPTRX");
    rptrx.SetIndexFieldNames("EMPCODE;PAYCODE;PERIOD");
    rptrx.Open();
    rptrx.EnableEncryption(test::kTablePassword);
    writer.Load(rptrx, "2024", "2025");
  }
  writer.AddReportAmount(
      Contribution("202410", 1234.5678, "BASIC", QStringLiteral("Grundgeh\u00e4lt \u20ac"), 0));
  writer.AddReportAmount(Contribution("202410", 0.0001, "OT", "Overtime", 17.125));
  writer.AddReportAmount(Contribution("202412", -98765.4321, "OT", "Overtime", 0));
  ASSERT_EQ(writer.Flush(m_connection), 3 + 3);

  struct Case {
    const char* where;
    const char* column;
    const char* stored;  // typeof ':' quote
  };
  const Case cases[] = {
      {"PAYCODE='BASIC' AND PERIOD='202410'", "DESCRIPTION", "text:'Grundgeh\u00e4lt \u20ac'"},
      {"PAYCODE='BASIC' AND PERIOD='202410'", "EMPCODE", "text:'E001'"},
      {"PAYCODE='BASIC' AND PERIOD='202410'", "CYCLE", "text:'E'"},
      {"PAYCODE='BASIC' AND PERIOD='202410'", "WAGE_TYPE", "text:'O'"},
      {"PAYCODE='BASIC' AND PERIOD='202410'", "TRX_TYPE", "text:'P'"},
      {"PAYCODE='BASIC' AND PERIOD='202410'", "COSTCENTRE_CODE", "text:''"},
      {"PAYCODE='BASIC' AND PERIOD='202410'", "DEPT_CODE", "text:''"},
      {"PAYCODE='BASIC' AND PERIOD='202410'", "AMOUNT", "real:1234.5678"},
      {"PAYCODE='BASIC' AND PERIOD='202410'", "RATE", "integer:0"},
      {"PAYCODE='BASIC' AND PERIOD='202412'", "RATE", "null:NULL"},
      {"PAYCODE='BASIC' AND PERIOD='202412'", "AMOUNT", "integer:0"},
      {"PAYCODE='BASIC' AND PERIOD='202412'", "YTDAMOUNT", "real:1234.5678"},
      {"PAYCODE='OT' AND PERIOD='202410'", "AMOUNT", "real:0.0001"},
      {"PAYCODE='OT' AND PERIOD='202410'", "RATE", "real:17.125"},
      {"PAYCODE='OT' AND PERIOD='202411'", "YTDAMOUNT", "real:0.0001"},
      {"PAYCODE='OT' AND PERIOD='202411'", "AMOUNT", "integer:5"},
      {"PAYCODE='OT' AND PERIOD='202411'", "COSTCENTRE_CODE", "null:NULL"},
      {"PAYCODE='OT' AND PERIOD='202412'", "AMOUNT", "real:-98765.4321"},
      {"PAYCODE='OT' AND PERIOD='202412'", "YTDAMOUNT", "real:-98760.432"},  // 0.0001 + 5 + this
  };
  for (const Case& c : cases) {
    const QString sql = QStringLiteral("SELECT typeof(%1) || ':' || quote(%1) FROM RPTRX WHERE %2")
                            .arg(QLatin1String(c.column), QLatin1String(c.where));
    EXPECT_EQ(test::SqlValue(m_connection, sql).toString(), QString::fromUtf8(c.stored)) << qPrintable(sql);
  }
  for (const ReportRowValues& r : writer.Rows()) {
    const QVariant stored = test::SqlValue(
        m_connection, QStringLiteral("SELECT AMOUNT || '/' || YTDAMOUNT FROM RPTRX WHERE PAYCODE='%1' AND "
                                     "PERIOD='%2'")
                          .arg(r.payCode, r.period));
    const QStringList figures = stored.toString().split(u'/');
    ASSERT_EQ(figures.size(), 2) << qPrintable(stored.toString());
    EXPECT_EQ(Currency::FromDouble(figures[0].toDouble()), r.amount) << qPrintable(r.period);
    EXPECT_EQ(Currency::FromDouble(figures[1].toDouble()), r.ytdAmount) << qPrintable(r.period);
  }
}

// The write-back names RPTRX only with the connection's table password: without it or with
// another, nothing is written and every row stays to be written.
TEST_F(WriterFlushTest, AWrongTablePasswordWritesNothing) {
  for (const char* password : {"", "guess"}) {
    SCOPED_TRACE(password);
    m_connection.SetTablePassword(QString::fromLatin1(password));
    ReportRowWriter writer([] { return false; });
    writer.AddReportAmount(Contribution("202401", 10));
    try {
      writer.Flush(m_connection);
      ADD_FAILURE() << "written without RPTRX's password";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.Text().contains("RPTRX")) << qPrintable(e.Text());
    }
    EXPECT_EQ(writer.DirtyRowCount(), 12);
    EXPECT_EQ(test::SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 0);
    EXPECT_FALSE(m_connection.InTransaction());
  }
}

// A database that cannot grow (max_page_count stands in for a full disk): the write-back fails
// with SQLite's cause and the file, leaves no transaction open and keeps the unwritten rows, which
// a later write-back writes once there is room.
TEST_F(WriterFlushTest, AFullDiskIsReportedWithItsCauseAndTheFile) {
  ReportRowWriter writer([] { return false; });
  for (int e = 0; e < 60; ++e) {
    ReportAmount c = Contribution("202401", 100 + e, "BASIC", QString(40, u'd'));
    c.empCode = QStringLiteral("E%1").arg(e, 3, 10, QChar(u'0'));
    writer.AddReportAmount(c);
  }
  const qint64 rows = writer.DirtyRowCount();
  ASSERT_EQ(rows, 60 * 12);
  const QVariant pages = test::SqlValue(m_connection, "PRAGMA page_count");
  test::Sql(m_connection, QStringLiteral("PRAGMA max_page_count=%1").arg(pages.toInt()));
  QString error;
  try {
    writer.Flush(m_connection);
    ADD_FAILURE() << "the rows fitted into the pages the database had";
  } catch (const DatabaseError& e) {
    error = e.Text();
  }
  EXPECT_TRUE(error.contains("database or disk is full")) << qPrintable(error);
  EXPECT_TRUE(error.contains(m_path)) << qPrintable(error);
  EXPECT_FALSE(m_connection.InTransaction());
  const int stored = test::SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt();
  EXPECT_EQ(writer.DirtyRowCount(), rows - stored) << "the rows not stored stay to be written";

  test::Sql(m_connection, "PRAGMA max_page_count=1073741823");
  EXPECT_EQ(writer.Flush(m_connection), rows - stored);
  EXPECT_EQ(test::SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), rows);
}

// RPTRX's rows as "EMPCODE|PAYCODE|PERIOD|AMOUNT|YTDAMOUNT" lines, in key order.
QStringList TableLines(db::Connection& connection) {
  return test::QueryLines(connection.Database(),
                          "SELECT EMPCODE, PAYCODE, PERIOD, AMOUNT, YTDAMOUNT FROM RPTRX ORDER BY EMPCODE, "
                          "PAYCODE, PERIOD");
}

// The operator's stop request, asked between employees during the write-back: the employees before
// it are written whole and committed (also one whose rows span more than a statement's unit, or
// a commit), the others stay to be written, and a later write-back completes the table as an
// unstopped one would.
TEST_F(WriterFlushTest, AStopRequestEndsTheWriteBetweenEmployees) {
  const QStringList employees = {"E001", "E002", "E003", "E004"};
  constexpr int kPayCodes = 25;
  constexpr int kRowsPerEmployee = kPayCodes * 12;  // January and its later months, per pay code
  const auto fill = [&](ReportRowWriter& writer) {
    for (const QString& employee : employees)
      for (int p = 0; p < kPayCodes; ++p) {
        ReportAmount c =
            Contribution("202401", 10 + p, QStringLiteral("P%1").arg(p, 2, 10, QLatin1Char('0')));
        c.empCode = employee;
        writer.AddReportAmount(c);
      }
  };
  using Calls = std::vector<std::pair<qint64, qint64>>;

  // Unstopped: asked once before each employee, with the employees written and their number.
  QStringList untouched;
  {
    ReportRowWriter writer([] { return false; });
    fill(writer);
    Calls calls;
    EXPECT_EQ(writer.Flush(m_connection, ReportRowWriter::kRowsPerCommit,
                           [&](qint64 written, qint64 count) {
                             calls.emplace_back(written, count);
                             return true;
                           }),
              4 * kRowsPerEmployee);
    EXPECT_EQ(calls, (Calls{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
    untouched = TableLines(m_connection);
    ASSERT_EQ(untouched.size(), 4 * kRowsPerEmployee);
  }

  const struct {
    const char* name;
    int stopBefore;  // the employee before which the request is answered
    int chunkRows;
  } cases[] = {
      {"at the start of the write", 0, ReportRowWriter::kRowsPerCommit},
      {"after one employee, whose rows span two units", 1, ReportRowWriter::kRowsPerCommit},
      {"after three employees, committed within employees", 3, 70},
  };
  db::Connection other;
  other.SetConnectPath(m_path);
  other.SetConnected(true);
  // With two threads the rows are taken out of the spill store ahead of the writing, beyond the
  // employee the stop comes before: they too must stay to be written.
  for (const int threads : {1, 2})
    for (const auto& c : cases) {
      SetWorkerThreads(threads);
      SCOPED_TRACE(QStringLiteral("%1 thread(s)").arg(threads).toStdString());
      SCOPED_TRACE(c.name);
      test::Sql(m_connection, "DELETE FROM RPTRX");
      ReportRowWriter writer([] { return false; });
      fill(writer);
      Calls calls;
      try {
        writer.Flush(m_connection, c.chunkRows, [&](qint64 written, qint64 count) {
          calls.emplace_back(written, count);
          return written != c.stopBefore;
        });
        ADD_FAILURE() << "not stopped";
      } catch (const StoppedError& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Writing the report rows to RPTRX was stopped on the operator's "
                                           "request after %1 of 4 employees (%2 rows written).")
                                .arg(c.stopBefore)
                                .arg(c.stopBefore * kRowsPerEmployee));
      }
      EXPECT_EQ(calls.size(), static_cast<std::size_t>(c.stopBefore + 1));
      EXPECT_FALSE(m_connection.InTransaction());
      // What another session sees: the first employees whole, nothing of the others.
      EXPECT_EQ(TableLines(other), untouched.mid(0, c.stopBefore * kRowsPerEmployee));
      EXPECT_EQ(writer.DirtyRowCount(), (4 - c.stopBefore) * kRowsPerEmployee);

      EXPECT_EQ(writer.Flush(m_connection), (4 - c.stopBefore) * kRowsPerEmployee);
      EXPECT_EQ(TableLines(other), untouched);
    }
  SetWorkerThreads(2);
  other.SetConnected(false);
}

// A statement that fails during the write-back: the rows before the failing one stay written and
// committed, on SQLite (where a failed statement undoes only itself) as on PostgreSQL (where it
// ends the whole transaction); the failing row and the rows after it stay to be written, and a
// later write-back writes them.
// Each engine with one thread and with two (the rows then taken out of the spill store ahead of
// the writing).
struct FlushFailureCase {
  bool postgres;
  int threads;
};

class WriterFlushFailure : public ::testing::TestWithParam<FlushFailureCase> {
 protected:
  void TearDown() override { SetWorkerThreads(2); }
};

TEST_P(WriterFlushFailure, RowsBeforeAFailingRowStayWritten) {
  const bool postgres = GetParam().postgres;
  SetWorkerThreads(GetParam().threads);
  if (postgres && test::TestPostgresServer().isEmpty())
    GTEST_SKIP() << "TARNO_TEST_PG is not set: no PostgreSQL server to test on";
  std::unique_ptr<test::ScratchPostgresDatabase> server;
  QString path;
  if (postgres) {
    server = std::make_unique<test::ScratchPostgresDatabase>("tarno_flush");
    path = server->ConnectPath();
  } else {
    path = test::ScratchFolder("writer-flush-failure") + "/company.db";
    QFile::remove(path);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
  }
  db::Connection connection;
  connection.SetConnectPath(path);
  connection.SetTablePassword(test::kTablePassword);
  connection.SetConnected(true);
  schema::CreateAllTables(connection, test::kTablePassword);
  test::Sql(connection,
            "INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT, RATE, YTDAMOUNT, DESCRIPTION, "
            "COSTCENTRE_CODE, DEPT_CODE) VALUES ('E001', '202405', 'E', 'BASIC', 70, 3, 70, 'old', '', '')");
  // The database refuses pay code REFUSED.
  test::Sql(connection, postgres
                            ? "ALTER TABLE RPTRX ADD CONSTRAINT refused CHECK (PAYCODE <> 'REFUSED')"
                            : "CREATE TRIGGER refused BEFORE INSERT ON RPTRX WHEN NEW.PAYCODE = 'REFUSED' "
                              "BEGIN SELECT RAISE(ABORT, 'pay code REFUSED is refused'); END");

  ReportRowWriter writer([] { return false; });
  {
    db::Table rptrx(connection, "RPTRX");
    rptrx.SetIndexFieldNames("EMPCODE;PAYCODE;PERIOD");
    rptrx.Open();
    rptrx.EnableEncryption(test::kTablePassword);
    writer.Load(rptrx, "2024", "2025");
  }
  // E001: January to December, the May row updated; E002: the refused rows; E003: after them.
  for (const char* employee : {"E001", "E002", "E003"}) {
    ReportAmount c = Contribution("202401", 10);
    c.empCode = QLatin1String(employee);
    if (c.empCode == "E002") {
      c.payCode = "REFUSED";
      c.period = "202406";
    }
    writer.AddReportAmount(c);
  }
  ASSERT_EQ(writer.DirtyRowCount(), 12 + 7 + 12);
  try {
    writer.Flush(connection);
    ADD_FAILURE() << "the refused row was written";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains("refused", Qt::CaseInsensitive)) << qPrintable(error.Text());
  }
  EXPECT_EQ(writer.DirtyRowCount(), 7 + 12);

  // What another session sees: E001's rows, committed.
  db::Connection other;
  other.SetConnectPath(path);
  other.SetConnected(true);
  EXPECT_EQ(test::SqlValue(other, "SELECT COUNT(*) FROM RPTRX").toInt(), 12);
  EXPECT_EQ(test::SqlValue(other, "SELECT COUNT(*) FROM RPTRX WHERE EMPCODE='E001'").toInt(), 12);
  EXPECT_EQ(Currency::FromString(
                test::SqlValue(other, "SELECT YTDAMOUNT FROM RPTRX WHERE PERIOD='202405'").toString()),
            C("10"))
      << "the updated row of the earlier run";

  // Without the refusal, the next write-back writes the rest.
  test::Sql(connection, postgres ? "ALTER TABLE RPTRX DROP CONSTRAINT refused" : "DROP TRIGGER refused");
  EXPECT_EQ(writer.Flush(connection), 7 + 12);
  EXPECT_EQ(writer.DirtyRowCount(), 0);
  EXPECT_EQ(test::SqlValue(other, "SELECT COUNT(*) FROM RPTRX").toInt(), 12 + 7 + 12);
  other.SetConnected(false);
  connection.SetConnected(false);
}

INSTANTIATE_TEST_SUITE_P(Engines, WriterFlushFailure,
                         ::testing::Values(FlushFailureCase{false, 1}, FlushFailureCase{false, 2},
                                           FlushFailureCase{true, 1}, FlushFailureCase{true, 2}),
                         [](const ::testing::TestParamInfo<FlushFailureCase>& info) {
                           return std::string(info.param.postgres ? "PostgreSQL" : "SQLite") +
                                  std::to_string(info.param.threads) + "Threads";
                         });

}  // namespace

namespace {

// On PostgreSQL the appended rows go to RPTRX through COPY's text stream: every value must arrive
// as the INSERT of the same rows stores it, also texts that the stream's format escapes (tab,
// newline, carriage return, backslash), quotes, texts beyond Latin-1, an empty cost centre, a
// null rate and amounts to four decimals; and a row the server refuses fails the write with the
// server's cause, the rows before it written.
TEST(WriterCopyStream, StoresWhatTheInsertStores) {
  if (test::TestPostgresServer().isEmpty()) GTEST_SKIP() << "TARNO_TEST_PG is not set";
  test::ScratchPostgresDatabase server("tarno_copy");
  db::Connection connection;
  connection.SetConnectPath(server.ConnectPath());
  connection.SetTablePassword(test::kTablePassword);
  connection.SetConnected(true);
  schema::CreateAllTables(connection, test::kTablePassword);
  const QString descriptions[] = {
      QStringLiteral("tab\there"),
      QStringLiteral("line\nbreak\r"),
      QStringLiteral("back\\slash \\N"),
      QStringLiteral("it's \"quoted\""),
      QStringLiteral("Grundgeh\u00e4lt \u20ac"),
      QString(""),
  };
  const auto write = [&] {
    ReportRowWriter writer([] { return false; });
    int n = 0;
    for (const QString& description : descriptions) {
      ReportAmount c = Contribution("202411", 1234.5678 - n * 1000.0001, QStringLiteral("P%1").arg(n),
                                    description, n % 2 ? 17.125 : 0);
      c.empCode = QStringLiteral("E\t%1").arg(n);
      writer.AddReportAmount(c);
      ++n;
    }
    EXPECT_EQ(writer.Flush(connection), 6 * 2);
    const QStringList lines = test::QueryLines(
        connection.Database(),
        "SELECT EMPCODE, PAYCODE, PERIOD, CYCLE, COALESCE(COSTCENTRE_CODE, '<null>'), DESCRIPTION, AMOUNT, "
        "YTDAMOUNT, COALESCE(RATE::text, '<null>') FROM RPTRX ORDER BY EMPCODE, PERIOD");
    test::Sql(connection, "DELETE FROM RPTRX");
    return lines;
  };
  const QStringList copied = write();
  qputenv("TARNO_COPY_ROWS", "0");
  const QStringList inserted = write();
  qunsetenv("TARNO_COPY_ROWS");
  EXPECT_EQ(copied, inserted);
  ASSERT_EQ(copied.size(), 12);
  EXPECT_TRUE(copied[0].contains(QStringLiteral("tab\there"))) << qPrintable(copied[0]);
  EXPECT_TRUE(copied[2].contains(QStringLiteral("line\nbreak\r"))) << qPrintable(copied[2]);
  EXPECT_TRUE(copied[4].contains(QStringLiteral("back\\slash \\N"))) << qPrintable(copied[4]);

  // A refused row: the server's cause, and the employees before it written.
  test::Sql(connection, "ALTER TABLE RPTRX ADD CONSTRAINT refused CHECK (DESCRIPTION <> 'refused')");
  ReportRowWriter writer([] { return false; });
  for (const char* employee : {"E001", "E002"}) {
    ReportAmount c =
        Contribution("202412", 5, "BASIC", QLatin1String(employee) == "E002" ? "refused" : "fine");
    c.empCode = QLatin1String(employee);
    writer.AddReportAmount(c);
  }
  try {
    writer.Flush(connection);
    ADD_FAILURE() << "the refused row was written";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains("refused")) << qPrintable(error.Text());
  }
  EXPECT_EQ(test::SqlValue(connection, "SELECT string_agg(EMPCODE, ',') FROM RPTRX").toString(), "E001");
  EXPECT_EQ(writer.DirtyRowCount(), 1);
  connection.SetConnected(false);
}

}  // namespace
