// The CSV export: the join rule and header titles as one table of cases, field texts of a real
// query, line ends and code page, progress texts, and the file left alone when reading fails.
#include <gtest/gtest.h>

#include <QDir>

#include <QFile>

#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "base/WorkerThreads.h"
#include "common/TestSupport.h"
#include "db/Query.h"
#include "extraction/ReportTablesTestSupport.h"
#include "outputs/CodePage.h"
#include "outputs/ExportGridToCsv.h"

namespace tarno::test {
namespace {

using outputs::DataGrid;
using outputs::ExportGridToCsv;
using outputs::GridColumn;

// Reads a whole file. A file that cannot be opened gives the text "<missing>", so an expectation
// of an empty QByteArray fails if no file was written and passes only if an empty file exists.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// One row of the join table: a name printed when the case fails, the items passed to JoinCsvItems,
// and the line expected back, without a line end.
struct JoinCase {
  const char* name;
  QStringList items;
  QString line;
};

// Items are quoted only when they hold a comma, a space, a quote or a control character below code
// 32, and quotes inside are doubled. A lone empty item becomes two quotes, so the line is not
// blank, while two empty items give just ",". An empty list gives an empty line.
TEST(CsvJoinTest, ItemsAreQuotedOnlyWhenTheyMustBe) {
  const JoinCase cases[] = {
      {"single empty item", {""}, "\"\""},
      {"two empty items", {"", ""}, ","},
      {"empty list", {}, ""},
      {"bare codes", {"C01", "202501", "BASIC"}, "C01,202501,BASIC"},
      {"comma inside", {"CPF, EMPLOYER"}, "\"CPF, EMPLOYER\""},
      {"comma without space", {"A,B"}, "\"A,B\""},
      {"space inside", {"9102-GIRO PAYMENT "}, "\"9102-GIRO PAYMENT \""},
      {"quote doubled", {"5\" PIPE"}, "\"5\"\" PIPE\""},
      {"quote alone", {"\""}, "\"\"\"\""},
      {"tab is a control character", {"A\tB"}, "\"A\tB\""},
      {"code 31 is a control character", {QString(QChar(31))}, "\"" + QString(QChar(31)) + "\""},
      {"code 127 is not", {QString(QChar(127))}, QString(QChar(127))},
      {"empty item in the middle", {"A", "", "B"}, "A,,B"},
      {"number texts", {"1234.56", "0", "-12.5"}, "1234.56,0,-12.5"},
  };
  // The case name is streamed into each failure so the failing row of the table can be found.
  for (const JoinCase& c : cases) EXPECT_EQ(outputs::JoinCsvItems(c.items), c.line) << c.name;
}

// Only the exact upper-case prefix BLANKX empties a header item: "blankx", "BlankX" and "XBLANKX"
// pass through unchanged, and "BLANK" alone is kept.
TEST(CsvJoinTest, HeaderTitlesBeginningWithBlankxAreEmpty) {
  const struct {
    const char* title;
    const char* item;
  } cases[] = {
      {"BLANKX", ""},       {"BLANKX1", ""},    {"BLANKXYZ COLUMN", ""}, {"blankx", "blankx"},
      {"BlankX", "BlankX"}, {"BLANK", "BLANK"}, {"XBLANKX", "XBLANKX"},  {"EMP_NO", "EMP_NO"},
  };
  for (const auto& c : cases) EXPECT_EQ(outputs::CsvHeaderItem(c.title), QString(c.item)) << c.title;
}

// Text is encoded one character at a time. ASCII stays as is, accented Latin letters become single
// bytes, and anything outside the code page becomes one '?' per character. The emoji case, built
// from a UCS-4 code point, yields "?x": a single '?' even though it takes two UTF-16 units.
TEST(CsvCodePageTest, WindowsCodePageWithQuestionMarksForTheRest) {
  const struct {
    QString text;
    QByteArray bytes;
  } cases[] = {
      {QStringLiteral("ABC"), QByteArray("ABC")},
      {QStringLiteral("Caf\u00e9 \u00a3"), QByteArray("Caf\xe9 \xa3")},
      {QStringLiteral("\u20ac \u2019 \u0160 \u0178"), QByteArray("\x80 \x92 \x8a \x9f")},
      {QStringLiteral("\u674e\u660e"), QByteArray("??")},
      {QString::fromUcs4(U"\U0001F600x"), QByteArray("?x")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outputs::EncodeWindows1252(c.text), c.bytes) << c.text.toStdString();
    // The decoding round trip is checked only where no '?' was produced, because a '?' no longer
    // says which character it replaced.
    if (!c.bytes.contains('?')) {
      EXPECT_EQ(outputs::DecodeWindows1252(c.bytes), c.text);
    }
  }
}

// Texts that begin with =, +, -, @, a tab or a carriage return get a leading apostrophe unless the
// whole text is a plain signed number. "-12.5", "+3", "-.5" and "-1e+20" stay as they are. "-1e"
// has no exponent digits and "-1.2.3" has two points, so each gets an apostrophe. A leading space
// or an '=' inside the text does not trigger one.
TEST(CsvInjectionTest, TextsASpreadsheetWouldRunAsFormulasGetAnApostrophe) {
  const struct {
    const char* name;
    QString text;
    QString written;
  } cases[] = {
      {"formula", QStringLiteral("=1+2"), QStringLiteral("'=1+2")},
      {"command call", QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("'=cmd|' /C calc'!A0")},
      {"plus formula", QStringLiteral("+SUM(A1:A9)"), QStringLiteral("'+SUM(A1:A9)")},
      {"minus formula", QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
      {"at function", QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
      {"leading tab", QStringLiteral("\t=1"), QStringLiteral("'\t=1")},
      {"leading carriage return", QStringLiteral("\r=1"), QStringLiteral("'\r=1")},
      {"a dash alone", QStringLiteral("-"), QStringLiteral("'-")},
      {"a name after a dash", QStringLiteral("- TAN AH KOW"), QStringLiteral("'- TAN AH KOW")},
      {"negative amount", QStringLiteral("-12.5"), QStringLiteral("-12.5")},
      {"signed whole number", QStringLiteral("+3"), QStringLiteral("+3")},
      {"negative fraction without a whole part", QStringLiteral("-.5"), QStringLiteral("-.5")},
      {"exponent", QStringLiteral("-1e+20"), QStringLiteral("-1e+20")},
      {"exponent without digits", QStringLiteral("-1e"), QStringLiteral("'-1e")},
      {"two points", QStringLiteral("-1.2.3"), QStringLiteral("'-1.2.3")},
      {"sign alone with a point", QStringLiteral("+."), QStringLiteral("'+.")},
      {"equals inside is harmless", QStringLiteral("A=B"), QStringLiteral("A=B")},
      {"ordinary text", QStringLiteral("BASIC"), QStringLiteral("BASIC")},
      {"empty", QString(), QString()},
      {"space first", QStringLiteral(" =1"), QStringLiteral(" =1")},
  };
  for (const auto& c : cases) EXPECT_EQ(outputs::GuardedCsvText(c.text), c.written) << c.name;
}

// A small table read through the dataset layer, as the pivot query is.
class CsvExportTest : public ::testing::Test {
 protected:
  // Each test gets its own scratch database and a query over GRIDROWS ordered by SEQ, so records
  // come back in the order AddRow numbered them, whatever order they were stored in. The query is
  // left closed, and each test opens it once its rows are in.
  void SetUp() override {
    m_db = std::make_unique<ScratchDatabase>(QStringLiteral("csv"));
    m_db->Exec(
        QStringLiteral("CREATE TABLE GRIDROWS (EMP_NO CHAR(12), DESCRIPTION CHAR(40), AMOUNT NUMERIC(19,4), "
                       "CODE CHAR(8), N INTEGER, D CHAR(10), SEQ INTEGER)"));
    m_query = std::make_unique<db::Query>(m_db->connection());
    m_query->SetSQL({QStringLiteral("SELECT * FROM GRIDROWS ORDER BY SEQ")});
  }

  // CODE and D default to null. N is never filled, so it is null in every row and its column is
  // always an empty item in the expected lines.
  void AddRow(int seq, const QVariant& emp, const QVariant& description, const QVariant& amount,
              const QVariant& code = QVariant(), const QVariant& date = QVariant()) {
    m_db->Insert(QStringLiteral("GRIDROWS"), {"SEQ", "EMP_NO", "DESCRIPTION", "AMOUNT", "CODE", "D"},
                 {seq, emp, description, amount, code, date});
  }

  // Seven columns at least, so that column 6 names the employee in the progress text.
  DataGrid Grid(const QString& firstTitle = QStringLiteral("CODE")) {
    // Column 4 is titled BLANKX2 but reads CODE, so its header item is empty while its data
    // repeats the code. AMOUNT appears twice, once as Currency and once as Float, and the tests
    // expect the same text from both.
    DataGrid grid;
    grid.dataset = m_query.get();
    grid.columns = {{firstTitle, "CODE", std::nullopt},
                    {"DESCRIPTION", "DESCRIPTION", std::nullopt},
                    {"AMOUNT", "AMOUNT", db::FieldKind::Currency},
                    {"N", "N", std::nullopt},
                    {"BLANKX2", "CODE", std::nullopt},
                    {"AMOUNT", "AMOUNT", db::FieldKind::Float},
                    {"EMP_NO", "EMP_NO", std::nullopt}};
    return grid;
  }

  // Output files go in the scratch database's folder, so they are removed with it.
  QString Path(const QString& name) const { return m_db->Folder() + u'/' + name; }

  std::unique_ptr<ScratchDatabase> m_db;
  std::unique_ptr<db::Query> m_query;
};

TEST_F(CsvExportTest, HeaderAndFieldTextsWithCrLfEnds) {
  AddRow(1, "E001", "9102-GIRO PAYMENT ", 1234.56, "BASIC");
  AddRow(2, "E002", "CPF, EMPLOYER", 0, "CPFER");
  AddRow(3, "E003", "5\" PIPE", 1500, "X");
  AddRow(4, "E004", "Caf\u00e9", -12.5, QVariant());
  AddRow(5, "E005", "NULL AMOUNT", QVariant(), "N1");
  AddRow(6, "E006", "TINY", 0.0001, "T");
  m_query->Open();
  RecordingInterface ui;
  const DataGrid grid = Grid();
  ExportGridToCsv(1, &grid, Path("out.csv"));
  const QByteArray expected =
      "CODE,DESCRIPTION,AMOUNT,N,,AMOUNT,EMP_NO\r\n"
      "BASIC,\"9102-GIRO PAYMENT\",1234.56,,BASIC,1234.56,E001\r\n"
      "CPFER,\"CPF, EMPLOYER\",0,,CPFER,0,E002\r\n"
      "X,\"5\"\" PIPE\",1500,,X,1500,E003\r\n"
      ",Caf\xe9,-12.5,,,-12.5,E004\r\n"
      "N1,\"NULL AMOUNT\",,,N1,,E005\r\n"
      "T,TINY,0.0001,,T,0.0001,E006\r\n";
  EXPECT_EQ(ReadAll(Path("out.csv")), expected);
  // Progress names each record's employee, one step per record.
  EXPECT_EQ(
      ui.progress,
      QStringList({"Export data in progress! Employee: E001", "Export data in progress! Employee: E002",
                   "Export data in progress! Employee: E003", "Export data in progress! Employee: E004",
                   "Export data in progress! Employee: E005", "Export data in progress! Employee: E006"}));
  // One progress step per record. The progress is closed exactly once at the end.
  EXPECT_EQ(ui.steps, 6);
  EXPECT_EQ(ui.closes, 1);
}

// A stop request ends the export at once, in memory or forward only: an Error, the progress closed,
// and the older file left as it was.
TEST_F(CsvExportTest, AStopRequestEndsTheExportAndKeepsTheOlderFile) {
  // Runs twice, scrollable and forward only. The query is closed at the end of each pass so the
  // next Open reads from the first record again.
  for (int seq = 1; seq <= 5; ++seq) AddRow(seq, QStringLiteral("E%1").arg(seq), "X", seq, "C");
  for (const bool forwardOnly : {false, true}) {
    SCOPED_TRACE(forwardOnly);
    m_query->SetForwardOnly(forwardOnly);
    m_query->Open();
    const QString path = Path("stopped.csv");
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("older report\r\n");
    }
    RecordingInterface ui;
    // With a stop at every step, the export ends on its first record, so exactly one step is
    // counted before the Error.
    ui.stopAtEveryStep = true;
    const DataGrid grid = Grid();
    try {
      ExportGridToCsv(1, &grid, path);
      ADD_FAILURE() << "the export ran on after the stop request";
    } catch (const Error& error) {
      EXPECT_TRUE(error.Text().contains("stopped")) << error.Text().toStdString();
    }
    EXPECT_EQ(ui.steps, 1);
    EXPECT_EQ(ui.closes, 1);
    EXPECT_EQ(ReadAll(path), QByteArray("older report\r\n"));
    // No other file whose name starts with "stopped.csv" is left in the folder beside the kept
    // one.
    EXPECT_EQ(QDir(m_db->Folder()).entryList({"stopped.csv*"}, QDir::Files), QStringList({"stopped.csv"}));
    m_query->Close();
  }
}

// Forward only, the export reads the statement to its end, whatever the count would be.
TEST_F(CsvExportTest, AForwardOnlyDatasetIsWrittenToItsEnd) {
  // With forward-only reading, every record is written by reading until the end. Flag 0 writes no
  // header line, so the file holds just the three data lines.
  for (int seq = 1; seq <= 3; ++seq) AddRow(seq, QStringLiteral("E%1").arg(seq), "X", seq, "C");
  m_query->SetForwardOnly(true);
  m_query->Open();
  RecordingInterface ui;
  const DataGrid grid = Grid();
  ExportGridToCsv(0, &grid, Path("forward.csv"));
  EXPECT_EQ(ReadAll(Path("forward.csv")), QByteArray("C,X,1,,C,1,E1\r\nC,X,2,,C,2,E2\r\nC,X,3,,C,3,E3\r\n"));
  EXPECT_EQ(ui.steps, 3);
}

// Only flag 1 writes a header; flag 2 behaves like 0. Flag 0 with no rows still creates the file,
// empty, which ReadAll tells apart from a missing file. A BLANKX first title makes the header
// start with a comma.
TEST_F(CsvExportTest, HeaderFlagAndEmptyDataset) {
  const struct {
    const char* name;
    int flag;
    bool withRow;
    const char* firstTitle;
    QByteArray expected;
  } cases[] = {
      {"flag 1, no rows: header alone", 1, false, "CODE", "CODE,DESCRIPTION,AMOUNT,N,,AMOUNT,EMP_NO\r\n"},
      {"flag 0, no rows: empty file", 0, false, "CODE", ""},
      {"flag 2 is not 1", 2, true, "CODE", "A,B,1,,A,1,E1\r\n"},
      {"flag 0 with a row", 0, true, "CODE", "A,B,1,,A,1,E1\r\n"},
      {"BLANKX first: header starts with a comma", 1, false, "BLANKX",
       ",DESCRIPTION,AMOUNT,N,,AMOUNT,EMP_NO\r\n"},
  };
  for (const auto& c : cases) {
    m_db->Exec(QStringLiteral("DELETE FROM GRIDROWS"));
    if (c.withRow) AddRow(1, "E1", "B", 1, "A");
    // Closing and reopening re-runs the query, so it sees the rows deleted and added for this
    // case.
    m_query->Close();
    m_query->Open();
    const DataGrid grid = Grid(QString::fromLatin1(c.firstTitle));
    const QString path = Path(QStringLiteral("flag.csv"));
    ExportGridToCsv(c.flag, &grid, path);
    EXPECT_EQ(ReadAll(path), c.expected) << c.name;
  }
}

// The only item is a null CODE, so the record line is two quotes rather than a blank line. With a
// single column there is no seventh column, so the progress text ends with an empty employee.
TEST_F(CsvExportTest, ASingleEmptyItemIsWrittenAsTwoQuotes) {
  AddRow(1, "E1", "X", 1, QVariant());
  m_query->Open();
  DataGrid grid;
  grid.dataset = m_query.get();
  grid.columns = {
      {"CODE", "CODE", std::nullopt}};  // fewer than seven columns: no employee in the progress text
  RecordingInterface ui;
  ExportGridToCsv(1, &grid, Path("one.csv"));
  EXPECT_EQ(ReadAll(Path("one.csv")), QByteArray("CODE\r\n\"\"\r\n"));
  EXPECT_EQ(ui.progress, QStringList({"Export data in progress! Employee: "}));
}

// The second record's date is null. Being the only item of its line, it is written as two quotes.
TEST_F(CsvExportTest, ADateFieldUsesTheShortDateFormat) {
  AddRow(1, "E1", "X", 1, "C", "2025-03-07");
  AddRow(2, "E2", "Y", 1, "C", QVariant());
  m_query->Open();
  DataGrid grid;
  grid.dataset = m_query.get();
  grid.columns = {{"D", "D", db::FieldKind::Date}};
  ExportGridToCsv(0, &grid, Path("date.csv"));
  // No format given: the default day-first format.
  EXPECT_EQ(ReadAll(Path("date.csv")), QByteArray("07/03/2025\r\n\"\"\r\n"));
  // The module's format, as the run passes it.
  m_query->Close();
  m_query->Open();
  ExportGridToCsv(0, &grid, Path("iso.csv"), QStringLiteral("yyyy-MM-dd"));
  EXPECT_EQ(ReadAll(Path("iso.csv")), QByteArray("2025-03-07\r\n\"\"\r\n"));
}

// A null grid is not an error: nothing is thrown and no file is created.
TEST_F(CsvExportTest, NoGridWritesNothing) {
  ExportGridToCsv(1, nullptr, Path("none.csv"));
  EXPECT_FALSE(QFile::exists(Path("none.csv")));
}

// The extra column names a field the query does not have. The export throws, and the older file at
// the path is unchanged.
TEST_F(CsvExportTest, AMissingFieldLeavesTheOlderFileAsItWas) {
  AddRow(1, "E1", "X", 1, "C");
  m_query->Open();
  const QString path = Path("keep.csv");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("older report\r\n");
  }
  DataGrid grid = Grid();
  grid.columns.push_back({"NO_SUCH_FIELD", "NO_SUCH_FIELD", std::nullopt});
  EXPECT_THROW(ExportGridToCsv(1, &grid, path), Error);
  EXPECT_EQ(ReadAll(path), QByteArray("older report\r\n"));
}

// The folder in the path does not exist, so the file cannot be written. The OutputError text must
// contain the full path.
TEST_F(CsvExportTest, AnUnwritableFileIsAnErrorNamingIt) {
  m_query->Open();
  const DataGrid grid = Grid();
  const QString path = Path("no-such-folder/out.csv");
  try {
    ExportGridToCsv(1, &grid, path);
    FAIL() << "no error";
  } catch (const OutputError& e) {
    EXPECT_TRUE(e.Text().contains(path)) << e.Text().toStdString();
  }
}

TEST_F(CsvExportTest, FormulaTextsAreDefusedAndUnmappableCharactersCountedInOneWarning) {
  AddRow(1, "E1", "=HYPERLINK(\"http://x\")", -12.5, "@A1");
  AddRow(2, "E2", "\u674e\u660e \u00e9", 0, "+1");
  AddRow(3, "E3", QString::fromUcs4(U"\U0001F600 ok"), 3, "-");
  m_query->Open();
  RecordingInterface ui;
  const DataGrid grid = Grid();
  ExportGridToCsv(0, &grid, Path("guarded.csv"));
  const QByteArray expected =
      "'@A1,\"'=HYPERLINK(\"\"http://x\"\")\",-12.5,,'@A1,-12.5,E1\r\n"
      "+1,\"?? \xe9\",0,,+1,0,E2\r\n"
      "'-,\"? ok\",3,,'-,3,E3\r\n";
  EXPECT_EQ(ReadAll(Path("guarded.csv")), expected);
  // Three characters outside the code page (two CJK, one emoji), one warning for the file.
  ASSERT_EQ(ui.warnings.size(), 1) << ui.warnings.join(u'\n').toStdString();
  // The warning gives the total count for the whole file (2 + 1 = 3) and the file's path, once,
  // not once per field.
  EXPECT_EQ(ui.warnings.first(), QStringLiteral("3 characters of the CSV file %1 are not in the Windows-1252 "
                                                "code page and were written as \"?\".")
                                     .arg(Path("guarded.csv")));
}

// A '?' already in the data is not counted as unmappable, and the euro sign and e-acute are in the
// code page, so no warning is given.
TEST_F(CsvExportTest, AFileWithinTheCodePageGivesNoWarning) {
  AddRow(1, "E1", "Caf\u00e9 \u20ac 5? yes?", 1, "A");
  m_query->Open();
  RecordingInterface ui;
  const DataGrid grid = Grid();
  ExportGridToCsv(1, &grid, Path("plain.csv"));
  EXPECT_TRUE(ui.warnings.isEmpty()) << ui.warnings.join(u'\n').toStdString();
}

// With two worker threads the lines are made on a second thread from batches of the records read:
// over many batches the file is the one a single thread writes, byte for byte, and a stop after
// some batches were written keeps the older file and leaves no other beside it.
TEST_F(CsvExportTest, TwoThreadsWriteTheFileOfOne) {
  // 1500 records, so the two-thread run spans many batches. Every 7th description and every 11th
  // amount is null, every 5th code is "=X" (which is guarded), and the month cycles 01 to 12.
  constexpr int kRecords = 1500;
  for (int seq = 1; seq <= kRecords; ++seq)
    AddRow(seq, QStringLiteral("E%1").arg(seq, 5, 10, QLatin1Char('0')),
           seq % 7 == 0 ? QVariant()
                        : QVariant(QStringLiteral("ITEM, %1 \"%2\" Caf\u00e9").arg(seq).arg(seq % 3)),
           seq % 11 == 0 ? QVariant() : QVariant(seq * 1.0001 - 700),
           seq % 5 ? QVariant("C") : QVariant("=X"),
           QStringLiteral("2025-%1-15").arg(seq % 12 + 1, 2, 10, QLatin1Char('0')));
  DataGrid grid = Grid();
  grid.columns.push_back({"D", "D", db::FieldKind::Date});
  m_query->SetForwardOnly(true);
  QByteArray written[2];
  // The same grid is exported with one and then two worker threads, reopening the forward-only
  // query each time. The outputs are compared byte for byte.
  for (const int threads : {1, 2}) {
    SetWorkerThreads(threads);
    m_query->Open();
    RecordingInterface ui;
    const QString path = Path(QStringLiteral("threads-%1.csv").arg(threads));
    ExportGridToCsv(1, &grid, path);
    written[threads - 1] = ReadAll(path);
    EXPECT_EQ(ui.steps, kRecords);
    EXPECT_EQ(ui.warnings.size(), 0);
    m_query->Close();
  }
  // 1501 line ends: one header plus one per record.
  EXPECT_EQ(written[0].count("\r\n"), kRecords + 1);
  EXPECT_EQ(written[0], written[1]);

  const QString path = Path("stopped.csv");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("older report\r\n");
  }
  m_query->Open();
  RecordingInterface ui;
  // The stop comes at step 1200, after several batches have been produced. It must still leave the
  // older file whole.
  ui.stopAtStep = 1200;
  EXPECT_THROW(ExportGridToCsv(1, &grid, path), StoppedError);
  m_query->Close();
  SetWorkerThreads(2);
  EXPECT_EQ(ReadAll(path), QByteArray("older report\r\n"));
  // QDir::Hidden is included so that a hidden leftover file would also show up in the listing.
  EXPECT_EQ(QDir(m_db->Folder()).entryList({"stopped.csv*"}, QDir::Files | QDir::Hidden),
            QStringList({"stopped.csv"}));
}

TEST_F(CsvExportTest, AFailedSaveLeavesTheOlderFileAndNoTemporaryFile) {
  AddRow(1, "E1", "X", 1, "C");
  m_query->Open();
  const QString path = Path("failed.csv");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("older report\r\n");
  }
  const QStringList before = QDir(m_db->Folder()).entryList(QDir::Files | QDir::Hidden);
  // The injected hook makes the final commit report "no space left on device". It is reset before
  // the checks so later tests commit normally.
  files::SetCommitFailureForTesting([](const QString&) { return QStringLiteral("no space left on device"); });
  const DataGrid grid = Grid();
  EXPECT_THROW(ExportGridToCsv(1, &grid, path), OutputError);
  files::SetCommitFailureForTesting({});
  EXPECT_EQ(ReadAll(path), QByteArray("older report\r\n"));
  // The folder listing, hidden files included, is identical to the one taken before the export, so
  // no file was added.
  EXPECT_EQ(QDir(m_db->Folder()).entryList(QDir::Files | QDir::Hidden), before);
}

}  // namespace
}  // namespace tarno::test
