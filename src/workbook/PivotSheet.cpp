// Writing a pivot table's rendered cells, their formats and widths, and the print area over them.
#include "workbook/PivotSheet.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>

#include "workbook/PivotLayout.h"
#include "xlsx/PageLayout.h"
#include "xlsx/Styles.h"
#include "xlsx/Workbook.h"

namespace tarno::workbook {

using namespace xlsx;

namespace {
constexpr double kMaxLabelWidth = 48;  // characters; longer labels are cut at the column's edge
constexpr double kMinValueWidth = 10;  // characters
constexpr double kMaxHeaderWord = 24;  // a wrapped column caption widens its column to its longest word
constexpr double kLineHeight = 15;     // points per line of the default font

// Characters a number takes shown with grouping and two decimals ("-1,234,567.89").
int ShownLength(double value) {
  const double whole = std::floor(std::fabs(value) + 0.005);
  int digits = whole < 1 ? 1 : static_cast<int>(std::floor(std::log10(whole))) + 1;
  return digits + (digits - 1) / 3 + 3 + (value < 0 ? 1 : 0);
}

// Lines a text takes wrapped at words in a column of width characters.
int WrappedLines(const QString& text, double width) {
  int lines = 1;
  double used = 0;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    const double length = word.size();
    if (used > 0 && used + 1 + length > width) {
      ++lines;
      used = length;
    } else {
      used += (used > 0 ? 1 : 0) + length;
    }
  }
  return lines;
}

int LongestWord(const QString& text) {
  int longest = 0;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
    longest = std::max(longest, int(word.size()));
  return longest;
}
}  // namespace

void ShowPivotOnSheet(Workbook& workbook, int sheetIndex, const PivotRendering& layout,
                      const RangeAddress& previousLocation, int numberFormatId) {
  Worksheet& sheet = workbook.Sheet(sheetIndex);
  Styles& styles = workbook.CellStyles();
  if (previousLocation.IsValid()) sheet.ClearRange(previousLocation.first, previousLocation.last);

  const int bold = styles.WithFont(0, true, 0);
  const int caption = styles.WithAlignment(bold, QString(), QStringLiteral("bottom"));
  const int fieldName =
      styles.WithBorders(styles.WithWrapText(caption, true), false, true, BorderStyle::Thin);
  const int columnItem = styles.WithAlignment(fieldName, QStringLiteral("right"), QStringLiteral("bottom"));
  const int rowItem = styles.WithAlignment(0, QString(), QStringLiteral("top"));
  const int totalLabel = styles.WithBorders(bold, true, false, BorderStyle::Thin);
  // Value styles by number format: plain, on a total line, a line's total; the data field's format
  // unless the cell's item has one of its own.
  struct ValueStyles {
    int value, totalValue, lineTotal;
  };
  std::map<int, ValueStyles> valueStyles;
  auto stylesFor = [&](const PivotCell& cell) -> const ValueStyles& {
    const int id = cell.numberFormatId >= 0 ? cell.numberFormatId : numberFormatId;
    auto found = valueStyles.find(id);
    if (found == valueStyles.end())
      found = valueStyles
                  .emplace(id, ValueStyles{styles.WithNumberFormatId(0, id),
                                           styles.WithNumberFormatId(totalLabel, id),
                                           styles.WithNumberFormatId(bold, id)})
                  .first;
    return found->second;
  };

  // Lines that total a group or the table carry a rule across the whole table.
  QSet<int> totalRows;
  for (const PivotCell& cell : layout.cells) {
    if (cell.role == PivotCell::Role::TotalLabel) totalRows.insert(cell.row);
  }
  std::vector<Worksheet::CellWrite> writes;
  writes.reserve(layout.cells.size());
  std::map<int, double> widths;  // column -> characters needed
  const int firstValueColumn = layout.location.first.column + layout.labelColumns;
  for (const PivotCell& cell : layout.cells) {
    Worksheet::CellWrite write;
    write.address = CellAddress{cell.row, cell.column};
    if (cell.value.kind == CacheValue::Kind::Number) {
      write.value = cell.value.number;
    } else {
      write.value = ItemLabel(cell.value);
    }
    const bool inTotalRow = totalRows.contains(cell.row);
    switch (cell.role) {
      case PivotCell::Role::Caption:
        write.style = caption;
        break;
      case PivotCell::Role::FieldName:
        write.style = fieldName;
        break;
      case PivotCell::Role::ColumnItem:
        write.style = columnItem;
        break;
      case PivotCell::Role::RowItem:
        write.style = rowItem;
        break;
      case PivotCell::Role::Value:
        write.style = inTotalRow ? stylesFor(cell).totalValue : stylesFor(cell).value;
        break;
      case PivotCell::Role::TotalLabel:
        write.style = totalLabel;
        break;
      case PivotCell::Role::TotalValue:
        write.style = inTotalRow ? stylesFor(cell).totalValue : stylesFor(cell).lineTotal;
        break;
    }
    double& width = widths[cell.column];
    if (cell.value.kind == CacheValue::Kind::Number) {
      width = std::max(width, double(ShownLength(cell.value.number)) + 1);
    } else if (cell.role == PivotCell::Role::ColumnItem || cell.role == PivotCell::Role::FieldName) {
      width = std::max(width, std::min(kMaxHeaderWord, double(LongestWord(write.value.toString())) + 2));
    } else if (cell.role != PivotCell::Role::Caption) {
      width = std::max(width, std::min(kMaxLabelWidth, double(write.value.toString().size()) + 2));
    }
    writes.push_back(std::move(write));
  }
  sheet.WriteCells(writes);

  // Each column at least as wide as the template made it.
  for (auto& [column, needed] : widths) {
    double width = needed;
    if (column >= firstValueColumn) width = std::max(width, kMinValueWidth);
    width = std::ceil(std::max(width, ColumnWidth(sheet, ColumnLetters(column))));
    needed = width;
    sheet.SetColumnWidth(ColumnLetters(column), width);
  }
  // The column captions wrap at words; their row is as high as the longest of them needs.
  int headerLines = 1;
  int headerRow = 0;
  for (const PivotCell& cell : layout.cells) {
    if (cell.role != PivotCell::Role::ColumnItem && cell.role != PivotCell::Role::FieldName) continue;
    headerRow = cell.row;
    headerLines = std::max(headerLines, WrappedLines(ItemLabel(cell.value), widths[cell.column] - 1));
  }
  if (headerRow > 0 && headerLines > 1) SetRowHeight(sheet, headerRow, kLineHeight * headerLines);

  // The print area: from the sheet's top left corner (the titles above the table) to the table's
  // end, or to the end of the template's own print area where that reaches further.
  const QString sheetName = workbook.SheetName(sheetIndex);
  RangeAddress area{sheetName, CellAddress{1, 1}, layout.location.last};
  const RangeAddress previous =
      ParseRangeAddress(workbook.SheetDefinedName(QStringLiteral("_xlnm.Print_Area"), sheetIndex));
  if (previous.IsValid()) {
    area.last.row = std::max(area.last.row, previous.last.row);
    area.last.column = std::max(area.last.column, previous.last.column);
  }
  workbook.SetSheetDefinedName(QStringLiteral("_xlnm.Print_Area"), sheetIndex, area.ToAbsoluteString());
}

}  // namespace tarno::workbook
