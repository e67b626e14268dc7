// The costing report's query QueryRPT and the reading of its rows into CostingReportData.
//
// Order of calls: OpenCostingQuery on the period, then ReadCostingGroups; the run driver's
// ReadCostingReport does both at the end of a costing-mode run, while the run still has its turn.
#pragma once

#include "costing/CostingReportData.h"
#include "db/Query.h"
#include "db/Table.h"

namespace tarno::costing {

// Closes the query, replaces its text with the costing statement (three lines, each with one
// trailing blank), sets PERIOD and opens it. Errors of the layer propagate.
void OpenCostingQuery(db::Query& queryRpt, const QString& period);

// Reads the open query from its first row: a new group at every change of COSTCENTRE_CODE,
// headed by the CODE description of ("CST", code) found with FindKey (CostCentreHeading says what
// heads a code without one). costCentreBreakdown: whether the run split the amounts by cost centre.
std::vector<CostingGroup> ReadCostingGroups(db::Query& queryRpt, db::Table& codeTable,
                                            bool costCentreBreakdown);

}  // namespace tarno::costing
