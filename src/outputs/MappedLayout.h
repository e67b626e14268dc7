// The look of the variance and year-to-date workbooks: amount formats, column widths fitted to the
// captions and the largest figures, caption row heights, footers, and the summary of the pay items
// on the "Pivot" sheet. Shared by the working template's preparation and the variance workbook.
#pragma once

#include <QString>

#include "base/Currency.h"
#include "outputs/PayItemTotals.h"

namespace tarno::xlsx {
class Workbook;
class Worksheet;
}  // namespace tarno::xlsx

namespace tarno::outputs {

// Every amount of these workbooks: thousands separators, two decimals, a minus before negatives.
inline const QString kMappedAmountFormat = QStringLiteral("#,##0.00");

// Characters a column needs to show the amount in kMappedAmountFormat, with room for a minus.
double AmountWidth(Currency largest);
// Characters a column needs for a bold caption wrapped into at most three lines (its longest word
// whole), and the lines it then takes.
double CaptionWidth(const QString& caption);
int CaptionLines(const QString& caption, double width);
// Characters a column needs for a bold caption on one line.
double HeaderWidth(const QString& caption);

// Widens the column to width characters when it is narrower.
void WidenColumn(xlsx::Worksheet& sheet, const QString& column, double width);

// The printed footer of a sheet: the report's title on the left, "Page N of M" on the right.
void SetTitleFooter(xlsx::Worksheet& sheet, const QString& title);

// Writes the summary onto the workbook's "Pivot" sheet below its title cell A1: a caption in A2,
// then from row 4 one row per pay item (caption, code) with its total for each period, and for
// a range of several periods the range's total, each in its pay item's format (amounts, days,
// hours, counts). yearToDate: the single period's totals are the
// year's to that month. Frozen below the header, the header repeated on printed pages.
void WritePayItemSummary(xlsx::Workbook& workbook, const PayItemTotals& totals, bool yearToDate);

}  // namespace tarno::outputs
