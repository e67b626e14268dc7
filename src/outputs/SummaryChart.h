// The chart of the company summary workbook (pay items by period): the totals of the main pay items
// that payroll staff compare month by month (gross wage, basic, nett wage, employer and employee
// CPF), on a sheet "Chart" of their own as a small table and a column chart over it. The figures
// come from the report records themselves, not from the pivot's cells, so that the chart shows the
// same whether or not a reader refreshes the pivot.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include "base/Currency.h"
#include "db/Dataset.h"
#include "xlsx/Workbook.h"

namespace tarno::outputs {

// The main pay items: report pay code and the caption the chart gives it.
struct MainPayItem {
  const char* payCode;
  const char* caption;
};
extern const MainPayItem kMainPayItems[5];

struct MainPayItemTotals {
  QStringList periods;                         // CCYYMM, ascending
  QMap<QString, QVector<Currency>> byPayCode;  // pay code -> total per period
  bool IsEmpty() const { return periods.isEmpty(); }
};

// Adds AMOUNT of every record of a main pay item to its period's total. The dataset is read from
// its first record (fields PERIOD, PAYCODE and AMOUNT) and left after its last.
MainPayItemTotals SumMainPayItems(db::Dataset& records);

// Adds the sheet "Chart" (table at A4, chart below it) to the saved workbook and saves it again in
// place. Nothing is added when there are no periods.
void AddMainPayItemsChart(const QString& workbookPath, const MainPayItemTotals& totals, const QString& title);
// The same on a workbook already open; the caller saves it.
void AddMainPayItemsChart(xlsx::Workbook& workbook, const MainPayItemTotals& totals, const QString& title);

}  // namespace tarno::outputs
