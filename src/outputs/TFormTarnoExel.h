// The pivot workbook form of the pivot report kinds: the report query qryAll over RPTRX, EMPLOYEE
// and EMPSERV with its persistent and calculated fields, the code and employee lookups, the grid
// WWDBGrid1 that the CSV export walks, and the template filler's settings.
//
// Order of use: construct (FormCreate runs), set Params["StartDate"], set qryAll's PERIOD1 and
// PERIOD2, open qryAll, then SaveReport(path) or ExportGridToCsv on WWDBGrid1, close qryAll.
// qryAll is read forward only: its records are read once, in one pass, and never counted.
#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <optional>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "outputs/GridColumns.h"
#include "outputs/PivotRecord.h"
#include "outputs/RangeHeadCount.h"
#include "workbook/TemplateFiller.h"

namespace tarno::outputs {

class TFormTarnoExel {
 public:
  // Runs FormCreate. templatePath is the report kind's workbook template (the run's request
  // resolves it); costCentreBreakdown (the run's choice) selects the cost-centre variant of the
  // calculated fields.
  TFormTarnoExel(db::Connection& connection, const QString& templatePath, bool costCentreBreakdown,
                 const QString& userId);
  ~TFormTarnoExel();
  TFormTarnoExel(const TFormTarnoExel&) = delete;
  TFormTarnoExel& operator=(const TFormTarnoExel&) = delete;

  // The report query and the lookups, named as the form names them.
  db::Query qryAll;
  db::Query AdsQueryCode;
  db::Query adsqryEmpmisc;
  // COMPANY_CODE, PERIOD, COST_CENTRE_CODE, COSTCENTRE_CODE, DEPARTMENT_CODE, DESCRIPTION, EMP_NO,
  // EMP_NAME, AMOUNT, YTDAMOUNT over qryAll, each titled with its field name.
  DataGrid WWDBGrid1;

  // The template filler's settings: template path, source alias, range, active sheet, parameters.
  QString XLSTemplate;
  workbook::FillOptions xlReport;

  // Fills XLSTemplate's "SourceRange" from qryAll (open) and saves the workbook as outputPath.
  // A confirmed stop request ends the fill with an Error and leaves outputPath as it was.
  // Throws OutputError naming the template when it does not exist; the filler's own errors
  // (no "SourceRange", no "Pivot" sheet, unwritable output) propagate.
  // With rangePeople (a run over more than one period), the head count goes to the workbook as the
  // range's people (RangeHeadCount.h): each person's rows of their last paid period where
  // keepHeadCount, none otherwise. The CSV export always has every row.
  workbook::FillResult SaveReport(const QString& outputPath, const RangePeople* rangePeople = nullptr,
                                  bool keepHeadCount = true);

  // The field kinds of the pivot record for the record source and the grid (upper-case names).
  static QHash<QString, db::FieldKind> PivotFieldKinds();

 private:
  void FormCreate();
  void qryAllCalcFields(db::Dataset& dataset);
  // The "DESC" of CODE for (category, code), or nullopt when CODE has no such row.
  std::optional<QString> LookUpCode(const QString& category, const QString& code) const;
  void LoadCodeDescriptions();
  void LoadEmployeeMisc();

  const QString m_templatePath;
  const bool m_costCentreBreakdown;
  QString m_userId;
  // AdsQueryCode and adsqryEmpmisc loaded once into keyed maps, so that each record's fifteen
  // lookups are hash searches instead of queries.
  QHash<QString, QString> m_codeDescriptions;  // category + '\x1f' + code -> DESC
  QHash<QString, QString> m_employeeChar1;     // EMP_NO -> CHAR1

  // qryAllCalcFields by index: the fields it reads and writes, resolved at its first record after
  // each open. Its results depend on the fields it reads only, and consecutive records of one
  // employee read the same values, so the last record's inputs and results are kept and a record
  // with the same inputs is given the same results without computing them again.
  void ResolveCalcFields(db::Dataset& dataset);
  std::vector<int> m_calcInputFields;   // per CalcInput, its index in qryAll
  std::vector<int> m_calcOutputFields;  // per CalcOutput, its index in qryAll
  std::vector<QString> m_lastCalcInputs;
  std::vector<QVariant> m_lastCalcOutputs;  // an invalid value: that field was left empty
  bool m_haveLastCalc = false;
};

}  // namespace tarno::outputs
