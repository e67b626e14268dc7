// The pay-item totals of the summary sheet: the months of a range, and the sums per item and period
// over the employees the first sheet lists, in the columns' order, without items that have no field.
#include <gtest/gtest.h>

#include "MappedTestData.h"
#include "outputs/PayItemTotals.h"

namespace tarno::test {
namespace {

TEST(PayItemTotals, PeriodsOfARangeAreItsMonths) {
  const struct {
    const char* from;
    const char* to;
    QStringList periods;
  } cases[] = {
      {"202503", "202503", {"202503"}}, {"202411", "202502", {"202411", "202412", "202501", "202502"}},
      {"202503", "202502", {}},  // the wrong way round
      {"2025AB", "202503", {}},         {"202500", "202503", {}},
      {"202501", "202513", {}},         {"20251", "202503", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    EXPECT_EQ(outputs::PeriodsOfRange(QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.periods);
  }
}

TEST(PayItemTotals, SumsPerItemAndPeriodOverTheListedEmployees) {
  ScratchDatabase db(QStringLiteral("pay-item-totals"));
  AddMapRow(db, {"BASIC", "Basic Salary", "A", "A", "G", "FIELD_NO3", "", true}, QVariant());
  AddMapRow(db, {"GROSS_WAGE", "Gross Wages", "", "C", "E", "FIELD_NO1", "", true}, QVariant());
  AddMapRow(db, {"CPFRATE", "CPF %", "Z", "P", "H", "PERCENT", "", false}, "Y");
  AddMapRow(db, {"$NOCOL", "No column", "Z", "A", "", "FIELD_NO4", "", true}, QVariant());
  for (const char* employee : {"E001", "E002"})
    db.Insert("EMPLOYEE", {"EMP_NO", "EMP_NAME"}, {employee, QStringLiteral("Name of ") + employee});
  const struct {
    const char* period;
    const char* employee;
    double gross, basic;
  } rows[] = {{"202412", "E001", 100.25, 80},
              {"202412", "E002", 200, 150.0001},
              {"202502", "E001", 300, 250},
              {"202502", "GHOST", 9999, 9999},  // no EMPLOYEE row
              {"202503", "E002", 50, 40}};
  for (const auto& r : rows)
    db.Insert("RP_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "FIELD_NO1", "FIELD_NO3"},
              {r.period, "E", r.employee, r.gross, r.basic});

  db::Table excelMap(db.connection(), QStringLiteral("EXCELMAP"));
  db::Query sums(db.connection());
  const outputs::PayItemTotals totals = outputs::ReadPayItemTotals(excelMap, sums, "202412", "202502");
  EXPECT_EQ(totals.periods, QStringList({"202412", "202501", "202502"}));
  ASSERT_EQ(totals.items.size(), 2);
  // Columns' order: the gross wage (empty group) before the basic salary.
  EXPECT_EQ(totals.items[0].payItem, "GROSS_WAGE");
  EXPECT_EQ(totals.items[1].payItem, "BASIC");
  const QVector<Currency> gross = {Currency::FromString("300.25"), Currency(), Currency::FromString("300")};
  const QVector<Currency> basic = {Currency::FromString("230.0001"), Currency(), Currency::FromString("250")};
  EXPECT_EQ(totals.items[0].totals, gross);
  EXPECT_EQ(totals.items[1].totals, basic);
  EXPECT_EQ(totals.Largest("E"), Currency::FromString("300.25"));
  EXPECT_EQ(totals.Largest("Z"), Currency());
  EXPECT_EQ(excelMap.IndexFieldNames(), "PAYITEM");
}

}  // namespace
}  // namespace tarno::test
