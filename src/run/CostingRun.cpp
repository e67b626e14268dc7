// The last step of a costing-mode run (the Report button): the costing report's data read from
// RPTRX (QueryRPT) and CODE for the period the run ended on, with the header texts of the host's
// context. The dialog's preview and the batch Report job take it from the run's result.
#include <QDateTime>

#include "costing/CostingQuery.h"
#include "run/ReportSession.h"

namespace tarno {

costing::CostingReportData ReportSession::ReadCostingReport() {
  if (!AdsTableCode.IsOpen()) AdsTableCode.Open();
  const QString period = m_result.lastPeriod.Text();
  costing::OpenCostingQuery(QueryRPT, period);

  costing::CostingReportData data;
  data.companyTitle = m_dm.HeadingCompany();
  data.period = period;
  data.userId = m_request.userId;
  data.printedAt = QDateTime::currentDateTime();
  data.dateFormat = m_dm.QtShortDateFormat();
  data.costCentreBreakdown = m_request.extraction.costCentreBreakdown;
  data.groups = costing::ReadCostingGroups(QueryRPT, AdsTableCode, data.costCentreBreakdown);
  return data;
}

}  // namespace tarno
