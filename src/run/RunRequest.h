// One report run as two values: the request, built once where the operator's choices come in (the
// dialog's Process and Report buttons, the command line), checked and typed there, and read by
// every step of the run; and the result the run hands back instead of leaving it in globals.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "base/Period.h"
#include "costing/CostingReportData.h"
#include "extraction/ExtractionChoices.h"
#include "outputs/ReconciliationData.h"
#include "run/ReportKinds.h"
#include "run/RunChoices.h"

namespace tarno {

// What a run makes after the extraction: the kind's output files (the Process button), or the
// costing report of the range's last period (the Report button).
enum class RunMode { Workbook, Costing };

struct RunRequest {
  RunMode mode = RunMode::Costing;
  Period from{1, 1};  // the range, both ends included, forwards
  Period to{1, 1};
  // The kind's row; null for a typed text that names no kind (refused in workbook mode, run as a
  // pivot kind in costing mode).
  const ReportKindItem* kind = nullptr;
  int kindNumber = 0;  // the combo's item and --kind's value; -1 for a typed text
  QString kindText;    // the kind's display text, or the typed text
  // The kind's workbook template, as an absolute path; "" when the run reads none (costing mode,
  // and the pivot kinds' grid exported as CSV).
  QString templatePath;
  extraction::ExtractionChoices extraction;  // the cycle, its extra runs, head count, cost centres
  bool exportCsv = false;
  outputs::VarianceThreshold varianceThreshold;
  QString userId;  // the operator

  bool MappedKind() const { return kind && kind->family == ReportFamily::Mapped; }
  // Whether the pivot's grid is written as CSV in place of the workbook.
  bool GridAsCsv() const { return exportCsv && kind && kind->csv == CsvForm::Grid; }
  // The CYCLE letters of the history rows the run reads ("M", "E", "S", "B" and their mixes).
  QString CycleLetters() const;
};

// The request of a run of `mode` with the operator's choices, its template looked for in
// `templatesFolder`. Throws ValidationError before anything changes: "Invalid Period Range!" (with
// what is wrong after it, where it can be said) for an end that is no period, a range that runs
// backwards or one that is too long. The template is named here and checked by the run
// (RequireKindTemplate), after the operator.
RunRequest MakeRunRequest(RunMode mode, const RunChoices& choices, const QString& userId,
                          const QString& templatesFolder);

// What a run hands back.
struct RunResult {
  QStringList writtenFiles;  // every file the run wrote, in the order written
  QStringList warnings;      // every warning shown to the operator during the run, in order
  std::optional<costing::CostingReportData> costing;  // costing mode: the report of lastPeriod
  qint64 rowsWritten = 0;                             // RPTRX rows written
  Period lastPeriod{1, 1};                            // the last period extracted (the range's end)
};

}  // namespace tarno
