// The numeric columns that the extraction sums, checked before a period is extracted. The
// statements sum in SQL, and SQL takes a text such as 'abc' as 0 and lets an infinity through: a
// damaged history would give wrong figures and a successful run. The check finds such a value
// and names the table, column, employee and period.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tarno::db {
class Connection;
}

namespace tarno::extraction {

struct NumericColumns {
  QString table;
  QStringList columns;
};

// The history and detail tables with the numeric columns the extraction reads from them.
const std::vector<NumericColumns>& ExtractedNumericColumns();

// Throws DatabaseError for the first value in the period that is text other than a number
// (blank text counts as 0, as everywhere), NaN or an infinity.
void CheckNumericColumns(db::Connection& connection, const QString& period,
                         const std::vector<NumericColumns>& tables = ExtractedNumericColumns());

}  // namespace tarno::extraction
