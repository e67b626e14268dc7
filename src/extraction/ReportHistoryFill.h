// Fills the wide report history RP_HTRX that the variance and year-to-date workbooks read: one row
// per employee, period and pay run with the P_HTRX header columns that RP_HTRX shares, and in
// FIELD_NO<n> the amount of the EXCELMAP item numbered n.
//
// An item's amount is the P_HTRX column that its PAYITEM names; else, for the PAYITEM "HCOUNT", the
// head count (1 on the employee's first run of the period with a gross, nett, FWL or SDF amount,
// else 0; a year-to-date row counts the to-period only); else the sum of P_DTRXAW.AMOUNT of that
// allowance code for the employee, period and run; else 0.
// Variance report: one row per employee of the operator (EMPSERV.USERID), period of the range and
// selected run. Year-to-date report: one row per employee at the to-period with cycle "E", whose
// amounts run from January of the to-period's year through the to-period over the selected runs;
// its text and rate columns come from the employee's latest run, its other amounts are summed.
//
// The caller has already deleted the RP_HTRX rows of the range. All rows are written in one
// transaction through one prepared statement; the history is read with period-wide statements.
#pragma once

#include <QString>

#include "db/Connection.h"
#include "db/Table.h"

namespace tarno::extraction {

struct ReportHistoryRequest {
  bool yearToDate = false;  // the year-to-date rows; else the variance report's rows
  QString periodFrom;       // CCYYMM, inclusive
  QString periodTo;         // CCYYMM, inclusive
  QString userId;           // the operator: EMPSERV.USERID
  QString cycleLetters;     // the selected runs, four letters such as "EMBS" (repeats allowed)
};

// Writes the rows and returns how many. EXCELMAP must be open and numbered (its FIELDNAME values);
// its current record is moved.
int FillReportHistory(db::Connection& connection, db::Table& excelMap, const ReportHistoryRequest& request);

}  // namespace tarno::extraction
