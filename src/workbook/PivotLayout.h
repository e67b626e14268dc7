// What a pivot table shows once its cache holds records: the sums of its data field gathered while
// the records stream (PivotTotals), and the lines, item orders and cells that a reader lays out from
// them when it refreshes the table (LayOutPivot), in tabular form: one column per row field, outer
// labels on the first line of their group, subtotals below each group, the grand total last.
// Order of use: PivotTotals::Add for every record, then LayOutPivot once.
#pragma once

#include <QString>
#include <map>
#include <vector>

#include "base/Currency.h"
#include "xlsx/PivotCacheRecords.h"
#include "xlsx/PivotShape.h"

namespace tarno::workbook {

// The sums of the data field per line tuple and column item, exact in ten-thousandths.
class PivotTotals {
 public:
  explicit PivotTotals(const xlsx::PivotShape& shape);
  // itemIndexes: every cache field's shared item index for one record (-1 where not shared).
  void Add(const std::vector<int>& itemIndexes, const xlsx::CacheValue& dataValue);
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
  xlsx::PivotShape m_shape;
  std::vector<int> m_key;
  std::map<std::vector<int>, std::map<int, Sum>> m_cells;
};

// Lays the table out as a refreshing reader does. fields: the cache's fields, whose shared items
// the row and column fields must have.
xlsx::PivotRendering LayOutPivot(const xlsx::PivotShape& shape, const std::vector<xlsx::CacheField>& fields,
                                 const PivotTotals& totals);

// The text a reader shows for a shared item: the text itself, "(blank)" for an empty value.
QString ItemLabel(const xlsx::CacheValue& item);

}  // namespace tarno::workbook
