// Classification of pay items by what their figures measure, and the formats that show them.
#include "outputs/PayItemUnits.h"

#include <QHash>
#include <memory>

namespace tarno::outputs {
namespace {

// The report rows whose pay code is their description: the extraction's count pay codes, by the
// number that opens them. 9001 no-pay-leave days, 9002 no-pay-leave hours, 9003 days of absence,
// 9040 to 9045 rest days worked (one per rest-day type).
struct CountPrefix {
  const char* number;
  PayItemUnit unit;
};
constexpr CountPrefix kCountDescriptions[] = {
    {"9001", PayItemUnit::Days},  {"9002", PayItemUnit::Hours}, {"9003", PayItemUnit::Days},
    {"9040", PayItemUnit::Count}, {"9041", PayItemUnit::Count}, {"9042", PayItemUnit::Count},
    {"9043", PayItemUnit::Count}, {"9044", PayItemUnit::Count}, {"9045", PayItemUnit::Count},
};

// Report rows whose pay code is built from a fixed part: the part, how the pay code uses it (whole
// code or its start), the description number that goes with it, and the unit.
struct CodedItem {
  const char* code;
  bool prefix;
  const char* number;
  PayItemUnit unit;
};
constexpr CodedItem kCodedItems[] = {
    {"HCOUNT", false, "9990", PayItemUnit::Count},  // head count of the period's runs
    {"PAYDAY", false, "9991", PayItemUnit::Days},   // working days
    {"OTHRS", true, "8011", PayItemUnit::Hours},    // overtime hours, "OTHRS" + overtime description
    {"SHIFTNO", true, "8012", PayItemUnit::Count},  // shifts worked, "SHIFTNO" + shift status
};

bool OpensWith(const QString& description, const char* number) {
  return description.startsWith(QLatin1String(number) + u'-');
}

QHash<QString, PayItemUnit> MappedUnits() {
  QHash<QString, PayItemUnit> units;
  units.insert(QStringLiteral("HCOUNT"), PayItemUnit::Count);
  for (const char* days : {"PAYDAY", "NPL_DAY_C", "NPL_DAY_L", "ABS_DAY_C", "ABS_DAY_L"})
    units.insert(QLatin1String(days), PayItemUnit::Days);
  for (const char* hours : {"NPL_HOUR_C", "NPL_HOUR_L"})
    units.insert(QLatin1String(hours), PayItemUnit::Hours);
  for (int i = 1; i <= 8; ++i) units.insert(QStringLiteral("OT_HRS%1").arg(i), PayItemUnit::Hours);
  for (int i = 1; i <= 10; ++i) units.insert(QStringLiteral("SHIFT%1").arg(i), PayItemUnit::Count);
  for (const char* restDays : {"RESTDAY05", "RESTDAY10", "RESTDAY20"})
    units.insert(QLatin1String(restDays), PayItemUnit::Count);
  return units;
}

}  // namespace

PayItemUnit UnitOfReportRow(const QString& payCode, const QString& description) {
  if (payCode.isEmpty()) return PayItemUnit::Money;
  // An allowance keeps its own code and may have any transaction number in front of its
  // description, so the number alone decides nothing: the pay code must match as well.
  for (const CountPrefix& count : kCountDescriptions) {
    if (OpensWith(payCode, count.number) && description.startsWith(payCode)) return count.unit;
  }
  for (const CodedItem& item : kCodedItems) {
    const QLatin1String code(item.code);
    const bool codeMatches = item.prefix ? payCode.startsWith(code) : payCode == code;
    if (codeMatches && OpensWith(description, item.number)) return item.unit;
  }
  return PayItemUnit::Money;
}

PayItemUnit UnitOfMappedItem(const QString& payItem) {
  static const QHash<QString, PayItemUnit> kUnits = MappedUnits();
  return kUnits.value(payItem.trimmed().toUpper(), PayItemUnit::Money);
}

bool AddsUpOverPeriods(const QString& payItem) {
  return payItem.trimmed().compare(QLatin1String("HCOUNT"), Qt::CaseInsensitive) != 0;
}

QString NumberFormatOf(PayItemUnit unit, bool whole) {
  switch (unit) {
    case PayItemUnit::Money:
      return QStringLiteral("#,##0.00");
    case PayItemUnit::Days:
    case PayItemUnit::Hours:
      return QStringLiteral("0.00");
    case PayItemUnit::Count:
      return whole ? QStringLiteral("0") : QStringLiteral("0.00");
  }
  return QStringLiteral("#,##0.00");
}

QString NumberFormatOf(PayItemUnit unit, Currency value) {
  return NumberFormatOf(unit, value.Units() % Currency::kScale == 0);
}

QString UnitName(PayItemUnit unit) {
  switch (unit) {
    case PayItemUnit::Money:
      return QStringLiteral("money");
    case PayItemUnit::Days:
      return QStringLiteral("days");
    case PayItemUnit::Hours:
      return QStringLiteral("hours");
    case PayItemUnit::Count:
      return QStringLiteral("count");
  }
  return QStringLiteral("money");
}

PayItemUnit ParseUnit(const QString& name) {
  for (PayItemUnit unit : {PayItemUnit::Days, PayItemUnit::Hours, PayItemUnit::Count})
    if (name == UnitName(unit)) return unit;
  return PayItemUnit::Money;
}

workbook::FigureFormats PivotRecordFigureFormats() {
  workbook::FigureFormats formats;
  formats.itemField = QStringLiteral("DESCRIPTION");
  // The field positions are looked up at the first record of each record source.
  struct Positions {
    const workbook::RecordSource* source = nullptr;
    int payCode = -1;  // -1: the records have no such field
    int description = -1;
  };
  auto positions = std::make_shared<Positions>();
  formats.kindOf = [positions](const workbook::RecordSource& records) {
    if (positions->source != &records) {
      positions->source = &records;
      const QStringList names = records.FieldNames();
      positions->payCode = positions->description = -1;
      for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(QLatin1String("PAYCODE"), Qt::CaseInsensitive) == 0) positions->payCode = i;
        if (names[i].compare(QLatin1String("DESCRIPTION"), Qt::CaseInsensitive) == 0)
          positions->description = i;
      }
    }
    if (positions->payCode < 0 || positions->description < 0) return QString();
    const PayItemUnit unit = UnitOfReportRow(records.Value(positions->payCode).toString().trimmed(),
                                             records.Value(positions->description).toString().trimmed());
    return unit == PayItemUnit::Money ? QString() : UnitName(unit);  // money keeps the template's format
  };
  formats.formatOf = [](const QString& kind, bool whole) { return NumberFormatOf(ParseUnit(kind), whole); };
  return formats;
}

}  // namespace tarno::outputs
