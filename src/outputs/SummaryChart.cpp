// The main pay items' totals per period and the chart sheet of the summary workbook.
#include "outputs/SummaryChart.h"

#include "base/Errors.h"
#include "outputs/DateText.h"
#include "outputs/MappedLayout.h"
#include "xlsx/Drawing.h"
#include "xlsx/PageLayout.h"
#include "xlsx/Workbook.h"

namespace tarno::outputs {

// The order sets the table columns B to F, the series order and each series' colour by index.
const MainPayItem kMainPayItems[5] = {{"GROSSAL", "Gross Wage"},
                                      {"BASIC", "Basic"},
                                      {"NETTSAL", "Nett Wage"},
                                      {"CPFER", "Employer CPF"},
                                      {"CPFEE", "Employee CPF"}};

namespace {
// One colour per series, distinct in print as on screen.
const char* const kSeriesColors[] = {"1F4E79", "5B9BD5", "70AD47", "ED7D31", "FFC000"};
// The table's header row; periods start on the row below, row 5.
constexpr int kHeaderRow = 4;
}  // namespace

// One pass over the records: other pay codes are skipped, and periods are collected in first-seen
// order and then sorted, which for CCYYMM text is also time order.
MainPayItemTotals SumMainPayItems(db::Dataset& records) {
  QMap<QString, QMap<QString, Currency>> sums;  // pay code -> period -> total
  QStringList periods;
  for (records.First(); !records.Eof(); records.Next()) {
    // Trimmed, so that padded codes and periods still match.
    const QString payCode = records.FieldAsString(QStringLiteral("PAYCODE")).trimmed();
    bool main = false;
    for (const MainPayItem& item : kMainPayItems) main = main || payCode == QLatin1String(item.payCode);
    if (!main) continue;
    const QString period = records.FieldAsString(QStringLiteral("PERIOD")).trimmed();
    if (!periods.contains(period)) periods << period;
    sums[payCode][period] += records.FieldAsCurrency(QStringLiteral("AMOUNT"));
  }
  periods.sort();
  MainPayItemTotals totals;
  totals.periods = periods;
  for (const MainPayItem& item : kMainPayItems) {
    QVector<Currency>& values = totals.byPayCode[QLatin1String(item.payCode)];
    // Every main item gets one value per period, zero where it had no records: with periods P1 and
    // P2 and BASIC only in P1, BASIC becomes [sum, 0].
    for (const QString& period : periods) values << sums.value(QLatin1String(item.payCode)).value(period);
  }
  return totals;
}

void AddMainPayItemsChart(const QString& workbookPath, const MainPayItemTotals& totals,
                          const QString& title) {
  // With no periods the workbook is neither opened nor saved again.
  if (totals.IsEmpty()) return;
  // The workbook was saved by this run a moment ago: its data sheet may be far larger than a template.
  xlsx::Workbook workbook = xlsx::Workbook::Open(workbookPath, xlsx::ReadLimits::OwnOutput());
  AddMainPayItemsChart(workbook, totals, title);
  // Saved back to the same path it was read from.
  workbook.SaveAs(workbookPath);
}

void AddMainPayItemsChart(xlsx::Workbook& workbook, const MainPayItemTotals& totals, const QString& title) {
  if (totals.IsEmpty()) return;
  const QString sheetName = QStringLiteral("Chart");
  xlsx::Worksheet& sheet = workbook.AddSheet(sheetName);
  const int sheetIndex = workbook.SheetIndex(sheetName);
  sheet.SetText(QStringLiteral("A1"), title);
  sheet.SetFont(QStringLiteral("A1"), true, 14);
  sheet.SetText(QStringLiteral("A2"), QStringLiteral("Main pay items by period"));
  sheet.SetFont(QStringLiteral("A2"), true);

  sheet.SetText(xlsx::CellAddress{kHeaderRow, 1}.ToString(), QStringLiteral("Period"));
  sheet.SetColumnWidth(QStringLiteral("A"), 10);
  xlsx::ChartDefinition chart;
  chart.title = QStringLiteral("Main pay items by period");
  const int first = kHeaderRow + 1;
  // For 12 periods, first is 5 and last is 16.
  const int last = kHeaderRow + static_cast<int>(totals.periods.size());
  for (int p = 0; p < totals.periods.size(); ++p) {
    // A period that is no CCYYMM text is shown as it is.
    QString caption = totals.periods[p];
    try {
      caption = PeriodMonthCaption(caption);
    } catch (const Error&) {
    }
    sheet.SetText(xlsx::CellAddress{first + p, 1}.ToString(), caption);
    chart.categories << caption;
  }
  // An absolute range over the period captions in column A, for example Chart!$A$5:$A$16.
  chart.categoriesRef = QStringLiteral("%1!$A$%2:$A$%3").arg(sheetName).arg(first).arg(last);
  int column = 2;
  for (const MainPayItem& item : kMainPayItems) {
    const QString letters = xlsx::ColumnLetters(column);
    const QString header = xlsx::CellAddress{kHeaderRow, column}.ToString();
    sheet.SetText(header, QLatin1String(item.caption));
    double width = HeaderWidth(QLatin1String(item.caption));
    xlsx::ChartSeries series;
    series.name = QLatin1String(item.caption);
    series.nameRef = QStringLiteral("%1!$%2$%3").arg(sheetName, letters).arg(kHeaderRow);
    series.valuesRef = QStringLiteral("%1!$%2$%3:$%2$%4").arg(sheetName, letters).arg(first).arg(last);
    // column − 2 runs from 0 to 4, one colour per main item.
    series.color = QLatin1String(kSeriesColors[column - 2]);
    // Every main pay code has a vector as long as periods, filled by SumMainPayItems; value()
    // gives an empty vector otherwise, and then no cells are written.
    const QVector<Currency>& values = totals.byPayCode.value(QLatin1String(item.payCode));
    for (int p = 0; p < values.size(); ++p) {
      sheet.SetNumber(xlsx::CellAddress{first + p, column}.ToString(), values[p].ToDouble(),
                      kMappedAmountFormat);
      series.values << values[p].ToDouble();
      width = qMax(width, AmountWidth(values[p]));
    }
    // At least 12 wide, even for short captions and small totals.
    sheet.SetColumnWidth(letters, qMax(width, 12.0));
    chart.series << series;
    ++column;
  }
  // Runs after the loop so that it covers A and every item column; only the figure captions are
  // right-aligned.
  for (int c = 1; c < column; ++c) {
    const QString header = xlsx::CellAddress{kHeaderRow, c}.ToString();
    sheet.SetFont(header, true);
    sheet.AddBorders(header, false, true, xlsx::BorderStyle::Thin);
    if (c > 1) sheet.SetHorizontalAlignment(header, QStringLiteral("right"));
  }
  // Freezing at B5 keeps the header row and the period column in view while scrolling.
  xlsx::FreezePanes(sheet, xlsx::CellAddress{first, 2}.ToString());
  xlsx::SetPageSetup(sheet, xlsx::PageSetup{true, 1, 0});
  SetTitleFooter(sheet, title);
  // Below the table, across its columns and a few more: room for twelve periods of five columns.
  xlsx::AddChart(workbook, sheetIndex, chart, xlsx::CellAddress{last + 3, 1},
                 xlsx::CellAddress{last + 27, 10});
}

}  // namespace tarno::outputs
