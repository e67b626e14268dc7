// The variance workbook of the variance report: below the employee rows of the saved output workbook, the
// from-period and to-period totals of every EXCELMAP item, their difference, and under
// "Variance due to:" each item whose total changed; saved as a second file
// "<MMM YY> Vs <MMM YY> Variance Report.xlsx" in the company's report folder.
//
// Totals come from RP_HTRX (the sum of the item's FIELD_NO column over the period) and are compared
// in fixed point with four decimals. Items whose FIELDNAME RP_HTRX lacks are left out with a warning.
#pragma once

#include <QString>
#include <functional>

#include "db/Query.h"
#include "db/Table.h"

namespace tarno::xlsx {
class Workbook;
}

namespace tarno::outputs {

struct VarianceRequest {
  QString workbookPath;  // the output workbook just saved (the kind's display text + ".xlsx")
  QString periodFrom;    // CCYYMM
  QString periodTo;      // CCYYMM
  QString company;       // COMPANY of PAYPARA1 (cleaned for the folder name here)
  int reportFolderNo = 0;
  // When given, adds further sheets to the workbook (title: the report's title) before it is saved.
  std::function<void(xlsx::Workbook& workbook, const QString& title)> addSheets;
};

// Writes the variance workbook and returns its path. excelMap is reopened and left ordered by
// PAYITEM; sumQuery (AdsQuerySum) runs the sums. Periods without a month number fail before
// anything is written.
QString WriteVarianceWorkbook(db::Table& excelMap, db::Query& sumQuery, const VarianceRequest& request);

}  // namespace tarno::outputs
