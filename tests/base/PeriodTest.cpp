// Period: the strict CCYYMM reading, the step to the next month and the months of a range. The
// range loops of the run stand on Next and on the ordering, so a fault there must fail here, at
// once, rather than make a run loop for ever.
#include <gtest/gtest.h>

#include <QStringList>

#include "base/Errors.h"
#include "base/Period.h"

using namespace tarno;

TEST(Period, ParsesRealMonthsAndNamesWhatIsWrongWithTheRest) {
  struct Case {
    const char* text;
    int year;  // 0: refused
    int month;
    const char* problem;  // part of the refusal
  };
  const Case cases[] = {
      {"202501", 2025, 1, ""},          {"202512", 2025, 12, ""},          {"000112", 1, 12, ""},
      {"999901", 9999, 1, ""},          {"", 0, 0, "no period was given"}, {"20251", 0, 0, "six digits"},
      {"2025001", 0, 0, "six digits"},  {"2025-1", 0, 0, "only digits"},   {" 02501", 0, 0, "only digits"},
      {"000001", 0, 0, "no year 0000"}, {"202500", 0, 0, "01 to 12"},      {"202513", 0, 0, "01 to 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromLatin1(c.text);
    if (c.year == 0) {
      EXPECT_TRUE(Period::Problem(text).contains(QLatin1String(c.problem)))
          << Period::Problem(text).toStdString();
      EXPECT_FALSE(Period::FromText(text).has_value());
      try {
        Period::Parse(text, "from");
        ADD_FAILURE() << "accepted";
      } catch (const ValidationError& e) {
        EXPECT_TRUE(e.Text().startsWith(QStringLiteral("The from period '%1' is not valid: ").arg(text)))
            << e.Text().toStdString();
        EXPECT_TRUE(e.Text().contains(QLatin1String(c.problem))) << e.Text().toStdString();
      }
    } else {
      EXPECT_EQ(Period::Problem(text), QString());
      const Period period = Period::Parse(text);
      EXPECT_EQ(period.Year(), c.year);
      EXPECT_EQ(period.Month(), c.month);
      EXPECT_EQ(period.Text(), text);
      EXPECT_EQ(period.YearText(), text.left(4));
      ASSERT_TRUE(Period::FromText(text).has_value());
      EXPECT_EQ(*Period::FromText(text), period);
    }
  }
  EXPECT_THROW(Period(2025, 0), ValidationError);
  EXPECT_THROW(Period(2025, 13), ValidationError);
  EXPECT_THROW(Period(0, 1), ValidationError);
  EXPECT_THROW(Period(10000, 1), ValidationError);
}

TEST(Period, NextStepsOneMonthAndRollsOverTheYear) {
  const struct {
    const char* from;
    const char* next;
  } cases[] = {{"202501", "202502"},
               {"202511", "202512"},
               {"202512", "202601"},
               {"199912", "200001"},
               {"000112", "000201"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    const Period from = Period::Parse(c.from);
    const Period next = from.Next();
    EXPECT_EQ(next.Text(), QLatin1String(c.next));
    EXPECT_LT(from, next);
  }
  EXPECT_THROW(Period(9999, 12).Next(), ValidationError) << "there is no month after 999912";
}

TEST(Period, OrderAndMonthsOfARange) {
  const struct {
    const char* from;
    const char* to;
    int months;
  } cases[] = {{"202501", "202501", 1}, {"202501", "202512", 12}, {"202511", "202602", 4},
               {"202412", "202501", 2}, {"202001", "202512", 72}, {"202502", "202501", 0},
               {"202601", "202512", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    const Period from = Period::Parse(c.from);
    const Period to = Period::Parse(c.to);
    EXPECT_EQ(from.MonthsTo(to), c.months);
    EXPECT_EQ(from <= to, c.months > 0);
    // The run's loop: Next from the first period reaches the last in exactly that many months,
    // through ascending real months (bounded, so that a broken step fails instead of looping).
    if (c.months == 0) continue;
    QStringList visited;
    Period period = from;
    for (int step = 0; step < c.months + 1; ++step) {
      visited << period.Text();
      if (period == to) break;
      const Period next = period.Next();
      ASSERT_LT(period, next) << period.Text().toStdString();
      period = next;
    }
    EXPECT_EQ(visited.size(), c.months);
    EXPECT_EQ(visited.last(), QLatin1String(c.to));
  }
}
