/*
 * Checks the numeric columns of the history and detail tables for one period before extraction.
 * ExtractedNumericColumns gives the fixed list of tables and their columns. For each table present
 * on the connection, CheckNumericColumns asks the engine for a condition per column, selects the
 * period's rows that match any of them, and passes each value of those rows to Problem. The first
 * value Problem rejects throws DatabaseError.
 */
#include "extraction/NumericAudit.h"

#include <QVariant>
#include <cmath>

#include "base/Errors.h"
#include "db/Connection.h"
#include "db/Query.h"

namespace tarno::extraction {
namespace {

// Empty when the value reads as a finite number (or as 0: null and blank text), else why not.
QString Problem(const QVariant& value) {
  // A NULL value is accepted, matching the way the sums read it as 0.
  if (value.isNull()) return QString();
  bool ok = false;
  double number = 0;
  if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return QString();
    number = text.toDouble(&ok);
  } else {
    number = value.toDouble(&ok);
  }
  if (!ok) return QStringLiteral("not a number");
  // A value that parses but comes out as NaN or an infinity is still rejected.
  if (!std::isfinite(number)) return QStringLiteral("not a finite number");
  return QString();
}

}  // namespace

const std::vector<NumericColumns>& ExtractedNumericColumns() {
  // The static list is built once, on the first call, and every caller gets a reference to it.
  static const std::vector<NumericColumns> tables = {
      {QStringLiteral("P_HTRX"),
       {"BASIC", "GROSS_WAGE", "CPFEMPEE", "CPFEMPER", "PAYDAY", "VOLCPFEE", "VOLCPFER", "NETT_WAGE", "SDF",
        "FWL", "CPF_WAGE", "BANKAMT", "CASHAMT", "CHEQAMT", "BASICNVC", "NVC"}},
      {QStringLiteral("P_DTRXND"), {"FREQUENCY", "AMOUNT"}},
      {QStringLiteral("P_DTRXNH"), {"FREQUENCY", "AMOUNT"}},
      {QStringLiteral("P_DTRXAS"), {"FREQUENCY", "AMOUNT"}},
      {QStringLiteral("P_DTRXRD"), {"FREQUENCY", "AMOUNT"}},
      {QStringLiteral("P_DTRXOT"), {"OTFACTOR", "OTRATE", "OTHRS", "OTAMT"}},
      {QStringLiteral("P_DTRXSF"), {"SHIFT_NO", "SHIFTAMT"}},
      {QStringLiteral("YTDEMPL"), {"ACTUAL_AW_PAID", "CPFAWWAGE", "CPFOWWAGE"}},
      {QStringLiteral("P_DTRXAW"), {"AMOUNT"}},
  };
  return tables;
}

void CheckNumericColumns(db::Connection& connection, const QString& period,
                         const std::vector<NumericColumns>& tables) {
  for (const NumericColumns& table : tables) {
    // A missing table is the extraction's own error, named where its statement runs.
    if (!connection.HasTable(table.table)) continue;
    QStringList conditions;
    for (const QString& column : table.columns)
      conditions << connection.Engine().NotFiniteNumberCondition(column);
    db::Query query(connection);
    query.SetSQL(
        {QStringLiteral("SELECT EMPCODE,PERIOD,%1 FROM %2").arg(table.columns.join(u','), table.table),
         QStringLiteral("WHERE PERIOD=:PERIOD AND (%1)").arg(conditions.join(QStringLiteral(" OR "))),
         QStringLiteral("ORDER BY EMPCODE")});
    query.SetParam(QStringLiteral("PERIOD"), period);
    query.Open();
    // Because of ORDER BY EMPCODE, the value reported is one from the lowest employee code that
    // holds a bad value.
    for (query.First(); !query.Eof(); query.Next()) {
      for (const QString& column : table.columns) {
        const QVariant value = query.FieldValue(column);
        const QString problem = Problem(value);
        if (problem.isEmpty()) continue;
        throw DatabaseError(QStringLiteral("Column %1 of table %2 holds '%3' for employee %4 in period %5, "
                                           "which is %6; correct the payroll history before reporting.")
                                .arg(column, table.table, value.toString(),
                                     query.FieldAsString(QStringLiteral("EMPCODE")), period, problem));
      }
    }
    query.Close();
  }
}

}  // namespace tarno::extraction
