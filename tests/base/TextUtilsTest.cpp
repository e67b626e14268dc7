#include <gtest/gtest.h>

#include <limits>

#include "base/Currency.h"
#include "base/Errors.h"
#include "base/TextUtils.h"

using namespace tarno;

TEST(TextUtils, SubTextCutsPeriods) {
  struct Case {
    const char* text;
    int start;
    int length;
    const char* expected;
  };
  const Case cases[] = {
      {"202403", 1, 4, "2024"}, {"202403", 5, 2, "03"}, {"202403", 6, 5, "3"},
      {"ABCD", 5, 1, ""},       {"ABCD", 0, 2, "AB"},   {"", 1, 4, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubText(c.text, c.start, c.length), QString(c.expected)) << c.text << " " << c.start;
}

TEST(TextUtils, ReplaceAllKeepsTheInputLength) {
  EXPECT_EQ(ReplaceAll("A/B\\C", "/", ""), "AB\\C");
  EXPECT_EQ(ReplaceAll("/", "/", ""), "/");  // a one-character text comes back unchanged
  EXPECT_EQ(ReplaceAll("AB", "B", "XYZ"), "AX");
  EXPECT_EQ(ReplaceAll("AAAA", "AA", "B"), "BB");  // no overlap
  EXPECT_EQ(ReplaceAll("ABC", "", "X"), "ABC");    // an empty find text never matches
  EXPECT_EQ(CleanCompanyName("A/B\\C Trading"), "ABC Trading");
}

TEST(TextUtils, Powers) {
  EXPECT_EQ(IntPower(10, 0), 1);
  EXPECT_EQ(PowerOfTen(2), 100);
  EXPECT_EQ(IntPower(-2, 3), -8);
}

TEST(TextUtils, IsNearZeroExcludesItsBounds) {
  EXPECT_FALSE(IsNearZero(1e-8L));
  EXPECT_TRUE(IsNearZero(0.99e-8L));
  EXPECT_FALSE(IsNearZero(-1e-8L));
}

TEST(TextUtils, RoundDecimalsRoundsHalfAwayFromZeroInTwoSteps) {
  struct Case {
    int decimals;
    double value;
    double expected;
  };
  const Case cases[] = {
      {2, 1.005, 1.01}, {2, 0.12495, 0.13}, {2, 0.1249, 0.12},  {0, 2.5, 3.0},      {0, -2.5, -3.0},
      {2, -0.004, 0.0}, {2, 50.005, 50.01}, {2, -1.005, -1.01}, {2, 33.333, 33.33}, {4, 1.23456, 1.2346},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundDecimals(c.decimals, c.value), c.expected) << c.value;
  EXPECT_FALSE(std::signbit(RoundDecimals(2, -0.004)));  // 0, not -0
  EXPECT_THROW(RoundDecimals(2, std::numeric_limits<double>::infinity()), Error);
}

TEST(Currency, TextsAtTheEdgeOfTheRangeAreReadOrRefusedWithoutOverflow) {
  const struct {
    const char* text;
    bool ok;
    std::int64_t units;
  } cases[] = {
      {"922337203685477.5807", true, std::numeric_limits<std::int64_t>::max()},
      {"-922337203685477.5807", true, -std::numeric_limits<std::int64_t>::max()},
      {"922337203685477.5808", false, 0},
      {"922337203685478", false, 0},
      {"922337203685478.5807", false, 0},  // found by the fuzz target: overflowed while scaling
      {"99999999999999999999", false, 0},
      {"\u0663.5", false, 0},  // a digit of another script is no stored number
      {"+0.0001", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(Currency::FromString(QString::fromUtf8(c.text)).Units(), c.units);
    } else {
      EXPECT_THROW(Currency::FromString(QString::fromUtf8(c.text)), Error);
    }
  }
}

TEST(Currency, ConversionsRoundToTheNearestTenThousandth) {
  EXPECT_EQ(Currency::FromDouble(1.00005).Units(), 10001);
  EXPECT_EQ(Currency::FromDouble(-1.00005).Units(), -10001);
  EXPECT_EQ(Currency::FromDouble(0.1 + 0.2).Units(), 3000);
  EXPECT_EQ(Currency::FromString("-12.34").Units(), -123400);
  EXPECT_EQ(Currency::FromString("7").ToString(), "7.0000");
  EXPECT_EQ(Currency::FromUnits(-5).ToString(), "-0.0005");
  EXPECT_THROW(Currency::FromString("1.23456"), Error);
  EXPECT_THROW(Currency::FromString("abc"), Error);
  EXPECT_EQ(Currency::FromDouble(100.01) - Currency::FromDouble(50.01), Currency::FromDouble(50.0));
}

// The text of an amount: sign, whole units, always four decimals, at the ends of the range too.
TEST(Currency, TextHasFourDecimalsAcrossTheRange) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.0000"},
      {1, "0.0001"},
      {-10000, "-1.0000"},
      {123456789, "12345.6789"},
      {-123450000, "-12345.0000"},
      {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
      {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
  };
  for (const auto& [units, text] : cases) EXPECT_EQ(Currency::FromUnits(units).ToString(), text) << units;
}

// The company name comes from the database and becomes a folder below the reports root: it never
// leaves that root, never names the root itself, and never carries a control character into a
// path that is printed one per line.
TEST(TextUtils, CleanCompanyNameStaysOneFolderBelowTheRoot) {
  struct Case {
    const char* company;
    const char* expected;
  };
  const Case cases[] = {
      {"A/B\\C Trading", "ABC Trading"},
      {"Acme Pte Ltd", "Acme Pte Ltd"},
      {"..", "Company"},
      {".", "Company"},
      {"...", "Company"},
      {"", "Company"},
      {"   ", "Company"},
      {"/", "Company"},
      {"\\", "Company"},
      {"../..", "Company"},
      {"/../", "Company"},
      {" .. ", "Company"},
      {"Acme\nPte Ltd", "Acme Pte Ltd"},
      {"Acme\r\n\tPte", "Acme Pte"},
      {"\nAcme\n", "Acme"},
      {"A\x7f"
       "B",
       "A B"},
      {"Acme.", "Acme."},
      {"..Acme", "..Acme"},
  };
  for (const Case& c : cases) {
    const QString cleaned = CleanCompanyName(QString::fromUtf8(c.company));
    EXPECT_EQ(cleaned, QString::fromUtf8(c.expected)) << '"' << c.company << '"';
    for (const QChar ch : cleaned) EXPECT_FALSE(ch.category() == QChar::Other_Control) << c.company;
  }
  // Line and paragraph separators split a printed line as well.
  EXPECT_EQ(CleanCompanyName(QStringLiteral("Acme") + QChar(0x2028) + QStringLiteral("Pte")), "Acme Pte");
}
