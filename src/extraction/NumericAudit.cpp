#include "extraction/NumericAudit.h"

#include <QVariant>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/Currency.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "db/Connection.h"
#include "db/Query.h"

namespace tarno::extraction {
namespace {

// The largest whole amount a Currency value holds (Currency::FromDouble refuses a larger one,
// without knowing where it came from): 461,168,601,842,738.
constexpr std::int64_t kLargestAmount = std::numeric_limits<std::int64_t>::max() / 2 / Currency::kScale;

QString LargestAmountText() {
  return QString::number(kLargestAmount);
}

// Empty when the value reads as a finite number (or as 0: null and blank text), else why not.
QString Problem(const QVariant& value) {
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
  if (!std::isfinite(number)) return QStringLiteral("not a finite number");
  if (std::fabs(number) > static_cast<double>(kLargestAmount))
    return QStringLiteral("too large for an amount (at most %1)").arg(LargestAmountText());
  return QString();
}

}  // namespace

const std::vector<NumericColumns>& ExtractedNumericColumns() {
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
    // Besides what is no finite number, a number too large for an amount.
    for (const QString& column : table.columns)
      conditions << QStringLiteral("%1 OR abs(%2) > %3")
                        .arg(connection.Engine().NotFiniteNumberCondition(column), column,
                             LargestAmountText());
    db::Query query(connection);
    query.SetSQL(
        {QStringLiteral("SELECT EMPCODE,PERIOD,%1 FROM %2").arg(table.columns.join(u','), table.table),
         QStringLiteral("WHERE PERIOD=:PERIOD AND (%1)").arg(conditions.join(QStringLiteral(" OR "))),
         QStringLiteral("ORDER BY EMPCODE")});
    query.SetParam(QStringLiteral("PERIOD"), period);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      for (const QString& column : table.columns) {
        const QVariant value = query.FieldValue(column);
        const QString problem = Problem(value);
        if (problem.isEmpty()) continue;
        throw DatabaseError(QStringLiteral("Column %1 of table %2 holds '%3' for employee %4 in period %5, "
                                           "which is %6; correct the payroll history before reporting.")
                                .arg(column, table.table, ShownValue(value),
                                     query.FieldAsString(QStringLiteral("EMPCODE")), period, problem));
      }
    }
    query.Close();
  }
}

}  // namespace tarno::extraction
