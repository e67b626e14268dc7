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
  // The host's company title; when it passes none, the company of the parameter table.
  data.companyTitle = dm.Context.CompanyTitle();
  if (data.companyTitle.trimmed().isEmpty()) data.companyTitle = dm.Company().trimmed();
  data.period = session.CurrentPeriod;
  data.userId = dm.Context.UserId();
  data.printedAt = QDateTime::currentDateTime();
  data.dateFormat = dm.QtShortDateFormat();
  data.costCentreBreakdown = session.Choices().costCentreBreakdown;
  data.groups = costing::ReadCostingGroups(session.QueryRPT, session.AdsTableCode, data.costCentreBreakdown);
  return data;
}

}  // namespace tarno
