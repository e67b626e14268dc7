// What the figure of a pay item measures: money, days, hours or a number of times. The report
// table keeps every figure in AMOUNT and the payroll history in currency columns; only the pay code
// (with the number that opens its description) or the history column tells them apart. The workbooks
// show money as "#,##0.00", days and hours as "0.00" and counts as whole numbers where they are
// whole; the CSV export writes every figure alike.
#pragma once

#include <QString>

#include "base/Currency.h"
#include "workbook/TemplateFiller.h"

namespace tarno::outputs {

enum class PayItemUnit { Money, Days, Hours, Count };

// A report table row's pay item. payCode may be cut to the pivot record's width (the description
// begins with the whole pay code where the two are the same text); both without trailing blanks.
PayItemUnit UnitOfReportRow(const QString& payCode, const QString& description);

// A pay item of the summary map (EXCELMAP.PAYITEM): an allowance code, the head count, or the name
// of a payroll history column such as BASIC or OT_HRS1. Letter case does not matter.
PayItemUnit UnitOfMappedItem(const QString& payItem);

// False for the head count: the people paid in each period, which do not add up over periods
// (the same employee counts in every month). Every other mapped item adds up.
bool AddsUpOverPeriods(const QString& payItem);

// The number format of figures of the unit; whole: every figure shown in it is a whole number
// (counts then show without decimals; a split head count such as 0.6 keeps two).
QString NumberFormatOf(PayItemUnit unit, bool whole);
QString NumberFormatOf(PayItemUnit unit, Currency value);

// "money", "days", "hours", "count"; ParseUnit reads these back (anything else is money).
QString UnitName(PayItemUnit unit);
PayItemUnit ParseUnit(const QString& name);

// How the template filler formats a pivot over the pivot records: the values of each DESCRIPTION
// item in its pay item's format (the records' PAYCODE and DESCRIPTION tell the unit).
workbook::FigureFormats PivotRecordFigureFormats();

}  // namespace tarno::outputs
