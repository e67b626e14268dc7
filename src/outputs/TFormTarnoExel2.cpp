// The variance and year-to-date workbook form: query over EMPLOYEE and RP_HTRX, template fill.
#include "outputs/TFormTarnoExel2.h"

#include <QStringList>

#include "context/UserInterface.h"
#include "extraction/ExcelMapSummary.h"
#include "outputs/DatasetRecordSource.h"
#include "outputs/DateText.h"
#include "outputs/MappedTemplate.h"
#include "outputs/StoppableRecords.h"

namespace tarno::outputs {

// The query text is set while qryAll is closed; PERIOD1 is bound and the query opened by the
// caller afterwards.
TFormTarnoExel2::TFormTarnoExel2(db::Connection& connection) : qryAll(connection) {
  XLSTemplate = WorkingTemplatePath();
  qryAll.Close();
  qryAll.SetSQL({
      QStringLiteral("SELECT EMP_NO,EMP_NAME,EMPLOYEE.DEPARTMENT_CODE,EMPLOYEE.COST_CENTRE_CODE,"
                     "EMPLOYEE.INCOME_TAX_AC_NO AS TAXNO,"),
      QStringLiteral("EMPLOYEE.CATEGORY_CODE,EMPLOYEE.COMPANY_CODE,EMPLOYEE.SECTION_CODE,"),
      QStringLiteral("EMPLOYEE.SECTION_CODE,EMPLOYEE.DIVISION_CODE,EMPLOYEE.OCCUPATION_CODE,"),
      QStringLiteral("RP_HTRX.*"),
      QStringLiteral("FROM EMPLOYEE,RP_HTRX"),
      QStringLiteral("WHERE EMPLOYEE.EMP_NO=RP_HTRX.EMPCODE"),
      QStringLiteral("AND RP_HTRX.PERIOD=:PERIOD1"),
      // The sheet's rows by pay run, then employee, on every engine: without an order PostgreSQL
      // gives them in whatever order its plan reads them.
      QStringLiteral("ORDER BY RP_HTRX.PERIOD,RP_HTRX.CYCLE,RP_HTRX.EMPCODE"),
  });
}

void TFormTarnoExel2::AddRunsPerEmployee() {
  // The amount columns RP_HTRX has: a table of another layout keeps what it holds.
  qryAll.Close();
  // "WHERE 1=0" returns no rows but still gives RP_HTRX's column list, so the amount columns are
  // found from the table itself.
  qryAll.SetSQL({QStringLiteral("SELECT * FROM RP_HTRX WHERE 1=0")});
  qryAll.Open();
  QStringList amounts;
  // Only columns that MappedFieldNumber numbers above zero are summed; names are upper-cased so
  // they match that lookup and the kinds map.
  for (const QString& name : qryAll.FieldNames())
    if (extraction::MappedFieldNumber(name.toUpper()) > 0) amounts << name.toUpper();
  qryAll.Close();

  // The GROUP BY list: every selected column that is not summed, written without the TAXNO alias
  // so the grouping names the real column.
  const QString employee = QStringLiteral(
      "EMP_NO,EMP_NAME,EMPLOYEE.DEPARTMENT_CODE,EMPLOYEE.COST_CENTRE_CODE,EMPLOYEE.INCOME_TAX_AC_NO,"
      "EMPLOYEE.CATEGORY_CODE,EMPLOYEE.COMPANY_CODE,EMPLOYEE.SECTION_CODE,EMPLOYEE.DIVISION_CODE,"
      "EMPLOYEE.OCCUPATION_CODE,RP_HTRX.EMPCODE,RP_HTRX.PERIOD");
  QStringList sums;
  // Cleared so a second call keeps no kinds for columns it no longer sums.
  m_fieldKinds.clear();
  for (const QString& amount : amounts) {
    // Each sum keeps its column's name, e.g. "SUM(RP_HTRX.FIELD_NO3) AS FIELD_NO3", so the
    // template finds the same field names as in the per-run query.
    sums << QStringLiteral("SUM(RP_HTRX.%1) AS %1").arg(amount);
    m_fieldKinds.insert(amount, db::FieldKind::Currency);
  }
  QStringList select = {
      QStringLiteral("SELECT EMP_NO,EMP_NAME,EMPLOYEE.DEPARTMENT_CODE,EMPLOYEE.COST_CENTRE_CODE,"
                     "EMPLOYEE.INCOME_TAX_AC_NO AS TAXNO,"),
      QStringLiteral("EMPLOYEE.CATEGORY_CODE,EMPLOYEE.COMPANY_CODE,EMPLOYEE.SECTION_CODE,"),
      QStringLiteral("EMPLOYEE.DIVISION_CODE,EMPLOYEE.OCCUPATION_CODE,"),
      QStringLiteral("RP_HTRX.EMPCODE,RP_HTRX.PERIOD") + (sums.isEmpty() ? QString() : QStringLiteral(",")),
  };
  if (!sums.isEmpty()) select << sums.join(QLatin1Char(','));
  select << QStringLiteral("FROM EMPLOYEE,RP_HTRX") << QStringLiteral("WHERE EMPLOYEE.EMP_NO=RP_HTRX.EMPCODE")
         << QStringLiteral("AND RP_HTRX.PERIOD=:PERIOD1") << QStringLiteral("GROUP BY ") + employee
         << QStringLiteral("ORDER BY EMP_NO");
  qryAll.SetSQL(select);
}

workbook::FillResult TFormTarnoExel2::FillAndSave(const QString& outputPath) {
  DatasetRecordSource records(qryAll, m_fieldKinds);
  StoppableRecords stoppable(records, outputPath);
  workbook::FillOptions options;
  // The filler polls StopPending while it fills, so a stop request can end the fill.
  options.stopRequested = [] { return StopPending(); };
  options.alias = QStringLiteral("qryAll");
  options.rangeName = QStringLiteral("SourceRange");
  options.activeSheet = QStringLiteral("Pivot");
  options.rowLimitAdvice = QStringLiteral("Choose one pay cycle.");
  // Every entry of Params, e.g. "StartDate", is passed to the filler as a template parameter.
  for (auto it = Params.cbegin(); it != Params.cend(); ++it) options.parameters.insert(it.key(), it.value());
  workbook::FillResult result = workbook::FillTemplate(XLSTemplate, outputPath, stoppable, options);
  // Warnings are shown here and also stay in the returned result.
  for (const QString& warning : result.warnings) ShowWarning(warning);
  return result;
}

QString EmployeeRowsNote(const QString& period, const QString& cycleLetters) {
  static const struct {
    QChar letter;
    const char* name;
  } kRuns[] = {{u'M', "mid-month"}, {u'E', "end-month"}, {u'S', "special"}, {u'B', "bonus"}};
  QStringList names;
  // Names follow the table's order, not the letters' order, and contains() ignores repeats and any
  // other letter; e.g. "SEBE" gives end-month, special, bonus.
  for (const auto& run : kRuns)
    if (cycleLetters.contains(run.letter)) names << QLatin1String(run.name);
  const QString month = PeriodMonthCaption(period);
  // No known letter: the note names the month only.
  if (names.isEmpty()) return QStringLiteral("One row per employee of %1.").arg(month);
  if (names.size() == 1)
    return QStringLiteral("One row per employee: the %1 run of %2.").arg(names.first(), month);
  // Three names, e.g. end-month, special, bonus, read "the end-month, special and bonus runs of
  // …".
  const QString last = names.takeLast();
  return QStringLiteral("One row per employee: the %1 and %2 runs of %3 added.")
      .arg(names.join(QStringLiteral(", ")), last, month);
}

QString PayrollRegisterTitle(const QString& companyTitle, const QString& periodFrom,
                             const QString& periodTo) {
  const QString start = QStringLiteral("Payroll Register Report for ") + companyTitle;
  // Periods are compared as text; e.g. "202501" and "202503" give " From Period : 202501 To
  // 202503".
  if (periodFrom != periodTo)
    return start + QStringLiteral(" From Period : ") + periodFrom + QStringLiteral(" To ") + periodTo;
  return start + QStringLiteral(" as at Period : ") + periodFrom;
}

}  // namespace tarno::outputs
