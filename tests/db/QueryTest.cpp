// Queries through the layer: parameters, statement reuse, client-side order, calculated fields,
// widths, live queries, and the errors of bad statements.
#include <gtest/gtest.h>

#include <QDate>
#include <functional>

#include "DatabaseFixture.h"
#include "base/Errors.h"
#include "db/Query.h"
#include "db/Table.h"

namespace tarno::test {
namespace {

using db::Query;

// The tests below expect the report table to hold five rows (E001 twice with BASIC and once with
// CPFEE, E002, E003 with OT), besides the allowances created here.
class QueryTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    CreateReportTable();
    // DESC is an SQL keyword and must be quoted in the statement; the tests check that the field
    // still comes back named DESC.
    RunSql(m_connection,
           "CREATE TABLE ALLOWNCE (\"YEAR\" INTEGER, ALLOW_CODE CHAR(10), \"DESC\" CHAR(30), PAYCODE2 "
           "CHAR(10))");
    // 'Transport  ' carries trailing blanks so reads can show them cut, and the empty PAYCODE2
    // values show up as empty items in the live query's GROUP_CONCAT check.
    RunSql(
        m_connection,
        "INSERT INTO ALLOWNCE VALUES (2024, 'TRANSPORT', 'Transport  ', ''), (2024, 'MEAL', 'Meal', 'FOOD'), "
        "(2023, 'TRANSPORT', 'Old transport', '')");
  }
  // Starts with First, so it rereads every record from the start each time; forward-only queries
  // refuse this once past the first record, so it is used only on held results.
  QStringList Column(Query& query, const QString& field) {
    QStringList values;
    for (query.First(); !query.Eof(); query.Next()) values << query.FieldAsString(field);
    return values;
  }
};

TEST_F(QueryTest, NamedParametersAsStringsAndQuotedIdentifiers) {
  Query query(m_connection);
  query.AddLine("SELECT ALLOW_CODE, \"DESC\" FROM ALLOWNCE");
  query.AddLine("WHERE \"YEAR\" = :YEAR AND (:YEAR > 2000) ORDER BY ALLOW_CODE");
  // The name matches without its colon and in any case; :YEAR appears twice and both places take
  // this one value, with the text "2024" compared against an INTEGER column.
  query.SetParam("year", "2024");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(Column(query, "ALLOW_CODE"), QStringList({"MEAL", "TRANSPORT"}));
  // Field lookup ignores case, and 'Transport  ' reads back without its trailing blanks.
  EXPECT_EQ(Column(query, "desc"), QStringList({"Meal", "Transport"}));
  query.Close();
  // With the colon the name still matches; reopening after Close runs the statement again with the
  // new value.
  query.SetParam(":YEAR", "2023");
  query.Open();
  EXPECT_EQ(Column(query, "DESC"), QStringList({"Old transport"}));
  query.Close();

  // After ClearSQL the new text has a parameter never given a value, and Open must refuse it by
  // name instead of running with a null.
  query.ClearSQL();
  query.AddLine("SELECT * FROM RPTRX WHERE PERIOD = :NEVERSET");
  try {
    query.Open();
    FAIL() << "ran with a parameter without value";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains("NEVERSET")) << error.Text().toStdString();
  }
}

TEST_F(QueryTest, AnEmptyResultReadsAsEmpty) {
  Query query(m_connection);
  query.SetSQL({"SELECT SUM(AMOUNT) AS TOTAL, MAX(EMPCODE) AS E FROM RPTRX WHERE PERIOD = '199901'"});
  query.Open();
  // An aggregate over no rows still yields one record; its null SUM reads as a zero Currency and
  // its null MAX as an empty text.
  EXPECT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldAsCurrency("TOTAL"), Currency());
  EXPECT_EQ(query.FieldAsString("E"), "");
  query.Close();
  query.SetSQL({"SELECT * FROM RPTRX WHERE PERIOD = '199901'"});
  query.Open();
  // A result without rows is at its end at once, and a typed read on it gives 0.0 instead of
  // throwing.
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_EQ(query.FieldAsFloat("AMOUNT"), 0.0);
}

TEST_F(QueryTest, ExecSqlRunsWithNewParametersAndNewTexts) {
  Query query(m_connection);
  query.AddLine("UPDATE RPTRX SET AMOUNT = AMOUNT + :ADD WHERE EMPCODE = :EMP");
  // E001 has three rows and E009 none. The E001 CPFEE row goes 300 + 1.5 + 1.5 = 303 over the two
  // E001 runs.
  const std::pair<const char*, int> runs[] = {{"E001", 3}, {"E002", 1}, {"E009", 0}, {"E001", 3}};
  for (const auto& [employee, rows] : runs) {
    query.SetParam("ADD", "1.5");
    query.SetParam("EMP", employee);
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), rows) << employee;
  }
  EXPECT_DOUBLE_EQ(
      SqlValue(m_connection, "SELECT AMOUNT FROM RPTRX WHERE EMPCODE='E001' AND PAYCODE='CPFEE'").toDouble(),
      303);
  // SQL() hands out the statement text for editing in place. :EMP keeps E001 from the last run, so
  // three of the five rows go.
  query.SQL().clear();
  query.SQL() << "DELETE FROM RPTRX WHERE EMPCODE = :EMP";
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 3);
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 2);
}

TEST_F(QueryTest, IndexFieldNamesOrdersTheResultAndEmptyKeepsTheStatementOrder) {
  Query query(m_connection);
  query.SetSQL({"SELECT EMPCODE, AMOUNT FROM RPTRX ORDER BY AMOUNT DESC"});
  query.Open();
  EXPECT_EQ(Column(query, "EMPCODE"), QStringList({"E002", "E001", "E001", "E001", "E003"}));
  // Setting index fields on an open query reorders the held records ascending on the client side,
  // overriding the statement's DESC; the two 1500.25 rows tie.
  query.SetIndexFieldNames("AMOUNT");
  EXPECT_EQ(Column(query, "AMOUNT"), QStringList({"120.5", "300", "1500.25", "1500.25", "2000"}));
  query.Close();
  // An empty index restores the statement's own order on the next Open, so E002 with 2000 comes
  // first again.
  query.SetIndexFieldNames("");
  query.Open();
  EXPECT_EQ(Column(query, "EMPCODE").first(), "E002");
}

TEST_F(QueryTest, CalculatedFieldsWidthsAndAfterOpen) {
  Query query(m_connection);
  query.SetSQL({"SELECT EMPCODE, PAYCODE, DESCRIPT FROM RPTRX ORDER BY EMPCODE, PAYCODE, PERIOD"});
  // LABEL is cut to 8 characters: "E001-BASIC" reads "E001-BAS". The width given to DESCRIPT
  // likewise cuts a data field to 5.
  query.AddCalculatedField("LABEL", db::FieldKind::String, 8);
  query.SetFieldWidth("DESCRIPT", 5);
  int calculations = 0;
  query.OnCalcFields = [&](db::Dataset& record) {
    ++calculations;
    EXPECT_TRUE(record.FieldIsNull("LABEL")) << "calculated fields start empty for each record";
    record.SetFieldString("LABEL", record.FieldAsString("EMPCODE") + "-" + record.FieldAsString("PAYCODE"));
  };
  int recordsSeenAfterOpen = -1;
  // Runs once the records are loaded, so it sees all five.
  query.AfterOpen = [&](db::Dataset& dataset) { recordsSeenAfterOpen = dataset.RecordCount(); };
  query.Open();
  EXPECT_EQ(recordsSeenAfterOpen, 5);
  // Column walks the records twice, yet the count below stays 5: calculated values are made once
  // per record, not at each visit.
  EXPECT_EQ(Column(query, "LABEL"), QStringList({"E001-BAS", "E001-BAS", "E001-CPF", "E002-BAS", "E003-OT"}));
  EXPECT_EQ(Column(query, "DESCRIPT"), QStringList({"Basic", "Basic", "CPF e", "Basic", "Overt"}));
  EXPECT_TRUE(query.FieldNames().contains("LABEL"));
  EXPECT_EQ(calculations, 5) << "once per record";
}

TEST_F(QueryTest, LiveQueryWritesEditsBackToItsTable) {
  Query query(m_connection);
  query.SetSQL({"SELECT ALLOW_CODE,\"DESC\",PAYCODE2 FROM ALLOWNCE WHERE \"YEAR\"=:YEAR"});
  query.SetParam("YEAR", "2024");
  // Only a live query writes its edits back, and only to the rows it selected.
  query.SetRequestLive(true);
  query.Open();
  EXPECT_EQ(query.FieldNames(), QStringList({"ALLOW_CODE", "DESC", "PAYCODE2"}));
  for (query.First(); !query.Eof(); query.Next()) {
    query.Edit();
    query.SetFieldString("PAYCODE2", "G-" + query.FieldAsString("ALLOW_CODE"));
    query.Post();
  }
  EXPECT_EQ(SqlValue(m_connection,
                     "SELECT GROUP_CONCAT(PAYCODE2, ',') FROM (SELECT PAYCODE2 FROM ALLOWNCE "
                     "ORDER BY \"YEAR\", ALLOW_CODE)")
                .toString(),
            ",G-MEAL,G-TRANSPORT")
      << "only the selected year's rows changed";
  // The query's own record shows the posted value without reopening.
  query.First();
  EXPECT_EQ(query.FieldAsString("PAYCODE2"), "G-TRANSPORT");

  // A query that is not live accepts Edit and field changes, but Post throws and nothing reaches
  // the table.
  Query readOnly(m_connection);
  readOnly.SetSQL({"SELECT ALLOW_CODE, PAYCODE2 FROM ALLOWNCE"});
  readOnly.Open();
  readOnly.Edit();
  readOnly.SetFieldString("PAYCODE2", "X");
  EXPECT_THROW(readOnly.Post(), DatabaseError);
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM ALLOWNCE WHERE PAYCODE2 = 'X'").toInt(), 0);
}

// A forward-only query holds one record at a time: the statement's order, calculated fields per
// record, trailing blanks dropped; going back, counting and client-side ordering are refused.
TEST_F(QueryTest, ForwardOnlyReadsOneRecordAtATimeInTheStatementsOrder) {
  Query query(m_connection);
  query.SetForwardOnly(true);
  query.SetSQL({"SELECT \"YEAR\", ALLOW_CODE, \"DESC\" FROM ALLOWNCE ORDER BY \"YEAR\", ALLOW_CODE"});
  // LABEL holds 12 characters, so "TRANSPORT/2024" reads "TRANSPORT/20" while "MEAL/2024" fits
  // whole.
  query.AddCalculatedField("LABEL", db::FieldKind::String, 12);
  query.OnCalcFields = [](db::Dataset& q) {
    q.SetFieldString("LABEL", q.FieldAsString("ALLOW_CODE") + "/" + q.FieldAsString("YEAR"));
  };
  query.Open();
  EXPECT_TRUE(query.IsForwardOnly());
  QStringList seen;
  for (query.First(); !query.Eof(); query.Next())
    seen << query.FieldAsString("DESC") + "|" + query.FieldAsString("LABEL");
  EXPECT_EQ(seen, QStringList({"Old transport|TRANSPORT/20", "Meal|MEAL/2024", "Transport|TRANSPORT/20"}));
  // Next at the end leaves the query at its end instead of throwing.
  query.Next();  // past the end stays at the end
  EXPECT_TRUE(query.Eof());

  struct Refused {
    const char* what;
    std::function<void(Query&)> action;
    const char* message;
  };
  // Each of these must throw a DatabaseError whose text holds the given words, while the query
  // stays open for the next action.
  const Refused refused[] = {
      {"counting", [](Query& q) { (void)q.RecordCount(); }, "cannot be counted"},
      {"going back", [](Query& q) { q.First(); }, "cannot go back"},
      {"ordering while open", [](Query& q) { q.SetIndexFieldNames("ALLOW_CODE"); },
       "order it in the statement"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    try {
      r.action(query);
      ADD_FAILURE() << "not refused";
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.Text().contains(QLatin1String(r.message))) << error.Text().toStdString();
    }
  }
  query.Close();

  // Ordered by index fields, or live: refused when opened.
  query.SetIndexFieldNames("ALLOW_CODE");
  // The refusal happens at Open and leaves the query closed.
  EXPECT_THROW(query.Open(), DatabaseError);
  EXPECT_FALSE(query.IsOpen());
  query.SetIndexFieldNames(QString());
  query.SetRequestLive(true);
  EXPECT_THROW(query.Open(), DatabaseError);
  query.SetRequestLive(false);

  // An empty result is at its end at once; First on the first record is allowed.
  query.SetSQL({"SELECT * FROM ALLOWNCE WHERE \"YEAR\" = 1999"});
  query.Open();
  EXPECT_TRUE(query.Eof());
  query.Close();
  query.SetSQL({"SELECT ALLOW_CODE FROM ALLOWNCE WHERE \"YEAR\" = 2023"});
  query.Open();
  // First while still on the first record costs no going back, so it is allowed.
  query.First();
  EXPECT_EQ(query.FieldAsString("ALLOW_CODE"), "TRANSPORT");
  query.Next();
  EXPECT_TRUE(query.Eof());
  query.Close();
}

// A forward-only query (read straight through the engine where it can be) gives the records, the
// field names and the values (their types too: texts cut of trailing blanks, texts beyond ASCII and
// malformed UTF-8, nulls of every storage class) that the same statement read whole gives; parameters of
// every kind select the same records.
TEST_F(QueryTest, ForwardOnlyReadsWhatAWholeReadGives) {
  // The rows mix storage classes: text beyond ASCII with trailing blanks, empty text and blob,
  // nulls in every column, -0.0, 1e300, a date column holding a non-date, and texts made from raw
  // bytes in row 6.
  RunSql(m_connection, "CREATE TABLE KINDS (K INTEGER, T CHAR(10), N NUMERIC(14,4), R REAL, B BLOB, D DATE)");
  RunSql(m_connection,
         "INSERT INTO KINDS VALUES (1, 'Caf\u00e9 \u20ac  ', 1234.5678, 0.1, x'00ff', '2024-02-29'), "
         "(2, '', 70, -0.0, x'', NULL), (3, NULL, NULL, NULL, NULL, NULL), "
         "(4, '  lead', -98765.4321, 1e300, x'41', '2024-12-31'), (5, 'x', 5, 7, NULL, 'not a date'), "
         "(6, CAST(x'41ff42c3' AS TEXT), 1, 1, NULL, CAST(x'00e282ac' AS TEXT))");
  struct Case {
    const char* name;
    QStringList sql;
    // An invalid QVariant means :P is not set. QVariant(QString()) is different: a null text bound
    // as the value.
    QVariant parameter;  // for :P when valid
  };
  const Case cases[] = {
      {"every column", {"SELECT * FROM KINDS ORDER BY K"}, {}},
      {"expressions and quoted names",
       {"SELECT K * 2 AS \"TWICE\", T || '|' AS \"T BAR\", typeof(N) AS KIND, N + 0.5, NULL AS NO_VALUE",
        "FROM KINDS ORDER BY K DESC"},
       {}},
      {"a text parameter", {"SELECT K, T FROM KINDS WHERE T = :P OR :P IS NULL ORDER BY K"}, QString("x")},
      {"a null text parameter", {"SELECT K FROM KINDS WHERE :P IS NULL ORDER BY K"}, QVariant(QString())},
      {"a number parameter", {"SELECT K, N FROM KINDS WHERE N > :P ORDER BY K"}, QVariant(60.5)},
      {"an integer parameter", {"SELECT K FROM KINDS WHERE K >= :p ORDER BY K"}, QVariant(qlonglong(3))},
      {"a date parameter", {"SELECT K FROM KINDS WHERE D <= :P ORDER BY K"}, QVariant(QDate(2024, 6, 1))},
      {"no record", {"SELECT K, T FROM KINDS WHERE K > 99"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the case once in the given mode and collects every field by index, handing the field
    // names back through names.
    const auto records = [&](bool forwardOnly, QStringList* names) {
      Query query(m_connection);
      query.SetForwardOnly(forwardOnly);
      query.SetSQL(c.sql);
      if (c.parameter.isValid()) query.SetParamValue("P", c.parameter);
      query.Open();
      *names = query.FieldNames();
      QList<QVariantList> result;
      for (query.First(); !query.Eof(); query.Next()) {
        QVariantList record;
        for (int i = 0; i < names->size(); ++i) record << query.FieldValueAt(i);
        result << record;
      }
      return result;
    };
    QStringList forwardNames, wholeNames;
    const QList<QVariantList> forward = records(true, &forwardNames);
    const QList<QVariantList> whole = records(false, &wholeNames);
    EXPECT_EQ(forwardNames, wholeNames);
    ASSERT_EQ(forward.size(), whole.size());
    for (qsizetype r = 0; r < whole.size(); ++r)
      for (qsizetype i = 0; i < whole[r].size(); ++i) {
        const QVariant& a = forward[r][i];
        const QVariant& b = whole[r][i];
        // Type, nullness and value are checked separately, so a failure says which of them
        // differs.
        EXPECT_EQ(a.typeId(), b.typeId()) << "record " << r << " field " << qPrintable(wholeNames[i]);
        EXPECT_EQ(a.isNull(), b.isNull()) << "record " << r << " field " << qPrintable(wholeNames[i]);
        EXPECT_EQ(a, b) << "record " << r << " field " << qPrintable(wholeNames[i]);
      }
  }
  // The values themselves, as the layer has always given them.
  Query query(m_connection);
  query.SetForwardOnly(true);
  query.SetSQL({"SELECT T, N, B FROM KINDS ORDER BY K"});
  query.Open();
  // The first record's text loses its trailing blanks, 1234.5678 reads as a Double, and the blob
  // comes back as its bytes.
  EXPECT_EQ(query.FieldValueAt(0), QVariant(QStringLiteral("Caf\u00e9 \u20ac")));
  EXPECT_EQ(query.FieldValueAt(1).typeId(), QMetaType::Double);
  EXPECT_EQ(query.FieldValueAt(2), QVariant(QByteArray("\x00\xff", 2)));
  query.Next();
  // The empty text stays an empty, non-null text, and the whole number 70 reads as a LongLong, not
  // a Double.
  EXPECT_EQ(query.FieldValueAt(0), QVariant(QStringLiteral("")));
  EXPECT_FALSE(query.FieldValueAt(0).isNull());
  EXPECT_EQ(query.FieldValueAt(1).typeId(), QMetaType::LongLong);
  query.Next();
  EXPECT_TRUE(query.FieldValueAt(0).isNull());
}

TEST_F(QueryTest, BadStatementsNameWhatIsWrong) {
  struct Case {
    const char* sql;
    const char* named;
    bool exec;
  };
  // Each error must name the wrong part. A DELETE given to Open is refused with a text mentioning
  // ExecSQL instead of being run.
  const Case cases[] = {
      {"SELECT NOCOLUMN FROM RPTRX", "NOCOLUMN", false},
      {"SELECT * FROM NOTABLE", "NOTABLE", false},
      {"UPDATE RPTRX SET NOCOLUMN = 1", "NOCOLUMN", true},
      {"DELETE FROM RPTRX WHERE", "DELETE FROM RPTRX", true},
      {"DELETE FROM RPTRX", "ExecSQL", false},
  };
  for (const Case& c : cases) {
    Query query(m_connection);
    query.AddLine(c.sql);
    try {
      c.exec ? query.ExecSQL() : query.Open();
      ADD_FAILURE() << "no error for " << c.sql;
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.Text().contains(c.named)) << error.Text().toStdString();
    }
    // A failed Open or ExecSQL leaves the query closed.
    EXPECT_FALSE(query.IsOpen());
  }
  // All five rows remain: neither the refused DELETE nor the failed statements wrote anything.
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 5)
      << "a failed statement changed data";
  Query query(m_connection);
  query.AddLine("SELECT EMPCODE, DESCRIPT FROM RPTRX");
  query.Open();
  // A currency read of a text field throws. A missing field's error names both the field and the
  // statement.
  EXPECT_THROW(query.FieldAsCurrency("DESCRIPT"), DatabaseError);
  try {
    query.FieldAsString("MISSING");
    FAIL();
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains("MISSING") && error.Text().contains("SELECT EMPCODE"))
        << error.Text().toStdString();
  }
}

// The operator's stop request ends a long read wherever it spends its time (ordering before the
// first record, reading a whole result, the next records of a forward-only read, a whole table)
// with StoppedError, never as a shorter result; statements that write are never cut short, so the
// transaction they belong to keeps its rows; and the connection reads normally afterwards.
class StopCheckTest : public QueryTest {
 protected:
  // A numbers table large enough that reading it takes many thousand engine steps.
  void SetUp() override {
    QueryTest::SetUp();
    // V runs from 1 to 20000 and W = 20000 - V, so ordering by W reverses V and the engine must
    // sort before the first record.
    RunSql(m_connection,
           "CREATE TABLE NUMBERS AS WITH RECURSIVE N(V) AS (SELECT 1 UNION ALL SELECT V + 1 FROM N WHERE "
           "V < 20000) SELECT V, 20000 - V AS W FROM N");
  }
  // m_stop is the answer the stop check gives; m_asked counts how often the layer asks.
  bool m_stop = false;
  int m_asked = 0;
};

TEST_F(StopCheckTest, AStopEndsLongReadsAndNeverWrites) {
  m_connection.SetStopCheck([this] {
    ++m_asked;
    return m_stop;
  });
  const struct {
    const char* name;
    std::function<void(db::Connection&)> read;
  } cases[] = {
      {"ordering before the first record",
       [](db::Connection& c) {
         Query query(c);
         query.SetForwardOnly(true);
         query.SetSQL({"SELECT V, W FROM NUMBERS ORDER BY W, V"});
         query.Open();
       }},
      {"a whole result read into memory",
       [](db::Connection& c) {
         Query query(c);
         query.SetSQL({"SELECT V FROM NUMBERS"});
         query.Open();
       }},
      {"a whole table",
       [](db::Connection& c) {
         db::Table table(c);
         table.SetTableName("NUMBERS");
         table.Open();
         table.First();
       }},
  };
  // The stop is already pending before each read, so each must end in StoppedError, with the check
  // asked at least once, never in a short result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_stop = true;
    m_asked = 0;
    EXPECT_THROW(c.read(m_connection), StoppedError);
    EXPECT_GE(m_asked, 1);
  }

  // The next records of a forward-only read: the stop comes after some have been read.
  m_stop = false;
  {
    Query query(m_connection);
    query.SetForwardOnly(true);
    query.SetSQL({"SELECT V FROM NUMBERS"});
    query.Open();
    // After ten Next calls the query is on its eleventh record, V = 11.
    for (int i = 0; i < 10; ++i) query.Next();
    EXPECT_EQ(query.FieldAsInteger("V"), 11);
    m_stop = true;
    // Counts records reached after the stop; the read must end with StoppedError before all 20000
    // records, and the error names the statement.
    int read = 10;
    try {
      while (!query.Eof()) {
        query.Next();
        ++read;
      }
      ADD_FAILURE() << "the stopped read ended as if the result had no more records, after " << read;
    } catch (const StoppedError& e) {
      EXPECT_LT(read, 20000);
      EXPECT_TRUE(e.Text().contains("SELECT V FROM NUMBERS")) << e.Text().toStdString();
    }
  }

  // Writes, also inside a transaction and while a stop is pending, run to their end and keep.
  m_stop = true;
  {
    // Even with the stop pending both writes run whole inside the transaction: 20000 copied plus
    // 20000 inserted gives 40000.
    db::TransactionScope transaction(m_connection);
    Query copy(m_connection);
    copy.SetSQL({"CREATE TABLE COPIED AS SELECT * FROM NUMBERS"});
    EXPECT_NO_THROW(copy.ExecSQL());
    copy.SetSQL({"INSERT INTO COPIED SELECT V + 20000, W FROM NUMBERS ORDER BY W"});
    EXPECT_NO_THROW(copy.ExecSQL());
    transaction.Commit();
  }
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM COPIED").toInt(), 40000);

  // Without the check (the run is over) the same reads run to their end.
  m_connection.SetStopCheck(nullptr);
  Query query(m_connection);
  query.SetSQL({"SELECT V FROM NUMBERS ORDER BY W"});
  query.Open();
  EXPECT_EQ(query.RecordCount(), 20000);
}

// Reads by index give what reads by name give, for every kind of read and for data and
// calculated fields alike; an index resolved once stays usable record after record.
TEST_F(QueryTest, FieldsByIndexReadAsFieldsByName) {
  for (const bool forwardOnly : {false, true}) {
    SCOPED_TRACE(forwardOnly ? "forward only" : "held");
    Query query(m_connection);
    query.SetForwardOnly(forwardOnly);
    query.SetSQL({"SELECT EMPCODE, AMOUNT, DESCRIPT, TRXDATE FROM RPTRX ORDER BY EMPCODE, PAYCODE, PERIOD"});
    query.AddCalculatedField("LABEL", db::FieldKind::String, 6);
    query.SetFieldWidth("DESCRIPT", 5);
    query.OnCalcFields = [](db::Dataset& record) {
      // A calculated field is reachable by index inside OnCalcFields too.
      const int label = record.FieldIndexOf("label");
      record.SetFieldStringAt(label, record.FieldAsString("EMPCODE") + ":" + record.FieldAsString("AMOUNT"));
    };
    query.Open();
    const int empCode = query.FieldIndexOf("empcode");
    const int amount = query.FieldIndexOf("AMOUNT");
    // Lookup ignores case and surrounding blanks.
    const int descript = query.FieldIndexOf(" Descript ");
    const int trxDate = query.FieldIndexOf("TRXDATE");
    const int label = query.FieldIndexOf("LABEL");
    EXPECT_EQ(query.FieldNameAt(label), "LABEL");
    EXPECT_EQ(query.FieldNameAt(amount), "AMOUNT");
    int records = 0;
    for (query.First(); !query.Eof(); query.Next()) {
      ++records;
      EXPECT_EQ(query.FieldValueAt(empCode), query.FieldValue("EMPCODE"));
      EXPECT_EQ(query.FieldAsStringAt(descript), query.FieldAsString("DESCRIPT"));
      // Reads by index keep the field's width cut: DESCRIPT is at most 5 characters.
      EXPECT_LE(query.FieldAsStringAt(descript).size(), 5) << "cut to the field's width";
      EXPECT_EQ(query.FieldAsCurrencyAt(amount), query.FieldAsCurrency("AMOUNT"));
      EXPECT_EQ(query.FieldAsIntegerAt(amount), query.FieldAsInteger("AMOUNT"));
      EXPECT_EQ(query.FieldAsFloatAt(amount), query.FieldAsFloat("AMOUNT"));
      EXPECT_EQ(query.FieldAsDateAt(trxDate), query.FieldAsDate("TRXDATE"));
      EXPECT_EQ(query.FieldIsNullAt(trxDate), query.FieldIsNull("TRXDATE"));
      // LABEL's width of 6 cuts, for example, "E001:1500.25" to "E001:1".
      EXPECT_EQ(query.FieldAsStringAt(label),
                (query.FieldAsString("EMPCODE") + ":" + query.FieldAsString("AMOUNT")).left(6));
    }
    EXPECT_EQ(records, 5);
  }
}

// An index that names no field, or a dataset that is not open, is an error naming the dataset and
// the index; a typed read by index names the field as the dataset knows it.
TEST_F(QueryTest, FieldsByIndexNameWhatIsWrong) {
  Query query(m_connection);
  query.SetSQL({"SELECT EMPCODE, PAYCODE, DESCRIPT FROM RPTRX ORDER BY EMPCODE"});
  const auto failure = [](const std::function<void()>& action) -> QString {
    try {
      action();
    } catch (const DatabaseError& error) {
      return error.Text();
    }
    return QStringLiteral("no error");
  };
  // Before Open any read by index fails as not open, whatever the index.
  EXPECT_TRUE(failure([&] { (void)query.FieldValueAt(0); }).contains("is not open"));
  query.Open();
  const int descript = query.FieldIndexOf("DESCRIPT");
  EXPECT_EQ(descript, 2);
  const QString missing = failure([&] { (void)query.FieldIndexOf("MISSING"); });
  EXPECT_TRUE(missing.contains("has no field MISSING") && missing.contains("SELECT EMPCODE"))
      << missing.toStdString();
  const QString notNumber = failure([&] { (void)query.FieldAsFloatAt(descript); });
  EXPECT_TRUE(notNumber.contains("Field DESCRIPT") && notNumber.contains("not a number"))
      << notNumber.toStdString();
  // Setting a field by index outside Edit is refused.
  EXPECT_TRUE(failure([&] { query.SetFieldValueAt(descript, "x"); }).contains("is not being edited"));
  // Both -1 and 3 lie outside the three fields, indexes 0 to 2.
  for (const int index : {-1, 3}) {
    const QString text = failure([&] { (void)query.FieldAsStringAt(index); });
    EXPECT_TRUE(text.contains(QStringLiteral("has no field number %1: it has 3 fields").arg(index)))
        << text.toStdString();
  }
  // The same index after the query was opened again over fewer fields.
  query.Close();
  EXPECT_TRUE(failure([&] { (void)query.FieldAsStringAt(descript); }).contains("is not open"));
  query.SetSQL({"SELECT EMPCODE FROM RPTRX"});
  query.Open();
  // An index kept from an earlier Open is checked against the current field count: 2 is beyond the
  // single field now, and the error names the new statement.
  const QString stale = failure([&] { (void)query.FieldAsStringAt(descript); });
  EXPECT_TRUE(stale.contains("has no field number 2: it has 1 fields") &&
              stale.contains("SELECT EMPCODE FROM RPTRX"))
      << stale.toStdString();
}

// Parameters set by index bind the same as by name, also a name used twice in the text and a text
// that changes between runs; a parameter left without a value is named.
TEST_F(QueryTest, ParametersByIndexBindByPosition) {
  Query query(m_connection);
  query.SetSQL({"UPDATE RPTRX SET AMOUNT = AMOUNT + :ADD, DESCRIPT = :TEXT",
                "WHERE EMPCODE = :EMP OR PAYCODE = :EMP"});
  // The colon and the case do not matter, and :EMP, used twice in the text, has a single index.
  const int add = query.ParamIndexOf(":add");
  const int emp = query.ParamIndexOf("EMP");
  const int text = query.ParamIndexOf("Text");
  EXPECT_EQ(query.ParamIndexOf(":EMP"), emp);
  struct Run {
    const char* employee;
    double add;
    int rows;
  };
  // E002 goes 2000 + 1 = 2001. "OT" matches the PAYCODE of E003's row, 120.5 + 2 = 122.5. E001's
  // three rows each gain 10, the CPFEE one 300 to 310.
  const Run runs[] = {{"E002", 1, 1}, {"OT", 2, 1}, {"E001", 10, 3}, {"NONE", 5, 0}};
  for (const Run& run : runs) {
    query.SetParamValueAt(add, run.add);
    query.SetParamValueAt(emp, QString::fromLatin1(run.employee));
    query.SetParamValueAt(text, QStringLiteral("run %1").arg(run.employee));
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), run.rows) << run.employee;
  }
  EXPECT_EQ(SqlValue(m_connection, "SELECT AMOUNT FROM RPTRX WHERE EMPCODE='E002'").toDouble(), 2001);
  EXPECT_EQ(SqlValue(m_connection, "SELECT AMOUNT FROM RPTRX WHERE PAYCODE='OT'").toDouble(), 122.5);
  EXPECT_EQ(SqlValue(m_connection, "SELECT AMOUNT FROM RPTRX WHERE PAYCODE='CPFEE'").toDouble(), 310);
  EXPECT_EQ(SqlValue(m_connection, "SELECT DESCRIPT FROM RPTRX WHERE PAYCODE='OT'").toString(), "run OT");

  // A new text with the parameters in another order: the positions follow the text.
  query.SetSQL({"UPDATE RPTRX SET DESCRIPT = :TEXT WHERE AMOUNT > :ADD AND EMPCODE = :EMP"});
  query.SetParamValueAt(emp, QStringLiteral("E001"));
  query.SetParamValueAt(add, 1500);
  query.SetParamValueAt(text, QStringLiteral("large"));
  query.ExecSQL();
  // Only E001's two BASIC rows, 1500.25 + 10 = 1510.25 each, are above 1500; the CPFEE row at 310
  // is not.
  EXPECT_EQ(query.RowsAffected(), 2);
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX WHERE DESCRIPT='large'").toInt(), 2);

  // Only :EMP gets a value, so ExecSQL must refuse and name :PAY. Index 7 names no parameter and
  // throws, and all five rows remain.
  Query fresh(m_connection);
  fresh.SetSQL({"DELETE FROM RPTRX WHERE EMPCODE = :EMP AND PAYCODE = :PAY"});
  fresh.SetParamValueAt(fresh.ParamIndexOf("EMP"), QStringLiteral("E001"));
  try {
    fresh.ExecSQL();
    ADD_FAILURE() << "ran with a parameter without value";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Text().contains(":PAY")) << error.Text().toStdString();
  }
  EXPECT_THROW(fresh.SetParamValueAt(7, 1), DatabaseError);
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 5);
}

}  // namespace
}  // namespace tarno::test
