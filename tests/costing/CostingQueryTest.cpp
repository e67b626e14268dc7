// QueryRPT over a small RPTRX: the statement, the period chosen, the grouping by cost centre and
// the cost-centre headings from CODE.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include "base/Errors.h"
#include "common/TestSupport.h"
#include "costing/CostingQuery.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Table.h"

namespace tarno::costing {
namespace {

class CostingQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString path = test::ScratchFolder(QString::fromLatin1(
                             ::testing::UnitTest::GetInstance()->current_test_info()->name())) +
                         QStringLiteral("/payroll.db");
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    m_connection.SetConnectPath(path);
    m_connection.SetConnected(true);
    Exec(QStringLiteral(
        "CREATE TABLE RPTRX (EMPCODE CHAR(12), PERIOD CHAR(6), CYCLE CHAR(1), PAYCODE CHAR(16), "
        "AMOUNT NUMERIC, COSTCENTRE_CODE CHAR(8), DEPT_CODE CHAR(8), DESCRIPTION CHAR(40))"));
    Exec(QStringLiteral("CREATE TABLE CODE (CODE CHAR(10), CATEGORY CHAR(4), \"DESC\" CHAR(30))"));
    Exec(QStringLiteral(
        "INSERT INTO CODE VALUES ('CC01', 'CST', 'Finance'), ('CC02', 'DEP', 'Not a cost centre'), "
        "('CC03', 'CST', 'Warehouse')"));
    m_code.SetIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
    m_code.Open();
  }

  void Exec(const QString& sql) {
    QSqlQuery query(m_connection.Database());
    ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
  }

  void AddRow(const char* emp, const char* period, const char* payCode, const char* amount,
              const char* costCentre, const char* description) {
    Exec(QStringLiteral(
             "INSERT INTO RPTRX (EMPCODE, PERIOD, CYCLE, PAYCODE, AMOUNT, COSTCENTRE_CODE, DESCRIPTION) "
             "VALUES ('%1', '%2', 'E', '%3', %4, '%5', '%6')")
             .arg(emp, period, payCode, amount, costCentre, description));
  }

  std::vector<CostingGroup> Read(const QString& period, bool costCentreBreakdown = true) {
    OpenCostingQuery(m_query, period);
    return ReadCostingGroups(m_query, m_code, costCentreBreakdown);
  }

  db::Connection m_connection;
  db::Table m_code{m_connection, QStringLiteral("CODE.ADT")};
  db::Query m_query{m_connection};
};

TEST_F(CostingQueryTest, StatementIsTheThreeLinesWithTrailingBlanks) {
  Read(QStringLiteral("202503"));
  EXPECT_EQ(
      m_query.SQL(),
      (QStringList{
          "SELECT PAYCODE,COSTCENTRE_CODE,description,SUM(AMOUNT) AS AMOUNT FROM RPTRX WHERE PERIOD=:PERIOD ",
          "GROUP BY PAYCODE,COSTCENTRE_CODE,description ", "ORDER BY COSTCENTRE_CODE,description "}));
}

TEST_F(CostingQueryTest, RowsOfThePeriodAreSummedAndGroupedByCostCentreInOrder) {
  // Several periods in RPTRX, as a range leaves them: only the chosen one is read.
  for (const char* period : {"202501", "202502", "202503"}) {
    AddRow("E1", period, "BASIC", "1000", "CC03", "1000-BASIC");
    AddRow("E2", period, "BASIC", "234567.5", "CC03", "1000-BASIC");
  }
  AddRow("E1", "202502", "BONUS", "99", "CC01", "3000-BONUS");
  AddRow("E1", "202503", "TRANS", "-250", "CC01", "1100-TRANSPORT");
  AddRow("E1", "202503", "BASIC", "3000", "CC01", "1000-BASIC");
  // Two pay codes with the same description stay two lines.
  AddRow("E1", "202503", "OT15", "10", "CC02", "OT");
  AddRow("E2", "202503", "OT20", "20", "CC02", "OT");
  AddRow("E3", "202503", "BASIC", "5", "", "1000-BASIC");

  const std::vector<CostingGroup> groups = Read(QStringLiteral("202503"));
  ASSERT_EQ(groups.size(), 4u);
  const struct {
    const char* code;
    const char* heading;
    std::vector<std::pair<const char*, const char*>> lines;
  } expected[] = {
      {"", "No cost centre", {{"1000-BASIC", "5"}}},
      {"CC01", "Finance", {{"1000-BASIC", "3000"}, {"1100-TRANSPORT", "-250"}}},
      // CODE has CC02 only in another category.
      {"CC02", "CC02 (no description)", {{"OT", "10"}, {"OT", "20"}}},
      {"CC03", "Warehouse", {{"1000-BASIC", "235567.5"}}},
  };
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(groups[g].costCentreCode, QString::fromLatin1(expected[g].code));
    EXPECT_EQ(groups[g].heading, QString::fromLatin1(expected[g].heading));
    ASSERT_EQ(groups[g].lines.size(), expected[g].lines.size()) << expected[g].code;
    std::vector<Currency> amounts;
    for (std::size_t l = 0; l < groups[g].lines.size(); ++l) {
      EXPECT_EQ(groups[g].lines[l].description, QString::fromLatin1(expected[g].lines[l].first));
      amounts.push_back(groups[g].lines[l].amount);
    }
    // Lines of one description may come in either pay-code order; compare the amounts as a set.
    std::vector<Currency> wanted;
    for (const auto& line : expected[g].lines)
      wanted.push_back(Currency::FromString(QString::fromLatin1(line.second)));
    std::sort(amounts.begin(), amounts.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(amounts, wanted) << expected[g].code;
  }
}

// Each line keeps its pay code, so that the company total adds a pay item's lines only.
TEST_F(CostingQueryTest, LinesKeepTheirPayCode) {
  AddRow("E1", "202503", "OT15", "10", "CC02", "OT");
  AddRow("E2", "202503", "OT20", "20", "CC02", "OT");
  const std::vector<CostingGroup> groups = Read(QStringLiteral("202503"));
  ASSERT_EQ(groups.size(), 1u);
  QStringList payCodes;
  for (const CostingLine& line : groups[0].lines) payCodes << line.payCode;
  payCodes.sort();
  EXPECT_EQ(payCodes, (QStringList{"OT15", "OT20"}));
}

// What heads a group of rows without a cost centre: without the breakdown every row of the period
// is in it, the company total; with it, the employees that have no cost centre.
TEST_F(CostingQueryTest, RowsWithoutACostCentreAreHeadedByTheirGrouping) {
  AddRow("E1", "202503", "BASIC", "1000", "", "1000-BASIC");
  const struct {
    bool breakdown;
    const char* heading;
  } cases[] = {{false, "Company total (no cost-centre breakdown)"}, {true, "No cost centre"}};
  for (const auto& c : cases) {
    const std::vector<CostingGroup> groups = Read(QStringLiteral("202503"), c.breakdown);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].heading, QString::fromLatin1(c.heading));
  }
  // A description in CODE heads the group whatever its code; an empty one counts as none.
  Exec(QStringLiteral("INSERT INTO CODE VALUES ('CC04', 'CST', '  ')"));
  m_code.Close();
  m_code.Open();
  AddRow("E2", "202503", "BASIC", "1000", "CC04", "1000-BASIC");
  EXPECT_EQ(Read(QStringLiteral("202503")).back().heading, "CC04 (no description)");
}

TEST_F(CostingQueryTest, PeriodWithoutRowsGivesNoGroups) {
  AddRow("E1", "202502", "BASIC", "1000", "CC01", "1000-BASIC");
  EXPECT_TRUE(Read(QStringLiteral("202503")).empty());
}

TEST_F(CostingQueryTest, ErrorsOfTheQueryPropagate) {
  Exec(QStringLiteral("DROP TABLE RPTRX"));
  EXPECT_THROW(Read(QStringLiteral("202503")), DatabaseError);
}

}  // namespace
}  // namespace tarno::costing
