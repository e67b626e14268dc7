// Savepoints inside a transaction: a failed statement after a savepoint, rolled back to it, leaves
// the transaction usable and the rows written before the savepoint committed, on SQLite and on
// PostgreSQL (where without the savepoint the failure would end the whole transaction). The
// PostgreSQL case needs $TARNO_TEST_PG and is skipped, saying so, without it.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <memory>
#include <string>

#include "base/Errors.h"
#include "common/PostgresScratch.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "db/Savepoint.h"

namespace tarno::test {
namespace {

void Exec(db::Connection& connection, const QString& sql) {
  QSqlQuery query(connection.Database());
  if (!query.exec(sql)) throw DatabaseError(QStringLiteral("%1 failed").arg(sql));
}

// A new, empty SQLite database file in a scratch folder of the name.
QString EmptySqliteFile(const QString& folder) {
  const QString path = ScratchFolder(folder) + "/kept.db";
  QFile::remove(path);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
  return path;
}

QStringList Keys(db::Connection& connection) {
  QSqlQuery query(connection.Database());
  EXPECT_TRUE(query.exec("SELECT K FROM KEPT ORDER BY K"));
  QStringList keys;
  while (query.next()) keys << query.value(0).toString();
  return keys;
}

// The engine: false for SQLite, true for PostgreSQL.
class SavepointOnEngine : public testing::TestWithParam<bool> {};

TEST_P(SavepointOnEngine, AFailureRolledBackToTheSavepointKeepsTheRowsBeforeIt) {
  {
    const bool postgres = GetParam();
    if (postgres && TestPostgresServer().isEmpty()) GTEST_SKIP() << kNoPostgresServer;
    std::unique_ptr<ScratchPostgresDatabase> server;
    QString path;
    if (postgres) {
      server = std::make_unique<ScratchPostgresDatabase>("tarno_savepoint");
      path = server->ConnectPath();
    } else {
      path = EmptySqliteFile("savepoint");
    }
    db::Connection connection;
    connection.SetConnectPath(path);
    connection.SetConnected(true);
    Exec(connection, "CREATE TABLE KEPT (K INTEGER PRIMARY KEY)");
    {
      db::TransactionScope transaction(connection);
      Exec(connection, "INSERT INTO KEPT (K) VALUES (1)");
      db::Savepoint failing(connection, "unit");
      Exec(connection, "INSERT INTO KEPT (K) VALUES (2)");
      EXPECT_THROW(Exec(connection, "INSERT INTO KEPT (K) VALUES (1)"), DatabaseError);
      failing.RollBack();
      // The transaction goes on: a later unit is written and kept.
      db::Savepoint next(connection, "unit");
      Exec(connection, "INSERT INTO KEPT (K) VALUES (3)");
      next.Release();
      transaction.Commit();
    }
    db::Connection other;
    other.SetConnectPath(path);
    other.SetConnected(true);
    EXPECT_EQ(Keys(other), QStringList({"1", "3"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SavepointOnEngine, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PostgreSQL" : "SQLite");
                         });

TEST(Savepoint, OutsideATransactionOrUnknownIsAClearError) {
  const QString path = EmptySqliteFile("savepoint-errors");
  db::Connection connection;
  connection.SetConnectPath(path);
  connection.SetConnected(true);
  db::TransactionScope transaction(connection);
  db::Savepoint savepoint(connection, "unit");
  savepoint.Release();
  try {
    savepoint.RollBack();  // released already: there is none to go back to
    FAIL() << "a released savepoint was rolled back to";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains("ROLLBACK TO SAVEPOINT unit")) << qPrintable(error.Text());
    EXPECT_TRUE(error.Text().contains(path)) << qPrintable(error.Text());
  }
}

}  // namespace
}  // namespace tarno::test
