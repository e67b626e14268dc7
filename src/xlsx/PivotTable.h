// Pivot table parts ("xl/pivotTables/pivotTable1.xml"): finding the tables of a cache, emptying their
// item lists when the cache is emptied, and creating a pivot table with its cache for the templates.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <pugixml.hpp>

#include "xlsx/CellReference.h"
#include "xlsx/PivotShape.h"

namespace tarno::xlsx {

class Package;
class Workbook;

class PivotTableDefinition {
 public:
  PivotTableDefinition(Package& package, const QString& partName);

  // The pivot table parts whose relationships point to the cache definition cachePart.
  static QStringList PartsUsingCache(const Package& package, const QString& cachePart);

  const QString& PartName() const { return m_partName; }
  QString Name() const;
  QList<int> RowFields() const;     // cache field indexes; -2 stands for the data values
  QList<int> ColumnFields() const;  // as RowFields
  QList<int> DataFields() const;
  RangeAddress Location() const;  // the cells the table covers

  // Makes the table consistent with a cache without records: every field's item list holds only its
  // default (subtotal) item, row and column item lists only the grand total, page fields select no
  // item. Office suites rebuild the items when they refresh the cache.
  void ClearItems();

  // What the table shows, when it is a table this layer can lay out: one summed data field, one or
  // more row fields in tabular form, at most one column field, no page fields, filters, hidden items
  // or subtotals other than the default. Otherwise nullopt, with the reason in *reason.
  // cacheFieldNames: the cache's field names, in order.
  std::optional<PivotShape> Shape(const QStringList& cacheFieldNames, QString* reason) const;
  // Writes the laid-out table: each axis field's items in the shown order (sorted as shown, so that
  // a refresh keeps the order), the line and column item lists, and the location.
  void ApplyLayout(const PivotShape& shape, const PivotRendering& layout);
  // States the number formats of the values of some items of an axis field (the item's lines or
  // column, with their totals), by differential format index per shared item index, so that a
  // refreshing reader formats them the same. Formats the table had for that field's items go first:
  // they name items by their old places. Call after ApplyLayout, which decides those places.
  void SetItemFormats(int field, const PivotRendering& layout, const std::map<int, int>& dxfOfItem);
  void Save();

 private:
  Package& m_package;
  QString m_partName;
  pugi::xml_document m_doc;
};

// A pivot table to create over a named source range, for building templates.
struct PivotTableLayout {
  QString sheetName;                          // the existing worksheet that shows the table
  QString anchorCell = QStringLiteral("A3");  // top left cell of the table
  QString tableName = QStringLiteral("PivotTable1");
  QString sourceName;             // defined name of the source range, e.g. "SourceRange"
  QStringList fieldNames;         // the source's header texts, in column order
  QList<int> rowFields;           // indexes into fieldNames, outermost first
  QList<int> columnFields;        // indexes into fieldNames
  int dataField = -1;             // summed field
  QString dataCaption;            // "Sum of AMOUNT"
  int dataNumberFormatId = 4;     // "#,##0.00"
  bool rowGrandTotals = true;     // the grand total line at the bottom (each column's total)
  bool columnGrandTotals = true;  // the grand total column at the right (each line's total)
  QList<int> subtotalFields;      // row fields (indexes into fieldNames) with a subtotal below each group
};

// Adds a pivot cache (no records, refreshed on load) and a pivot table in tabular form, its items
// sorted ascending, as the layout describes.
void AddPivotTable(Workbook& workbook, const PivotTableLayout& layout);

}  // namespace tarno::xlsx
