// What a pivot table shows once its cache holds records: the sums of its data field gathered while
// the records stream (PivotTotals), and the lines, item orders and cells that a reader lays out from
// them when it refreshes the table (LayOutPivot), in tabular form: one column per row field, outer
// labels on the first line of their group, subtotals below each group, the grand total last.
// Order of use: PivotTotals::Add for every record, then LayOutPivot once.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "base/Currency.h"
#include "xlsx/CellReference.h"
#include "xlsx/PivotCacheRecords.h"

namespace tarno::xlsx {

// The parts of a pivot table definition that decide what it shows.
struct PivotShape {
  QStringList fieldNames;         // the cache's field names, shown as the fields' captions
  QList<int> rowFields;           // cache field indexes, outermost first; at least one
  QList<int> columnFields;        // none or one cache field index
  int dataField = -1;             // the summed cache field
  QString dataCaption;            // "Sum of AMOUNT"
  int dataNumberFormatId = 0;     // the values' number format (0: General)
  std::vector<bool> subtotals;    // per row field position: a subtotal line below each group
  std::vector<bool> descending;   // per cache field: items sorted descending instead of ascending
  bool rowGrandTotals = true;     // a grand total line at the bottom (the total of each column)
  bool columnGrandTotals = true;  // a grand total column at the right (the total of each line)
  QString grandTotalCaption = QStringLiteral("Grand Total");
  CellAddress anchor;  // top left cell of the table
  // Values of some items of one axis field in number formats of their own: the field (-1: none)
  // and, per shared item index, the format id. Such an item's lines (or column), its subtotals
  // and its total take the item's format; totals across items keep dataNumberFormatId.
  int formatField = -1;
  std::map<int, int> itemNumberFormats;
};

// The sums of the data field per line tuple and column item, exact in ten-thousandths.
class PivotTotals {
 public:
  explicit PivotTotals(const PivotShape& shape);
  // itemIndexes: every cache field's shared item index for one record (-1 where not shared).
  void Add(const std::vector<int>& itemIndexes, const CacheValue& dataValue);
  bool IsEmpty() const { return m_cells.empty(); }

  struct Sum {
    Currency total;
    bool any = false;  // a record fell here; a cell without records stays empty
    void Add(Currency amount) {
      total += amount;
      any = true;
    }
  };
  // Row tuple (shared item indexes of the row fields) -> column item (-1 without a column field) -> sum.
  const std::map<std::vector<int>, std::map<int, Sum>>& Cells() const { return m_cells; }

 private:
  PivotShape m_shape;
  std::vector<int> m_key;
  std::map<std::vector<int>, std::map<int, Sum>> m_cells;
};

// One cell of the rendered table.
struct PivotCell {
  enum class Role { Caption, FieldName, ColumnItem, RowItem, Value, TotalLabel, TotalValue };
  int row = 0;     // 1-based sheet row
  int column = 0;  // 1-based sheet column
  Role role = Role::Value;
  CacheValue value;  // Text or Number
  int numberFormatId =
      -1;  // a value's format of its own (PivotShape::itemNumberFormats); -1: the data field's
};

struct PivotRendering {
  // Per axis cache field: its shared item indexes in the order the table shows them.
  std::map<int, std::vector<int>> itemOrder;
  std::string rowItemsXml;  // the <i> elements of rowItems
  int rowItemCount = 0;
  std::string columnItemsXml;  // the <i> elements of colItems
  int columnItemCount = 0;
  RangeAddress location;                                          // the table's cells, header rows included
  int firstHeaderRow = 1, firstDataRow = 2, firstDataColumn = 1;  // offsets within location
  int labelColumns = 0;                                           // columns of row labels
  std::vector<PivotCell> cells;                                   // in row order, left to right
};

// Lays the table out as a refreshing reader does. fields: the cache's fields, whose shared items
// the row and column fields must have.
PivotRendering LayOutPivot(const PivotShape& shape, const std::vector<CacheField>& fields,
                           const PivotTotals& totals);

// The text a reader shows for a shared item: the text itself, "(blank)" for an empty value.
QString ItemLabel(const CacheValue& item);

}  // namespace tarno::xlsx
