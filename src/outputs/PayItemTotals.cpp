// Pay-item totals per period: EXCELMAP read in column order, then one grouped sum over RP_HTRX.
#include "outputs/PayItemTotals.h"

#include <QHash>
#include <QSet>
#include <optional>

#include "base/Period.h"

namespace tarno::outputs {

// Starts from a default Currency and takes the larger magnitude of every total of every item in
// that column, so a total of -1200.50 counts as 1200.50 and a column with no items returns the
// default.
Currency PayItemTotals::Largest(const QString& column) const {
  Currency largest;
  for (const PayItemTotal& item : items) {
    if (item.column != column) continue;
    for (const Currency& total : item.totals) largest = qMax(largest, total < Currency() ? -total : total);
  }
  return largest;
}

QStringList PeriodsOfRange(const QString& periodFrom, const QString& periodTo) {
  const std::optional<Period> first = Period::FromText(periodFrom);
  const std::optional<Period> last = Period::FromText(periodTo);
  QStringList periods;
  // The guard against an inverted or unreadable range is also what lets the loop below end, since
  // it stops only on reaching last; equal periods give one entry.
  if (!first || !last || *last < *first) return periods;
  for (Period period = *first;; period = period.Next()) {
    periods << period.Text();
    if (period == *last) break;
  }
  return periods;
}

PayItemTotals ReadPayItemTotals(db::Table& excelMap, db::Query& sumQuery, const QString& periodFrom,
                                const QString& periodTo) {
  PayItemTotals result;
  result.periods = PeriodsOfRange(periodFrom, periodTo);
  if (result.periods.isEmpty()) return result;

  // Opening a statement that matches no rows yields RP_HTRX's column names alone, upper-cased so
  // FIELDNAME matches whatever its case.
  sumQuery.Close();
  sumQuery.SetSQL({QStringLiteral("SELECT * FROM RP_HTRX WHERE 1=0")});
  sumQuery.Open();
  QSet<QString> historyColumns;
  for (const QString& name : sumQuery.FieldNames()) historyColumns.insert(name.toUpper());
  sumQuery.Close();

  excelMap.Close();
  excelMap.Open();
  // Reading in this order puts the items in the workbook's column order.
  excelMap.SetIndexFieldNames(QStringLiteral("ITEM;ITEMTYPE;PAYITEM"));
  QSet<QString> summed;
  QStringList sums;
  for (excelMap.First(); !excelMap.Eof(); excelMap.Next()) {
    PayItemTotal item;
    item.payItem = excelMap.FieldAsString(QStringLiteral("PAYITEM"));
    item.descr = excelMap.FieldAsString(QStringLiteral("DESCR"));
    item.group = excelMap.FieldAsString(QStringLiteral("ITEM"));
    item.column = excelMap.FieldAsString(QStringLiteral("EXCEL_COL"));
    item.fieldName = excelMap.FieldAsString(QStringLiteral("FIELDNAME")).toUpper();
    // Skipping fields RP_HTRX lacks keeps the grouped statement from naming a column that does not
    // exist.
    if (item.column.isEmpty() || !historyColumns.contains(item.fieldName)) continue;
    item.totals.fill(Currency(), result.periods.size());
    // Several items may map the same field; it is summed once and each of them reads that one
    // alias.
    if (!summed.contains(item.fieldName)) {
      summed.insert(item.fieldName);
      sums << QStringLiteral("SUM(RP_HTRX.%1) AS %1").arg(item.fieldName);
    }
    result.items.append(item);
  }
  // The table is left ordered by PAYITEM for its later users.
  excelMap.SetIndexFieldNames(QStringLiteral("PAYITEM"));
  if (result.items.isEmpty()) return result;

  sumQuery.SetSQL({QStringLiteral("SELECT RP_HTRX.PERIOD AS PERIOD,") + sums.join(u','),
                   QStringLiteral("FROM RP_HTRX,EMPLOYEE WHERE EMPLOYEE.EMP_NO=RP_HTRX.EMPCODE"),
                   QStringLiteral("AND RP_HTRX.PERIOD>=:PERIOD1 AND RP_HTRX.PERIOD<=:PERIOD2"),
                   QStringLiteral("GROUP BY RP_HTRX.PERIOD")});
  sumQuery.SetParam(QStringLiteral("PERIOD1"), result.periods.first());
  sumQuery.SetParam(QStringLiteral("PERIOD2"), result.periods.last());
  sumQuery.Open();
  for (; !sumQuery.Eof(); sumQuery.Next()) {
    // Each returned period is placed by its index in periods; a period with no rows keeps the
    // zeros filled in at 133.
    const int p = result.periods.indexOf(sumQuery.FieldAsString(QStringLiteral("PERIOD")).trimmed());
    if (p < 0) continue;
    for (PayItemTotal& item : result.items) item.totals[p] = sumQuery.FieldAsCurrency(item.fieldName);
  }
  sumQuery.Close();
  return result;
}

}  // namespace tarno::outputs
