// The last steps of a workbook-mode run for the pivot kinds: the pivot form filled and its
// workbook saved under the reports root, or its grid written as CSV; every written file recorded
// and offered to the operator. The mapped kinds have their own outputs step (MappedKinds.cpp).
#include <QFile>

#include "base/Errors.h"
#include "context/Settings.h"
#include "context/UserInterface.h"
#include "outputs/ExportGridToCsv.h"
#include "outputs/SummaryChart.h"
#include "outputs/TFormTarnoExel.h"
#include "outputs/TFormTarnoExel2.h"
#include "run/ReportSession.h"

namespace tarno {
namespace {

void RecordAndOffer(const QString& path) {
  RecordWrittenFile(path);
  CurrentUserInterface().OfferToOpen(path);
}

}  // namespace

void ReportSession::ProduceOutputs(const QString& periodFrom, const QString& periodTo) {
  // A typed text that names no report has no template; its text must not become a file name.
  if (!m_choices.Kind())
    throw OutputError(QStringLiteral("Unknown report kind '%1'. Choose one of the listed report kinds.")
                          .arg(m_choices.ReportKindText()));

  // The pivot form, its title and its query over the range.
  outputs::TFormTarnoExel form(m_dm.AdsConnection1, m_choices.ReportKindValue(),
                               m_choices.costCentreBreakdown, m_dm.Context.UserId());
  const QString title = outputs::PayrollRegisterTitle(m_dm.Context.CompanyTitle(), periodFrom, periodTo);
  form.xlReport.parameters.insert(QStringLiteral("StartDate"), title);
  form.qryAll.SetParam(QStringLiteral("PERIOD1"), periodFrom);
  form.qryAll.SetParam(QStringLiteral("PERIOD2"), periodTo);
  form.qryAll.Open();

  // The reports root, the company's folder and the report folder.
  const QString company = m_dm.Company();
  const QString outputFolder = MakeReportFolder(ReportOutputFolder(company, m_dm.Context.ReportFolderNo()));

  // The earlier workbook of this report stays until a new file is complete: the workbook save
  // replaces it in one step, and a CSV run removes it only once the CSV is written, so that a run
  // that fails leaves the last good report and never a stale pair.
  const QString base = outputFolder + u'/' + m_choices.ReportKindText();
  const QString workbookPath = base + QStringLiteral(".xlsx");

  // The workbook, or the grid as CSV.
  if (m_choices.exportCsv) {
    const QString csvPath = base + QStringLiteral(".csv");
    ShowMessage(QStringLiteral("Prepare CSV file!"));
    outputs::ExportGridToCsv(1, &form.WWDBGrid1, csvPath);
    QFile::remove(workbookPath);
    ShowMessage(QStringLiteral("- EXPORTS CSV FORMAT COMPLETED"));
    RecordAndOffer(csvPath);
  } else {
    const xlsx::FillResult result = form.SaveReport(workbookPath);
    for (const QString& warning : result.warnings) ShowWarning(warning);
    // The company summary (pay items by period) also charts its main pay items.
    if (m_choices.Kind()->mainPayItemsChart) {
      // qryAll is read forward only and the workbook has read it to its end: the totals read the
      // statement's records again.
      form.qryAll.Close();
      form.qryAll.Open();
      outputs::AddMainPayItemsChart(workbookPath, outputs::SumMainPayItems(form.qryAll), title);
    }
    RecordAndOffer(workbookPath);
  }
  form.qryAll.Close();
}

}  // namespace tarno
