// Pivot totals and their tabular layout. The line and column item lists follow the pivot table
// part's encoding: each <i> names, from its r-th field on, the positions of its items in the fields'
// item lists; r counts the leading fields repeated from the line before.
#include "workbook/PivotLayout.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarno::workbook {

using namespace xlsx;

namespace {

// The order a reader sorts items in ascending order: numbers and dates first (by value), then texts
// without regard to case, then booleans, blanks last.
int KindRank(CacheValue::Kind kind) {
  // KindRank falls through to this only when kind holds a value outside the listed enumerators,
  // and ranks it with blanks.
  switch (kind) {
    case CacheValue::Kind::Number:
    case CacheValue::Kind::Date:
      return 0;
    case CacheValue::Kind::Text:
      return 1;
    case CacheValue::Kind::Boolean:
      return 2;
    case CacheValue::Kind::Blank:
      return 3;
  }
  return 3;
}

// A strict ordering built on KindRank. Numbers and dates share rank 0, so a number and a date are
// compared by their number fields like two numbers.
bool ItemLess(const CacheValue& a, const CacheValue& b) {
  const int ra = KindRank(a.kind);
  const int rb = KindRank(b.kind);
  if (ra != rb) return ra < rb;
  switch (a.kind) {
    case CacheValue::Kind::Number:
    case CacheValue::Kind::Date:
    case CacheValue::Kind::Boolean:
      return a.number < b.number;
    case CacheValue::Kind::Text: {
      const QString ta = QString::fromUtf8(a.text.data(), static_cast<qsizetype>(a.text.size()));
      const QString tb = QString::fromUtf8(b.text.data(), static_cast<qsizetype>(b.text.size()));
      const int folded = ta.compare(tb, Qt::CaseInsensitive);
      // The text is first compared without regard to case, and an exact comparison breaks ties so
      // the order stays fixed. "apple" precedes "Banana"; "ABC" and "abc" fold equal, and 'A' (65)
      // below 'a' (97) puts "ABC" first.
      return folded != 0 ? folded < 0 : ta < tb;
    }
    case CacheValue::Kind::Blank:
      // All blanks compare equal, so neither is less and the ordering stays strict.
      return false;
  }
  return false;
}

// Writes one <i> element. A null type omits t, a zero count omits r, and position 0 is written as
// the bare <x/>. For example, type "default" with repeated 1 and positions {3} gives <i
// t="default" r="1"><x v="3"/></i>.
void AppendItemLine(std::string& out, const char* type, int repeated, const std::vector<int>& positions) {
  out += "<i";
  if (type) {
    out += " t=\"";
    out += type;
    out += '"';
  }
  if (repeated > 0) {
    out += " r=\"";
    out += std::to_string(repeated);
    out += '"';
  }
  out += '>';
  for (int position : positions) {
    if (position == 0) {
      out += "<x/>";
    } else {
      out += "<x v=\"";
      out += std::to_string(position);
      out += "\"/>";
    }
  }
  out += "</i>";
}

CacheValue TextValue(const QString& text) {
  CacheValue value;
  value.kind = CacheValue::Kind::Text;
  const QByteArray utf8 = text.toUtf8();
  value.text.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
  return value;
}

// Cells carry sums as doubles; the Currency additions have all happened before this conversion.
CacheValue NumberValue(Currency amount) {
  CacheValue value;
  value.kind = CacheValue::Kind::Number;
  value.number = amount.ToDouble();
  return value;
}

// Sums per column position and the line's total.
struct LineSums {
  std::vector<PivotTotals::Sum> columns;
  PivotTotals::Sum total;
  // Add expects other to have at least as many columns. It adds only columns that received
  // records, so a column that had none keeps any false and later gets no cell.
  explicit LineSums(size_t columnCount = 0) : columns(columnCount) {}
  void Add(const LineSums& other) {
    for (size_t c = 0; c < columns.size(); ++c) {
      if (other.columns[c].any) columns[c].Add(other.columns[c].total);
    }
    if (other.total.any) total.Add(other.total.total);
  }
};

}  // namespace

QString ItemLabel(const CacheValue& item) {
  switch (item.kind) {
    case CacheValue::Kind::Blank:
      return QStringLiteral("(blank)");
    case CacheValue::Kind::Boolean:
      return item.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CacheValue::Kind::Number:
      // Shortest form that reads back to the same double, so 3 shows as "3" and 2.5 as "2.5".
      return QString::number(item.number, 'g', QLocale::FloatingPointShortest);
    case CacheValue::Kind::Date: {
      // "YYYY-MM-DDT..." shown day first, as the workbooks show dates.
      const QString iso = QString::fromLatin1(item.text.data(), static_cast<qsizetype>(item.text.size()));
      // Picks day, month and year out of fixed offsets, turning "YYYY-MM-DD..." into "DD/MM/YYYY".
      // A text shorter than ten characters gives empty or partial pieces.
      return iso.mid(8, 2) + u'/' + iso.mid(5, 2) + u'/' + iso.left(4);
    }
    case CacheValue::Kind::Text:
      return QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size()));
  }
  return {};
}

PivotTotals::PivotTotals(const PivotShape& shape) : m_shape(shape) {
  // m_key is sized once to the number of row fields and refilled by each Add as the lookup key.
  m_key.resize(static_cast<size_t>(shape.rowFields.size()));
}

// itemIndexes is indexed by cache field number, so it must cover every row and column field the
// shape names. The key lists the row fields in the shape's order.
void PivotTotals::Add(const std::vector<int>& itemIndexes, const CacheValue& dataValue) {
  for (qsizetype p = 0; p < m_shape.rowFields.size(); ++p)
    m_key[static_cast<size_t>(p)] = itemIndexes[static_cast<size_t>(m_shape.rowFields[p])];
  // Only the first column field is used; without one, every record goes to column -1.
  const int column =
      m_shape.columnFields.isEmpty() ? -1 : itemIndexes[static_cast<size_t>(m_shape.columnFields.first())];
  // Sums as a reader's Sum takes them: numbers count, other values add nothing.
  Currency amount;
  // Non-numbers and non-finite numbers add a zero amount but still mark the cell as holding a
  // record. Numbers are rounded to the nearest Currency unit, kScale units to one whole.
  if (dataValue.kind == CacheValue::Kind::Number && std::isfinite(dataValue.number))
    amount = Currency::FromUnits(std::llround(dataValue.number * static_cast<double>(Currency::kScale)));
  auto found = m_cells.find(m_key);
  if (found == m_cells.end()) found = m_cells.emplace(m_key, std::map<int, Sum>()).first;
  // operator[] creates a zero Sum the first time a column item appears for this tuple.
  found->second[column].Add(amount);
}

PivotRendering LayOutPivot(const PivotShape& shape, const std::vector<CacheField>& fields,
                           const PivotTotals& totals) {
  PivotRendering out;
  const int k = static_cast<int>(shape.rowFields.size());
  const bool hasColumnField = !shape.columnFields.isEmpty();

  // Item orders: every item of an axis field, sorted; position = place in that order.
  std::map<int, std::vector<int>> positionOf;  // field -> shared index -> position
  // Sorts a field's shared item indexes into display order. itemOrder gets that order, and
  // positionOf gets its inverse. For example, items {"b", "A", blank} sort to {1, 0, 2}, so the
  // positions are {1, 0, 2}.
  auto order = [&](int field) {
    const std::vector<CacheValue>& items = fields[static_cast<size_t>(field)].Items();
    std::vector<int> sorted(items.size());
    for (size_t i = 0; i < items.size(); ++i) sorted[i] = static_cast<int>(i);
    const bool descending =
        static_cast<size_t>(field) < shape.descending.size() && shape.descending[static_cast<size_t>(field)];
    // A stable sort keeps items that compare equal, such as several blanks, in cache order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
      const CacheValue& x = items[static_cast<size_t>(a)];
      const CacheValue& y = items[static_cast<size_t>(b)];
      // Blanks stay last either way.
      if (descending && x.kind != CacheValue::Kind::Blank && y.kind != CacheValue::Kind::Blank)
        return ItemLess(y, x);
      return ItemLess(x, y);
    });
    std::vector<int> position(items.size());
    for (size_t p = 0; p < sorted.size(); ++p) position[static_cast<size_t>(sorted[p])] = static_cast<int>(p);
    out.itemOrder[field] = sorted;
    positionOf[field] = position;
  };
  for (int field : shape.rowFields) order(field);
  for (int field : shape.columnFields) order(field);

  // Columns: the column field's items in order (one column without a column field).
  std::vector<int> columnItems;  // shared indexes in column order
  if (hasColumnField) {
    columnItems = out.itemOrder[shape.columnFields.first()];
  } else {
    // A single column keyed -1 matches the column key that Add uses when there is no column field.
    columnItems = {-1};
  }
  const size_t columnCount = columnItems.size();
  std::vector<size_t> columnPositionOfItem;
  if (hasColumnField) {
    // Inverse of columnItems: the shared index of a column item gives its column, which is also
    // its sorted position.
    columnPositionOfItem.resize(columnItems.size());
    for (size_t c = 0; c < columnItems.size(); ++c)
      columnPositionOfItem[static_cast<size_t>(columnItems[c])] = c;
  }

  // Lines: the row tuples as positions, sorted.
  struct DataLine {
    std::vector<int> positions;
    std::vector<int> items;
    LineSums sums;
  };
  std::vector<DataLine> lines;
  lines.reserve(totals.Cells().size());
  // Each distinct row tuple from the totals becomes one data line. Its sums are spread over
  // columns, and all of its columns also accumulate into the line total.
  for (const auto& [tuple, columns] : totals.Cells()) {
    DataLine line;
    line.items = tuple;
    line.positions.resize(tuple.size());
    for (int p = 0; p < k; ++p)
      line.positions[static_cast<size_t>(p)] =
          positionOf[shape.rowFields[p]][static_cast<size_t>(tuple[static_cast<size_t>(p)])];
    line.sums = LineSums(columnCount);
    for (const auto& [item, sum] : columns) {
      const size_t c = hasColumnField ? columnPositionOfItem[static_cast<size_t>(item)] : 0;
      line.sums.columns[c].Add(sum.total);
      line.sums.total.Add(sum.total);
    }
    lines.push_back(std::move(line));
  }
  // Lexicographic order of the position vectors nests lines by the outer field first; for example,
  // {0,2} comes before {1,0}.
  std::sort(lines.begin(), lines.end(),
            [](const DataLine& a, const DataLine& b) { return a.positions < b.positions; });

  // With a column field there is a caption row above the row of field names and column items;
  // without one a single header row holds both.
  const int headerRows = hasColumnField ? 2 : 1;
  const int firstLineRow = shape.anchor.row + headerRows;
  const int firstValueColumn = shape.anchor.column + k;
  const bool grandColumn = hasColumnField && shape.columnGrandTotals;
  const int valueColumns = static_cast<int>(columnCount) + (grandColumn ? 1 : 0);
  auto labelOf = [&](int field, int item) {
    return fields[static_cast<size_t>(field)].Items()[static_cast<size_t>(item)];
  };
  // Number items stay numbers so the sheet keeps them numeric; any other kind becomes its label
  // text.
  auto itemCell = [&](int row, int column, PivotCell::Role role, const CacheValue& item) {
    PivotCell cell;
    cell.row = row;
    cell.column = column;
    cell.role = role;
    if (item.kind == CacheValue::Kind::Number) {
      cell.value = item;
    } else {
      cell.value = TextValue(ItemLabel(item));
    }
    out.cells.push_back(std::move(cell));
  };
  auto textCell = [&](int row, int column, PivotCell::Role role, const QString& text) {
    out.cells.push_back({row, column, role, TextValue(text)});
  };
  // Items with a number format of their own: by column, or by the line's item of a row field.
  auto itemFormat = [&](int item) {
    // Keyed by shared item index alone, and -1 means the item has no format of its own.
    const auto found = shape.itemNumberFormats.find(item);
    return found == shape.itemNumberFormats.end() ? -1 : found->second;
  };
  std::vector<int> columnFormats(columnCount, -1);
  if (hasColumnField && shape.formatField == shape.columnFields.first()) {
    for (size_t c = 0; c < columnCount; ++c) columnFormats[c] = itemFormat(columnItems[c]);
  }
  // Evaluates to -1 when the format field is not a row field, which turns off per-line formats
  // below.
  const int formatPosition = static_cast<int>(shape.rowFields.indexOf(shape.formatField));
  // Only columns that received records get a cell. A line's format overrides the column's. The
  // grand column takes only the line's format, which may be -1.
  auto valueCells = [&](int row, const LineSums& sums, PivotCell::Role role, int lineFormat) {
    for (size_t c = 0; c < columnCount; ++c) {
      if (sums.columns[c].any)
        out.cells.push_back({row, firstValueColumn + static_cast<int>(c), role,
                             NumberValue(sums.columns[c].total),
                             lineFormat >= 0 ? lineFormat : columnFormats[c]});
    }
    if (grandColumn && sums.total.any)
      out.cells.push_back({row, firstValueColumn + static_cast<int>(columnCount), PivotCell::Role::TotalValue,
                           NumberValue(sums.total.total), lineFormat});
  };

  // Header rows.
  const int r0 = shape.anchor.row;
  const int c0 = shape.anchor.column;
  // Gives empty text when the shape holds no name for the field.
  auto fieldName = [&](int field) { return shape.fieldNames.value(field); };
  if (hasColumnField) {
    textCell(r0, c0, PivotCell::Role::Caption, shape.dataCaption);
    textCell(r0, firstValueColumn, PivotCell::Role::Caption, fieldName(shape.columnFields.first()));
    for (int p = 0; p < k; ++p)
      textCell(r0 + 1, c0 + p, PivotCell::Role::FieldName, fieldName(shape.rowFields[p]));
    for (size_t c = 0; c < columnCount; ++c)
      itemCell(r0 + 1, firstValueColumn + static_cast<int>(c), PivotCell::Role::ColumnItem,
               labelOf(shape.columnFields.first(), columnItems[c]));
    if (grandColumn)
      textCell(r0 + 1, firstValueColumn + static_cast<int>(columnCount), PivotCell::Role::ColumnItem,
               shape.grandTotalCaption);
  } else {
    for (int p = 0; p < k; ++p)
      textCell(r0, c0 + p, PivotCell::Role::FieldName, fieldName(shape.rowFields[p]));
    textCell(r0, firstValueColumn, PivotCell::Role::Caption, shape.dataCaption);
  }

  // Lines, with a subtotal line closing each group of an outer field that shows subtotals.
  std::vector<LineSums> groups(static_cast<size_t>(k), LineSums(columnCount));
  std::vector<int> groupItem(static_cast<size_t>(k), -1);  // shared index of each open group
  std::vector<int> groupPosition(static_cast<size_t>(k), 0);
  int row = firstLineRow;
  // The innermost level never has a subtotal, since each of its groups is a single line.
  auto hasSubtotal = [&](int p) {
    return p < k - 1 && static_cast<size_t>(p) < shape.subtotals.size() &&
           shape.subtotals[static_cast<size_t>(p)];
  };
  // Writes a subtotal line for each level from k-2 down to from that shows subtotals. Inner totals
  // come out first, so they sit above the total of their enclosing group.
  auto closeGroups = [&](int from) {  // closes levels k-2 .. from, innermost first
    for (int p = k - 2; p >= from; --p) {
      if (!hasSubtotal(p)) continue;
      AppendItemLine(out.rowItemsXml, "default", p, {groupPosition[static_cast<size_t>(p)]});
      ++out.rowItemCount;
      const CacheValue& item = labelOf(shape.rowFields[p], groupItem[static_cast<size_t>(p)]);
      textCell(row, c0 + p, PivotCell::Role::TotalLabel, ItemLabel(item) + QStringLiteral(" Total"));
      // A group's subtotal is of one item of the format field when that field is this one or outer.
      const int groupFormat = formatPosition >= 0 && formatPosition <= p
                                  ? itemFormat(groupItem[static_cast<size_t>(formatPosition)])
                                  : -1;
      valueCells(row, groups[static_cast<size_t>(p)], PivotCell::Role::TotalValue, groupFormat);
      ++row;
    }
  };
  LineSums grand(columnCount);
  for (size_t i = 0; i < lines.size(); ++i) {
    const DataLine& line = lines[i];
    // repeated counts the leading positions shared with the previous line. Those labels are not
    // written again, and their groups stay open. With k=3, a previous line {0,1,2} followed by
    // {0,3,0} gives repeated 1, closes level 1 and reopens levels 1 and 2. The tuples are distinct
    // map keys and positions are one-to-one, so repeated stays below k.
    int repeated = 0;
    if (i > 0) {
      const std::vector<int>& previous = lines[i - 1].positions;
      while (repeated < k &&
             previous[static_cast<size_t>(repeated)] == line.positions[static_cast<size_t>(repeated)])
        ++repeated;
      closeGroups(repeated);
    }
    for (int p = repeated; p < k; ++p) {
      groups[static_cast<size_t>(p)] = LineSums(columnCount);
      groupItem[static_cast<size_t>(p)] = line.items[static_cast<size_t>(p)];
      groupPosition[static_cast<size_t>(p)] = line.positions[static_cast<size_t>(p)];
    }
    // The item line lists only the positions from repeated on, and r tells a reader how many it
    // reuses.
    AppendItemLine(out.rowItemsXml, nullptr, repeated,
                   std::vector<int>(line.positions.begin() + repeated, line.positions.end()));
    ++out.rowItemCount;
    for (int p = repeated; p < k; ++p)
      itemCell(row, c0 + p, PivotCell::Role::RowItem,
               labelOf(shape.rowFields[p], line.items[static_cast<size_t>(p)]));
    valueCells(row, line.sums, PivotCell::Role::Value,
               formatPosition >= 0 ? itemFormat(line.items[static_cast<size_t>(formatPosition)]) : -1);
    ++row;
    // Every level's sums take the line, including the levels left open, so that each group's
    // subtotal covers all of its lines.
    for (int p = 0; p < k; ++p) groups[static_cast<size_t>(p)].Add(line.sums);
    grand.Add(line.sums);
  }
  // After the last line, every group still open is closed, level 0 included; nothing is closed
  // when there are no lines.
  if (!lines.empty()) closeGroups(0);
  if (shape.rowGrandTotals) {
    AppendItemLine(out.rowItemsXml, "grand", 0, {0});
    ++out.rowItemCount;
    textCell(row, c0, PivotCell::Role::TotalLabel, shape.grandTotalCaption);
    // -1 lets each value column fall back to its column format, and the grand column to none.
    valueCells(row, grand, PivotCell::Role::TotalValue, -1);
    ++row;
  }

  // Column items.
  if (hasColumnField) {
    for (size_t c = 0; c < columnCount; ++c) {
      // Columns are in sorted order, so column c holds the item at position c.
      AppendItemLine(out.columnItemsXml, nullptr, 0, {static_cast<int>(c)});
      ++out.columnItemCount;
    }
    if (grandColumn) {
      AppendItemLine(out.columnItemsXml, "grand", 0, {0});
      ++out.columnItemCount;
    }
  } else {
    // Without a column field, the single value column is one empty item.
    out.columnItemsXml = "<i/>";
    out.columnItemCount = 1;
  }

  // These offsets count from the table's top left corner, not from the sheet's.
  out.labelColumns = k;
  out.firstHeaderRow = 1;
  out.firstDataRow = headerRows;
  out.firstDataColumn = k;
  out.location.first = shape.anchor;
  // row has passed the last line written, and the last column covers the grand column when there
  // is one.
  out.location.last = CellAddress{qMax(row - 1, firstLineRow - 1), firstValueColumn + valueColumns - 1};
  // Cells were produced header first and totals interleaved; sorting puts them in reading order,
  // row then column.
  std::stable_sort(out.cells.begin(), out.cells.end(), [](const PivotCell& a, const PivotCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return out;
}

}  // namespace tarno::workbook
