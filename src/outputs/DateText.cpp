// Month-and-year captions from period texts, with fixed English month names.
#include "outputs/DateText.h"

#include <array>
#include <optional>

#include "base/Errors.h"

namespace tarno::outputs {

// For example, 3 gives "Mar". Values outside 1 to 12 throw OutputError rather than indexing past
// the array.
QString EnglishShortMonthName(int month) {
  static const std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12)
    throw OutputError(QStringLiteral("%1 is not a month number (1 to 12).").arg(month));
  return QString::fromLatin1(kNames[static_cast<std::size_t>(month - 1)]);
}

// The year is cut to two zero-padded digits: year 2024, month 3 gives "Mar 24", and year 2005
// gives "05".
QString PeriodMonthCaption(const Period& period) {
  return EnglishShortMonthName(period.Month()) + QLatin1Char(' ') +
         QStringLiteral("%1").arg(period.Year() % 100, 2, 10, QLatin1Char('0'));
}

QString PeriodMonthCaption(const QString& period) {
  // Text that FromText cannot read as a period throws OutputError, whose message asks for the
  // CCYYMM form.
  const std::optional<Period> month = Period::FromText(period);
  if (!month)
    throw OutputError(QStringLiteral("The period '%1' does not name a month: it must be the year in four "
                                     "digits followed by the month in two (CCYYMM).")
                          .arg(period));
  return PeriodMonthCaption(*month);
}

}  // namespace tarno::outputs
