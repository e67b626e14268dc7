// The run driver's steps for the mapped kinds (variance and year-to-date): EXCELMAP rebuilt and the
// RP_HTRX selection reopened before the period loop, RP_HTRX filled right after it, and in workbook
// mode the working template, the filled workbook and, for the variance kind, the variance workbook.
#include <QDir>

#include "base/Errors.h"
#include "context/Settings.h"
#include "context/UserInterface.h"
#include "extraction/ExcelMapSummary.h"
#include "extraction/ReportHistoryFill.h"
#include "outputs/MappedTemplate.h"
#include "outputs/PayItemTotals.h"
#include "outputs/ReconciliationCsv.h"
#include "outputs/ReconciliationData.h"
#include "outputs/ReconciliationSheet.h"
#include "outputs/TFormTarnoExel2.h"
#include "outputs/VarianceWorkbook.h"
#include "run/ReportSession.h"

namespace tarno {

void ReportSession::PrepareMappedRun() {
  try {
    extraction::BuildExcelMapSummary({AdsQueryTbl, adsqryAW}, m_request.from.Text(), m_request.to.Text());
  } catch (const Error&) {
    // A failed rebuild leaves the map as far as it came; the run goes on with it.
  }
  AdsReportExcel.Close();
  AdsReportExcel.SetSQL({QStringLiteral("SELECT * FROM RP_HTRX")});
  AdsReportExcel.SetIndexFieldNames(QStringLiteral("EMPCODE;PERIOD;CYCLE"));
  AdsReportExcel.Open();
  AdsQueryTbl.Close();
  AdsQueryTbl.Open();
}

void ReportSession::FillReportHistory() {
  extraction::ReportHistoryRequest request;
  request.yearToDate = m_request.kind->yearToDateHistory;
  request.periodFrom = m_request.from.Text();
  request.periodTo = m_request.to.Text();
  request.userId = m_request.userId;
  request.cycleLetters = m_request.CycleLetters();
  if (!AdsQueryTbl.IsOpen()) AdsQueryTbl.Open();
  extraction::FillReportHistory(m_dm.AdsConnection1, AdsQueryTbl, request);
}

void ReportSession::ProduceMappedOutputs() {
  const ReportKindItem& kind = *m_request.kind;
  const QString periodFrom = m_request.from.Text();
  const QString periodTo = m_request.to.Text();
  const QString title = outputs::PayrollRegisterTitle(m_dm.HeadingCompany(), periodFrom, periodTo);
  // The summary sheet: the variance kind per period of the range; the year-to-date kind holds the
  // to-period's year-to-date figures only.
  outputs::MappedTemplateLayout layout;
  layout.reportTitle = title;
  // The variance kind's sheet holds the to-period's employees, one row each with their runs added
  // (the pay-item columns of EXCELMAP leave no room for period and run columns).
  if (kind.varianceWorkbook) {
    layout.sheetTitle = outputs::PayrollRegisterTitle(m_dm.HeadingCompany(), periodTo, periodTo);
    layout.sheetNote = outputs::EmployeeRowsNote(periodTo, m_request.CycleLetters());
  }
  layout.totals = outputs::ReadPayItemTotals(AdsQueryTbl, AdsQuerySum,
                                             kind.yearToDateHistory ? periodTo : periodFrom, periodTo);
  outputs::PreparedTemplate prepared =
      outputs::PrepareMappedTemplate(m_request.templatePath, AdsQueryTbl,
                                     kind.titleRule == ReportTitleRule::RegisterAndYearToDateCaption
                                         ? outputs::MappedSheetTitle::YearToDate
                                         : outputs::MappedSheetTitle::FromTemplate,
                                     periodTo, layout);

  outputs::TFormTarnoExel2 form(m_dm.AdsConnection1);
  if (kind.varianceWorkbook) form.AddRunsPerEmployee();
  form.Params.insert(QStringLiteral("StartDate"), title);
  form.qryAll.Close();
  form.qryAll.SetParam(QStringLiteral("PERIOD1"), periodTo);
  form.qryAll.Open();

  const QString company = m_dm.Company();
  const int folderNo = m_dm.Context.ReportFolderNo();
  const QString folder = MakeReportFolder(ReportOutputFolder(company, folderNo));
  const QString output = QDir(folder).filePath(m_request.kindText + QStringLiteral(".xlsx"));
  // The earlier workbook stays until the new one is complete; the save replaces it in one step.

  form.FillAndSave(output);
  prepared.lock.reset();  // the filler has read the working template: other runs may prepare theirs
  form.qryAll.Close();
  RecordAndOffer(output);

  if (kind.varianceWorkbook) ProduceVarianceOutputs(output, folder);
}

void ReportSession::ProduceVarianceOutputs(const QString& workbook, const QString& folder) {
  const QString periodFrom = m_request.from.Text();
  const QString periodTo = m_request.to.Text();
  outputs::VarianceRequest request;
  request.workbookPath = workbook;
  request.periodFrom = periodFrom;
  request.periodTo = periodTo;
  request.company = m_dm.Company();
  request.reportFolderNo = m_dm.Context.ReportFolderNo();
  // The reconciliation reads the same RP_HTRX rows as the variance totals, before the workbook
  // is saved, so that both are written or neither.
  const outputs::Reconciliation reconciliation = outputs::Reconcile(
      outputs::ReadReconciliationInput(m_dm.AdsConnection1, AdsQueryTbl,
                                       {periodFrom, periodTo, m_request.userId}),
      m_request.from, m_request.to, m_request.varianceThreshold, m_request.extraction.costCentreBreakdown);
  request.addSheets = [&reconciliation](xlsx::Workbook& workbook, const QString& varianceTitle) {
    outputs::WriteReconciliationSheet(workbook, reconciliation, varianceTitle);
  };
  const QString variance = outputs::WriteVarianceWorkbook(AdsQueryTbl, AdsQuerySum, request);
  RecordAndOffer(variance);
  if (m_request.exportCsv && m_request.kind->csv == CsvForm::ReconciliationBeside) {
    // The variance workbooks have no CSV form; the reconciliation has, for scripts.
    const QString csv = QDir(folder).filePath(outputs::ReconciliationCsvName(periodFrom, periodTo));
    outputs::WriteReconciliationCsv(reconciliation, csv);
    ShowWarning(QStringLiteral("The variance workbooks have no CSV form and were written as workbooks; the "
                               "reconciliation was also written as CSV: %1")
                    .arg(QDir::toNativeSeparators(csv)));
    m_result.writtenFiles.append(csv);
  }
}

}  // namespace tarno
