// Direct statements on SQLite: values stored exactly as the layer's own statements store them,
// parameters by name and position, failures with the engine's cause and the file (a refused row,
// a full disk) that leave the statement and the transaction usable, and the table password check.
#include <gtest/gtest.h>

#include <QDate>
#include <memory>

#include "base/Currency.h"
#include "base/Errors.h"
#include "db/DatabaseFixture.h"
#include "db/DirectStatement.h"
#include "db/Query.h"
#include "db/Savepoint.h"

namespace tarno::test {
namespace {

class DirectStatementTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    RunSql(m_connection, "CREATE TABLE T (K CHAR(10), V NUMERIC(14,4), W CHAR(20))");
  }
  std::unique_ptr<db::DirectStatement> Prepare(const QString& sql,
                                               const QHash<QString, QString>& passwords = {}) {
    return db::PrepareDirectStatement(m_connection, sql, passwords);
  }
  // "type:quoted value" of column V of the row with key K, as SQLite stores it.
  QString Stored(const QString& key) {
    return SqlValue(m_connection,
                    QStringLiteral("SELECT typeof(V) || ':' || quote(V) FROM T WHERE K='%1'").arg(key))
        .toString();
  }
};

// Every kind of value lands as the layer's Query stores it (so that a run's rows are the same
// bytes whichever way they were written): the same storage class and the same value.
TEST_F(DirectStatementTest, ValuesAreStoredAsTheLayersStatementsStoreThem) {
  struct Case {
    const char* name;
    QVariant value;
    const char* stored;  // typeof(V) ':' quote(V)
  };
  const Case cases[] = {
      {"text", QVariant(QStringLiteral("Basic pay")), "text:'Basic pay'"},
      {"text with trailing blanks", QVariant(QStringLiteral("CC1  ")), "text:'CC1  '"},
      {"text beyond Latin-1", QVariant(QStringLiteral("Caf\u00e9 \u20ac\U0001F600")),
       "text:'Caf\u00e9 \u20ac\U0001F600'"},
      {"empty text is '' not NULL", QVariant(QString(QLatin1String(""))), "text:''"},
      {"null text", QVariant(QString()), "null:NULL"},
      {"null number", QVariant(QMetaType::fromType<double>()), "null:NULL"},
      {"invalid value", QVariant(), "null:NULL"},
      {"double", QVariant(1234.5678), "real:1234.5678"},
      {"whole double in a numeric column", QVariant(70.0), "integer:70"},
      {"integer", QVariant(qlonglong(-42)), "integer:-42"},
      {"boolean", QVariant(true), "integer:1"},
  };
  auto direct = Prepare("INSERT INTO T (K, V) VALUES (:K, :V)");
  db::Query query(m_connection);
  query.SetSQL({"INSERT INTO T (K, V) VALUES (:K, :V)"});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString directKey = QStringLiteral("D%1").arg(n);
    const QString queryKey = QStringLiteral("Q%1").arg(n++);
    direct->BindText(0, directKey);
    direct->BindValue(1, c.value);
    direct->Execute();
    EXPECT_EQ(direct->RowsAffected(), 1);
    query.SetParamValue("K", queryKey);
    query.SetParamValue("V", c.value);
    query.ExecSQL();
    EXPECT_EQ(Stored(directKey), QString::fromUtf8(c.stored));
    EXPECT_EQ(Stored(directKey), Stored(queryKey));
  }
  EXPECT_THROW(direct->BindValue(1, QVariant(QDate(2024, 1, 31))), DatabaseError)
      << "a date has no text of its own that outlives the call";
}

// Amounts of four decimals, given as the doubles of their Currency, read back as the same amount.
TEST_F(DirectStatementTest, AmountsComeBackExactToFourDecimals) {
  const char* amounts[] = {"0.0001",           "-0.0001", "1234.5678",   "-98765432.1234",
                           "99999999999.9999", "0.1",     "1000000.0005"};
  auto insert = Prepare("INSERT INTO T (K, V) VALUES (?, ?)");
  for (const char* text : amounts) {
    const Currency amount = Currency::FromString(QString::fromLatin1(text));
    const QString key = QString::fromLatin1(text);
    insert->BindText(0, key);
    insert->BindDouble(1, amount.ToDouble());
    insert->Execute();
    const QVariant stored = SqlValue(m_connection, QStringLiteral("SELECT V FROM T WHERE K='%1'").arg(key));
    EXPECT_EQ(Currency::FromDouble(stored.toDouble()), amount) << text;
  }
}

TEST_F(DirectStatementTest, ParametersHaveOnePositionPerNameInOrderOfAppearance) {
  auto update = Prepare("UPDATE T SET V=:V, W=:W WHERE K=:K OR W=:W");
  EXPECT_EQ(update->ParameterCount(), 3);
  struct Case {
    const char* name;
    int position;
  };
  for (const Case& c : {Case{"V", 0}, Case{":v", 0}, Case{"w", 1}, Case{" :K ", 2}})
    EXPECT_EQ(update->ParameterPosition(QString::fromLatin1(c.name)), c.position) << c.name;
  EXPECT_THROW(update->ParameterPosition("NONE"), DatabaseError);
  EXPECT_THROW(update->BindText(3, QStringLiteral("x")), DatabaseError) << "a position beyond the last";

  // The repeated parameter takes one value for both places.
  RunSql(m_connection, "INSERT INTO T (K, V, W) VALUES ('A', 1, 'a'), ('B', 2, 'b'), ('C', 3, 'c')");
  const QString k = QStringLiteral("A"), w = QStringLiteral("b"), newW = QStringLiteral("new");
  update->BindDouble(0, 9);
  update->BindText(1, newW);
  update->BindText(2, k);
  update->Execute();
  EXPECT_EQ(update->RowsAffected(), 1) << "W=:W compared with the new W, not with 'b'";
  update->BindText(1, w);
  update->Execute();
  EXPECT_EQ(update->RowsAffected(), 2) << "K='A', and W='b' on row B";
}

TEST_F(DirectStatementTest, TextsThatAreNoSingleStatementAreRefused) {
  struct Case {
    const char* name;
    const char* sql;
    const char* error;
  };
  const Case cases[] = {
      {"not SQL", "INSERT INTO", "is not valid"},
      {"no such table", "INSERT INTO NOTABLE VALUES (1)", "no such table"},
      {"two statements", "DELETE FROM T; DELETE FROM T", "more than one statement"},
      {"empty", "  ", "without SQL text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Prepare(QString::fromLatin1(c.sql));
      ADD_FAILURE() << "prepared";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.error))) << qPrintable(e.Text());
    }
  }
  db::Connection closed;
  closed.SetConnectPath(m_path);
  EXPECT_THROW(db::PrepareDirectStatement(closed, "DELETE FROM T", {}), DatabaseError);
}

// A refused row inside a savepoint: the error names the cause and the file, the statement takes
// the next row, and the rows before the refused one are committed with the rows after it.
TEST_F(DirectStatementTest, ARefusedRowKeepsTheRowsBeforeItAndTheStatementGoesOn) {
  RunSql(m_connection,
         "CREATE TRIGGER refused BEFORE INSERT ON T WHEN NEW.K = 'BAD' "
         "BEGIN SELECT RAISE(ABORT, 'key BAD is refused'); END");
  auto insert = Prepare("INSERT INTO T (K) VALUES (?)");
  const QStringList keys{"K1", "K2", "BAD", "K3"};
  {
    db::TransactionScope scope(m_connection);
    for (const QString& key : keys) {
      db::Savepoint savepoint(m_connection, "row");
      insert->BindText(0, key);
      try {
        insert->Execute();
        savepoint.Release();
      } catch (const DatabaseError& e) {
        savepoint.RollBack();
        EXPECT_EQ(key, "BAD");
        EXPECT_TRUE(e.Text().contains("key BAD is refused")) << qPrintable(e.Text());
        EXPECT_TRUE(e.Text().contains(m_path)) << qPrintable(e.Text());
      }
    }
    // A statement left in progress would make this commit fail.
    scope.Commit();
  }
  db::Connection other;
  other.SetConnectPath(m_path);
  other.SetConnected(true);
  EXPECT_EQ(SqlValue(other, "SELECT group_concat(K, ',') FROM (SELECT K FROM T ORDER BY K)").toString(),
            "K1,K2,K3");
}

// A database that cannot grow (max_page_count stands in for a full disk): SQLite's cause and the
// file, no transaction left open, and the statement writes again once there is room.
TEST_F(DirectStatementTest, AFullDiskIsReportedWithItsCauseAndTheFile) {
  RunSql(m_connection, "INSERT INTO T (K, V) VALUES ('KEEP', 1)");
  const QVariant pages = SqlValue(m_connection, "PRAGMA page_count");
  RunSql(m_connection, QStringLiteral("PRAGMA max_page_count=%1").arg(pages.toInt()));
  auto insert = Prepare("INSERT INTO T (K, W) VALUES (?, ?)");
  const QString filler(20, u'x');
  QString error;
  try {
    db::TransactionScope scope(m_connection);
    for (int i = 0; i < 5000; ++i) {
      const QString key = QStringLiteral("F%1").arg(i);
      insert->BindText(0, key);
      insert->BindText(1, filler);
      insert->Execute();
    }
    scope.Commit();
    ADD_FAILURE() << "5000 rows fitted into the pages the database had";
  } catch (const DatabaseError& e) {
    error = e.Text();
  }
  EXPECT_TRUE(error.contains("database or disk is full")) << qPrintable(error);
  EXPECT_TRUE(error.contains(m_path)) << qPrintable(error);
  EXPECT_TRUE(error.contains("INSERT INTO T")) << qPrintable(error);
  EXPECT_FALSE(m_connection.InTransaction());
  RunSql(m_connection, "PRAGMA max_page_count=1073741823");
  const QString key = QStringLiteral("AFTER");
  insert->BindText(0, key);
  insert->BindNull(1);
  EXPECT_NO_THROW(insert->Execute());
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM T WHERE K IN ('KEEP', 'AFTER')").toInt(), 2);
}

// An encrypted table is named only with its own password (on a free-table connection), checked
// before anything runs.
TEST_F(DirectStatementTest, AnEncryptedTableNeedsItsPassword) {
  m_connection.MarkTableEncrypted("T", "secret");
  struct Case {
    const char* name;
    QHash<QString, QString> passwords;
    const char* error;  // nullptr == prepared
  };
  const Case cases[] = {
      {"no password", {}, "which is encrypted"},
      {"another table's password", {{"OTHER", "secret"}}, "which is encrypted"},
      {"a wrong password", {{"T", "guess"}}, "is wrong"},
      {"its password", {{"T", "secret"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto insert = Prepare("INSERT INTO T (K) VALUES ('P')", c.passwords);
      if (c.error) ADD_FAILURE() << "prepared";
      insert->Execute();
    } catch (const DatabaseError& e) {
      if (!c.error)
        ADD_FAILURE() << qPrintable(e.Text());
      else
        EXPECT_TRUE(e.Text().contains(QLatin1String(c.error))) << qPrintable(e.Text());
    }
  }
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM T").toInt(), 1) << "only the one with its password";
}

}  // namespace
}  // namespace tarno::test
