// The compact numbering of employee codes that the extraction and the row writer keep per
// employee: numbers in order of first appearance, lookups that tell codes apart exactly (also codes
// that share a hash slot or a prefix), the order by code that the write-back follows, and the
// employee order's knowledge of whether each employee's rows came together.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

#include "extraction/CodeNumbers.h"
#include "extraction/DetailRows.h"

using namespace tarno::extraction;

namespace {

TEST(CodeNumbers, NumbersInOrderOfFirstAppearanceAndExactLookups) {
  CodeNumbers codes;
  EXPECT_EQ(codes.NumberOf(u"E001"), -1) << "an empty set has no code";
  struct Step {
    const char16_t* code;
    int number;
    bool added;
  };
  const Step steps[] = {
      {u"E002", 0, true}, {u"E001", 1, true},  {u"E002", 0, false},     {u"", 2, true},
      {u"E00", 3, true},  {u"E0010", 4, true}, {u"\u00c9001", 5, true}, {u"", 2, false},
  };
  for (const Step& step : steps) {
    bool added = !step.added;
    EXPECT_EQ(codes.Add(QStringView(step.code), &added), step.number)
        << QString::fromUtf16(step.code).toStdString();
    EXPECT_EQ(added, step.added) << QString::fromUtf16(step.code).toStdString();
  }
  EXPECT_EQ(codes.Size(), 6);
  for (const Step& step : steps) EXPECT_EQ(codes.NumberOf(QStringView(step.code)), step.number);
  for (const char16_t* missing : {u"E003", u"E0", u"e001", u"E001 "})
    EXPECT_EQ(codes.NumberOf(QStringView(missing)), -1) << QString::fromUtf16(missing).toStdString();
  EXPECT_EQ(codes.CodeOf(4), u"E0010");
  EXPECT_EQ(codes.CodeOf(2), u"");

  // By code as QString compares them: "" < "E00" < "E001" < "E0010" < "E002" < "É001".
  EXPECT_EQ(codes.NumbersInCodeOrder(), (std::vector<int>{2, 3, 1, 4, 0, 5}));

  codes.Clear();
  EXPECT_EQ(codes.Size(), 0);
  EXPECT_EQ(codes.NumberOf(u"E002"), -1);
  EXPECT_EQ(codes.Add(u"E001"), 0);
}

// A company's worth of codes: every number survives the table's growth, and the order by code is
// QString's.
TEST(CodeNumbers, ManyCodesKeepTheirNumbersThroughGrowth) {
  CodeNumbers codes;
  QStringList added;
  for (int i = 0; i < 50000; ++i) {
    // Codes of mixed lengths, in no sorted order.
    const QString code = QStringLiteral("S%1").arg((i * 7919) % 50000);
    added << code;
    ASSERT_EQ(codes.Add(code), i);
  }
  for (int i = 0; i < added.size(); i += 997) EXPECT_EQ(codes.NumberOf(added[i]), i);
  for (int i = 0; i < added.size(); i += 991) EXPECT_EQ(codes.CodeOf(i), added[i]);
  QStringList sorted = added;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<int> order = codes.NumbersInCodeOrder();
  ASSERT_EQ(order.size(), static_cast<size_t>(sorted.size()));
  for (size_t i = 0; i < order.size(); ++i)
    ASSERT_EQ(codes.CodeOf(order[i]), sorted[static_cast<qsizetype>(i)]);
  // Compact: well under 100 bytes per code (a hash of strings takes about that).
  EXPECT_LT(codes.HeldBytes() / codes.Size(), 40);
}

TEST(EmployeeOrder, TellsWhetherEachEmployeesRowsCameTogether) {
  struct Case {
    QStringList employees;
    bool contiguous;
    int size;
  };
  const Case cases[] = {
      {{}, true, 0},
      {{"E001", "E001", "E002", "E002", "E003"}, true, 3},
      {{"E002", "E001", "E001"}, true, 2},  // any order, as long as each comes together
      {{"E001", "E002", "E001"}, false, 2},
  };
  for (const Case& c : cases) {
    EmployeeOrder order;
    order.Add("E999");
    order.Clear();
    for (const QString& employee : c.employees) order.Add(employee);
    EXPECT_EQ(order.Contiguous(), c.contiguous) << c.employees.join(' ').toStdString();
    EXPECT_EQ(order.Size(), c.size);
    if (!c.employees.isEmpty()) {
      EXPECT_EQ(order.PositionOf(c.employees.first()), 0);
    }
    EXPECT_EQ(order.PositionOf(QStringLiteral("E999")), -1) << "cleared";
  }
}

}  // namespace
