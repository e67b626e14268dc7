// Encrypted tables: on a free-table connection records and statements need the table password;
// on a dictionary connection none is needed. Also which tables a statement names.
#include <gtest/gtest.h>

#include "DatabaseFixture.h"
#include "base/Errors.h"
#include "db/Query.h"
#include "db/SqlNames.h"
#include "db/Table.h"

namespace tarno::test {
namespace {

using db::Query;
using db::Table;

// The one password both encrypted tables are marked with in Build; any other text in the cases
// below is a wrong password.
const QString kPassword = QStringLiteral("s3cret");

// Fixture whose tests choose their connection kind by file name: company.db gives a free-table
// connection, company.add a dictionary one.
class EncryptionTest : public DatabaseTest {
 protected:
  void SetUp() override {}  // each test connects with the file name of its connection kind
  // Creates P_HTRX and EMPLOYEE with one row each and an empty RPTRX, then marks P_HTRX and RPTRX
  // encrypted, one by a name with the .ADT extension and one in lower case. EMPLOYEE stays plain
  // and serves as the table that never needs a password.
  void Build(const QString& fileName) {
    Connect(fileName);
    RunSql(m_connection, "CREATE TABLE P_HTRX (EMPCODE CHAR(10), PERIOD CHAR(6), BASIC NUMERIC(12,2))");
    RunSql(m_connection, "INSERT INTO P_HTRX VALUES ('E001', '202401', 1000)");
    RunSql(m_connection, "CREATE TABLE EMPLOYEE (EMPCODE CHAR(10), NAME CHAR(30))");
    RunSql(m_connection, "INSERT INTO EMPLOYEE VALUES ('E001', 'Tan')");
    RunSql(m_connection, "CREATE TABLE RPTRX (EMPCODE CHAR(10), AMOUNT NUMERIC(12,2))");
    m_connection.MarkTableEncrypted("P_HTRX.ADT", kPassword);
    m_connection.MarkTableEncrypted("rptrx", kPassword);
  }
  // Returns the text of the DatabaseError the action throws, or an empty string when it completes,
  // so cases can compare exact messages; other exception types pass through to the test.
  static QString ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const DatabaseError& error) {
      return error.Text();
    }
    return QString();
  }
};

// Reads the metadata table directly to show the name is stored upper case and without extension;
// the lookups after it show that IsEncryptedTable accepts lower case and the .ADT suffix.
TEST_F(EncryptionTest, MetadataListsTablesUpperCaseWithTheirPasswordHash) {
  Build("company.db");
  // Lower-case hex SHA-256 of the password, as the demo company writes it too.
  EXPECT_EQ(SqlValue(m_connection, "SELECT PASSWORD_HASH FROM TARNO_ENCRYPTION WHERE TABLE_NAME = 'P_HTRX'")
                .toString(),
            "1ec1c26b50d5d3c58d9583181af8076655fe00756bf7285940ba3670f99fcba0");
  EXPECT_TRUE(m_connection.IsEncryptedTable("p_htrx"));
  EXPECT_TRUE(m_connection.IsEncryptedTable("RPTRX.ADT"));
  EXPECT_FALSE(m_connection.IsEncryptedTable("EMPLOYEE"));
}

// Without Build no table is ever marked, so P_HTRX reads freely and EnableEncryption accepts any
// password instead of checking it.
TEST_F(EncryptionTest, ADatabaseWithoutTheMetadataHasNoEncryptedTables) {
  Connect("plain.db");
  RunSql(m_connection, "CREATE TABLE P_HTRX (EMPCODE CHAR(10))");
  RunSql(m_connection, "INSERT INTO P_HTRX VALUES ('E001')");
  EXPECT_FALSE(m_connection.IsEncryptedTable("P_HTRX"));
  Table table(m_connection, "P_HTRX.ADT");
  table.Open();
  table.EnableEncryption("anything");  // callers on free tables always give it
  EXPECT_EQ(table.FieldAsString("EMPCODE"), "E001");
}

// On a free-table connection opening succeeds, but reading a field, finding a key, appending and
// editing all throw the same message until the right password is given; a wrong password throws
// naming the table and leaves it locked.
TEST_F(EncryptionTest, FreeTableNeedsThePasswordBeforeAnyRecordIsReadOrWritten) {
  Build("company.db");
  Table table(m_connection, "P_HTRX.ADT");
  table.SetIndexFieldNames("EMPCODE");
  table.Open();  // opening is allowed
  const QString expected = "Table P_HTRX is encrypted: give the table password before reading it.";
  EXPECT_EQ(ErrorOf([&] { table.FieldAsString("EMPCODE"); }), expected);
  EXPECT_EQ(ErrorOf([&] { table.FindKey({"E001"}); }), expected);
  EXPECT_EQ(ErrorOf([&] { table.Append(); }), expected);
  EXPECT_EQ(ErrorOf([&] { table.Edit(); }), expected);
  EXPECT_TRUE(ErrorOf([&] { table.EnableEncryption("wrong"); }).contains("P_HTRX"));
  EXPECT_EQ(ErrorOf([&] { table.FieldAsString("EMPCODE"); }), expected) << "a wrong password unlocked it";
  table.EnableEncryption(kPassword);
  EXPECT_EQ(table.FieldAsString("EMPCODE"), "E001");
  // Each open asks again.
  table.Close();
  table.Open();
  EXPECT_EQ(ErrorOf([&] { table.FieldAsString("EMPCODE"); }), expected);
}

// On a dictionary connection the marks are ignored: the table and a two-table query read with no
// password, and wrong passwords given afterwards do not throw.
TEST_F(EncryptionTest, DictionaryNeedsNoPasswordAndAcceptsOneSilently) {
  Build("company.add");
  ASSERT_TRUE(m_connection.IsDictionary());
  Table table(m_connection, "P_HTRX.ADT");
  table.Open();
  EXPECT_EQ(table.FieldAsString("EMPCODE"), "E001");
  table.EnableEncryption("whatever");
  Query query(m_connection);
  query.SetSQL({"SELECT * FROM P_HTRX,EMPLOYEE"});
  query.Open();
  // The cross join of one P_HTRX row with one EMPLOYEE row gives exactly one row.
  EXPECT_EQ(query.RecordCount(), 1);
  query.Close();
  query.SetTablePassword("P_HTRX", "whatever");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 1);
}

TEST_F(EncryptionTest, FreeTableStatementsNeedAPasswordForEachEncryptedTableTheyName) {
  Build("company.db");
  struct Case {
    const char* sql;
    const char* missing;  // the encrypted table without password named in the error, "" == runs
    // True runs the text with ExecSQL, false with Open.
    bool exec;
  };
  // Passwords given for nothing: every statement that touches P_HTRX or RPTRX fails.
  const Case cases[] = {
      {"SELECT * FROM EMPLOYEE", "", false},
      {"select a.EMPCODE from p_htrx a", "P_HTRX", false},
      {"SELECT * FROM EMPLOYEE,P_HTRX,EMPSERV", "P_HTRX", false},
      {"SELECT * FROM EMPLOYEE e INNER JOIN P_HTRX.ADT h ON h.EMPCODE = e.EMPCODE", "P_HTRX", false},
      {"SELECT * FROM EMPLOYEE WHERE NAME = 'from P_HTRX'", "", false},
      {"delete from rptrx", "RPTRX", true},
      {"UPDATE rptrx SET AMOUNT = 0", "RPTRX", true},
      {"INSERT INTO RPTRX (EMPCODE) SELECT EMPCODE FROM EMPLOYEE", "RPTRX", true},
  };
  for (const Case& c : cases) {
    Query query(m_connection);
    query.AddLine(c.sql);
    const QString error = ErrorOf([&] { c.exec ? query.ExecSQL() : query.Open(); });
    // An empty name means the text must run; the EMPLOYEE-only texts take this branch, including
    // the one that mentions P_HTRX only inside a string literal. The EMPSERV case names a table
    // that was never created, so its error naming P_HTRX shows the password check comes before
    // SQLite sees the text.
    if (*c.missing == 0) {
      EXPECT_TRUE(error.isEmpty()) << c.sql << ": " << error.toStdString();
    } else {
      EXPECT_TRUE(error.contains(c.missing) && error.contains("encrypted"))
          << c.sql << ": " << error.toStdString();
    }
  }
  // The three RPTRX writes were refused before running; the insert-select would otherwise have
  // copied EMPLOYEE's one row.
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 0) << "a refused statement ran";
}

// A query keeps its passwords across SetSQL: the right password replaces the wrong one for P_HTRX,
// and RPTRX's, given later under its .ADT name, adds to it.
TEST_F(EncryptionTest, PasswordsSetOnAQueryStayForLaterTexts) {
  Build("company.db");
  Query query(m_connection);
  query.SetTablePassword("P_HTRX", "wrong");
  query.SetSQL({"SELECT * FROM P_HTRX"});
  EXPECT_TRUE(ErrorOf([&] { query.Open(); }).contains("P_HTRX"));
  query.SetTablePassword("P_HTRX", kPassword);
  query.Open();
  EXPECT_EQ(query.FieldAsInteger("BASIC"), 1000);
  query.Close();
  query.SetSQL({"SELECT EMPCODE FROM P_HTRX, RPTRX"});
  // The new text also names RPTRX, which has no password yet, so opening fails naming RPTRX
  // although P_HTRX is unlocked.
  EXPECT_TRUE(ErrorOf([&] { query.Open(); }).contains("RPTRX"));
  query.SetTablePassword("RPTRX.ADT", kPassword);
  query.SetSQL({"INSERT INTO RPTRX (EMPCODE, AMOUNT) SELECT EMPCODE, BASIC FROM P_HTRX"});
  query.ExecSQL();
  // One row copied from P_HTRX into RPTRX, both encrypted tables passing the check.
  EXPECT_EQ(query.RowsAffected(), 1);
}

// The connection's table password reaches every table and statement that was given none of its
// own: with the right one they read and write, with a wrong one they are refused naming the table,
// and a password given to a statement is the one checked, whatever the connection's.
TEST_F(EncryptionTest, TheConnectionGivesItsTablePasswordToTablesAndStatements) {
  Build("company.db");
  struct Case {
    const char* connectionPassword;
    const char* ownPassword;  // given to the query for P_HTRX; nullptr == none
    bool reads;
  };
  // An empty connection password is refused like a wrong one; the last two cases show the query's
  // own password decides in both directions, whatever the connection holds.
  const Case cases[] = {
      {"s3cret", nullptr, true}, {"wrong", nullptr, false},  {"", nullptr, false},
      {"wrong", "s3cret", true}, {"s3cret", "wrong", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "connection '" << c.connectionPassword << "', own "
                                    << (c.ownPassword ? c.ownPassword : "none"));
    // Set anew for each case, replacing the previous case's connection password.
    m_connection.SetTablePassword(QString::fromLatin1(c.connectionPassword));
    Query query(m_connection);
    if (c.ownPassword) query.SetTablePassword("P_HTRX", QString::fromLatin1(c.ownPassword));
    query.SetSQL({"SELECT BASIC FROM P_HTRX"});
    const QString error = ErrorOf([&] { query.Open(); });
    if (c.reads) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      EXPECT_EQ(query.FieldAsInteger("BASIC"), 1000);
    } else {
      EXPECT_TRUE(error.contains("P_HTRX")) << error.toStdString();
    }
    if (c.ownPassword) continue;  // tables have no password of their own until EnableEncryption
    Table table(m_connection, "P_HTRX.ADT");
    table.Open();
    const QString tableError = ErrorOf([&] { table.FieldAsString("EMPCODE"); });
    if (c.reads) {
      EXPECT_TRUE(tableError.isEmpty()) << tableError.toStdString();
      EXPECT_EQ(table.FieldAsString("EMPCODE"), "E001");
      // With access granted the row is written back with its same BASIC value, so writes pass too
      // and the data stay unchanged for the later cases.
      table.Edit();
      table.SetFieldValue("BASIC", 1000);
      table.Post();
    } else {
      EXPECT_TRUE(tableError.contains("P_HTRX")) << tableError.toStdString();
    }
  }
  // With the right connection password and no passwords of its own, an insert-select reads P_HTRX
  // and writes RPTRX.
  m_connection.SetTablePassword(kPassword);
  Query insert(m_connection);
  insert.SetSQL({"INSERT INTO RPTRX (EMPCODE, AMOUNT) SELECT EMPCODE, BASIC FROM P_HTRX"});
  insert.ExecSQL();
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 1);
}

// Names come back upper case, without aliases, quotes or the .ADT extension, in order of
// appearance; a subquery's table is found, while names inside string literals and after a line
// comment are skipped.
TEST(SqlNames, TablesAStatementNames) {
  struct Case {
    const char* sql;
    QStringList tables;
  };
  const Case cases[] = {
      {"select * from P_HTRX,EMPLOYEE,EMPSERV where 1=1", {"P_HTRX", "EMPLOYEE", "EMPSERV"}},
      {"SELECT * FROM P_HTRX h, EMPLOYEE AS e WHERE h.EMPCODE = e.EMPCODE", {"P_HTRX", "EMPLOYEE"}},
      {"select * from rptrx r left outer join \"EMPLOYEE\" e on r.EMPCODE = e.EMPCODE",
       {"RPTRX", "EMPLOYEE"}},
      {"SELECT SUM(AMOUNT) FROM p_dtrxND WHERE PERIOD = :PERIOD", {"P_DTRXND"}},
      {"DELETE FROM P_HIST1 WHERE USERID = :U", {"P_HIST1"}},
      {"UPDATE ALLOWNCE SET PAYCODE2 = 'X'", {"ALLOWNCE"}},
      {"INSERT INTO RP_HTRX (EMPCODE) SELECT EMPCODE FROM EMPSERV", {"RP_HTRX", "EMPSERV"}},
      {"SELECT * FROM (SELECT * FROM RPTRX) x", {"RPTRX"}},
      {"SELECT 'FROM P_HTRX' -- FROM EMPLOYEE\n FROM CUSTOM", {"CUSTOM"}},
  };
  for (const Case& c : cases) EXPECT_EQ(db::detail::TablesNamedInStatement(c.sql), c.tables) << c.sql;
  // Placeholders keep their spelling, so YEAR and year are listed separately, while ':X' inside a
  // string literal is no placeholder.
  EXPECT_EQ(
      db::detail::PlaceholdersInStatement("SELECT ':X' FROM T WHERE A = :YEAR AND B = :year OR C = :P2"),
      QStringList({"YEAR", "year", "P2"}));
}

// Parameters given as literal texts (the server cursors' statements): every parameter token is
// replaced, and nothing inside strings, comments, quoted names or a cast.
TEST(SqlNames, ParametersReplacedByTheirTexts) {
  struct Case {
    const char* sql;
    const char* expected;
  };
  // A repeated name is replaced at each place and a parameter at the very start of the text too; a
  // colon inside single or double quotes, in either kind of comment, or in a :: cast is left as it
  // is.
  const Case cases[] = {
      {"SELECT * FROM T WHERE P = :PERIOD", "SELECT * FROM T WHERE P = <PERIOD>"},
      {"WHERE A=:A AND B=:A", "WHERE A=<A> AND B=<A>"},
      {"SELECT ':A', \":B\" FROM T -- :C\n WHERE X=:D", "SELECT ':A', \":B\" FROM T -- :C\n WHERE X=<D>"},
      {"SELECT /* :A */ x::text, :B", "SELECT /* :A */ x::text, <B>"},
      {"no parameters", "no parameters"},
      {":FIRST", "<FIRST>"},
  };
  // The callback turns each name into <name>, so the result shows exactly which tokens were
  // replaced and by which name.
  for (const Case& c : cases)
    EXPECT_EQ(
        db::detail::WithParameterTexts(QString::fromUtf8(c.sql),
                                       [](const QString& name) { return QStringLiteral("<%1>").arg(name); }),
        QString::fromUtf8(c.expected))
        << c.sql;
}

}  // namespace
}  // namespace tarno::test
