// The page-header texts of the costing report.
#include "costing/CostingReportData.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tarno::costing {

// A description counts only when it is not just blanks: code "A1" with description " " gives "A1
// (no description)". An empty code gives "No cost centre" with the breakdown, and the
// company-total heading without it.
QString CostCentreHeading(const QString& code, const QString& description, bool costCentreBreakdown) {
  if (!description.trimmed().isEmpty()) return description;
  if (!code.isEmpty()) return code + QStringLiteral(" (no description)");
  return costCentreBreakdown ? QStringLiteral("No cost centre")
                             : kCompanyTotalHeading + QStringLiteral(" (no cost-centre breakdown)");
}

bool CostingReportData::HasCompanyTotalSection() const {
  if (groups.empty()) return false;
  // Without the breakdown the single group with an empty code already holds the company's totals,
  // so there is no section; with the breakdown even a single cost centre gets one.
  return costCentreBreakdown || groups.size() > 1 || !groups.front().costCentreCode.isEmpty();
}

std::vector<CostingLine> CostingReportData::CompanyTotals() const {
  // Keyed as the report orders its lines: description first; the pay code keeps apart two pay
  // items that share a description.
  std::map<std::pair<QString, QString>, Currency> totals;
  for (const CostingGroup& group : groups)
    for (const CostingLine& line : group.lines) totals[{line.description, line.payCode}] += line.amount;
  std::vector<CostingLine> lines;
  lines.reserve(totals.size());
  for (const auto& [key, amount] : totals) lines.push_back({key.first, amount, key.second});
  return lines;
}

QString CostingReportData::TitleText() const {
  return QStringLiteral("Payroll costing Report for Period :") + period;
}

QString CostingReportData::UserText() const {
  return QStringLiteral("USerid ") + userId;
}

QString CostingReportData::PrintedText() const {
  return printedAt.date().toString(dateFormat) + u' ' + printedAt.time().toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace tarno::costing
