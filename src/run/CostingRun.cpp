#include "run/CostingRun.h"

#include <QDateTime>

#include "costing/CostingQuery.h"
#include "run/ReportSession.h"

namespace tarno {

costing::CostingReportData CostingReportAfterRun(ReportSession& session) {
  if (std::optional<costing::CostingReportData> ofRun = session.TakeCostingReportOfRun()) return *ofRun;
  return ReadCostingReport(session);
}

costing::CostingReportData ReadCostingReport(ReportSession& session) {
  if (!session.AdsTableCode.IsOpen()) session.AdsTableCode.Open();
  costing::OpenCostingQuery(session.QueryRPT, session.CurrentPeriod);

  const TDataModule1& dm = session.DataModule();
  costing::CostingReportData data;
  data.companyTitle = dm.HeadingCompany();
  data.period = session.CurrentPeriod;
  data.userId = dm.Context.UserId();
  data.printedAt = QDateTime::currentDateTime();
  data.dateFormat = dm.QtShortDateFormat();
  data.costCentreBreakdown = session.Choices().costCentreBreakdown;
  data.groups = costing::ReadCostingGroups(session.QueryRPT, session.AdsTableCode, data.costCentreBreakdown);
  return data;
}

}  // namespace tarno
