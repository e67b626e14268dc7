// What the costing report prints, read once from the report query: the page-header texts and
// the rows grouped by cost centre, in the query's order (cost centre, then description).
// Layout and every export device work from this alone, never from the database.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "base/Currency.h"

namespace tarno::costing {

struct CostingLine {
  QString description;  // RPTRX.DESCRIPTION of the group's rows
  Currency amount;      // SUM(AMOUNT) for the pay code, cost centre and description
  QString payCode;      // RPTRX.PAYCODE: not printed, but it tells pay items of one description apart
};

// One cost centre: one group, printed from a new page.
struct CostingGroup {
  QString costCentreCode;  // COSTCENTRE_CODE, "" without the cost-centre breakdown
  QString heading;         // see CostCentreHeading
  std::vector<CostingLine> lines;
};

// The heading of the "Company total" section that ends a report with rows.
inline const QString kCompanyTotalHeading = QStringLiteral("Company total");

// The heading of a cost centre's group: its CODE description (category "CST"); a code without one
// reads "<code> (no description)". Rows without a code are the employees without a cost centre when
// the run split the amounts by cost centre; without that split every row is without one, and their
// one group is the company total.
QString CostCentreHeading(const QString& code, const QString& description, bool costCentreBreakdown);

struct CostingReportData {
  QString companyTitle;                               // the host's company title, else PAYPARA1.COMPANY
  QString period;                                     // CCYYMM, the report's one period
  QString userId;                                     // the operator
  bool costCentreBreakdown = true;                    // whether the run split the amounts by cost centre
  QDateTime printedAt;                                // date and time of printing
  QString dateFormat = QStringLiteral("dd/MM/yyyy");  // Qt date format of the module's short date
  std::vector<CostingGroup> groups;                   // empty for a period without rows

  // Each pay item's total over all cost centres: one line per pay code and description (never a sum
  // across pay items), the amount the sum of that item's lines in every group; ordered by
  // description, then pay code. Empty for a report without rows.
  std::vector<CostingLine> CompanyTotals() const;
  // Whether the report ends with the "Company total" section: it has rows, and they are not already
  // the company's in one group (a run without the cost-centre breakdown).
  bool HasCompanyTotalSection() const;

  // Page-header texts, as printed.
  QString TitleText() const;    // "Payroll costing Report for Period :" + period, no blank
  QString UserText() const;     // "USerid " + userId
  QString PrintedText() const;  // short date, blank, time "hh:mm:ss"
};

}  // namespace tarno::costing
