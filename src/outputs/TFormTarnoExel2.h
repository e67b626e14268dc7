// The workbook form of the variance and year-to-date kinds: its query qryAll reads RP_HTRX of one
// period with the employees' codes in front, and its filler fills the working template
// (Variance.xlsx, prepared from EXCELMAP) and saves the output workbook.
//
// Order of use: create (FormCreate: template, query text), set Params["StartDate"],
// set PERIOD1 on qryAll and open it, FillAndSave(output path), close qryAll.
#pragma once

#include <QMap>
#include <QString>

#include "db/Connection.h"
#include "db/Query.h"
#include "workbook/TemplateFiller.h"

#include <QHash>

#include "db/Dataset.h"

namespace tarno::outputs {

class TFormTarnoExel2 {
 public:
  // FormCreate.
  explicit TFormTarnoExel2(db::Connection& connection);

  db::Query qryAll;
  QString XLSTemplate;            // the working template
  QMap<QString, QString> Params;  // the filler's parameters: "StartDate"

  // Makes qryAll read one record per employee of PERIOD1 instead of one per pay run: the item
  // amounts (every FIELD_NO<n> column RP_HTRX has) of the employee's runs added, the employee's
  // codes and EMPCODE and PERIOD beside them; ordered by employee. RP_HTRX's other columns (the
  // run's own header figures and codes) are left out. Call before qryAll is opened.
  void AddRunsPerEmployee();

  // Fills XLSTemplate's "SourceRange" from qryAll (open) and saves the workbook as outputPath
  // (written beside it and renamed into place). The filler's warnings are shown as warnings.
  workbook::FillResult FillAndSave(const QString& outputPath);

 private:
  QHash<QString, db::FieldKind> m_fieldKinds;  // the summed amounts: read as four-decimal money
};

// What the rows of a sheet filled with AddRunsPerEmployee hold, for the line below its title:
// "One row per employee: the mid-month and end-month runs of Dec 25 added." cycleLetters: the
// pay runs read (M, E, S, B; repeats allowed), period: CCYYMM.
QString EmployeeRowsNote(const QString& period, const QString& cycleLetters);

// The report title of every report kind, pivot and mapped: "Payroll Register Report for " + company title +
// " as at Period : " + from when both periods are equal, else " From Period : " + from + " To " + to.
QString PayrollRegisterTitle(const QString& companyTitle, const QString& periodFrom, const QString& periodTo);

}  // namespace tarno::outputs
