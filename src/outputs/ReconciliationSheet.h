// The "Reconciliation" sheet of the variance workbook: people, the money bridges of gross pay,
// employer CPF and total employer cost, the bridge's steps as a waterfall chart, the gross bridge
// per cost centre (when asked for) and one row per employee with the "review" marks first under an
// autofilter. Laid out from a Reconciliation; nothing here reads the database.
#pragma once

#include <QString>

#include "outputs/ReconciliationData.h"

namespace tarno::xlsx {
class Workbook;
}

namespace tarno::outputs {

inline const QString kReconciliationSheet = QStringLiteral("Reconciliation");

// Where the sheet put its tables (1-based rows), for readers and tests.
struct ReconciliationSheetLayout {
  int bridgeHeaderRow = 0;      // "Line", "Gross pay", "Employer CPF", "Total employer cost"
  int costCentreHeaderRow = 0;  // 0 without the table per cost centre
  int employeeHeaderRow = 0;    // the autofilter's first row
  int lastEmployeeRow = 0;      // equal to employeeHeaderRow when no employee is listed
};

// Appends the sheet (and its chart) to workbook. title: the variance report's title, for the footer.
ReconciliationSheetLayout WriteReconciliationSheet(xlsx::Workbook& workbook,
                                                   const Reconciliation& reconciliation,
                                                   const QString& title);

// The steps of the waterfall chart of the gross bridge: F's total, every line that is not zero, T's
// total; for each, the invisible base and the visible rise, fall or total.
struct WaterfallStep {
  QString caption;
  Currency base, rise, fall, total;
};
std::vector<WaterfallStep> GrossWaterfall(const Reconciliation& reconciliation);

}  // namespace tarno::outputs
