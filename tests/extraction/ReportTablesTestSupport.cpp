// Scratch databases and the recording user interface of the report-table and output tests.
#include "extraction/ReportTablesTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include "common/TestSupport.h"
#include "context/DataModule.h"
#include "schema/TableDescriptions.h"

namespace tarno::test {

// An empty connectPath selects a new payroll.db file in the scratch folder.
ScratchDatabase::ScratchDatabase(const QString& name) : ScratchDatabase(name, QString()) {}

ScratchDatabase::ScratchDatabase(const QString& name, const QString& connectPath)
    : m_folder(ScratchFolder(name)),
      m_path(connectPath.isEmpty() ? m_folder + QStringLiteral("/payroll.db") : connectPath) {
  m_connection.SetConnectPath(m_path);
  m_connection.SetTablePassword(TDataModule1::GetTablePassword());
  // The layer refuses to connect to a file that does not exist.
  if (connectPath.isEmpty()) {
    QFile file(m_path);
    // WriteOnly creates the file, or empties one left from an earlier run under the same name.
    file.open(QIODevice::WriteOnly);
  }
  m_connection.SetConnected(true);
  // Tables are created only after connecting, with the same password set on the connection.
  schema::CreateAllTables(m_connection, TDataModule1::GetTablePassword());
}

ScratchDatabase::~ScratchDatabase() {
  if (m_connection.IsConnected()) m_connection.SetConnected(false);
}

void ScratchDatabase::Insert(const QString& table, const QStringList& columns, const QVariantList& values) {
  QStringList quoted, marks;
  for (const QString& column : columns) {
    // Names are quoted by the connection and values bound by position, so columns and values must
    // match in count and order.
    quoted << m_connection.Identifier(column);
    marks << QStringLiteral("?");
  }
  QSqlQuery query(m_connection.Database());
  // A failed ASSERT returns from Insert only; the calling test is marked failed but keeps running.
  ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(m_connection.Identifier(table), quoted.join(u','), marks.join(u','))))
      << query.lastError().text().toStdString();
  for (const QVariant& value : values) query.addBindValue(value);
  ASSERT_TRUE(query.exec()) << table.toStdString() << ": " << query.lastError().text().toStdString();
}

void ScratchDatabase::Exec(const QString& sql) {
  QSqlQuery query(m_connection.Database());
  // The text goes through the connection's StatementText before it is run, so tests can write one
  // form for either database.
  ASSERT_TRUE(query.exec(m_connection.StatementText(sql)))
      << sql.toStdString() << ": " << query.lastError().text().toStdString();
}

RecordingInterface::RecordingInterface() {
  // A second recorder replaces the first, and destroying either clears both hooks.
  SetUserInterface(this);
  SetProgressSink(this);
}

RecordingInterface::~RecordingInterface() {
  SetUserInterface(nullptr);
  SetProgressSink(nullptr);
}

}  // namespace tarno::test
