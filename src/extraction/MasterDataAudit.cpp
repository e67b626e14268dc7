/*
 * Checks the operator's payroll history in a period range against the EMPLOYEE and EMPSERV master
 * tables. CheckHistoryAgainstMasterData runs three checks in a fixed order: first it counts P_HTRX
 * rows that lack a key, then RefuseDuplicates looks for repeated EMPLOYEE and EMPSERV rows, and
 * last it collects pay runs whose employee has no EMPLOYEE row. Every statement goes through
 * AuditQuery, which binds from the MasterDataScope only the parameters its text names, opens the
 * statement on its first row, and closes it when it goes out of scope. The first two checks throw
 * ValidationError; the last only builds a warning text.
 */
#include "extraction/MasterDataAudit.h"

#include <QLocale>
#include <QSet>

#include "base/Currency.h"
#include "base/Errors.h"
#include "db/Connection.h"
#include "db/Query.h"

namespace tarno::extraction {
namespace {

// The operator's employees with history in the range, as a condition on a column.
QString OperatorHistory(const QString& column) {
  // Both %1 markers take the same column. A row qualifies only when its employee has an EMPSERV
  // row for the operator and at least one P_HTRX row in the range, of any cycle.
  return QStringLiteral(
             "%1 IN (SELECT EMP_NO FROM EMPSERV WHERE USERID=:USERID) AND %1 IN (SELECT EMPCODE FROM P_HTRX "
             "WHERE PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2)")
      .arg(column);
}

class AuditQuery {
 public:
  AuditQuery(db::Connection& connection, const MasterDataScope& scope, const QStringList& lines)
      : m_query(connection) {
    m_query.SetSQL(lines);
    const QString text = lines.join(u'\n');
    const auto set = [&](const char* name, const QString& value) {
      // A parameter is bound only when the statement text contains ":NAME". This lets one
      // constructor serve statements that use different subsets of the scope.
      if (text.contains(u':' + QLatin1String(name))) m_query.SetParam(QLatin1String(name), value);
    };
    set("USERID", scope.userId);
    set("PERIOD1", scope.periodFrom);
    set("PERIOD2", scope.periodTo);
    // Each CYCLEn parameter takes one letter of cycleLetters. With "AB", CYCLE1 is "A", CYCLE2 is
    // "B", and CYCLE3 and CYCLE4 get empty text.
    for (int i = 0; i < 4; ++i)
      set(QStringLiteral("CYCLE%1").arg(i + 1).toLatin1().constData(), scope.cycleLetters.mid(i, 1));
    // The statement is opened and placed on its first row here, so callers test Eof at once.
    m_query.Open();
    m_query.First();
  }
  // The statement is closed here, so it is closed even when a check throws while it is open.
  ~AuditQuery() { m_query.Close(); }
  db::Query& operator*() { return m_query; }
  db::Query* operator->() { return &m_query; }

 private:
  db::Query m_query;
};

// Duplicate rows of a master table for the operator's employees: the first key and its count.
void RefuseDuplicates(db::Connection& connection, const MasterDataScope& scope, const QString& table,
                      const QString& extraCondition, const QString& effect) {
  AuditQuery rows(
      connection, scope,
      {QStringLiteral("SELECT EMP_NO, COUNT(*) AS ROWS_OF_KEY FROM %1").arg(table),
       QStringLiteral("WHERE %1%2").arg(OperatorHistory(QStringLiteral("EMP_NO")), extraCondition),
       QStringLiteral("GROUP BY EMP_NO HAVING COUNT(*) > 1 ORDER BY EMP_NO")});
  // No employee has more than one row, so this check passes without a message.
  if (rows->Eof()) return;
  // Because of ORDER BY, the first row holds the lowest duplicated EMP_NO. The loop below then
  // counts all duplicated employees, including that first one. With E01 in 3 rows and E07 in 2,
  // the message names E01 with 3 rows and reports 2 employees.
  const QString first = rows->FieldAsString(QStringLiteral("EMP_NO"));
  const int count = rows->FieldAsInteger(QStringLiteral("ROWS_OF_KEY"));
  int employees = 0;
  for (; !rows->Eof(); rows->Next()) ++employees;
  // Only the EMPSERV check passes an extra condition, so only its message adds the USERID to the
  // key.
  throw ValidationError(
      QStringLiteral("Table %1 has %2 rows for EMP_NO '%3'%4 (%5 employee(s) of operator '%6' with payroll "
                     "history from %7 to %8 have more than one): %9. Remove the extra rows; nothing was "
                     "changed.")
          .arg(table)
          .arg(count)
          .arg(first,
               extraCondition.isEmpty() ? QString() : QStringLiteral(" and USERID '%1'").arg(scope.userId))
          .arg(employees)
          .arg(scope.userId, scope.periodFrom, scope.periodTo, effect));
}

}  // namespace

QString CheckHistoryAgainstMasterData(db::Connection& connection, const MasterDataScope& scope) {
  // History rows without their keys: of the operator's employees, or of no employee at all.
  {
    // The first condition selects rows in the range with no EMPCODE, whatever their operator. The
    // other two select the operator's rows with no PERIOD, at any period, or with no CYCLE inside
    // the range. SUM over zero selected rows gives NULL, not 0.
    AuditQuery rows(
        connection, scope,
        {QStringLiteral("SELECT SUM(CASE WHEN EMPCODE IS NULL THEN 1 ELSE 0 END) AS NO_EMPCODE,"),
         QStringLiteral("SUM(CASE WHEN PERIOD IS NULL THEN 1 ELSE 0 END) AS NO_PERIOD,"),
         QStringLiteral("SUM(CASE WHEN CYCLE IS NULL THEN 1 ELSE 0 END) AS NO_CYCLE FROM P_HTRX"),
         QStringLiteral("WHERE (EMPCODE IS NULL AND PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2)"),
         QStringLiteral(
             "OR (EMPCODE IN (SELECT EMP_NO FROM EMPSERV WHERE USERID=:USERID) AND (PERIOD IS NULL"),
         QStringLiteral("OR (CYCLE IS NULL AND PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2)))")});
    QStringList missing;
    for (const char* key : {"EMPCODE", "PERIOD", "CYCLE"}) {
      const QString field = QStringLiteral("NO_") + QLatin1String(key);
      // A NULL sum comes from there being no selected rows at all, so it counts as 0 missing keys.
      const int count = rows->FieldIsNull(field) ? 0 : rows->FieldAsInteger(field);
      if (count > 0) missing << QStringLiteral("%1 row(s) without %2").arg(count).arg(QLatin1String(key));
    }
    if (!missing.isEmpty())
      throw ValidationError(
          QStringLiteral("Table P_HTRX has %1 (NULL) among the pay runs of operator '%2' from %3 to %4: such "
                         "a pay run cannot be reported. Give every P_HTRX row its EMPCODE, PERIOD and CYCLE; "
                         "nothing was changed.")
              .arg(missing.join(QStringLiteral(", ")), scope.userId, scope.periodFrom, scope.periodTo));
  }

  // The EMPLOYEE check runs after the null-key check, so this point is reached only when every
  // selected row has all three keys.
  RefuseDuplicates(connection, scope, QStringLiteral("EMPLOYEE"), QString(),
                   QStringLiteral("each of their pay runs would be counted once per row"));
  RefuseDuplicates(connection, scope, QStringLiteral("EMPSERV"), QStringLiteral(" AND USERID=:USERID"),
                   QStringLiteral("each of their pay runs would be counted once per row"));

  // Pay runs of the operator's employees that have no EMPLOYEE row: left out of the report.
  AuditQuery runs(
      connection, scope,
      {QStringLiteral("SELECT EMPCODE, GROSS_WAGE FROM P_HTRX"),
       QStringLiteral("WHERE PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2"),
       QStringLiteral("AND (CYCLE=:CYCLE1 OR CYCLE=:CYCLE2 OR CYCLE=:CYCLE3 OR CYCLE=:CYCLE4)"),
       QStringLiteral("AND EMPCODE IN (SELECT EMP_NO FROM EMPSERV WHERE USERID=:USERID)"),
       QStringLiteral("AND NOT EXISTS (SELECT 1 FROM EMPLOYEE WHERE EMPLOYEE.EMP_NO=P_HTRX.EMPCODE)")});
  // Unlike the duplicate checks, this statement also limits rows to the run's cycles. When it
  // finds nothing, the result is an empty warning.
  if (runs->Eof()) return QString();
  QSet<QString> employees;
  int payRuns = 0;
  Currency gross;
  // The QSet counts each employee once, while every row counts as one pay run and adds its
  // GROSS_WAGE to the Currency total.
  for (; !runs->Eof(); runs->Next()) {
    employees.insert(runs->FieldAsString(QStringLiteral("EMPCODE")));
    ++payRuns;
    gross += runs->FieldAsCurrency(QStringLiteral("GROSS_WAGE"));
  }
  // The gross total is formatted with English conventions and two decimals, so 1234.5 reads
  // "1,234.50".
  return QStringLiteral(
             "%1 employee(s) of operator '%2' have no row in table EMPLOYEE: their %3 pay run(s) "
             "from %4 to %5 (gross %6) are left out of the report.")
      .arg(employees.size())
      .arg(scope.userId)
      .arg(payRuns)
      .arg(scope.periodFrom, scope.periodTo, QLocale(QLocale::English).toString(gross.ToDouble(), 'f', 2));
}

}  // namespace tarno::extraction
