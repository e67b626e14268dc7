// The last steps of a workbook-mode run for the pivot kinds: the pivot form filled and its
// workbook saved under the reports root, or its grid written as CSV; every written file recorded
// and offered to the operator. The mapped kinds have their own outputs step (MappedKinds.cpp).
#include <QFile>
#include <optional>

#include "base/Errors.h"
#include "context/Settings.h"
#include "context/UserInterface.h"
#include "outputs/ExportGridToCsv.h"
#include "outputs/SummaryChart.h"
#include "outputs/TFormTarnoExel.h"
#include "outputs/TFormTarnoExel2.h"
#include "run/ReportSession.h"
#include "xlsx/Workbook.h"

namespace tarno {

void ReportSession::ProduceOutputs() {
  // A typed text that names no report has no template; its text must not become a file name.
  if (!m_request.kind)
    throw OutputError(QStringLiteral("Unknown report kind '%1'. Choose one of the listed report kinds.")
                          .arg(m_request.kindText));
  const ReportKindItem& kind = *m_request.kind;
  const QString periodFrom = m_request.from.Text();
  const QString periodTo = m_request.to.Text();
  const QString& userId = m_request.userId;

  // The pivot form, its title and its query over the range.
  outputs::TFormTarnoExel form(m_dm.AdsConnection1, m_request.templatePath,
                               m_request.extraction.costCentreBreakdown, userId);
  const QString title = outputs::PayrollRegisterTitle(m_dm.HeadingCompany(), periodFrom, periodTo);
  form.xlReport.parameters.insert(QStringLiteral("StartDate"), title);
  // Over more than one period the workbook counts the range's people, not the months' head counts
  // added up (the CSV keeps its rows per period). Read before the report query is open.
  std::optional<outputs::RangePeople> people;
  if (!m_request.GridAsCsv() && m_request.from != m_request.to)
    people = outputs::ReadRangePeople(m_dm.AdsConnection1, userId, periodFrom, periodTo);
  form.qryAll.SetParam(QStringLiteral("PERIOD1"), periodFrom);
  form.qryAll.SetParam(QStringLiteral("PERIOD2"), periodTo);
  form.qryAll.Open();

  // The reports root, the company's folder and the report folder.
  const QString company = m_dm.Company();
  const QString outputFolder = MakeReportFolder(ReportOutputFolder(company, m_dm.Context.ReportFolderNo()));

  // The earlier workbook of this report stays until a new file is complete: the workbook save
  // replaces it in one step, and a CSV run removes it only once the CSV is written, so that a run
  // that fails leaves the last good report and never a stale pair.
  const QString base = outputFolder + u'/' + m_request.kindText;
  const QString workbookPath = base + QStringLiteral(".xlsx");

  // The workbook, or the grid as CSV.
  if (m_request.GridAsCsv()) {
    const QString csvPath = base + QStringLiteral(".csv");
    ShowMessage(QStringLiteral("Prepare CSV file!"));
    outputs::ExportGridToCsv(1, &form.WWDBGrid1, csvPath, m_dm.QtShortDateFormat());
    QFile::remove(workbookPath);
    ShowMessage(QStringLiteral("- EXPORTS CSV FORMAT COMPLETED"));
    RecordAndOffer(csvPath);
  } else {
    // Where the pay items are lines, the periods are the columns.
    const bool periodColumns = !kind.pivot.payItemsAreColumns;
    const workbook::FillResult result =
        form.SaveReport(workbookPath, people ? &*people : nullptr, !periodColumns);
    for (const QString& warning : result.warnings) ShowWarning(warning);
    // Where the head count was left out of the pivot, its line of people paid below the pivot.
    const bool peopleLine =
        people && periodColumns && !people->lastPaidPeriod.isEmpty() && !result.pivotLocations.isEmpty();
    // The company summary (pay items by period) also charts its main pay items.
    outputs::MainPayItemTotals chartTotals;
    if (kind.mainPayItemsChart) {
      // qryAll is read forward only and the workbook has read it to its end: the totals read the
      // statement's records again.
      form.qryAll.Close();
      form.qryAll.Open();
      chartTotals = outputs::SumMainPayItems(form.qryAll);
    }
    if (!chartTotals.IsEmpty() || peopleLine) {
      // The workbook was saved by this run a moment ago: its data sheet may be far larger than a
      // template.
      xlsx::Workbook workbook = xlsx::Workbook::Open(workbookPath, xlsx::ReadLimits::OwnOutput());
      if (peopleLine) outputs::AddPeoplePaidLine(workbook, result.pivotLocations.first(), *people);
      outputs::AddMainPayItemsChart(workbook, chartTotals, title);
      workbook.SaveAs(workbookPath);
    }
    RecordAndOffer(workbookPath);
  }
  form.qryAll.Close();
}

}  // namespace tarno
