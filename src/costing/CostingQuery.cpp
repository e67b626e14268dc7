// QueryRPT's statement and the grouping of its rows by cost centre.
#include "costing/CostingQuery.h"

namespace tarno::costing {

// Close and ClearSQL come first so the lines below replace the old statement instead of being
// added to it. The rows are summed per pay code, cost centre and description and come ordered by
// cost centre, so each cost centre's rows arrive together.
void OpenCostingQuery(db::Query& queryRpt, const QString& period) {
  queryRpt.Close();
  queryRpt.ClearSQL();
  queryRpt.AddLine(QStringLiteral(
      "SELECT PAYCODE,COSTCENTRE_CODE,description,SUM(AMOUNT) AS AMOUNT FROM RPTRX WHERE PERIOD=:PERIOD "));
  queryRpt.AddLine(QStringLiteral("GROUP BY PAYCODE,COSTCENTRE_CODE,description "));
  queryRpt.AddLine(QStringLiteral("ORDER BY COSTCENTRE_CODE,description "));
  queryRpt.SetParam(QStringLiteral("PERIOD"), period);
  queryRpt.Open();
}

std::vector<CostingGroup> ReadCostingGroups(db::Query& queryRpt, db::Table& codeTable,
                                            bool costCentreBreakdown) {
  std::vector<CostingGroup> groups;
  for (queryRpt.First(); !queryRpt.Eof(); queryRpt.Next()) {
    const QString code = queryRpt.FieldAsString(QStringLiteral("COSTCENTRE_CODE"));
    // A group starts only when the code differs from the previous row's, so the grouping depends
    // on the ORDER BY above.
    if (groups.empty() || groups.back().costCentreCode != code) {
      CostingGroup group;
      group.costCentreCode = code;
      // When FindKey finds nothing the description is empty, and CostCentreHeading falls back to
      // the code.
      const QString description = codeTable.FindKey({QStringLiteral("CST"), code})
                                      ? codeTable.FieldAsString(QStringLiteral("DESC"))
                                      : QString();
      group.heading = CostCentreHeading(code, description, costCentreBreakdown);
      groups.push_back(std::move(group));
    }
    groups.back().lines.push_back({queryRpt.FieldAsString(QStringLiteral("DESCRIPTION")),
                                   queryRpt.FieldAsCurrency(QStringLiteral("AMOUNT")),
                                   queryRpt.FieldAsString(QStringLiteral("PAYCODE"))});
  }
  return groups;
}

}  // namespace tarno::costing
