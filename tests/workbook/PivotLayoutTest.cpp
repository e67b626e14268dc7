// The tabular layout of a pivot table from its totals: the cells a refreshing reader shows, the
// line items that encode them in the table part, item order, subtotals and grand totals.
#include <gtest/gtest.h>

#include <QStringList>
#include <QVariant>
#include <map>

#include "workbook/PivotLayout.h"
#include "xlsx/PivotCacheRecords.h"
#include "xlsx/XlsxTestSupport.h"

namespace tarno::workbook {
namespace {
using namespace xlsx;

// Cache fields of the cases: three that can be lines, one for the columns, the summed one.
const QStringList kFieldNames = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                 QStringLiteral("COL"), QStringLiteral("V")};

// Every record value goes through this one conversion, both when it is added to a cache field and
// when it is summed. A test record's QVariant (text, number or null) therefore arrives as the same
// CacheValue kind in both places.
CacheValue Value(const QVariant& v) {
  return xlsx::test::ToCacheValue(v);
}

// The rendered cells within the table's location, one text line per row, cells joined by "|".
QStringList Grid(const PivotRendering& layout) {
  // The map is keyed by (row, column). Looking up a position the layout left empty yields an empty
  // QString, so empty cells show as nothing between two separators.
  std::map<std::pair<int, int>, QString> cells;
  for (const PivotCell& cell : layout.cells) {
    // Numbers are printed with 12 significant digits, so the sum 1.25 + 0.25 in the first case
    // reads "1.5". Other kinds print as their item label; the third case shows that the empty item
    // reads "(blank)".
    cells[{cell.row, cell.column}] = cell.value.kind == CacheValue::Kind::Number
                                         ? QString::number(cell.value.number, 'g', 12)
                                         : ItemLabel(cell.value);
  }
  QStringList lines;
  // The loop walks the whole inclusive location rectangle, not just the cells present, so every
  // table row and column gives a line or a slot even when it holds no cell.
  for (int row = layout.location.first.row; row <= layout.location.last.row; ++row) {
    QStringList line;
    for (int column = layout.location.first.column; column <= layout.location.last.column; ++column)
      line << cells[{row, column}];
    // An empty last cell leaves a trailing "|". For example, "x|p|1|1.5|" is the x/p/1 line, which
    // has a value under c1 and none under c2.
    lines << line.join(u'|');
  }
  return lines;
}

// A table over the cache fields above summing V as "Sum of V", with both grand totals.
PivotShape ShapeOf(const QList<int>& rowFields, const QList<int>& columnFields,
                   const std::vector<bool>& subtotals, CellAddress anchor) {
  PivotShape shape;
  shape.fieldNames = kFieldNames;
  shape.rowFields = rowFields;
  shape.columnFields = columnFields;
  // Field 4 is V, the fifth of kFieldNames. It is summed and is never a line or column field.
  shape.dataField = 4;
  shape.dataCaption = QStringLiteral("Sum of V");
  shape.subtotals = subtotals;
  // Both grand totals are on here. The first test overrides them per case after calling this.
  shape.rowGrandTotals = true;
  shape.columnGrandTotals = true;
  shape.anchor = anchor;
  return shape;
}

// Each case gives a table shape, its records, and three expected results: the Grid text, the row
// item XML and the column item XML.
struct Case {
  const char* name;
  QList<int> rowFields;
  QList<int> columnFields;
  std::vector<bool> subtotals;  // per row field
  bool rowGrandTotals;
  bool columnGrandTotals;
  bool descending;              // the first row field sorted descending
  QList<QVariantList> records;  // A, B, C, COL, V
  QStringList grid;
  std::string rowItems;
  std::string columnItems;
};

TEST(PivotLayout, LaysOutTablesAsARefreshingReaderShowsThem) {
  // The expected sums can be traced. x/p/1 under c1 gets 1.25 + 0.25 = 1.5. "x Total" under c1 is
  // 1.5 + 4 = 5.5. Grand Total under c2 is 2 + 8 = 10. In the row items, r counts the leading
  // fields a line shares with the line above, and t="default" marks a subtotal line. For example,
  // "||2||2" is <i r="2"><x v="1"/></i>. In the third case, the "no number" record adds nothing to
  // b, which stays at 1.
  const Case cases[] = {
      {"three line fields, subtotals on the two outer, a line of column totals",
       {0, 1, 2},
       {3},
       {true, true, false},
       true,
       false,
       false,
       {{"x", "p", "1", "c1", 1.25},
        {"x", "p", "2", "c2", 2.0},
        {"x", "q", "1", "c1", 4.0},
        {"y", "p", "1", "c2", 8.0},
        {"x", "p", "1", "c1", 0.25}},
       {"Sum of V|||COL|", "A|B|C|c1|c2", "x|p|1|1.5|", "||2||2", "|p Total||1.5|2", "|q|1|4|",
        "|q Total||4|", "x Total|||5.5|2", "y|p|1||8", "|p Total|||8", "y Total||||8",
        "Grand Total|||5.5|10"},
       "<i><x/><x/><x/></i><i r=\"2\"><x v=\"1\"/></i><i t=\"default\" r=\"1\"><x/></i>"
       "<i r=\"1\"><x v=\"1\"/><x/></i><i t=\"default\" r=\"1\"><x v=\"1\"/></i><i t=\"default\"><x/></i>"
       "<i><x v=\"1\"/><x/><x/></i><i t=\"default\" r=\"1\"><x/></i><i t=\"default\"><x v=\"1\"/></i>"
       "<i t=\"grand\"><x/></i>",
       "<i><x/></i><i><x v=\"1\"/></i>"},
      {"lines totalled across the columns, no line of column totals",
       {0},
       {3},
       {false},
       false,
       true,
       false,
       {{"b", QVariant(), QVariant(), "c2", 1.0},
        {"a", QVariant(), QVariant(), "c1", 2.0},
        {"b", QVariant(), QVariant(), "c1", -0.5}},
       {"Sum of V|COL||", "A|c1|c2|Grand Total", "a|2||2", "b|-0.5|1|0.5"},
       "<i><x/></i><i><x v=\"1\"/></i>",
       "<i><x/></i><i><x v=\"1\"/></i><i t=\"grand\"><x/></i>"},
      {"descending: texts before numbers, case ignored, the empty item last",
       {0},
       {},
       {false},
       true,
       true,
       true,
       {{"b", QVariant(), QVariant(), QVariant(), 1.0},
        {10, QVariant(), QVariant(), QVariant(), 2.0},
        {"A", QVariant(), QVariant(), QVariant(), 3.0},
        {QVariant(), QVariant(), QVariant(), QVariant(), 4.0},
        {2, QVariant(), QVariant(), QVariant(), 5.0},
        {"b", QVariant(), QVariant(), QVariant(), "no number"}},
       {"A|Sum of V", "b|1", "A|3", "10|2", "2|5", "(blank)|4", "Grand Total|15"},
       "<i><x/></i><i><x v=\"1\"/></i><i><x v=\"2\"/></i><i><x v=\"3\"/></i><i><x v=\"4\"/></i>"
       "<i t=\"grand\"><x/></i>",
       "<i/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CellAddress{3, 2} is row 3, column 2, which is why every case expects the location to start
    // at B3.
    PivotShape shape = ShapeOf(c.rowFields, c.columnFields, c.subtotals, CellAddress{3, 2});
    // The descending flags are indexed by cache field, not by row field. Row field 0 is field 0 in
    // every case, so only that flag comes from the case.
    shape.descending = {c.descending, false, false, false, false};
    shape.rowGrandTotals = c.rowGrandTotals;
    shape.columnGrandTotals = c.columnGrandTotals;
    // There is one cache field per entry of kFieldNames, in the same order. Record position f
    // therefore feeds field f.
    std::vector<CacheField> fields = {CacheField(true), CacheField(true), CacheField(true), CacheField(true),
                                      CacheField(false)};
    PivotTotals totals(shape);
    // Each of a record's five values is added to its field first. The returned item indexes,
    // together with the raw V value, are what the totals receive. V is also added to field 4, like
    // the others.
    for (const QVariantList& record : c.records) {
      std::vector<int> indexes;
      for (int f = 0; f < 5; ++f)
        indexes.push_back(fields[static_cast<size_t>(f)].Add(Value(record.value(f))));
      totals.Add(indexes, Value(record.value(4)));
    }
    const PivotRendering layout = LayOutPivot(shape, fields, totals);
    EXPECT_EQ(Grid(layout).join(u'\n').toStdString(), c.grid.join(u'\n').toStdString());
    EXPECT_EQ(layout.rowItemsXml, c.rowItems);
    EXPECT_EQ(layout.columnItemsXml, c.columnItems);
    EXPECT_EQ(layout.location.first.ToString(), QStringLiteral("B3"));
    // Each row field takes one label column before the values, so the data starts after as many
    // columns as there are row fields.
    EXPECT_EQ(layout.firstDataColumn, c.rowFields.size());
    // Without column fields, only the caption line sits above the data. With column fields, a
    // second line of column item labels is added, as the second lines of the first two grids show.
    EXPECT_EQ(layout.firstDataRow, c.columnFields.isEmpty() ? 1 : 2);
    // In the first case, the location spans rows 3 to 14, which is 12 lines. Subtracting the 2
    // header rows leaves 10, the number of <i> elements in its row items.
    EXPECT_EQ(layout.rowItemCount,
              layout.location.last.row - layout.location.first.row + 1 - layout.firstDataRow);
  }
}

// Values of items with a format of their own: the item's lines or column, and the totals of that
// item alone, take its format ("n"); totals across items keep the data field's ("-").
TEST(PivotLayout, ItemFormatsReachTheValuesAndTotalsOfTheirItemOnly) {
  // In the expected formats, a number is the format id of that value, "-" means a negative id (the
  // data field's own format), and an empty slot means the cell holds no number.
  const struct {
    const char* name;
    QList<int> rowFields;
    QList<int> columnFields;
    std::vector<bool> subtotals;
    int formatField;
    std::map<QString, int> itemFormats;  // item label -> number format id
    QStringList formats;                 // per table row, per column: the value's format
  } cases[] = {
      {"by column: each column and its total below",
       {0},
       {3},
       {false},
       3,
       {{"c1", 1}},
       {"|||", "|||", "|1|-|-", "|1||-", "|1|-|-"}},
      {"by the outer line field: its lines and its subtotal",
       {0, 1},
       {},
       {true, false},
       0,
       {{"x", 2}},
       {"||", "||2", "||2", "||2", "||-", "||-", "||-"}},
      {"by the inner line field: its lines, not the subtotals of the outer groups",
       {0, 1},
       {},
       {true, false},
       1,
       {{"p", 2}},
       {"||", "||2", "||-", "||-", "||2", "||-", "||-"}},
  };
  // x/p, x/q, y/p in columns c1 and c2.
  const QList<QVariantList> records = {{"x", "p", QVariant(), "c1", 1.0},
                                       {"x", "q", QVariant(), "c2", 2.0},
                                       {"y", "p", QVariant(), "c1", 4.0}};
  // All three cases use the same three records. Only the line and column fields and the field that
  // carries item formats change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // CellAddress{1, 1} anchors the table at A1, so each expected format grid starts with the
    // table's first row.
    PivotShape shape = ShapeOf(c.rowFields, c.columnFields, c.subtotals, CellAddress{1, 1});
    std::vector<CacheField> fields = {CacheField(true), CacheField(true), CacheField(true), CacheField(true),
                                      CacheField(false)};
    PivotTotals totals(shape);
    for (const QVariantList& record : records) {
      std::vector<int> indexes;
      for (int f = 0; f < 5; ++f)
        indexes.push_back(fields[static_cast<size_t>(f)].Add(Value(record.value(f))));
      totals.Add(indexes, Value(record.value(4)));
    }
    // The format field is set only after the totals are built, but before LayOutPivot reads it.
    shape.formatField = c.formatField;
    // Items() lists a field's values in the order they were first added. For COL that is c1 and
    // then c2, so c1 gets place 0.
    const std::vector<CacheValue>& items = fields[static_cast<size_t>(c.formatField)].Items();
    for (size_t i = 0; i < items.size(); ++i) {
      const auto found = c.itemFormats.find(ItemLabel(items[i]));
      // Formats are keyed by item place in the field, not by label. Items with no entry in
      // itemFormats keep the data field's format.
      if (found != c.itemFormats.end()) shape.itemNumberFormats[static_cast<int>(i)] = found->second;
    }
    const PivotRendering layout = LayOutPivot(shape, fields, totals);
    std::map<std::pair<int, int>, QString> cells;
    for (const PivotCell& cell : layout.cells) {
      // Only numeric cells are recorded, so label cells appear as empty slots in the format grid.
      if (cell.value.kind != CacheValue::Kind::Number) continue;
      cells[{cell.row, cell.column}] =
          cell.numberFormatId < 0 ? QStringLiteral("-") : QString::number(cell.numberFormatId);
    }
    QStringList grid;
    for (int row = layout.location.first.row; row <= layout.location.last.row; ++row) {
      QStringList line;
      for (int column = layout.location.first.column; column <= layout.location.last.column; ++column)
        line << cells[{row, column}];
      grid << line.join(u'|');
    }
    // On a mismatch, the rendered values are printed too, so each format slot can be matched to
    // its cell.
    EXPECT_EQ(grid.join(u'\n').toStdString(), c.formats.join(u'\n').toStdString())
        << Grid(layout).join(u'\n').toStdString();
  }
}

}  // namespace
}  // namespace tarno::workbook
