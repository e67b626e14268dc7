// The operator's choices for one run as one value: taken once when the run starts, by the dialog
// from its controls or by the command line from its options, and read only from this copy for the
// whole run. Nothing below the run driver asks the screen for a choice.
#pragma once

#include <QString>

#include "extraction/ExtractionChoices.h"
#include "outputs/ReconciliationData.h"
#include "run/ReportKinds.h"

namespace tarno {

struct RunChoices {
  QString periodFrom;  // CCYYMM as chosen or typed; "" on the command line = the current period
  QString periodTo;
  int cycleIndex = extraction::kFullMonth;
  bool includedSpecial = false;
  bool includedBonus = false;
  int reportKind = 0;     // index in kReportKinds; -1 for a typed text that names no kind
  QString typedKindText;  // the typed text when reportKind is -1
  bool costCentreBreakdown = false;
  bool showHeadCount = true;
  bool exportCsv = false;
  // The variance report's reconciliation: when an employee's change of gross pay is large.
  outputs::VarianceThreshold varianceThreshold;

  // The kind's row of kReportKinds; null for a typed text that names no kind.
  const ReportKindItem* Kind() const { return FindReportKind(reportKind); }
  // The kind's display text and template file name; for -1 the typed text and "".
  QString ReportKindText() const;
  QString ReportKindValue() const;
  extraction::ExtractionChoices Extraction() const;
};

}  // namespace tarno
