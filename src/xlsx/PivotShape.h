// What a pivot table definition states about the table it shows (PivotShape), and the table laid
// out over its cache's records (PivotRendering): the item orders, the line and column item lists
// and the location that the definition records, and the cells that a sheet shows.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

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

}  // namespace tarno::xlsx
