// Month-and-year captions of the mapped workbooks ("Jan 04"), built from CCYYMM period texts.
// The month names are English whatever the system locale, so that a saved file name such as
// "Jan 04 Vs Feb 04 Variance Report.xlsx" does not depend on where the run happens.
#pragma once

#include <QString>

#include "base/Period.h"

namespace tarno::outputs {

// "Jan" ... "Dec" for 1 ... 12; throws OutputError for any other number.
QString EnglishShortMonthName(int month);

// The period's month as "MMM YY".
QString PeriodMonthCaption(const Period& period);
// The same for a period text. Throws OutputError naming the text when it is no CCYYMM period, so
// that a caller can check its dates before it writes anything.
QString PeriodMonthCaption(const QString& period);

}  // namespace tarno::outputs
