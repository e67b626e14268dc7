// Layout of the reconciliation sheet, top to bottom: title and what "review" means; people; the
// three money bridges side by side with the chart's steps to their right and the waterfall chart
// below them; the gross bridge per cost centre; the employees.
#include "outputs/ReconciliationSheet.h"

#include "outputs/DateText.h"
#include "outputs/MappedLayout.h"
#include "xlsx/Drawing.h"
#include "xlsx/PageLayout.h"
#include "xlsx/Styles.h"
#include "xlsx/Workbook.h"

namespace tarno::outputs {
namespace {

// Number formats for the change ratios (one decimal place, so 0.125 shows as 12.5%) and for whole
// head counts.
const QString kPercentFormat = QStringLiteral("0.0%");
const QString kCountFormat = QStringLiteral("0");

// The gross lines an employee row and the bridge per cost centre show, after joiners and leavers.
constexpr BridgeLine kPayLines[] = {
    BridgeLine::BasicPay,      BridgeLine::Overtime,         BridgeLine::ShiftAndRestDay,
    BridgeLine::AllowancesCpf, BridgeLine::AllowancesNonCpf, BridgeLine::NoPayLeave,
    BridgeLine::Other};

// Which lines belong to which bridge: gross pay has no employer charges, employer CPF only its own
// change besides joiners and leavers.
bool LineOf(int measure, BridgeLine line) {
  // measure is the index into WriteReconciliationSheet's bridges array: 0 gross pay, 1 employer
  // CPF, 2 total employer cost. Transfers show in none of the three; Sdl and Fwl only in cost.
  // Overtime, for example, falls to the default and so shows under gross (0) and cost (2) but not
  // employer CPF (1).
  switch (line) {
    case BridgeLine::TransfersIn:
    case BridgeLine::TransfersOut:
      return false;
    case BridgeLine::Joiners:
    case BridgeLine::Leavers:
    case BridgeLine::Other:
      return true;
    case BridgeLine::EmployerCpf:
      return measure != 0;
    case BridgeLine::Sdl:
    case BridgeLine::Fwl:
      return measure == 2;
    default:
      return measure != 1;
  }
}

// Writes cells by 1-based row and column and records the widest width each column needs; the
// widths reach the sheet only when ApplyWidths runs, so it must come after the last write.
class SheetWriter {
 public:
  // Holds the worksheet by reference, so the sheet must outlive the writer.
  SheetWriter(xlsx::Worksheet& sheet) : m_sheet(sheet) {}

  void Text(int row, int column, const QString& text, bool bold = false) {
    const QString cell = xlsx::CellAddress{row, column}.ToString();
    m_sheet.SetText(cell, text);
    if (bold) m_sheet.SetFont(cell, true);
  }
  // Every amount widens its column to fit, so a column is as wide as its widest figure.
  void Amount(int row, int column, Currency value) {
    m_sheet.SetNumber(xlsx::CellAddress{row, column}.ToString(), value.ToDouble(), kMappedAmountFormat);
    Widen(column, AmountWidth(value));
  }
  // Head counts do not widen their column; column B's width comes from elsewhere.
  void Count(int row, int column, int value) {
    m_sheet.SetNumber(xlsx::CellAddress{row, column}.ToString(), value, kCountFormat);
  }
  // The change as a fraction of the prior amount; nothing when there was no prior amount.
  void Percent(int row, int column, Currency change, Currency prior) {
    // A zero prior amount would divide by zero, so the cell stays empty. Otherwise, for example,
    // change 50 on prior 200 gives 0.25, shown as 25.0%.
    if (prior.IsZero()) return;
    m_sheet.SetNumber(xlsx::CellAddress{row, column}.ToString(),
                      static_cast<double>(change.Units()) / static_cast<double>(prior.Units()),
                      kPercentFormat);
  }
  // A header row from firstColumn on: bold, a line below, figures' captions (from column
  // firstFigure on) to the right.
  void Header(int row, const QStringList& captions, int firstFigure, int firstColumn = 1) {
    // Text columns are registered with width 0, so they keep whatever width another call asks for;
    // figure columns grow to their caption.
    for (int i = 0; i < captions.size(); ++i) {
      const int column = firstColumn + i;
      const QString cell = xlsx::CellAddress{row, column}.ToString();
      m_sheet.SetText(cell, captions[i]);
      m_sheet.SetFont(cell, true);
      m_sheet.SetWrapText(cell, true);
      // The border flags are top and bottom: a header gets a line below it, while Line draws one
      // above a total.
      m_sheet.AddBorders(cell, false, true, xlsx::BorderStyle::Thin);
      if (column >= firstFigure) m_sheet.SetHorizontalAlignment(cell, QStringLiteral("right"));
      Widen(column, column >= firstFigure ? CaptionWidth(captions[i]) : 0);
    }
  }
  // A top border across the row's columns, marking it as a total.
  void Line(int row, int firstColumn, int lastColumn) {
    for (int c = firstColumn; c <= lastColumn; ++c)
      m_sheet.AddBorders(xlsx::CellAddress{row, c}.ToString(), true, false, xlsx::BorderStyle::Thin);
  }
  // The vector grows on demand and keeps the larger of the old and new width, so the order of
  // calls does not matter.
  void Widen(int column, double width) {
    if (column >= static_cast<int>(m_widths.size())) m_widths.resize(column + 1, 0);
    m_widths[column] = qMax(m_widths[column], width);
  }
  // Starts at 1 because columns are 1-based; columns never widened beyond 0 keep the sheet's
  // default width.
  void ApplyWidths() {
    for (int c = 1; c < static_cast<int>(m_widths.size()); ++c)
      if (m_widths[c] > 0) m_sheet.SetColumnWidth(xlsx::ColumnLetters(c), m_widths[c]);
  }

 private:
  xlsx::Worksheet& m_sheet;
  // Indexed by column number; index 0 is unused.
  std::vector<double> m_widths;
};

}  // namespace

// Walks the gross bridge with a running total, so each step floats on the total reached so far.
// Unlike the bridge table, transfer lines are not skipped here; only lines that are zero are.
std::vector<WaterfallStep> GrossWaterfall(const Reconciliation& r) {
  std::vector<WaterfallStep> steps;
  const QString fromCaption = PeriodMonthCaption(r.from.Text());
  const QString toCaption = PeriodMonthCaption(r.to.Text());
  // Positional fields are caption, base, rise, fall, total: an end bar sets only its total.
  steps.push_back({fromCaption + QStringLiteral(" total"), {}, {}, {}, r.gross.opening});
  Currency running = r.gross.opening;
  for (int i = 0; i < kBridgeLines; ++i) {
    const Currency value = r.gross.lines[i];
    // A zero line would be an empty bar, so it gets no step.
    if (value.IsZero()) continue;
    const Currency next = running + value;
    WaterfallStep step;
    step.caption = BridgeLineCaption(static_cast<BridgeLine>(i));
    // With opening 100,000, joiners +5,000 give base 100,000 and rise 5,000 (running 105,000);
    // leavers −3,000 then give next 102,000, base 102,000 and fall 3,000.
    step.base = qMin(running, next);
    // The fall is stored as a positive size so that every stacked series stays positive.
    if (value > Currency())
      step.rise = value;
    else
      step.fall = -value;
    steps.push_back(step);
    running = next;
  }
  // The closing bar takes the bridge's closing amount, not the running total.
  steps.push_back({toCaption + QStringLiteral(" total"), {}, {}, {}, r.gross.closing});
  return steps;
}

ReconciliationSheetLayout WriteReconciliationSheet(xlsx::Workbook& workbook, const Reconciliation& r,
                                                   const QString& title) {
  const QString fromCaption = PeriodMonthCaption(r.from.Text());
  const QString toCaption = PeriodMonthCaption(r.to.Text());
  // The sheet's index is needed later to attach the chart and the autofilter's defined name.
  xlsx::Worksheet& sheet = workbook.AddSheet(kReconciliationSheet);
  const int sheetIndex = workbook.SheetIndex(kReconciliationSheet);
  SheetWriter w(sheet);
  ReconciliationSheetLayout layout;

  w.Text(1, 1, QStringLiteral("%1 Vs %2 Reconciliation").arg(fromCaption, toCaption));
  // A1 is row 1, column 1, the title just written: 14 point and bold.
  sheet.SetFont(QStringLiteral("A1"), true, 14);
  w.Text(
      2, 1,
      QStringLiteral("How gross pay, employer CPF and total employer cost moved from %1 to %2. An employee "
                     "is marked \"review\" when gross pay changed by more than %3 and no reason explains it.")
          .arg(fromCaption, toCaption, r.threshold.Text()));

  // People.
  int row = 4;
  w.Text(row, 1, QStringLiteral("People"), true);
  w.Text(row, 2, QStringLiteral("Employees"), true);
  // B4 is the cell just written at row 4, column 2; it must follow if the starting row changes.
  sheet.SetHorizontalAlignment(QStringLiteral("B4"), QStringLiteral("right"));
  // Leavers are negated so that the column adds up: opening + joiners − leavers = closing, for
  // example 120 + 5 − 3 = 122.
  const std::pair<QString, int> people[] = {
      {QStringLiteral("Paid in %1").arg(fromCaption), r.people.opening},
      {QStringLiteral("Joiners: paid in %1, not in %2").arg(toCaption, fromCaption), r.people.joiners},
      {QStringLiteral("Leavers: paid in %1, not in %2").arg(fromCaption, toCaption), -r.people.leavers},
      {QStringLiteral("Paid in %1").arg(toCaption), r.people.closing},
      {QStringLiteral("Hired after %1, by %2 (HIRED_DATE)").arg(fromCaption, toCaption),
       r.people.hiredBetween},
      {QStringLiteral("Terminated from %1, before %2 (TERMINATION_DATE)").arg(fromCaption, toCaption),
       r.people.terminatedBetween}};
  for (const auto& [caption, count] : people) {
    ++row;
    w.Text(row, 1, caption);
    w.Count(row, 2, count);
  }
  // The six entries fill rows 5 to 10, so row − 2 is 8, the fourth entry; this depends on the
  // order of people.
  w.Line(row - 2, 1, 2);  // above the closing head count
  ++row;
  // A blank row first, then either a single confirming line or one line per disagreement.
  if (r.people.disagreements.isEmpty()) {
    w.Text(++row, 1, QStringLiteral("Hire and termination dates agree with the payments."));
  } else {
    w.Text(++row, 1, QStringLiteral("Dates and payments disagree:"), true);
    for (const QString& text : r.people.disagreements) w.Text(++row, 1, text);
  }

  // The money bridges.
  row += 2;
  // Recorded for readers of the layout; the header is 30 high so that its captions can wrap.
  layout.bridgeHeaderRow = row;
  xlsx::SetRowHeight(sheet, row, 30);
  w.Header(row,
           {QStringLiteral("Money bridge"), QStringLiteral("Gross pay"), QStringLiteral("Employer CPF"),
            QStringLiteral("Total employer cost")},
           2);
  // The order fixes the measure index that LineOf tests and the columns B, C and D.
  const Bridge* bridges[] = {&r.gross, &r.employerCpf, &r.cost};
  const int bridgeTop = row;
  ++row;
  w.Text(row, 1, fromCaption + QStringLiteral(" total"), true);
  for (int m = 0; m < 3; ++m) w.Amount(row, m + 2, bridges[m]->opening);
  for (int i = 0; i < kBridgeLines; ++i) {
    const BridgeLine line = static_cast<BridgeLine>(i);
    // LineOf is false for transfers in all three bridges, so their row would hold only a caption.
    if (line == BridgeLine::TransfersIn || line == BridgeLine::TransfersOut) continue;
    ++row;
    w.Text(row, 1, BridgeLineCaption(line));
    for (int m = 0; m < 3; ++m)
      if (LineOf(m, line)) w.Amount(row, m + 2, (*bridges[m])[line]);
  }
  ++row;
  w.Text(row, 1, toCaption + QStringLiteral(" total"), true);
  for (int m = 0; m < 3; ++m) w.Amount(row, m + 2, bridges[m]->closing);
  // A top border over A to D marks the closing totals.
  w.Line(row, 1, 4);
  w.Widen(1, 56);  // the longest people caption whole

  // The chart's steps to the right of the bridges, and the chart beside them.
  const std::vector<WaterfallStep> steps = GrossWaterfall(r);
  // Column F leaves E empty between the bridges (A to D) and the step table (F to J).
  const int chartColumn = 6;
  // On the bridges' header row, so that both tables start together; figures from G on are
  // right-aligned.
  w.Header(bridgeTop,
           {QStringLiteral("Gross pay step"), QStringLiteral("Base"), QStringLiteral("Rise"),
            QStringLiteral("Fall"), QStringLiteral("Total")},
           chartColumn + 1, chartColumn);
  xlsx::ChartDefinition chart;
  chart.title = QStringLiteral("Gross pay from %1 to %2").arg(fromCaption, toCaption);
  // Stacked columns with the base series hidden make the rise, fall and total bars float at their
  // base.
  chart.stacked = true;
  chart.valueFormat = QStringLiteral("#,##0");
  const QString sheetName = kReconciliationSheet;
  // The colours follow the series order base, rise, fall, total; the base has none as it is
  // hidden.
  const QString seriesColors[] = {QString(), QStringLiteral("9BBB59"), QStringLiteral("C0504D"),
                                  QStringLiteral("4F81BD")};
  for (int s = 0; s < 4; ++s) {
    xlsx::ChartSeries series;
    // The name is read back from the header cell just written, so it matches nameRef.
    series.name = sheet.Value(xlsx::CellAddress{bridgeTop, chartColumn + 1 + s}.ToString()).toString();
    // An absolute reference to the header cell, for example the rise series names column H on row
    // bridgeTop.
    series.nameRef =
        QStringLiteral("%1!$%2$%3").arg(sheetName, xlsx::ColumnLetters(chartColumn + 1 + s)).arg(bridgeTop);
    series.color = seriesColors[s];
    series.hidden = s == 0;
    chart.series << series;
  }
  int stepRow = bridgeTop;
  // Each step is written as cells and also cached in the chart, so the chart shows figures before
  // a spreadsheet recalculates; zero amounts are still written so the ranges have no gaps.
  for (const WaterfallStep& step : steps) {
    ++stepRow;
    w.Text(stepRow, chartColumn, step.caption);
    const Currency values[] = {step.base, step.rise, step.fall, step.total};
    for (int s = 0; s < 4; ++s) {
      w.Amount(stepRow, chartColumn + 1 + s, values[s]);
      chart.series[s].values << values[s].ToDouble();
    }
    chart.categories << step.caption;
  }
  w.Widen(chartColumn, 26);
  // The category range runs from the row under the header to the last step, for example
  // $F$16:$F$20 when the header is on row 15 and there are five steps.
  chart.categoriesRef = QStringLiteral("%1!$%2$%3:$%2$%4")
                            .arg(sheetName, xlsx::ColumnLetters(chartColumn))
                            .arg(bridgeTop + 1)
                            .arg(stepRow);
  for (int s = 0; s < 4; ++s)
    chart.series[s].valuesRef = QStringLiteral("%1!$%2$%3:$%2$%4")
                                    .arg(sheetName, xlsx::ColumnLetters(chartColumn + 1 + s))
                                    .arg(bridgeTop + 1)
                                    .arg(stepRow);
  chart.legend = true;
  // Below the bridges, as wide as they are.
  const int chartTop = qMax(row, stepRow) + 2;
  constexpr int kChartRows = 22;
  xlsx::AddChart(workbook, sheetIndex, chart, xlsx::CellAddress{chartTop, 1},
                 xlsx::CellAddress{chartTop + kChartRows, 5});
  // The next section starts under the chart's bottom row.
  row = chartTop + kChartRows;

  // The gross bridge per cost centre.
  if (!r.costCentres.empty()) {
    row += 2;
    w.Text(row, 1, QStringLiteral("Gross pay by cost centre"), true);
    ++row;
    layout.costCentreHeaderRow = row;
    // The order must match the amount writes below: opening, the four joiner, leaver and transfer
    // lines, the pay lines, closing.
    QStringList captions = {QStringLiteral("Cost centre"),
                            fromCaption + QStringLiteral(" total"),
                            BridgeLineCaption(BridgeLine::Joiners),
                            BridgeLineCaption(BridgeLine::Leavers),
                            BridgeLineCaption(BridgeLine::TransfersIn),
                            BridgeLineCaption(BridgeLine::TransfersOut)};
    for (BridgeLine line : kPayLines) captions << BridgeLineCaption(line);
    captions << toCaption + QStringLiteral(" total");
    w.Header(row, captions, 2);
    xlsx::SetRowHeight(sheet, row, 45);
    for (const CostCentreBridge& centre : r.costCentres) {
      ++row;
      // A record with no cost centre is shown as "(none)" instead of an empty caption.
      w.Text(row, 1, centre.costCentre.isEmpty() ? QStringLiteral("(none)") : centre.costCentre);
      int c = 2;
      w.Amount(row, c++, centre.gross.opening);
      for (BridgeLine line :
           {BridgeLine::Joiners, BridgeLine::Leavers, BridgeLine::TransfersIn, BridgeLine::TransfersOut})
        w.Amount(row, c++, centre.gross[line]);
      for (BridgeLine line : kPayLines) w.Amount(row, c++, centre.gross[line]);
      w.Amount(row, c, centre.gross.closing);
    }
  }

  // The employees, "review" first.
  row += 2;
  w.Text(row, 1, QStringLiteral("Employees (%1 marked review)").arg(r.reviewCount), true);
  ++row;
  layout.employeeHeaderRow = row;
  // With firstFigure 6 the captions from column F (the prior gross) on are right-aligned.
  QStringList captions = {QStringLiteral("Review"),
                          QStringLiteral("Employee"),
                          QStringLiteral("Name"),
                          QStringLiteral("Department"),
                          QStringLiteral("Cost centre"),
                          fromCaption + QStringLiteral(" gross"),
                          toCaption + QStringLiteral(" gross"),
                          QStringLiteral("Gross change"),
                          QStringLiteral("Gross change %")};
  for (BridgeLine line : kPayLines) captions << BridgeLineCaption(line);
  captions << fromCaption + QStringLiteral(" employer CPF") << toCaption + QStringLiteral(" employer CPF")
           << QStringLiteral("Employer CPF change") << QStringLiteral("Employer CPF change %")
           << fromCaption + QStringLiteral(" employer cost") << toCaption + QStringLiteral(" employer cost")
           << QStringLiteral("Employer cost change") << QStringLiteral("Employer cost change %")
           << QStringLiteral("Reasons") << QStringLiteral("Dates and payments");
  w.Header(row, captions, 6);
  xlsx::SetRowHeight(sheet, row, 45);
  // 9 captions, 7 pay lines and 10 more make 26, so the table ends at column Z; each employee row
  // below must write exactly that many columns.
  const int lastColumn = static_cast<int>(captions.size());
  // Columns A to E hold text and get fixed widths, the name column (3) wider.
  for (int c = 1; c <= 5; ++c) w.Widen(c, c == 3 ? 24 : 11);
  // One row per employee: written in one pass with the styles looked up once, since a company has
  // thousands of rows and the addressed writes search the sheet for every cell.
  xlsx::Styles& styles = workbook.CellStyles();
  // Styles are derived from the default style 0 once here, and each cell then refers to them by
  // index.
  const int amountStyle = styles.WithNumberFormat(0, kMappedAmountFormat);
  const int percentStyle = styles.WithNumberFormat(0, kPercentFormat);
  const int reviewStyle = styles.WithFill(styles.WithFont(0, true, 0), QStringLiteral("FFFFC7CE"));
  std::vector<xlsx::Worksheet::CellWrite> cells;
  // At most one write per column per row, so this is an upper bound.
  cells.reserve(r.employees.size() * lastColumn);
  for (const EmployeeMovement& e : r.employees) {
    ++row;
    int c = 1;
    // An empty value writes no cell but still advances the column, keeping later columns aligned;
    // this is also why an unmarked row gets no review fill.
    const auto text = [&](const QString& value, int style = 0) {
      if (!value.isEmpty()) cells.push_back({xlsx::CellAddress{row, c}, value, style});
      ++c;
    };
    // Amounts are always written, zero included, and widen their column as SheetWriter::Amount
    // does.
    const auto amount = [&](Currency value) {
      cells.push_back({xlsx::CellAddress{row, c}, value.ToDouble(), amountStyle});
      w.Widen(c++, AmountWidth(value));
    };
    // Leaves the cell empty when the prior amount is zero, as SheetWriter::Percent does, but still
    // moves on one column.
    const auto percent = [&](Currency change, Currency prior) {
      if (!prior.IsZero())
        cells.push_back({xlsx::CellAddress{row, c},
                         static_cast<double>(change.Units()) / static_cast<double>(prior.Units()),
                         percentStyle});
      ++c;
    };
    text(e.review ? QStringLiteral("review") : QString(), reviewStyle);
    text(e.code);
    text(e.name);
    text(e.department);
    text(e.costCentre);
    amount(e.priorGross);
    amount(e.currentGross);
    amount(e.GrossChange());
    percent(e.GrossChange(), e.priorGross);
    for (BridgeLine line : kPayLines) amount(e.grossLines[static_cast<int>(line)]);
    // Prior and current pairs for employer CPF, then employer cost; each is written as prior,
    // current, change and change %.
    const Currency triples[][2] = {{e.priorEmployerCpf, e.currentEmployerCpf}, {e.priorCost, e.currentCost}};
    for (const auto& pair : triples) {
      amount(pair[0]);
      amount(pair[1]);
      amount(pair[1] - pair[0]);
      percent(pair[1] - pair[0], pair[0]);
    }
    const QString reasons = ReasonText(e.reasons);
    // Widened before text() moves c on: the text's length plus 2, capped at 40 for reasons and at
    // 60 for the note.
    w.Widen(c, qMin(40.0, reasons.size() + 2.0));
    text(reasons);
    w.Widen(c, qMin(60.0, e.note.size() + 2.0));
    text(e.note);
  }
  // All collected cells go to the sheet in a single call.
  sheet.WriteCells(cells);
  // With no employees row is still the header row, so both are equal.
  layout.lastEmployeeRow = row;
  // From the employee header's column A to the last row's column Z, for example A40:Z1240.
  const QString filterRef = xlsx::CellAddress{layout.employeeHeaderRow, 1}.ToString() + u':' +
                            xlsx::CellAddress{row, lastColumn}.ToString();
  xlsx::SetAutoFilter(sheet, filterRef);
  // Excel's built-in name for a sheet's autofilter range, scoped to this sheet and given the same
  // bounds in absolute form.
  workbook.SetSheetDefinedName(
      QStringLiteral("_xlnm._FilterDatabase"), sheetIndex,
      QStringLiteral("%1!%2:%3")
          .arg(sheetName, xlsx::CellAddress{layout.employeeHeaderRow, 1}.ToAbsoluteString(),
               xlsx::CellAddress{row, lastColumn}.ToAbsoluteString()),
      true);

  // Last, after every Widen, including those from the employee rows.
  w.ApplyWidths();
  // The employees' table is wide: two pages across keep its figures legible.
  xlsx::SetPageSetup(sheet, xlsx::PageSetup{true, 2, 0});
  // The report title goes in the footer of each printed page.
  SetTitleFooter(sheet, title);
  return layout;
}

}  // namespace tarno::outputs
