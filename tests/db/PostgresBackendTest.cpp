// The dataset layer on PostgreSQL: table locks across sessions, row identity that survives
// updates, numbers read exactly, private tables and their sharing, statements spelt in the
// module's upper case. Needs $TARNO_TEST_PG; skips without it.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <memory>

#include "DatabaseFixture.h"
#include "base/Errors.h"
#include "common/PostgresScratch.h"
#include "db/DirectStatement.h"
#include "db/PostgresBackend.h"
#include "db/Query.h"
#include "db/Table.h"

namespace tarno::test {
namespace {

using db::Connection;
using db::Query;
using db::Table;

QString OpenError(Table& table) {
  try {
    table.Open();
  } catch (const DatabaseError& error) {
    return error.Text();
  }
  return QString();
}

class PostgresLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TestPostgresServer().isEmpty()) GTEST_SKIP() << test::kNoPostgresServer;
    m_database = std::make_unique<ScratchPostgresDatabase>("tarno_layer");
    for (Connection* c : {&m_first, &m_second}) {
      c->SetConnectPath(m_database->ConnectPath());
      c->SetConnected(true);
    }
    // The module's own spelling: quoted upper-case names, as the schema writes them.
    Exec(m_first,
         "CREATE TABLE \"RPTRX\" (\"EMPCODE\" CHAR(10), \"PAYCODE\" CHAR(10), \"PERIOD\" CHAR(6), "
         "\"AMOUNT\" NUMERIC(19,4), \"DESC\" CHAR(30))");
    Exec(m_first,
         "INSERT INTO RPTRX (EMPCODE, PAYCODE, PERIOD, AMOUNT, \"DESC\") VALUES "
         "('E002', 'BASIC', '202402', 2000, 'Basic pay'), ('E001', 'BASIC', '202401', 1500.25, 'Basic pay'), "
         "('E001', 'OT', '202401', 99999999999.9999, 'Overtime')");
  }
  void TearDown() override {
    m_first.SetConnected(false);
    m_second.SetConnected(false);
    m_database.reset();
  }
  static void Exec(Connection& connection, const QString& sql) {
    QSqlQuery query(connection.Database());
    ASSERT_TRUE(query.exec(connection.StatementText(sql)))
        << sql.toStdString() << ": " << query.lastError().text().toStdString();
  }
  static QVariant Value(Connection& connection, const QString& sql) {
    QSqlQuery query(connection.Database());
    if (!query.exec(connection.StatementText(sql)) || !query.next())
      return QVariant(query.lastError().text());
    return query.value(0);
  }

  std::unique_ptr<ScratchPostgresDatabase> m_database;
  Connection m_first;
  Connection m_second;
};

TEST_F(PostgresLayerTest, ExclusiveUseOfRptrxIsRefusedAcrossSessions) {
  const QString refusedExclusive = "Table RPTRX cannot be opened for exclusive use: it is open elsewhere.";
  const QString refusedShared = "Table RPTRX cannot be opened: it is open for exclusive use elsewhere.";
  Table shared(m_first, "RPTRX.ADT");
  shared.Open();
  Table exclusive(m_second, "RPTRX");
  exclusive.SetExclusive(true);
  EXPECT_EQ(OpenError(exclusive), refusedExclusive);
  Table alsoShared(m_second, "rptrx");
  EXPECT_EQ(OpenError(alsoShared), "") << "shared opens live side by side";
  alsoShared.Close();
  shared.Close();
  EXPECT_EQ(OpenError(exclusive), "");
  EXPECT_EQ(OpenError(shared), refusedShared);
  exclusive.EmptyTable();
  exclusive.Close();
  EXPECT_EQ(OpenError(shared), "");
  EXPECT_EQ(shared.RecordCount(), 0);
  // A session that ends drops its locks, also without closing its tables.
  Table held(m_second, "RPTRX");
  held.SetExclusive(true);
  shared.Close();
  ASSERT_EQ(OpenError(held), "");
  m_second.SetConnected(false);
  // The server ends the session (and its locks) as soon as it sees the connection go.
  Table after(m_first, "RPTRX");
  after.SetExclusive(true);
  QString error = OpenError(after);
  for (int tries = 0; !error.isEmpty() && tries < 50; ++tries) {
    QThread::msleep(100);
    error = OpenError(after);
  }
  EXPECT_EQ(error, "");
}

TEST_F(PostgresLayerTest, EditsFindTheirRowAgainAfterItMovesAndRefuseARowChangedElsewhere) {
  Table table(m_first, "RPTRX");
  table.SetIndexFieldNames("EMPCODE;PAYCODE;PERIOD");
  table.Open();
  ASSERT_EQ(table.RecordCount(), 3);
  ASSERT_TRUE(table.FindKey({"E001", "BASIC"}));
  // Each update moves the row; the next edit of the same record must still find it.
  for (const char* amount : {"1600.5", "1700.75", "1800"}) {
    table.Edit();
    table.SetFieldString("AMOUNT", amount);
    table.Post();
  }
  table.Append();
  table.SetFieldString("EMPCODE", "E003");
  table.SetFieldString("PAYCODE", "BASIC");
  table.SetFieldString("PERIOD", "202401");
  table.SetFieldString("AMOUNT", "10.01");
  table.Post();
  table.Edit();
  table.SetFieldString("DESC", "Appended then edited");
  table.Post();
  EXPECT_EQ(Value(m_second, "SELECT AMOUNT FROM RPTRX WHERE EMPCODE='E001' AND PAYCODE='BASIC'").toString(),
            "1800.0000");
  EXPECT_EQ(Value(m_second, "SELECT \"DESC\" FROM RPTRX WHERE EMPCODE='E003'").toString().trimmed(),
            "Appended then edited");
  EXPECT_EQ(Value(m_second, "SELECT COUNT(*) FROM RPTRX").toInt(), 4);

  // Another session changes the row after it was read: the write is refused, nothing else changes.
  Exec(m_second, "UPDATE RPTRX SET AMOUNT = 5 WHERE EMPCODE='E002'");
  ASSERT_TRUE(table.FindKey({"E002"}));
  table.Edit();
  table.SetFieldString("AMOUNT", "7");
  try {
    table.Post();
    FAIL() << "a row changed by another session was overwritten";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains("another session changed or deleted it")) << qPrintable(error.Text());
  }
  table.Cancel();
  EXPECT_EQ(Value(m_second, "SELECT AMOUNT FROM RPTRX WHERE EMPCODE='E002'").toString(), "5.0000");
}

TEST_F(PostgresLayerTest, AmountsAndSumsReadExactlyAsCurrency) {
  // A hundred thousand cents and the largest amount of four decimals the module stores.
  Exec(m_first, "CREATE TABLE \"CENTS\" (\"AMOUNT\" NUMERIC(19,4))");
  Exec(m_first, "INSERT INTO CENTS SELECT 0.01 FROM generate_series(1, 100000)");
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT SUM(AMOUNT) AS TOTAL FROM CENTS", "1000.0000"},
      {"SELECT AMOUNT AS TOTAL FROM RPTRX WHERE PAYCODE='OT'", "99999999999.9999"},
      {"SELECT SUM(AMOUNT) AS TOTAL FROM RPTRX", "100000003500.2499"},
      {"SELECT AMOUNT / 3 AS TOTAL FROM RPTRX WHERE EMPCODE='E002'", "666.6667"},
  };
  for (const Case& c : cases) {
    Query query(m_first);
    query.SetSQL({c.sql});
    query.Open();
    EXPECT_EQ(query.FieldAsCurrency("TOTAL"), Currency::FromString(c.expected)) << c.sql;
    EXPECT_TRUE(query.FieldNames().contains("TOTAL")) << "result names come back as the module writes them";
  }
}

// The report rows go to the server through a copy stream on the driver's own connection: the
// connection is found behind Qt's handle, the rows arrive whole, texts with the characters COPY
// escapes and amounts as given, and null values stay null.
TEST_F(PostgresLayerTest, RowsGoThroughTheCopyStreamOfTheDriversConnection) {
  const QVariant texts[] = {QString("E003"), QString("t\tb\\c"), QString()};
  const QVariant amounts[] = {QVariant(1234.5678), QVariant(-0.0001), QVariant()};
  std::vector<const QVariant*> values;
  for (int row = 0; row < 3; ++row) values.insert(values.end(), {&texts[row], &amounts[row]});
  m_first.BeginTransaction();
  EXPECT_TRUE(db::CopyRowsDirect(m_first, "RPTRX", {"EMPCODE", "AMOUNT"}, values));
  m_first.CommitTransaction();
  EXPECT_EQ(Value(m_first, "SELECT COUNT(*) FROM RPTRX WHERE PERIOD IS NULL").toInt(), 3);
  EXPECT_EQ(Value(m_first, "SELECT AMOUNT FROM RPTRX WHERE EMPCODE='E003'").toString(), "1234.5678");
  EXPECT_EQ(Value(m_first, "SELECT AMOUNT FROM RPTRX WHERE EMPCODE LIKE 't%'").toString(), "-0.0001");
  EXPECT_EQ(Value(m_first, "SELECT COUNT(*) FROM RPTRX WHERE EMPCODE IS NULL AND AMOUNT IS NULL").toInt(), 1);
  EXPECT_EQ(Value(m_first, "SELECT RTRIM(EMPCODE) FROM RPTRX WHERE AMOUNT < 0").toString(), "t\tb\\c");
}

TEST_F(PostgresLayerTest, PrivateTablesAreSeenByTheirSessionAloneUntilShared) {
  Exec(m_first, "CREATE TABLE \"P_HIST1\" (\"USERID\" CHAR(10), \"N\" INTEGER)");
  Exec(m_first, "INSERT INTO P_HIST1 VALUES ('ANN', 1), ('BOB', 2)");
  m_first.MakeTablePrivate("RPTRX", false);
  m_first.MakeTablePrivate("P_HIST1", true);
  EXPECT_EQ(Value(m_first, "SELECT COUNT(*) FROM RPTRX").toInt(), 0) << "private RPTRX starts empty";
  EXPECT_EQ(Value(m_first, "SELECT COUNT(*) FROM P_HIST1").toInt(), 2) << "private P_HIST1 starts as shared";
  Exec(m_first, "INSERT INTO RPTRX (EMPCODE, PAYCODE, PERIOD, AMOUNT) VALUES ('E009', 'BASIC', '202405', 1)");
  Exec(m_first, "DELETE FROM P_HIST1 WHERE USERID='ANN'");
  Exec(m_first, "INSERT INTO P_HIST1 VALUES ('ANN', 10)");
  // Meanwhile another operator's rows of another user arrive in the shared table.
  Exec(m_second, "INSERT INTO P_HIST1 VALUES ('CAT', 3)");
  EXPECT_EQ(Value(m_second, "SELECT COUNT(*) FROM RPTRX").toInt(), 3)
      << "the other session sees the shared rows";
  // A private table takes no lock: the other session may hold the shared one for exclusive use.
  Table privateTable(m_first, "RPTRX");
  Table sharedExclusive(m_second, "RPTRX");
  sharedExclusive.SetExclusive(true);
  ASSERT_EQ(OpenError(sharedExclusive), "");
  EXPECT_EQ(OpenError(privateTable), "");
  EXPECT_EQ(privateTable.RecordCount(), 1);
  privateTable.Close();
  sharedExclusive.Close();

  m_first.PublishPrivateRows({{"RPTRX", "", {}}, {"P_HIST1", "USERID=?", {"ANN"}}});
  EXPECT_EQ(Value(m_second, "SELECT COUNT(*) FROM RPTRX").toInt(), 1);
  EXPECT_EQ(Value(m_second, "SELECT EMPCODE FROM RPTRX").toString().trimmed(), "E009");
  EXPECT_EQ(Value(m_second, "SELECT string_agg(USERID || N, ',' ORDER BY USERID) FROM P_HIST1").toString(),
            "ANN10,BOB2,CAT3")
      << "only the operator's rows are replaced";
  // The private copies end with the session.
  m_first.SetConnected(false);
  m_first.SetConnected(true);
  EXPECT_EQ(Value(m_first, "SELECT COUNT(*) FROM P_HIST1").toInt(), 3);
}

// A private copy keeps the shared table's unique indexes, which decide what rows it takes, and the
// narrowest of the others, which serves the run's lookups by key; the wider ones would only slow
// the writing of the run's rows.
TEST_F(PostgresLayerTest, PrivateCopiesKeepTheUniqueAndTheNarrowestIndex) {
  Exec(m_first, "CREATE TABLE \"KEYED\" (\"A\" CHAR(4), \"B\" CHAR(4), \"C\" CHAR(4), \"D\" CHAR(4))");
  Exec(m_first, "CREATE UNIQUE INDEX \"KEYED_PRIMARY\" ON KEYED (D)");
  Exec(m_first, "CREATE INDEX \"KEYED_WIDE\" ON KEYED (A, B, C)");
  Exec(m_first, "CREATE INDEX \"KEYED_NARROW\" ON KEYED (A, B)");
  Exec(m_first, "CREATE INDEX \"KEYED_LOWER\" ON KEYED (lower(A))");
  Exec(m_first, "INSERT INTO KEYED VALUES ('a', 'b', 'c', 'd')");
  m_first.MakeTablePrivate("KEYED", true);
  // Each index of the private copy as "UNIQUE (columns)" or "(columns)".
  const auto privateIndexes = [this](const char* table) {
    return Value(m_first,
                 QString(
                     "SELECT string_agg(regexp_replace(indexdef, '^CREATE (UNIQUE )?INDEX .* USING btree ', "
                     "'\\1'), ';' ORDER BY indexdef) FROM pg_indexes WHERE tablename = '%1' AND schemaname = "
                     "(SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema())")
                     .arg(table))
        .toString();
  };
  EXPECT_EQ(privateIndexes("keyed"), "(a, b);UNIQUE (d)");
  EXPECT_FALSE(
      m_first.Database().exec("INSERT INTO KEYED VALUES ('x', 'y', 'z', 'd')").lastError().text().isEmpty())
      << "the unique index refuses a second row of the same key in the private copy";
  // The report table's copy keeps its employee, pay item and period index, which the update of a
  // written row looks it up by.
  Exec(m_first, "CREATE INDEX \"RPTRX_EMPCODE\" ON RPTRX (EMPCODE, PERIOD, PAYCODE)");
  Exec(m_first, "CREATE INDEX \"RPTRX_PAYCODE\" ON RPTRX (EMPCODE, PAYCODE)");
  m_first.MakeTablePrivate("RPTRX", false);
  EXPECT_EQ(privateIndexes("rptrx"), "(empcode, paycode)");
}

// Rows in the order of character codes on a database whose own collation orders otherwise: texts
// as SQLite orders them, numbers and dates as numbers and dates, in groups and with NULLS FIRST.
// Statements read forward side by side on one connection each get all their records (the driver's
// own forward read drops the rows of the statement before when the next one runs), over several
// batches of the server's cursor, with parameters holding quotes and backslashes given to the
// server as the driver binds them; a statement the server refuses fails at its Open.
TEST_F(PostgresLayerTest, ForwardStatementsReadSideBySideEachGetAllTheirRecords) {
  Exec(m_first,
       "INSERT INTO RPTRX (EMPCODE, PAYCODE, PERIOD, AMOUNT, \"DESC\") SELECT 'S' || lpad(g::text, 5, '0'), "
       "'BASIC', '202401', g, 'it''s a\\b' FROM generate_series(1, 4500) g");
  Query byText(m_first), byPeriod(m_first);
  byText.SetSQL({"SELECT EMPCODE, AMOUNT FROM RPTRX WHERE \"DESC\" = :D ORDER BY EMPCODE"});
  byText.SetParam("D", "it's a\\b");
  byPeriod.SetSQL({"SELECT EMPCODE FROM RPTRX WHERE PERIOD = :P AND PAYCODE = :C ORDER BY EMPCODE"});
  byPeriod.SetParam("P", "202401");
  byPeriod.SetParam("C", "BASIC");
  for (Query* query : {&byText, &byPeriod}) {
    query->SetForwardOnly(true);
    query->SetReadAlongside(true);
    query->Open();
  }
  int textRecords = 0, periodRecords = 0;
  Currency total;
  QString lastText, lastPeriod;
  while (!byText.Eof() || !byPeriod.Eof()) {
    if (!byText.Eof()) {
      EXPECT_LT(lastText, byText.FieldAsString("EMPCODE"));
      lastText = byText.FieldAsString("EMPCODE");
      total += byText.FieldAsCurrency("AMOUNT");
      ++textRecords;
      byText.Next();
    }
    for (int i = 0; i < 2 && !byPeriod.Eof(); ++i) {
      EXPECT_LE(lastPeriod, byPeriod.FieldAsString("EMPCODE"));
      lastPeriod = byPeriod.FieldAsString("EMPCODE");
      ++periodRecords;
      byPeriod.Next();
    }
  }
  EXPECT_EQ(textRecords, 4500);
  EXPECT_EQ(total, Currency::FromString("10127250"));
  EXPECT_EQ(periodRecords, 4500 + 1);
  byText.Close();
  byPeriod.Close();
  EXPECT_EQ(Value(m_first, "SELECT COUNT(*) FROM pg_cursors").toInt(), 0) << "the cursors are closed";

  Query refused(m_first);
  refused.SetSQL({"SELECT NO_SUCH_COLUMN FROM RPTRX WHERE PERIOD = :P"});
  refused.SetParam("P", "202401");
  refused.SetForwardOnly(true);
  refused.SetReadAlongside(true);
  try {
    refused.Open();
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains("no_such_column")) << qPrintable(error.Text());
  }
}

TEST(PostgresCollation, OrderStatementsSortTextsByCharacterCodesWhateverTheDatabaseCollation) {
  if (TestPostgresServer().isEmpty()) GTEST_SKIP() << test::kNoPostgresServer;
  const QString options = ScratchPostgresDatabase::OtherCollationOptions();
  if (options.isEmpty()) GTEST_SKIP() << "the test server has no ICU collation to create a database with";
  ScratchPostgresDatabase database("tarno_collation", options);
  Connection connection;
  connection.SetConnectPath(database.ConnectPath());
  connection.SetConnected(true);
  QSqlQuery setup(connection.Database());
  ASSERT_TRUE(setup.exec("CREATE TABLE codes (code CHAR(8), name VARCHAR(20), n NUMERIC(19,4), day DATE)"));
  ASSERT_TRUE(
      setup.exec("INSERT INTO codes VALUES ('b0', 'b0', 10, '2025-01-03'), ('B1', 'B1', 9, NULL), "
                 "('_x', '_x', 100, '2025-01-01'), ('a1', 'a1', 9.5, '2025-01-02'), "
                 "(NULL, NULL, NULL, '2025-01-04'), ('Z9', 'Z9', -1, '2024-12-31')"));
  // The database's own order differs, or this test would show nothing.
  ASSERT_TRUE(setup.exec("SELECT string_agg(code, ',' ORDER BY code) FROM codes") && setup.next());
  ASSERT_NE(setup.value(0).toString(), "B1,Z9,_x,a1,b0");

  struct Case {
    const char* sql;
    const char* expected;  // the values of the first column, joined by commas; "-" for NULL
  } cases[] = {
      {"SELECT CODE FROM CODES ORDER BY CODE", "B1,Z9,_x,a1,b0,-"},
      {"SELECT NAME FROM CODES ORDER BY CODES.NAME DESC NULLS LAST", "b0,a1,_x,Z9,B1,-"},
      {"SELECT CODE FROM CODES ORDER BY CODE NULLS FIRST", "-,B1,Z9,_x,a1,b0"},
      {"SELECT N FROM CODES ORDER BY N", "-1,9,9.5,10,100,-"},
      {"SELECT CODE FROM CODES ORDER BY DAY DESC NULLS FIRST, CODE", "B1,-,b0,a1,_x,Z9"},
      {"SELECT CODE, SUM(N) AS TOTAL FROM CODES GROUP BY CODE ORDER BY CODE NULLS FIRST", "-,B1,Z9,_x,a1,b0"},
  };
  // The first connection was opened before the table was made and tests each value's type; the
  // second knows the table's text columns from the catalog and sorts them in the C collation.
  Connection knowing;
  knowing.SetConnectPath(database.ConnectPath());
  knowing.SetConnected(true);
  ASSERT_NE(knowing.StatementText("SELECT CODE FROM CODES ORDER BY CODE"),
            connection.StatementText("SELECT CODE FROM CODES ORDER BY CODE"));
  for (Connection* reader : {&connection, &knowing}) {
    for (const Case& c : cases) {
      Query query(*reader);
      query.SetSQL({c.sql});
      query.Open();
      const bool numbers = QString(c.sql).startsWith("SELECT N ");
      QStringList values;
      for (query.First(); !query.Eof(); query.Next()) {
        const QVariant value = query.FieldValue(query.FieldNames().first());
        if (value.isNull())
          values << "-";
        else if (numbers)
          values << QString::number(Currency::FromString(value.toString()).ToDouble());
        else
          values << value.toString().trimmed();
      }
      EXPECT_EQ(values.join(','), c.expected) << c.sql << (reader == &knowing ? " (columns known)" : "");
    }
  }
}

// The sort key of a column whose type is not known: %1 the column, %2 its direction.
const QString kTypeTestedKey =
    "(CASE WHEN pg_typeof(%1) IN ('text'::regtype, 'character'::regtype, "
    "'character varying'::regtype) THEN (%1)::text COLLATE \"C\" END)%2, %1%2";

// Where the catalog shows a column to hold texts in every table that has its name, the column
// itself in the C collation is the key; anything less certain keeps the key that tests the type.
TEST(PostgresBackendText, ColumnsKnownToHoldTextsAreSortedByThemselves) {
  db::PostgresBackend::SortColumnKinds kinds;
  kinds.textNames = {"code", "name"};
  kinds.textTableColumns = {"t.code", "t.name", "u.code"};
  const QString key = kTypeTestedKey;
  struct Case {
    QString module;
    QString server;
  } cases[] = {
      {"SELECT CODE FROM T ORDER BY CODE", "SELECT CODE FROM T ORDER BY CODE COLLATE \"C\""},
      {"SELECT * FROM T ORDER BY T.NAME DESC NULLS FIRST,U.CODE",
       "SELECT * FROM T ORDER BY T.NAME COLLATE \"C\" DESC NULLS FIRST,U.CODE COLLATE \"C\""},
      {"SELECT * FROM T ORDER BY \"CODE\"", "SELECT * FROM T ORDER BY \"code\" COLLATE \"C\""},
      // An alias or a table the catalog did not show, a column of another type or not known.
      {"SELECT * FROM T X ORDER BY X.CODE", "SELECT * FROM T X ORDER BY " + key.arg("X.CODE", "")},
      {"SELECT * FROM U ORDER BY U.NAME", "SELECT * FROM U ORDER BY " + key.arg("U.NAME", "")},
      {"SELECT * FROM T ORDER BY DAY", "SELECT * FROM T ORDER BY " + key.arg("DAY", "")},
      {"SELECT * FROM T ORDER BY S.T.CODE", "SELECT * FROM T ORDER BY " + key.arg("S.T.CODE", "")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db::PostgresBackend::StatementText(c.module, kinds), c.server) << qPrintable(c.module);
}

TEST(PostgresBackendText, OrderItemsNamingColumnsSortTextsByCharacterCodes) {
  const db::PostgresBackend backend;
  const QString key = kTypeTestedKey;
  struct Case {
    QString module;
    QString server;
  } cases[] = {
      {"SELECT A FROM T ORDER BY A", "SELECT A FROM T ORDER BY " + key.arg("A", "")},
      {"SELECT * FROM T ORDER BY T.A DESC NULLS FIRST,\"B\"",
       "SELECT * FROM T ORDER BY " + key.arg("T.A", " DESC NULLS FIRST") + "," + key.arg("\"b\"", "")},
      {"SELECT A FROM T ORDER BY A LIMIT 3", "SELECT A FROM T ORDER BY " + key.arg("A", "") + " LIMIT 3"},
      {"SELECT string_agg(A, ',' ORDER BY A) FROM T",
       "SELECT string_agg(A, ',' ORDER BY " + key.arg("A", "") + ") FROM T"},
      // Left as they are: positions, expressions, select-list names, DISTINCT, set operations,
      // strings and comments.
      {"SELECT A FROM T ORDER BY 1", "SELECT A FROM T ORDER BY 1"},
      {"SELECT A FROM T ORDER BY lower(A), A || 'x'", "SELECT A FROM T ORDER BY lower(A), A || 'x'"},
      {"SELECT SUM(N) AS TOTAL FROM T ORDER BY TOTAL", "SELECT SUM(N) AS TOTAL FROM T ORDER BY TOTAL"},
      {"SELECT DISTINCT A FROM T ORDER BY A", "SELECT DISTINCT A FROM T ORDER BY A"},
      {"SELECT A FROM T UNION SELECT B FROM U ORDER BY A",
       "SELECT A FROM T UNION SELECT B FROM U ORDER BY A"},
      {"SELECT 'ORDER BY A' FROM T -- ORDER BY A", "SELECT 'ORDER BY A' FROM T -- ORDER BY A"},
  };
  for (const Case& c : cases) EXPECT_EQ(backend.StatementText(c.module), c.server) << qPrintable(c.module);
}

TEST(PostgresBackendText, QuotedUpperCaseNamesFollowTheServersFolding) {
  const db::PostgresBackend backend;
  struct Case {
    const char* module;
    const char* server;
  } cases[] = {
      {"SELECT \"DESC\",\"YEAR\" FROM ALLOWNCE", "SELECT \"desc\",\"year\" FROM ALLOWNCE"},
      {"SELECT 'A \"QUOTED\" TEXT' AS T", "SELECT 'A \"QUOTED\" TEXT' AS T"},
      {"SELECT \"Mixed\" FROM X -- \"NOTE\"", "SELECT \"Mixed\" FROM X -- \"NOTE\""},
      {"SELECT 'it''s', \"A\"\"B\" FROM Y", "SELECT 'it''s', \"a\"\"b\" FROM Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(backend.StatementText(c.module), c.server) << c.module;
  EXPECT_EQ(backend.RowIdentity(backend.RowIdentityValue((qint64(70000) << 16) | 12)),
            (qint64(70000) << 16) | 12);
  EXPECT_EQ(backend.RowIdentity(QVariant("(3,7)")), (qint64(3) << 16) | 7);
  EXPECT_EQ(db::PostgresBackend::LockKey("rptrx"), db::PostgresBackend::LockKey("RPTRX"));
  EXPECT_NE(db::PostgresBackend::LockKey("RPTRX"), db::PostgresBackend::LockKey("RP_HTRX"));
}

}  // namespace
}  // namespace tarno::test
