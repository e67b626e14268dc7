// What a pay item's figures measure, read from the report row's pay code and description or from
// the summary map's pay item, and the number formats that show them.
#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>

#include "outputs/PayItemUnits.h"

namespace tarno::outputs {
namespace {

const char* Name(PayItemUnit unit) {
  switch (unit) {
    case PayItemUnit::Money:
      return "money";
    case PayItemUnit::Days:
      return "days";
    case PayItemUnit::Hours:
      return "hours";
    case PayItemUnit::Count:
      return "count";
  }
  return "?";
}

TEST(PayItemUnits, ReportRowsByPayCodeAndDescription) {
  const struct {
    const char* payCode;
    const char* description;
    PayItemUnit unit;
  } cases[] = {
      {"BASIC", "1000-BASIC", PayItemUnit::Money},
      {"GROSSAL", "5000-GROSS WAGE", PayItemUnit::Money},
      {"HCOUNT", "9990-HeadCount", PayItemUnit::Count},
      {"PAYDAY", "9991-WORKING DAY", PayItemUnit::Days},
      // Overtime: the pay is money, the hours ("OTHRS" + description, cut to the record's width)
      // are hours; the CPF ordinary wages share the description number 8011 and are money.
      {"OT1.5", "1044-OT1.5", PayItemUnit::Money},
      {"OTHRSOT1.5", "8011-OT1.5", PayItemUnit::Hours},
      {"OTHRSOT1", "8011-OT1.5", PayItemUnit::Hours},
      {"ORD_WAGE", "8011-CPF ORDINARY WAGES", PayItemUnit::Money},
      // Shifts: the pay is money, the number of shifts a count; 8012 is also the additional wages.
      {"SHIFTN", "1052-NIGHT", PayItemUnit::Money},
      {"SHIFTNON", "8012-NIGHT", PayItemUnit::Count},
      {"ADD_WAGE", "8012-CPF ADDITIONAL WAGES", PayItemUnit::Money},
      // No-pay leave and absence: the amounts (5003 to 5005) money, their counts by what they count.
      {"5003-ANNUAL", "5003-ANNUAL", PayItemUnit::Money},
      {"9001-ANNUAL", "9001-ANNUAL", PayItemUnit::Days},
      {"9001-AN", "9001-ANNUAL", PayItemUnit::Days},
      {"9002-LATE", "9002-LATE", PayItemUnit::Hours},
      {"9003-MC", "9003-MC", PayItemUnit::Days},
      // Rest days: the amounts 1050 to 1055 money, the counts 9040 to 9045 whole days worked.
      {"1050-0.5D Day", "1050-0.5D Day", PayItemUnit::Money},
      {"9040-0.5D Day", "9040-0.5D Day", PayItemUnit::Count},
      {"9045-2.0LDay#", "9045-2.0LDay#", PayItemUnit::Count},
      // An allowance keeps its own code whatever transaction number opens its description.
      {"TRANSP", "9001-TRANSPORT", PayItemUnit::Money},
      {"HCOUNT", "1020-HEAD ALLOWANCE", PayItemUnit::Money},
      {"OTHRSX", "1020-OTHERS", PayItemUnit::Money},
      {"", "9990-HeadCount", PayItemUnit::Money},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Name(UnitOfReportRow(QLatin1String(c.payCode), QLatin1String(c.description))), Name(c.unit))
        << c.payCode << " / " << c.description;
  }
}

TEST(PayItemUnits, MappedItemsByHistoryColumn) {
  const struct {
    const char* payItem;
    PayItemUnit unit;
  } cases[] = {
      {"BASIC", PayItemUnit::Money},      {"OTAMT", PayItemUnit::Money},
      {"TRANSP", PayItemUnit::Money},     {"HCOUNT", PayItemUnit::Count},
      {"hcount", PayItemUnit::Count},     {"PAYDAY", PayItemUnit::Days},
      {"NPL_DAY_C", PayItemUnit::Days},   {"ABS_DAY_L", PayItemUnit::Days},
      {"NPL_HOUR_L", PayItemUnit::Hours}, {"NPL_AMT", PayItemUnit::Money},
      {"OT_HRS1", PayItemUnit::Hours},    {"OT_HRS8", PayItemUnit::Hours},
      {"OT_HRS9", PayItemUnit::Money},    {"OT_AMT1", PayItemUnit::Money},
      {"SHIFT1", PayItemUnit::Count},     {"SHIFT10", PayItemUnit::Count},
      {"SHIFTAMT1", PayItemUnit::Money},  {"RESTDAY05", PayItemUnit::Count},
      {"RESTAMT05", PayItemUnit::Money},  {"DAILY_RATE", PayItemUnit::Money},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Name(UnitOfMappedItem(QLatin1String(c.payItem))), Name(c.unit)) << c.payItem;
    // Only the head count, people paid in each period, has no total over periods.
    EXPECT_EQ(AddsUpOverPeriods(QLatin1String(c.payItem)), QByteArray(c.payItem).toUpper() != "HCOUNT")
        << c.payItem;
  }
}

TEST(PayItemUnits, FormatsByUnitAndWholeness) {
  const struct {
    PayItemUnit unit;
    const char* value;
    const char* format;
  } cases[] = {
      {PayItemUnit::Money, "1234.5", "#,##0.00"},
      {PayItemUnit::Money, "-3", "#,##0.00"},
      {PayItemUnit::Days, "22", "0.00"},
      {PayItemUnit::Days, "0.5", "0.00"},
      {PayItemUnit::Hours, "7.25", "0.00"},
      {PayItemUnit::Count, "3", "0"},
      {PayItemUnit::Count, "-2", "0"},
      {PayItemUnit::Count, "0.6", "0.00"},
      {PayItemUnit::Count, "1.0001", "0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberFormatOf(c.unit, Currency::FromString(QLatin1String(c.value))), QLatin1String(c.format))
        << Name(c.unit) << " " << c.value;
  }
  for (PayItemUnit unit : {PayItemUnit::Money, PayItemUnit::Days, PayItemUnit::Hours, PayItemUnit::Count})
    EXPECT_STREQ(Name(ParseUnit(UnitName(unit))), Name(unit));
}

// The filler's view: the record's kind from its PAYCODE and DESCRIPTION (money leaves the data
// field's format), and the format for a kind.
class Records : public workbook::RecordSource {
 public:
  explicit Records(QVariantList row) : m_row(std::move(row)) {}
  QStringList FieldNames() const override {
    return {QStringLiteral("EMP_NO"), QStringLiteral("DESCRIPTION"), QStringLiteral("AMOUNT"),
            QStringLiteral("PayCode")};
  }
  bool Next() override { return false; }
  QVariant Value(int fieldIndex) const override { return m_row.value(fieldIndex); }

 private:
  QVariantList m_row;
};

TEST(PayItemUnits, PivotRecordsTellTheFillerTheirKind) {
  const workbook::FigureFormats formats = PivotRecordFigureFormats();
  EXPECT_EQ(formats.itemField, QStringLiteral("DESCRIPTION"));
  const struct {
    const char* description;
    const char* payCode;
    const char* kind;
  } cases[] = {
      {"9990-HeadCount", "HCOUNT", "count"},
      {"9991-WORKING DAY", "PAYDAY  ", "days"},  // trailing blanks as a fixed-width column gives them
      {"1000-BASIC", "BASIC", ""}};
  for (const auto& c : cases) {
    Records records({QStringLiteral("E1"), QLatin1String(c.description), 1.0, QLatin1String(c.payCode)});
    EXPECT_EQ(formats.kindOf(records), QLatin1String(c.kind)) << c.description;
  }
  EXPECT_EQ(formats.formatOf(QStringLiteral("count"), true), QStringLiteral("0"));
  EXPECT_EQ(formats.formatOf(QStringLiteral("count"), false), QStringLiteral("0.00"));
  EXPECT_EQ(formats.formatOf(QStringLiteral("hours"), true), QStringLiteral("0.00"));
}

}  // namespace
}  // namespace tarno::outputs
