// The variance workbook: period totals, differences and the list of changed items.
#include "outputs/VarianceWorkbook.h"

#include <QDir>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "base/Currency.h"
#include "base/Errors.h"
#include "context/Settings.h"
#include "context/UserInterface.h"
#include "outputs/DateText.h"
#include "outputs/MappedLayout.h"
#include "outputs/PayItemUnits.h"
#include "xlsx/Drawing.h"
#include "xlsx/PageLayout.h"
#include "xlsx/Workbook.h"

namespace tarno::outputs {
namespace {

const QString kAmountFormat = QStringLiteral("#,###0.00");

Currency PeriodTotal(db::Query& sumQuery, const QString& fieldName, const QString& period) {
  sumQuery.Close();
  sumQuery.SetSQL({QStringLiteral("SELECT SUM(") + fieldName + QStringLiteral(") AS ") + fieldName,
                   QStringLiteral("FROM  RP_HTRX WHERE PERIOD=:PERIOD")});
  sumQuery.SetParam(QStringLiteral("PERIOD"), period);
  sumQuery.Open();
  // Each total is rounded to four decimals: totals equal once rounded count as unchanged.
  const Currency total = sumQuery.Eof() ? Currency() : sumQuery.FieldAsCurrency(fieldName);
  sumQuery.Close();
  return total;
}

QSet<QString> ReportHistoryColumns(db::Query& sumQuery) {
  sumQuery.Close();
  sumQuery.SetSQL({QStringLiteral("SELECT * FROM RP_HTRX WHERE 1=0")});
  sumQuery.Open();
  QSet<QString> columns;
  for (const QString& name : sumQuery.FieldNames()) columns.insert(name.toUpper());
  sumQuery.Close();
  return columns;
}

bool IsEmptyCell(const QVariant& value) {
  return value.isNull() || value.toString().isEmpty();
}

// One pay item's totals as the variance sheet shows them.
struct ItemVariance {
  QString descr;
  Currency from, to, difference;
};

// The formats of an item's figures: amounts as the variance sheet has always shown them, days,
// hours and counts in their own.
QString TotalFormat(PayItemUnit unit, Currency value) {
  return unit == PayItemUnit::Money ? kAmountFormat : NumberFormatOf(unit, value);
}

// The columns of the "Variance due to:" list: from-period total, to-period total, difference and
// change in percent of the from-period total; the descriptions stay in column B.
const QString kListColumns[] = {QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"),
                                QStringLiteral("H")};
const QString kPercentFormat = QStringLiteral("0.0%");

// One changed item of the "Variance due to:" list, each figure formatted as the item's column above
// it shows its totals. A change from a total of 0 has no percentage: "n/a".
void WriteListRow(xlsx::Worksheet& sheet, int row, PayItemUnit unit, Currency from, Currency to,
                  Currency difference) {
  const Currency values[] = {from, to, difference};
  for (int c = 0; c < 3; ++c) {
    sheet.SetNumber(kListColumns[c] + QString::number(row), values[c].ToDouble(),
                    TotalFormat(unit, values[c]));
    WidenColumn(sheet, kListColumns[c], AmountWidth(values[c]));
  }
  const QString percentCell = kListColumns[3] + QString::number(row);
  if (from.IsZero()) {
    sheet.SetText(percentCell, QStringLiteral("n/a"));
    sheet.SetHorizontalAlignment(percentCell, QStringLiteral("right"));
    return;
  }
  // Against the size of the from-period total, so that the sign is the difference's.
  const double base = std::abs(static_cast<double>(from.Units()));
  sheet.SetNumber(percentCell, static_cast<double>(difference.Units()) / base, kPercentFormat);
}

// Bars for at most this many pay items: the chart stays readable on one printed page.
constexpr int kChartedItems = 10;

// The "Chart" sheet: the pay items whose totals changed most, largest change first, as a table and
// a bar chart of their differences. The wage totals (gross, nett) are left out: they are the sums of
// the items and would dwarf them; so are days, hours and counts, which one scale with money would
// not show (the caller passes amounts only).
void WriteVarianceChart(xlsx::Workbook& workbook, QVector<ItemVariance> changed, const QString& fromCaption,
                        const QString& toCaption, const QString& title) {
  std::stable_sort(changed.begin(), changed.end(), [](const ItemVariance& a, const ItemVariance& b) {
    const Currency left = a.difference < Currency() ? -a.difference : a.difference;
    const Currency right = b.difference < Currency() ? -b.difference : b.difference;
    return left > right;
  });
  if (changed.size() > kChartedItems) changed.resize(kChartedItems);

  const QString sheetName = QStringLiteral("Chart");
  xlsx::Worksheet& sheet = workbook.AddSheet(sheetName);
  const int sheetIndex = workbook.SheetIndex(sheetName);
  sheet.SetText(QStringLiteral("A1"), title);
  sheet.SetFont(QStringLiteral("A1"), true, 14);
  sheet.SetText(QStringLiteral("A2"), changed.isEmpty()
                                          ? QStringLiteral("No pay item changed between the two periods.")
                                          : QStringLiteral("Largest differences by pay item, %1 less %2 "
                                                           "(gross and nett wages, their totals, and days, "
                                                           "hours and counts left out)")
                                                .arg(toCaption, fromCaption));
  const QStringList headers = {QStringLiteral("Pay Item"), fromCaption + QStringLiteral(" Total"),
                               toCaption + QStringLiteral(" Total"), QStringLiteral("Difference")};
  constexpr int kHeaderRow = 4;
  QVector<double> widths;
  for (int c = 0; c < headers.size(); ++c) {
    const QString cell = xlsx::CellAddress{kHeaderRow, c + 1}.ToString();
    sheet.SetText(cell, headers[c]);
    sheet.SetFont(cell, true);
    sheet.AddBorders(cell, false, true, xlsx::BorderStyle::Thin);
    if (c > 0) sheet.SetHorizontalAlignment(cell, QStringLiteral("right"));
    widths << HeaderWidth(headers[c]);
  }
  widths[0] = 28;
  xlsx::ChartDefinition chart;
  chart.direction = xlsx::ChartDefinition::Direction::Bars;
  chart.title = QStringLiteral("Difference by pay item, %1 less %2").arg(toCaption, fromCaption);
  chart.legend = false;
  chart.firstCategoryOnTop = true;
  chart.negativeColor = QStringLiteral("C0504D");
  xlsx::ChartSeries series;
  series.name = headers[3];
  series.nameRef = QStringLiteral("%1!$D$%2").arg(sheetName).arg(kHeaderRow);
  series.color = QStringLiteral("4F81BD");
  int row = kHeaderRow + 1;
  for (const ItemVariance& item : changed) {
    sheet.SetText(xlsx::CellAddress{row, 1}.ToString(), item.descr);
    const Currency values[] = {item.from, item.to, item.difference};
    for (int c = 0; c < 3; ++c) {
      sheet.SetNumber(xlsx::CellAddress{row, c + 2}.ToString(), values[c].ToDouble(), kMappedAmountFormat);
      widths[c + 1] = qMax(widths[c + 1], AmountWidth(values[c]));
    }
    widths[0] = qMax(widths[0], item.descr.size() + 2.0);
    chart.categories << item.descr;
    series.values << item.difference.ToDouble();
    ++row;
  }
  for (int c = 0; c < widths.size(); ++c) sheet.SetColumnWidth(xlsx::ColumnLetters(c + 1), widths[c]);
  xlsx::SetPageSetup(sheet, xlsx::PageSetup{true, 1, 1});
  SetTitleFooter(sheet, title);
  if (changed.isEmpty()) return;
  const int last = row - 1;
  chart.categoriesRef = QStringLiteral("%1!$A$%2:$A$%3").arg(sheetName).arg(kHeaderRow + 1).arg(last);
  series.valuesRef = QStringLiteral("%1!$D$%2:$D$%3").arg(sheetName).arg(kHeaderRow + 1).arg(last);
  chart.series << series;
  // Below the table, as wide as it, high enough for ten bars.
  xlsx::AddChart(workbook, sheetIndex, chart, xlsx::CellAddress{last + 3, 1},
                 xlsx::CellAddress{last + 26, 5});
}

}  // namespace

QString WriteVarianceWorkbook(db::Table& excelMap, db::Query& sumQuery, const VarianceRequest& request) {
  // Both dates first: a period without a month number must fail before anything is written.
  const QString fromCaption = PeriodMonthCaption(request.periodFrom);
  const QString toCaption = PeriodMonthCaption(request.periodTo);
  const QString title = fromCaption + QStringLiteral(" Vs ") + toCaption + QStringLiteral(" Variance Report");

  if (request.periodFrom == request.periodTo)
    ShowWarning(QStringLiteral("The variance report compares two periods, but From Period and To are both "
                               "%1: every difference in \"%2\" is 0. Choose an earlier From Period to "
                               "see what changed.")
                    .arg(request.periodTo, title));

  excelMap.Close();
  excelMap.Open();
  const QSet<QString> historyColumns = ReportHistoryColumns(sumQuery);

  // The output workbook was written by this run a moment ago: it may be far larger than a template.
  xlsx::Workbook workbook = xlsx::Workbook::Open(request.workbookPath, xlsx::ReadLimits::OwnOutput());
  xlsx::Worksheet& sheet = workbook.Sheet(0);
  int r = 9;
  while (!IsEmptyCell(sheet.Value(QStringLiteral("B%1").arg(r)))) ++r;
  const int t = r + 1;
  sheet.SetText(QStringLiteral("B%1").arg(t), fromCaption + QStringLiteral(" Total"));
  sheet.SetText(QStringLiteral("B%1").arg(t + 1), toCaption + QStringLiteral(" Total"));
  sheet.SetText(QStringLiteral("B%1").arg(t + 2), QStringLiteral("Difference"));
  sheet.SetText(QStringLiteral("B%1").arg(t + 5), QStringLiteral("Variance due to:"));
  sheet.SetText(QStringLiteral("B2"), title);
  for (int row : {t, t + 1, t + 2, t + 5}) sheet.SetFont(QStringLiteral("B%1").arg(row), true);
  // The list starts a printed page: its rows then print on the first page width only, instead of
  // repeating their descriptions (the label columns) beside the empty columns of every other one.
  xlsx::AddRowBreak(sheet, t + 4);
  // The list's own columns, headed on the "Variance due to:" row: one changed item a row, within
  // the first printed page beside the repeated label columns.
  const QStringList listHeaders = {fromCaption, toCaption, QStringLiteral("Difference"),
                                   QStringLiteral("Change")};
  for (int c = 0; c < listHeaders.size(); ++c) {
    const QString cell = kListColumns[c] + QString::number(t + 5);
    sheet.SetText(cell, listHeaders[c]);
    sheet.SetFont(cell, true);
    sheet.SetHorizontalAlignment(cell, QStringLiteral("right"));
    sheet.AddBorders(cell, false, true, xlsx::BorderStyle::Thin);
    WidenColumn(sheet, kListColumns[c], HeaderWidth(listHeaders[c]));
  }

  int v = t + 5;
  QStringList leftOut;
  QVector<ItemVariance> charted;
  excelMap.SetIndexFieldNames(QStringLiteral("ITEM;ITEMTYPE;PAYITEM"));
  for (excelMap.First(); !excelMap.Eof(); excelMap.Next()) {
    const QString column = excelMap.FieldAsString(QStringLiteral("EXCEL_COL"));
    const QString fieldName = excelMap.FieldAsString(QStringLiteral("FIELDNAME"));
    const QString descr = excelMap.FieldAsString(QStringLiteral("DESCR"));
    if (column.isEmpty() || fieldName.isEmpty() || !historyColumns.contains(fieldName.toUpper())) {
      leftOut << QStringLiteral("%1 (%2)").arg(excelMap.FieldAsString(QStringLiteral("PAYITEM")),
                                               fieldName.isEmpty() ? QStringLiteral("no field") : fieldName);
      continue;
    }
    const Currency a = PeriodTotal(sumQuery, fieldName, request.periodFrom);
    const Currency b = PeriodTotal(sumQuery, fieldName, request.periodTo);
    const Currency d = b - a;
    const PayItemUnit unit = UnitOfMappedItem(excelMap.FieldAsString(QStringLiteral("PAYITEM")));
    sheet.SetNumber(column + QString::number(t), a.ToDouble(), TotalFormat(unit, a));
    sheet.SetNumber(column + QString::number(t + 1), b.ToDouble(), TotalFormat(unit, b));
    sheet.SetNumber(column + QString::number(t + 2), d.ToDouble(), TotalFormat(unit, d));
    WidenColumn(sheet, column, qMax(AmountWidth(a), qMax(AmountWidth(b), AmountWidth(d))));
    if (excelMap.FieldAsString(QStringLiteral("LINE")).isEmpty() && !d.IsZero()) {
      ++v;
      sheet.SetText(QStringLiteral("B%1").arg(v), descr);
      WriteListRow(sheet, v, unit, a, b, d);
      if (!excelMap.FieldAsString(QStringLiteral("ITEM")).isEmpty() && unit == PayItemUnit::Money)
        charted.append({descr, a, b, d});
    }
  }
  excelMap.SetIndexFieldNames(QStringLiteral("PAYITEM"));
  if (sheet.TextsCut() > 0)
    ShowWarning(
        QStringLiteral("%1 EXCELMAP description(s) were longer than the %2 characters a cell holds and "
                       "were cut to that length in the variance workbook.")
            .arg(sheet.TextsCut())
            .arg(xlsx::kMaxCellText));
  if (!leftOut.isEmpty())
    ShowWarning(QStringLiteral("These EXCELMAP items have no amount field in RP_HTRX and are left out of the "
                               "variance totals: %1.")
                    .arg(leftOut.join(QStringLiteral(", "))));

  SetTitleFooter(sheet, title);
  if (workbook.SheetIndex(QStringLiteral("Pivot")) >= 0)
    SetTitleFooter(workbook.Sheet(QStringLiteral("Pivot")), title);
  if (workbook.SheetIndex(QStringLiteral("Chart")) < 0)
    WriteVarianceChart(workbook, charted, fromCaption, toCaption, title);

  const QString folder = MakeReportFolder(ReportOutputFolder(request.company, request.reportFolderNo));
  const QString path = QDir(folder).filePath(title + QStringLiteral(".xlsx"));
  if (request.addSheets) request.addSheets(workbook, title);
  workbook.SaveAs(path);
  return path;
}

}  // namespace tarno::outputs
