// Key comparison: the cases callers rely on, and a total order over mixed values, which sorting
// and binary search need (an inconsistent order sorts wrongly or worse).
#include <gtest/gtest.h>

#include <QVariant>

#include "base/Currency.h"
#include "db/FieldValues.h"

namespace tarno::test {
namespace {

using db::detail::CompareValues;

// Each case runs in both argument orders and the swapped call must give the negated result, so
// CompareValues has to return exactly -1, 0 or 1 and stay antisymmetric across mixed types.
TEST(FieldValues, KeyComparisonRules) {
  struct Case {
    QVariant a, b;
    // Decides how two number-like texts compare: "999" against "2024" gives -1 as numbers but 1 as
    // text.
    bool numericColumn;
    int expected;
  };
  // Trailing blanks do not count ("E001  " equals "E001"). A null equals an empty text in a text
  // column but comes before 0 in a numeric one. The double 2024.0 equals the text "2024" even in a
  // text column.
  const Case cases[] = {
      {2024, QString("2024"), true, 0},
      {999, 2024, true, -1},
      {QString("999"), QString("2024"), true, -1},  // numeric column: as numbers
      {QString("999"), QString("2024"), false, 1},  // text column: as text
      {QString("E001  "), QString("E001"), false, 0},
      {QString("E001"), QString("E0011"), false, -1},
      {QVariant(), QString(""), false, 0},
      {QVariant(), 0, true, -1},
      {2024.0, QString("2024"), false, 0},
      {1500.25, 1500.25, true, 0},
      {QString("abc"), 5, true, 1},  // texts that are no number come after numbers
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareValues(c.a, c.b, c.numericColumn), c.expected)
        << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
    EXPECT_EQ(CompareValues(c.b, c.a, c.numericColumn), -c.expected)
        << c.b.toString().toStdString() << " vs " << c.a.toString().toStdString();
  }
}

// Checks transitivity over every ordered triple of the twelve values in both column kinds, 1728
// triples each. Partial numbers such as "5x", blank and empty texts and a null are the values most
// likely to break the chain.
TEST(FieldValues, MixedValuesAreTotallyOrdered) {
  const QVariantList values = {QVariant(),
                               10,
                               9,
                               9.5,
                               QString("5x"),
                               QString("9a"),
                               QString("10"),
                               QString(""),
                               QString("  "),
                               QString("abc"),
                               QString("-1"),
                               0};
  for (bool numeric : {false, true}) {
    for (const QVariant& a : values)
      for (const QVariant& b : values)
        for (const QVariant& c : values) {
          const int ab = CompareValues(a, b, numeric);
          const int bc = CompareValues(b, c, numeric);
          const int ac = CompareValues(a, c, numeric);
          // Only chains going upward are tested; the loops also visit each triple reversed, so
          // downward chains are covered through antisymmetry.
          if (ab <= 0 && bc <= 0) {
            EXPECT_LE(ac, 0) << numeric << " " << a.toString().toStdString() << " "
                             << b.toString().toStdString() << " " << c.toString().toStdString();
          }
        }
  }
}

}  // namespace
}  // namespace tarno::test

namespace tarno::db::detail {
namespace {

// ExactDecimal keeps a decimal text as a Double only where that loses no digit. Sixteen
// significant digits ("100000003499.2499") stay text, and a whole number too long for a double
// becomes a LongLong.
TEST(FieldValues, DecimalsReadAsTextKeepEveryDigit) {
  struct Case {
    const char* text;
    QMetaType::Type type;  // what the value becomes
    // A null here means the value is checked only as the LongLong 1234567890123456.
    const char* money;     // read as money; null: beyond the range of money
  };
  const Case cases[] = {
      {"1800.0000", QMetaType::Double, "1800"},
      {"-0.0100", QMetaType::Double, "-0.01"},
      {"99999999999.9999", QMetaType::Double, "99999999999.9999"},  // 15 digits: a double holds it
      {"100000003499.2499", QMetaType::QString, "100000003499.2499"},
      {"1234567890123456.0000", QMetaType::LongLong, nullptr},
      {"0.0000", QMetaType::Double, "0"},
  };
  for (const Case& c : cases) {
    const QVariant value = ExactDecimal(QString::fromLatin1(c.text));
    EXPECT_EQ(value.typeId(), c.type) << c.text;
    if (!c.money) {
      EXPECT_EQ(value.toLongLong(), 1234567890123456LL);
      continue;
    }
    // Reads the value back by its type: text is parsed exactly, a LongLong is scaled by kScale
    // into units, and a double goes through FromDouble. It is then compared with the money text
    // parsed directly, so any lost digit shows.
    const Currency read = value.typeId() == QMetaType::QString ? Currency::FromString(value.toString())
                          : value.typeId() == QMetaType::LongLong
                              ? Currency::FromUnits(value.toLongLong() * Currency::kScale)
                              : Currency::FromDouble(value.toDouble());
    EXPECT_EQ(read, Currency::FromString(QString::fromLatin1(c.money))) << c.text;
  }
}

}  // namespace
}  // namespace tarno::db::detail
