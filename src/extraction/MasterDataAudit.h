// The payroll history of a run's range checked against the master tables before anything
// changes. The summary statement joins P_HTRX with EMPLOYEE and EMPSERV: a second EMPLOYEE or
// EMPSERV row of an employee would count each of that employee's pay runs twice, a history row
// without its key (EMPCODE, PERIOD, CYCLE) would be passed over, and the pay runs of an employee
// without an EMPLOYEE row are left out. The first two are errors; the last is reported as a
// warning naming what is left out.
#pragma once

#include <QString>

namespace tarno::db {
class Connection;
}

namespace tarno::extraction {

struct MasterDataScope {
  QString userId;      // the operator: EMPSERV.USERID
  QString periodFrom;  // CCYYMM, both included
  QString periodTo;
  QString cycleLetters;  // the run's pay runs (P_HTRX.CYCLE), as BuildCycleSelection gives them
};

// Throws ValidationError naming the table, the key and the count for duplicate EMPLOYEE or
// EMPSERV rows of the operator's employees with history in the range, and for P_HTRX rows without
// EMPCODE or CYCLE in the range, or without PERIOD, of the operator's employees (or of no
// employee). Returns the warning for the operator's pay runs in the range whose employee has no
// EMPLOYEE row (how many employees and runs, and their gross), empty when there are none.
QString CheckHistoryAgainstMasterData(db::Connection& connection, const MasterDataScope& scope);

}  // namespace tarno::extraction
