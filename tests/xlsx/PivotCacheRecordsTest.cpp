// The fields of a pivot cache as its records stream in: shared items, and what the values hold.
#include <gtest/gtest.h>

#include <QVariant>

#include "xlsx/PivotCacheRecords.h"
#include "xlsx/XlsxTestSupport.h"

namespace tarno::xlsx {
namespace {

CacheValue Value(const QVariant& v) {
  return test::ToCacheValue(v);
}

// What the cache definition states about a field follows from the values it saw.
TEST(PivotCacheRecords, CacheFieldsKnowWhatTheyHold) {
  CacheField shared(true);
  EXPECT_EQ(shared.Add(Value(QStringLiteral("a"))), 0);
  EXPECT_EQ(shared.Add(Value(3.5)), 1);
  EXPECT_EQ(shared.Add(Value(QStringLiteral("a"))), 0);
  EXPECT_EQ(shared.Add(Value(QVariant())), 2);
  EXPECT_EQ(shared.Add(Value(-0.0)), 3);
  EXPECT_EQ(shared.Add(Value(0.0)), 3);  // -0 and 0 are one item
  EXPECT_EQ(shared.Items().size(), 4u);
  EXPECT_TRUE(shared.HasText() && shared.HasNumber() && shared.HasBlank());
  EXPECT_FALSE(shared.AllNumbersWhole());
  EXPECT_EQ(shared.MinNumber(), 0.0);
  EXPECT_EQ(shared.MaxNumber(), 3.5);

  CacheField inline_(false);
  EXPECT_EQ(inline_.Add(Value(2.0)), -1);
  EXPECT_EQ(inline_.Add(Value(-7.0)), -1);
  EXPECT_TRUE(inline_.Items().empty());
  EXPECT_TRUE(inline_.AllNumbersWhole());
  EXPECT_EQ(inline_.MinNumber(), -7.0);
  EXPECT_FALSE(inline_.HasText());
}

}  // namespace
}  // namespace tarno::xlsx
