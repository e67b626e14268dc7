// The Report button's step after RunReport("rpt"): the costing report's data read from the
// session's QueryRPT and CODE for the period the run ended on, with the header texts of the
// host's context. The dialog's preview and the batch Report job both start here.
#pragma once

#include "costing/CostingReportData.h"

namespace tarno {

class ReportSession;

// CODE opened when closed, QueryRPT opened on CurrentPeriod, rows read; printed now.
costing::CostingReportData ReadCostingReport(ReportSession& session);

// After RunReport("rpt"): the costing report the run read before it gave up its turn, else (no
// such run) read now.
costing::CostingReportData CostingReportAfterRun(ReportSession& session);

}  // namespace tarno
