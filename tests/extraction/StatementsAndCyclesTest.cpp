// The cycle selection table and the statements of the period extraction.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include "base/Errors.h"
#include "extraction/CycleSelection.h"
#include "extraction/ExtractionFixture.h"
#include "extraction/HistoryStatements.h"

using namespace tarno;
using namespace tarno::extraction;

TEST(CycleSelection, EveryItemAndBoxCombination) {
  struct Case {
    int item;
    bool special, bonus;
    const char* letters;
  };
  const Case cases[] = {
      {0, false, false, "MMMM"}, {0, true, false, "MSSS"}, {0, false, true, "MBBB"}, {0, true, true, "MBSS"},
      {1, false, false, "EEEE"}, {1, true, false, "ESSS"}, {1, false, true, "EBBB"}, {1, true, true, "EBSS"},
      {2, false, false, "SSSS"}, {2, true, false, "SSSS"}, {2, false, true, "SSSS"}, {2, true, true, "SSSS"},
      {3, false, false, "BBBB"}, {3, true, false, "BBBB"}, {3, false, true, "BBBB"}, {3, true, true, "BBBB"},
      {4, false, false, "EMBS"}, {4, true, false, "EMBS"}, {4, false, true, "EMBS"}, {4, true, true, "EMBS"},
      {5, false, false, "EMEM"}, {5, true, false, "EMSM"}, {5, false, true, "EMEB"}, {5, true, true, "EMSB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item << " special " << c.special << " bonus " << c.bonus);
    EXPECT_EQ(BuildCycleSelection(c.item, c.special, c.bonus), QLatin1String(c.letters));
  }
  EXPECT_THROW(BuildCycleSelection(6, false, false), Error);
}

// The summary statement run on a small company: only the operator's employees of the period, only
// the runs asked for, both host conditions applied (they come after the run choice), and one row
// per employee, period and run with that run's figures, in employee order.
class SummaryStatement : public test::CompanyDatabaseTest {};

TEST_F(SummaryStatement, SelectsTheOperatorsChosenRunsUnderBothHostConditions) {
  for (const char* sql : {
           "INSERT INTO EMPLOYEE (EMP_NO, DEPARTMENT_CODE) VALUES ('E1', 'A'), ('E2', 'A'), ('E3', 'B'), "
           "('E4', 'A')",
           "INSERT INTO EMPSERV (EMP_NO, USERID, NEW_SALARY) VALUES ('E1', 'ANN', 1000), "
           "('E2', 'ANN', 2000), ('E3', 'ANN', 3000), ('E4', 'BOB', 4000)",
           // E2 has an end-of-month run, a mid-month run and a special run not asked for; E1 a row
           // of another period and a bonus run that the second condition leaves out; E3 is of
           // department B (first condition); E4 is another operator's.
           "INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC, NETT_WAGE) VALUES "
           "('E2', '202403', 'E', 150, 135), ('E2', '202403', 'M', 30, 27), "
           "('E2', '202403', 'S', 7, 7), ('E1', '202403', 'E', 200, 180), ('E1', '202402', 'E', 999, 999), "
           "('E1', '202403', 'B', 5, 5), ('E3', '202403', 'E', 300, 270), ('E4', '202403', 'E', 400, 360)",
       })
    test::Sql(m_connection, QString::fromLatin1(sql));

  QSqlQuery query(m_connection.Database());
  ASSERT_TRUE(query.prepare(
      SummaryStatementLines("AND EMPLOYEE.DEPARTMENT_CODE='A'", "AND P_HTRX.CYCLE<>'B'").join(u'\n')))
      << qPrintable(query.lastError().text());
  query.bindValue(":PERIOD", "202403");
  query.bindValue(":USERID", "ANN");
  query.bindValue(":CYCLE1", "E");
  query.bindValue(":CYCLE2", "M");
  query.bindValue(":CYCLE3", "B");
  query.bindValue(":CYCLE4", "B");
  ASSERT_TRUE(query.exec()) << qPrintable(query.lastError().text());
  QStringList employees, rows;
  while (query.next()) {
    employees << query.value("EMPCODE").toString();
    rows << QStringList{query.value("EMPCODE").toString(),
                        query.value("PERIOD").toString(),
                        query.value("CYCLE").toString(),
                        QString::number(query.value("BASIC").toDouble()),
                        QString::number(query.value("NETT_WAGE").toDouble()),
                        QString::number(query.value("NEW_SALARY").toDouble())}
                .join(u'|');
  }
  EXPECT_EQ(employees, (QStringList{"E1", "E2", "E2"}));
  rows.sort();  // within an employee and period the runs come in no set order
  EXPECT_EQ(rows,
            (QStringList{"E1|202403|E|200|180|1000", "E2|202403|E|150|135|2000", "E2|202403|M|30|27|2000"}));
}

// The host's conditions only narrow what the operator's EMPSERV rows select: conditions that
// would add rows ("OR 1=1", another operator's employees) select exactly the operator's rows.
TEST_F(SummaryStatement, HostConditionsCannotWidenTheOperatorsRows) {
  for (const char* sql : {
           "INSERT INTO EMPLOYEE (EMP_NO) VALUES ('E1'), ('E2')",
           "INSERT INTO EMPSERV (EMP_NO, USERID) VALUES ('E1', 'ANN'), ('E2', 'BOB')",
           "INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC) VALUES ('E1', '202403', 'E', 100), "
           "('E2', '202403', 'E', 200), ('E1', '202403', 'S', 7)",
       })
    test::Sql(m_connection, QString::fromLatin1(sql));
  const auto employees = [&](const QString& condition1, const QString& condition2) {
    QSqlQuery query(m_connection.Database());
    EXPECT_TRUE(query.prepare(SummaryStatementLines(condition1, condition2).join(u'\n')))
        << qPrintable(query.lastError().text());
    query.bindValue(":PERIOD", "202403");
    query.bindValue(":USERID", "ANN");
    for (const char* cycle : {":CYCLE1", ":CYCLE2", ":CYCLE3", ":CYCLE4"}) query.bindValue(cycle, "E");
    EXPECT_TRUE(query.exec()) << qPrintable(query.lastError().text());
    QStringList rows;
    while (query.next()) rows << query.value("EMPCODE").toString() + u'|' + query.value("CYCLE").toString();
    return rows;
  };
  const QStringList operatorsRows{"E1|E"};
  EXPECT_EQ(employees("", ""), operatorsRows);
  EXPECT_EQ(employees("OR 1=1", ""), operatorsRows);
  EXPECT_EQ(employees("AND 1=1", "OR EMPSERV.USERID='BOB' OR P_HTRX.CYCLE='S'"), operatorsRows);
  EXPECT_EQ(employees("-- a note", "OR 1=1"), operatorsRows);
  EXPECT_EQ(employees("AND P_HTRX.BASIC > 100", ""), QStringList());
}

// A condition that could reach outside its parentheses is named; ordinary conditions, with
// parentheses, quotes and comments of their own, pass.
TEST(HistoryStatements, ConditionsThatCouldLeaveTheirParenthesesAreNamed) {
  const struct {
    const char* condition;
    const char* problem;  // part of the answer; "" for none
  } cases[] = {
      {"", ""},
      {"AND EMPLOYEE.DEPARTMENT_CODE='ENG'", ""},
      {"OR 1=1", ""},
      {"AND (P_HTRX.BASIC > 100 OR P_HTRX.CYCLE IN ('M','E'))", ""},
      {"AND EMPLOYEE.EMP_NAME = 'O''Brien (Jr)'", ""},
      {"AND \"EMPLOYEE\".EMP_NO <> ')' -- a note )\n", ""},
      {"AND 1=1 /* ) */", ""},
      {"AND DATE'2025-01-01' IS NOT NULL", ""},
      {") OR (1=1", "did not open"},
      {"AND (1=1", "parenthesis open"},
      {"AND 1=1) OR (1=1", "did not open"},
      {"AND NAME='x", "not closed"},
      {"AND 1=1 /* ", "not closed"},
      {"/* /* */ ( */ ) OR (1=1 /* /* */ ) */", "comment inside a comment"},
      {"AND 1=1; DELETE FROM RPTRX", "';'"},
      {"AND X=$$($$ ) OR (1=1 OR $$)$$=''", "'$'"},
      {"AND X=E'\\'' ) OR (1=1 --'", "escape string"},
      {"AND [a ) OR (1=1 ]", "'['"},
      {"AND `a ) OR (1=1 `", "'`'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    const QString problem = HistoryConditionProblem(QString::fromLatin1(c.condition));
    if (*c.problem == 0)
      EXPECT_EQ(problem, QString());
    else
      EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
  }
}

TEST(HistoryStatements, DetailStatementsPerEmployeeAndPeriodWide) {
  EXPECT_EQ(DetailStatementLines(DetailKind::NoPayDays),
            (QStringList{
                "select PERIOD,EMPCODE,CYCLE,NPL_DAY_TYPE,SUM(FREQUENCY) AS FREQUENCY,SUM(AMOUNT) AS AMOUNT "
                "from p_dtrxND ",
                "where period=:PERIOD AND EMPCODE=:EMPCODE", "AND (CYCLE = :CYCLE)",
                "GROUP BY EMPCODE,PERIOD,CYCLE,NPL_DAY_TYPE", "ORDER BY EMPCODE,PERIOD,NPL_DAY_TYPE"}));
  EXPECT_EQ(DetailStatementLines(DetailKind::Allowances),
            (QStringList{"select PERIOD,EMPCODE,CYCLE,ALLW_DED_CODE,AMOUNT from p_dtrxaw ",
                         "where period=:PERIOD AND EMPCODE=:EMPCODE  and CYCLE = :CYCLE",
                         "ORDER BY EMPCODE,PERIOD,ALLW_DED_CODE"}));
  EXPECT_EQ(DetailStatementLines(DetailKind::Overtime).at(3),
            "GROUP BY OTTYPE,EMPCODE,PERIOD,CYCLE,OTFACTOR,OT_DESC,OTRATE");
  // The period-wide variants keep the grouping and order each employee's run as above.
  EXPECT_EQ(
      PeriodDetailStatementLines(DetailKind::Overtime).mid(1),
      (QStringList{"where period=:PERIOD", "GROUP BY OTTYPE,EMPCODE,PERIOD,CYCLE,OTFACTOR,OT_DESC,OTRATE",
                   "ORDER BY EMPCODE,CYCLE,OTFACTOR"}));
  EXPECT_EQ(PeriodDetailStatementLines(DetailKind::CpfWage).last(), "ORDER BY EMPCODE,CYCLE");
  EXPECT_EQ(PeriodDetailStatementLines(DetailKind::Allowances).mid(1),
            (QStringList{"where period=:PERIOD", "ORDER BY EMPCODE,CYCLE,ALLW_DED_CODE"}));
}
