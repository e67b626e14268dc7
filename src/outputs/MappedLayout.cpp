// Widths, heights, footers and the pay-item summary of the mapped workbooks.
#include "outputs/MappedLayout.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

#include "outputs/DateText.h"
#include "outputs/PayItemUnits.h"
#include "xlsx/CellReference.h"
#include "xlsx/PageLayout.h"
#include "xlsx/Workbook.h"

namespace tarno::outputs {
namespace {

// Bold characters are about a tenth wider than the digits a column width counts.
constexpr double kBoldFactor = 1.1;
// Characters added to every computed width; CaptionLines takes them off again before it counts the
// room for words.
constexpr double kPadding = 2;
constexpr double kLinePoints = 15;
// The summary's header row: items start on the row below, the panes freeze below it and it repeats
// on printed pages.
constexpr int kSummaryHeaderRow = 4;

// The amount as "#,##0.00" shows it: comma thousands separators, two decimals.
QString Grouped(Currency amount) {
  // Example: 1234567.5 gives "1,234,567.50".
  QLocale locale = QLocale::c();
  locale.setNumberOptions(QLocale::DefaultNumberOptions);  // the C locale leaves out the separators
  return locale.toString(amount.ToDouble(), 'f', 2);
}

}  // namespace

double AmountWidth(Currency largest) {
  // A negative amount is measured by its magnitude, so -1234.5 and 1234.5 both give "1,234.50": 8
  // characters, plus 1 for the minus and 2 of padding, 11.
  const Currency magnitude = largest < Currency() ? -largest : largest;
  return Grouped(magnitude).size() + 1 + kPadding;  // one for the minus of a negative figure
}

int CaptionLines(const QString& caption, double width) {
  const int room = qMax(1, static_cast<int>((width - kPadding) / kBoldFactor));
  int lines = 0;
  int used = 0;
  for (const QString& word : caption.split(u' ', Qt::SkipEmptyParts)) {
    const int length = static_cast<int>(word.size());
    // A word longer than the room still takes a line of its own; an empty caption counts as one
    // line.
    if (lines == 0 || used + 1 + length > room) {
      ++lines;
      used = length;
    } else {
      used += 1 + length;
    }
  }
  return qMax(1, lines);
}

double CaptionWidth(const QString& caption) {
  int longestWord = 0;
  for (const QString& word : caption.split(u' ', Qt::SkipEmptyParts))
    longestWord = qMax(longestWord, static_cast<int>(word.size()));
  // Starts at the longest word and widens one character at a time; the loop ends, since a wide
  // enough column holds every word on one line. Example: "Gross Pay Total" starts at ceil(5.5) + 2
  // = 8, room 5, three lines, so 8.
  double width = std::ceil(longestWord * kBoldFactor) + kPadding;
  while (CaptionLines(caption, width) > 3) width += 1;
  return width;
}

double HeaderWidth(const QString& caption) {
  // Counts the spaces too: "Pay Item" gives ceil(8 * 1.1) + 2 = 11.
  return std::ceil(caption.size() * kBoldFactor) + kPadding;
}

void WidenColumn(xlsx::Worksheet& sheet, const QString& column, double width) {
  // Never narrows a column, so callers can widen it for several captions in any order.
  if (xlsx::ColumnWidth(sheet, column) < width) sheet.SetColumnWidth(column, width);
}

void SetTitleFooter(xlsx::Worksheet& sheet, const QString& title) {
  // The title on the left, the centre empty, the page count on the right.
  xlsx::SetFooter(sheet, xlsx::FooterText(title), QString(), xlsx::PageOfPages());
}

void WritePayItemSummary(xlsx::Workbook& workbook, const PayItemTotals& totals, bool yearToDate) {
  xlsx::Worksheet& sheet = workbook.Sheet(QStringLiteral("Pivot"));
  const QStringList& periods = totals.periods;
  // With no periods nothing is written. A period that is no CCYYMM text throws at the next line,
  // before any cell is set.
  if (periods.isEmpty()) return;
  const QString last = PeriodMonthCaption(periods.last());
  if (yearToDate) {
    // Example: a last period of 200406 gives "Jan 04 to Jun 04".
    const Period january(Period::Parse(periods.last()).Year(), 1);
    sheet.SetText(
        QStringLiteral("A2"),
        QStringLiteral("Year-to-date totals per pay item, %1 to %2").arg(PeriodMonthCaption(january), last));
  } else {
    sheet.SetText(QStringLiteral("A2"), periods.size() == 1
                                            ? QStringLiteral("Totals per pay item, %1").arg(last)
                                            : QStringLiteral("Totals per pay item by period, %1 to %2")
                                                  .arg(PeriodMonthCaption(periods.first()), last));
  }
  sheet.SetFont(QStringLiteral("A2"), true);

  // Column A names the item, B holds its code, then one column per period from C, and a Total
  // column after them only when there are several periods; amountWidths keeps the same order.
  QStringList headers = {QStringLiteral("Pay Item"), QStringLiteral("Code")};
  for (const QString& period : periods)
    headers << (yearToDate ? QStringLiteral("YTD ") : QString()) + PeriodMonthCaption(period);
  const bool rangeTotal = periods.size() > 1;
  if (rangeTotal) headers << QStringLiteral("Total");
  const int row = kSummaryHeaderRow;
  for (int c = 0; c < headers.size(); ++c) {
    const QString cell = xlsx::CellAddress{row, c + 1}.ToString();
    sheet.SetText(cell, headers[c]);
    sheet.SetFont(cell, true);
    sheet.AddBorders(cell, false, true, xlsx::BorderStyle::Thin);
    if (c >= 2) sheet.SetHorizontalAlignment(cell, QStringLiteral("right"));
  }

  // Widths grow from the header widths to the widest name, code and figure of any item.
  double nameWidth = HeaderWidth(headers[0]);
  double codeWidth = HeaderWidth(headers[1]);
  QVector<double> amountWidths;
  for (int c = 2; c < headers.size(); ++c) amountWidths << HeaderWidth(headers[c]);
  int r = row + 1;
  for (const PayItemTotal& item : totals.items) {
    const QString nameCell = xlsx::CellAddress{r, 1}.ToString();
    sheet.SetText(nameCell, item.descr);
    sheet.SetText(xlsx::CellAddress{r, 2}.ToString(), item.payItem);
    // The wage totals (gross and nett) stand out from the items they add up.
    if (item.group.isEmpty()) sheet.SetFont(nameCell, true);
    nameWidth = qMax(nameWidth, item.descr.size() * (item.group.isEmpty() ? kBoldFactor : 1.0) + kPadding);
    codeWidth = qMax(codeWidth, item.payItem.size() + 2 * kPadding);
    const PayItemUnit unit = UnitOfMappedItem(item.payItem);
    Currency sum;
    for (int p = 0; p < periods.size(); ++p) {
      // Period p goes to column p + 3, so the first period's figure lands in C.
      sheet.SetNumber(xlsx::CellAddress{r, p + 3}.ToString(), item.totals[p].ToDouble(),
                      NumberFormatOf(unit, item.totals[p]));
      amountWidths[p] = qMax(amountWidths[p], AmountWidth(item.totals[p]));
      sum += item.totals[p];
    }
    // A head count over several periods has no total: the range's figure is no sum of months.
    if (rangeTotal && AddsUpOverPeriods(item.payItem)) {
      // The column after the last period, the one headed Total; its width is amountWidths.last().
      const int c = static_cast<int>(periods.size()) + 3;
      sheet.SetNumber(xlsx::CellAddress{r, c}.ToString(), sum.ToDouble(), NumberFormatOf(unit, sum));
      amountWidths.last() = qMax(amountWidths.last(), AmountWidth(sum));
    }
    ++r;
  }
  // The name column is never narrower than 30.
  sheet.SetColumnWidth(QStringLiteral("A"), qMax(nameWidth, 30.0));
  sheet.SetColumnWidth(QStringLiteral("B"), codeWidth);
  for (int c = 0; c < amountWidths.size(); ++c)
    sheet.SetColumnWidth(xlsx::ColumnLetters(c + 3), amountWidths[c]);

  // Rows up to the header and columns A and B stay in view while scrolling.
  xlsx::FreezePanes(sheet, xlsx::CellAddress{row + 1, 3}.ToString());
  xlsx::SetPageSetup(sheet, xlsx::PageSetup{true, 1, 0});
  // Columns A:B and the header row repeat on every printed page.
  xlsx::SetPrintTitles(workbook, workbook.SheetIndex(QStringLiteral("Pivot")), QStringLiteral("A:B"),
                       QStringLiteral("%1:%1").arg(row));
}

}  // namespace tarno::outputs
