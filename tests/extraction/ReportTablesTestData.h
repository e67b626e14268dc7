// Small payroll fixtures of the report-table tests and of the variance and year-to-date workbook
// tests: allowance codes, payments, history headers, and EXCELMAP read back as plain rows.
#pragma once

#include <gtest/gtest.h>

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <utility>
#include <vector>

#include "context/DataModule.h"
#include "db/Query.h"
#include "db/Table.h"
#include "extraction/ExcelMapSummary.h"
#include "extraction/ReportTablesTestSupport.h"

namespace tarno::test {

// One EXCELMAP row as the tests write and read it; RESV is not a field, so AddMapRow takes it
// separately and ReadExcelMap never reads it back.
struct MapRow {
  QString payItem, descr, item, itemType, excelCol, fieldName, line;
  bool marked = false;  // ISVALUE = "1"
};

inline void AddAllowance(ScratchDatabase& db, const QString& code, int year, const QString& desc,
                         const QString& isFund) {
  db.Insert(QStringLiteral("ALLOWNCE"), {"ALLOW_CODE", "YEAR", "DESC", "IS_FUND"},
            {code, year, desc, isFund});
}

inline void AddPayment(ScratchDatabase& db, const QString& period, const QString& cycle,
                       const QString& employee, const QString& code, double amount) {
  // Shared by every call, never reset between databases or tests, so each P_DTRXAW row gets a
  // distinct NO counting up from 1.
  static int number = 0;
  db.Insert(QStringLiteral("P_DTRXAW"), {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "NO", "AMOUNT"},
            {period, cycle, employee, code, ++number, amount});
}

// One P_HTRX row; amounts not named are left null.
inline void AddHistory(ScratchDatabase& db, const QString& period, const QString& cycle,
                       const QString& employee, const std::vector<std::pair<QString, QVariant>>& values) {
  // The key columns always come first, then the caller's pairs in their given order, so column i
  // and value i stay matched.
  QStringList columns = {"PERIOD", "CYCLE", "EMPCODE"};
  QVariantList data = {period, cycle, employee};
  for (const auto& [column, value] : values) {
    columns << column;
    data << value;
  }
  db.Insert(QStringLiteral("P_HTRX"), columns, data);
}

inline void AddMapRow(ScratchDatabase& db, const MapRow& row, const QVariant& resv) {
  // ISVALUE is written as "1" when marked and null otherwise; ReadExcelMap reads null as an empty
  // string and so as unmarked.
  db.Insert(QStringLiteral("EXCELMAP"),
            {"PAYITEM", "DESCR", "ITEM", "ITEMTYPE", "EXCEL_COL", "FIELDNAME", "LINE", "RESV", "ISVALUE"},
            {row.payItem, row.descr, row.item, row.itemType, row.excelCol, row.fieldName, row.line, resv,
             row.marked ? QVariant(QStringLiteral("1")) : QVariant()});
}

// EXCELMAP by PAYITEM, read with plain SQL.
inline QMap<QString, MapRow> ReadExcelMap(ScratchDatabase& db) {
  QMap<QString, MapRow> rows;
  QSqlQuery query(db.connection().Database());
  // EXPECT rather than ASSERT, so a failed query reports and then yields an empty map instead of
  // ending the test.
  EXPECT_TRUE(query.exec(
      QStringLiteral("SELECT PAYITEM,DESCR,ITEM,ITEMTYPE,EXCEL_COL,FIELDNAME,LINE,ISVALUE FROM EXCELMAP")))
      << query.lastError().text().toStdString();
  while (query.next()) {
    MapRow row;
    // Each column is trimmed so that blanks the database keeps around a value do not break
    // comparisons with the fixtures' strings.
    row.payItem = query.value(0).toString().trimmed();
    row.descr = query.value(1).toString().trimmed();
    row.item = query.value(2).toString().trimmed();
    row.itemType = query.value(3).toString().trimmed();
    row.excelCol = query.value(4).toString().trimmed();
    row.fieldName = query.value(5).toString().trimmed();
    row.line = query.value(6).toString().trimmed();
    row.marked = query.value(7).toString().trimmed() == QLatin1String("1");
    // Keyed by PAYITEM, so of two rows with the same PAYITEM only the last one read is kept.
    rows.insert(row.payItem, row);
  }
  return rows;
}

// Rebuilds EXCELMAP for the range as a run does, with the connection's table password.
inline void RebuildExcelMap(ScratchDatabase& db, const QString& from, const QString& to) {
  db::Table excelMap(db.connection(), QStringLiteral("EXCELMAP"));
  excelMap.SetIndexFieldNames(QStringLiteral("PAYITEM"));
  db::Query statement(db.connection());
  // The table and statement share the scratch connection, so the summary is written into the same
  // database the fixtures filled, for the range from to to.
  extraction::BuildExcelMapSummary({excelMap, statement}, from, to);
}

}  // namespace tarno::test
