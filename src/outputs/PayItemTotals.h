// The totals of the mapped pay items per period, as the variance and year-to-date workbooks show
// them on their summary sheet: one row per EXCELMAP item that has an amount field in RP_HTRX, in the
// order of the workbook's columns (ITEM;ITEMTYPE;PAYITEM), one total per period of the range. The
// sums run over the RP_HTRX rows of employees that EMPLOYEE has, the rows the first sheet lists.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "base/Currency.h"
#include "db/Query.h"
#include "db/Table.h"

namespace tarno::outputs {

struct PayItemTotal {
  QString payItem;  // PAYITEM
  QString descr;    // DESCR, the column's caption
  QString group;    // ITEM: "" for the gross and nett wage totals, "A", "CPFWAGE", "NONCPFWAGE", "Z"
  QString column;   // EXCEL_COL
  QString fieldName;
  QVector<Currency> totals;  // one per period of PayItemTotals::periods
};

struct PayItemTotals {
  QStringList periods;  // CCYYMM, every month from the first to the last
  QVector<PayItemTotal> items;
  // The largest amount shown for the column, as a magnitude: the widest figure it must fit.
  Currency Largest(const QString& column) const;
  bool IsEmpty() const { return items.isEmpty(); }
};

// Every month from periodFrom to periodTo (CCYYMM); empty when the range is not two such periods in
// order.
QStringList PeriodsOfRange(const QString& periodFrom, const QString& periodTo);

// Reads the totals with one statement through sumQuery; excelMap is reopened and left ordered by
// PAYITEM. Items without a column or without a field that RP_HTRX has are not listed.
PayItemTotals ReadPayItemTotals(db::Table& excelMap, db::Query& sumQuery, const QString& periodFrom,
                                const QString& periodTo);

}  // namespace tarno::outputs
