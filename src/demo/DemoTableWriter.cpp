// Positional binding of one prepared statement per table.
#include "demo/DemoTableWriter.h"

#include <QSqlError>
#include <QStringList>

#include "base/Errors.h"
#include "db/Connection.h"

namespace tarno::demo {

// Builds one INSERT naming every column of the described table in order, each with its own
// placeholder, so column i of the table binds to placeholder i. The statement is prepared once
// here, so Insert only binds and executes.
DemoTableWriter::DemoTableWriter(db::Connection& connection, const QString& table)
    : m_table(schema::DescribeTable(table)), m_query(connection.Database()) {
  QStringList names;
  QStringList marks;
  for (int i = 0; i < m_table.columns.size(); ++i) {
    const schema::ColumnDescription& column = m_table.columns.at(i);
    names.append(QLatin1Char('"') + column.name + QLatin1Char('"'));
    marks.append(QStringLiteral("?"));
    // Keys are upper-cased so that Set finds a column whatever the case of the name it is given.
    m_columnIndex.insert(column.name.toUpper(), i);
    // Any type other than character, date and memo starts at 0. Those three start as a null
    // QVariant.
    const bool numeric = column.type != schema::ColumnType::Char && column.type != schema::ColumnType::Date &&
                         column.type != schema::ColumnType::Memo;
    m_defaults.append(numeric ? QVariant(0) : QVariant());
  }
  m_values = m_defaults;
  const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                          .arg(m_table.name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
  if (!m_query.prepare(connection.StatementText(sql)))
    throw DatabaseError(QStringLiteral("The demo company cannot write table %1: preparing \"%2\" failed: %3.")
                            .arg(m_table.name, sql, m_query.lastError().text()));
}

DemoTableWriter& DemoTableWriter::Set(const QString& column, const QVariant& value) {
  // The lookup upper-cases the name too. An unknown column throws instead of being dropped.
  const auto found = m_columnIndex.constFind(column.toUpper());
  if (found == m_columnIndex.constEnd())
    throw DatabaseError(QStringLiteral("The demo company writes a column %1 that table %2 does not have.")
                            .arg(column, m_table.name));
  m_values[*found] = value;
  return *this;
}

void DemoTableWriter::Insert() {
  // Binds by position in m_values, whose order is the column order of the prepared statement.
  for (int i = 0; i < m_values.size(); ++i) m_query.bindValue(i, m_values.at(i));
  if (!m_query.exec())
    throw DatabaseError(QStringLiteral("The demo company cannot write a row of table %1: %2.")
                            .arg(m_table.name, m_query.lastError().text()));
  // Resets only after a successful exec, so the next row inherits no values. On failure the values
  // stay set and the row count is not raised.
  m_values = m_defaults;
  ++m_rows;
}

}  // namespace tarno::demo
