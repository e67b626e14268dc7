// The connection: connect path rules, the dictionary test, table names, nesting transactions.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "DatabaseFixture.h"
#include "base/Errors.h"
#include "db/Query.h"
#include "db/Table.h"

namespace tarno::test {
namespace {

using db::Connection;

TEST(Connection, AMissingDatabaseIsNamedAndNotCreated) {
  const QString path = ScratchFolder("missing") + "/nothere/company.db";
  Connection connection;
  connection.SetConnectPath(path);
  try {
    connection.SetConnected(true);
    FAIL() << "connected to a missing file";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains(path)) << error.Text().toStdString();
  }
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_FALSE(QFileInfo::exists(path));
  connection.SetConnectPath("");
  EXPECT_THROW(connection.SetConnected(true), DatabaseError);
}

TEST(Connection, DictionaryTestAndTableNames) {
  struct Case {
    const char* path;
    bool dictionary;
  };
  const Case cases[] = {{"company.add", true},       {"C:\\DATA\\ACME.ADD", true}, {"/data/acme.db", false},
                        {"/data/acme.Add.db", true}, {"/data/ADDRESS", false},     {"", false}};
  for (const Case& c : cases) {
    Connection connection;
    connection.SetConnectPath(c.path);
    EXPECT_EQ(connection.IsDictionary(), c.dictionary) << c.path;
  }
  const std::pair<const char*, const char*> names[] = {{"RPTRX.ADT", "RPTRX"},
                                                       {"ALLOWNCE.adt", "ALLOWNCE"},
                                                       {"P_HTRX", "P_HTRX"},
                                                       {" EMPSERV.ADT ", "EMPSERV"}};
  for (const auto& [given, expected] : names)
    EXPECT_EQ(db::TableNameWithoutExtension(given), expected) << given;
}

TEST(Connection, TwoConnectionsLiveSideBySide) {
  Connection first;
  Connection second;
  first.SetConnectPath(NewDatabaseFile("side_a", "a.db"));
  second.SetConnectPath(NewDatabaseFile("side_b", "b.db"));
  first.SetConnected(true);
  second.SetConnected(true);
  EXPECT_NE(first.Database().connectionName(), second.Database().connectionName());
  RunSql(first, "CREATE TABLE ONLYA (X INTEGER)");
  EXPECT_TRUE(first.HasTable("onlya.adt"));
  EXPECT_FALSE(second.HasTable("ONLYA"));
  EXPECT_THROW(first.SetConnectPath("other.db"), DatabaseError);
  first.SetConnected(false);
  EXPECT_FALSE(first.IsConnected());
  EXPECT_THROW(first.Database(), DatabaseError);
}

// The run's memory and the time it takes to empty a large RPTRX (and to undo that on a stop)
// depend on these settings being made on every connection the program opens, not only on the
// first: a small page cache, and deleted rows zeroed only where that costs no extra page writes
// (secure_delete FAST is 2).
TEST(Connection, SqliteConnectionsKeepASmallPageCacheAndFastSecureDelete) {
  for (const char* name : {"p.db", "q.db"}) {
    Connection connection;
    connection.SetConnectPath(NewDatabaseFile("pragmas", name));
    connection.SetConnected(true);
    EXPECT_EQ(SqlValue(connection, "PRAGMA cache_size").toInt(), -1024) << name;
    EXPECT_EQ(SqlValue(connection, "PRAGMA secure_delete").toInt(), 2) << name;
  }
}

class TransactionTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    CreateReportTable();
    m_reader.SetConnectPath(m_path);
    m_reader.SetConnected(true);
  }
  // What another connection sees: only committed rows.
  int CommittedRows() { return SqlValue(m_reader, "SELECT COUNT(*) FROM RPTRX").toInt(); }
  void AppendRow(db::Table& table, const QString& employee) {
    table.Append();
    table.SetFieldString("EMPCODE", employee);
    table.SetFieldFloat("AMOUNT", 1);
    table.Post();
  }
  Connection m_reader;
};

TEST_F(TransactionTest, PostsInsideATransactionWaitForTheOutermostCommit) {
  db::Table table(m_connection, "RPTRX");
  table.Open();
  m_connection.BeginTransaction();
  AppendRow(table, "T1");
  m_connection.BeginTransaction();
  AppendRow(table, "T2");
  EXPECT_EQ(CommittedRows(), 5) << "a post committed by itself";
  m_connection.CommitTransaction();
  EXPECT_TRUE(m_connection.InTransaction());
  EXPECT_EQ(CommittedRows(), 5) << "the inner commit committed";
  m_connection.CommitTransaction();
  EXPECT_FALSE(m_connection.InTransaction());
  EXPECT_EQ(CommittedRows(), 7);
  EXPECT_THROW(m_connection.CommitTransaction(), DatabaseError);
  // Outside a transaction each post stands on its own.
  AppendRow(table, "T3");
  EXPECT_EQ(CommittedRows(), 8);
}

TEST_F(TransactionTest, ScopeCommitsAlsoWhenAnErrorLeavesIt) {
  db::Table table(m_connection, "RPTRX");
  table.Open();
  try {
    db::TransactionScope scope(m_connection);
    AppendRow(table, "T1");
    table.FieldAsFloat("NOFIELD");
  } catch (const DatabaseError&) {
  }
  EXPECT_FALSE(m_connection.InTransaction());
  EXPECT_EQ(CommittedRows(), 6) << "what was written before the error stays";
}

// A database that cannot grow (SQLite's max_page_count stands in for a full disk): the statement
// that needs a new page fails with SQLite's own cause and the file, the scope that the error leaves
// ends without throwing a second error (which would terminate the program), and no transaction
// stays open. The rows committed before the scope are intact.
TEST_F(TransactionTest, AFullDiskIsReportedWithItsCauseAndTheFileAndEndsTheScope) {
  struct Case {
    const char* name;
    bool explicitCommit;  // the scope is left by Commit() rather than by the error
  };
  const Case cases[] = {{"error leaves the scope", false}, {"commit after the rows", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = CommittedRows();
    const QVariant pages = SqlValue(m_connection, "PRAGMA page_count");
    RunSql(m_connection, QStringLiteral("PRAGMA max_page_count=%1").arg(pages.toInt()));
    QString error;
    try {
      db::TransactionScope scope(m_connection);
      db::Query insert(m_connection);
      insert.SetSQL(
          {"INSERT INTO RPTRX (EMPCODE, PAYCODE, PERIOD, AMOUNT, DESCRIPT) VALUES "
           "(:EMPCODE, 'BASIC', '202403', 1, :DESCRIPT)"});
      for (int i = 0; i < 2000; ++i) {
        insert.SetParam("EMPCODE", QStringLiteral("F%1").arg(i));
        insert.SetParam("DESCRIPT", QString(200, u'x'));
        insert.ExecSQL();
      }
      if (c.explicitCommit) scope.Commit();
      ADD_FAILURE() << "2000 rows fitted into the pages the database had";
    } catch (const DatabaseError& e) {
      error = e.Text();
    }
    EXPECT_TRUE(error.contains("database or disk is full")) << error.toStdString();
    EXPECT_TRUE(error.contains(m_path)) << error.toStdString();
    EXPECT_FALSE(m_connection.InTransaction());
    RunSql(m_connection, "PRAGMA max_page_count=1073741823");
    // The connection goes on: no transaction of SQLite's is left open behind the scope.
    EXPECT_NO_THROW({
      db::TransactionScope scope(m_connection);
      scope.Commit();
    });
    EXPECT_GE(CommittedRows(), before);
    EXPECT_EQ(SqlValue(m_reader, "SELECT COUNT(*) FROM RPTRX WHERE EMPCODE LIKE 'E%'").toInt(), 5);
    RunSql(m_connection, "DELETE FROM RPTRX WHERE EMPCODE LIKE 'F%'");
  }
}

// A commit the database refuses is reported, and leaves no transaction open behind it.
TEST_F(TransactionTest, ARefusedCommitRollsBackAndTheScopeDestructorStaysQuiet) {
  m_connection.BeginTransaction();
  RunSql(m_connection, "ROLLBACK");  // what SQLite does by itself after some errors
  EXPECT_THROW(m_connection.CommitTransaction(), DatabaseError);
  EXPECT_FALSE(m_connection.InTransaction());
  EXPECT_NO_THROW({
    db::TransactionScope scope(m_connection);
    RunSql(m_connection, "ROLLBACK");
  });  // the destructor's commit fails quietly
  EXPECT_FALSE(m_connection.InTransaction());
  EXPECT_EQ(m_connection.EndTransactionQuietly(), QString());
}

// A file that is no SQLite database is named as such when connecting, not later as a database
// without the payroll tables.
TEST(Connection, AFileThatIsNoDatabaseIsNamedAsSuch) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"text", QByteArray("YEAR,COMPANY\n2025,Acme\n").repeated(100)},
      {"zeros", QByteArray(8192, '\0')},
      {"damaged header", QByteArray("SQLite format 3") + QByteArray(1, '\0') + QByteArray(4080, '\xff')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        NewDatabaseFile(QStringLiteral("not-a-database"), QString::fromLatin1(c.name) + ".db");
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(c.bytes);
    }
    Connection connection;
    connection.SetConnectPath(path);
    try {
      connection.SetConnected(true);
      ADD_FAILURE() << "connected";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.Text().contains("not a SQLite database")) << e.Text().toStdString();
      EXPECT_TRUE(e.Text().contains(path)) << e.Text().toStdString();
    }
    EXPECT_FALSE(connection.IsConnected());
  }
}

}  // namespace
}  // namespace tarno::test
