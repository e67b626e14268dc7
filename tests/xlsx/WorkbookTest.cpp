// The workbook layer: cells, strings and styles written and read back, unknown parts kept, saves that
// either replace the file completely or leave it as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "base/Errors.h"
#include "common/TestSupport.h"
#include "xlsx/Package.h"
#include "xlsx/Workbook.h"
#include "xlsx/XlsxTestSupport.h"

namespace tarno::xlsx {
namespace {
using test::LoadPart;
using test::ReadPart;

// Returns an empty array both when the file cannot be opened and when it is empty, so callers that
// need to tell these apart must check separately, as the failed-save test does before relying on
// the bytes.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The cellXfs entry a cell uses in a saved workbook.
pugi::xml_node CellFormatOf(const pugi::xml_document& styles, int xf) {
  // Walks xf siblings from the first cellXfs entry. An index past the end yields a null pugixml
  // node, whose attributes read as empty text or 0, so a wrong style index shows up as failed
  // expectations rather than a crash.
  pugi::xml_node node = styles.document_element().child("cellXfs").first_child();
  for (int i = 0; i < xf && node; ++i) node = node.next_sibling();
  return node;
}

TEST(Workbook, CellsWrittenReadBackAfterSave) {
  // The writing workbook lives in the inner block, so it is destroyed before the file is opened
  // again and every value below has come from disk.
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("cells"));
  const QString path = folder + QStringLiteral("/cells.xlsx");
  {
    Workbook workbook = Workbook::CreateNew(QStringLiteral("Costing"));
    Worksheet& sheet = workbook.Sheet(0);
    sheet.SetText(QStringLiteral("B9"), QStringLiteral("  Basic Pay & <OT>"));
    sheet.SetText(QStringLiteral("A1"), QStringLiteral("  Basic Pay & <OT>"));  // shared with B9
    sheet.SetNumber(QStringLiteral("AA10"), 1234.5, QStringLiteral("#,###0.00"));
    sheet.SetNumber(QStringLiteral("C3"), -0.25, QStringLiteral("0.00"));
    sheet.SetFormula(QStringLiteral("C4"), QStringLiteral("SUM(C3:C3)"), -0.25);
    // Wrap is set before the text, so the later SetText must keep the cell's existing style; the
    // check on E8's alignment depends on that order.
    sheet.SetWrapText(QStringLiteral("E8"), true);
    sheet.SetText(QStringLiteral("E8"), QStringLiteral("Overtime"));
    // The expectations further down show the two flags give double top and bottom edges with no
    // left edge, and E10 still holds no value.
    sheet.AddBorders(QStringLiteral("E10"), true, true, BorderStyle::Double);
    sheet.SetFont(QStringLiteral("A1"), true, 14);
    sheet.SetColumnWidth(QStringLiteral("B"), 30);
    workbook.AddSheet(QStringLiteral("Second")).SetText(QStringLiteral("A1"), QStringLiteral("x"));
    workbook.SetActiveSheet(QStringLiteral("Second"));
    workbook.SetDefinedName(QStringLiteral("SourceRange"), QStringLiteral("Costing!$A$1:$B$9"));
    workbook.SaveAs(path);
  }
  Workbook workbook = Workbook::Open(path);
  ASSERT_EQ(workbook.SheetCount(), 2);
  EXPECT_EQ(workbook.SheetName(1), QStringLiteral("Second"));
  EXPECT_EQ(workbook.ActiveSheet(), QStringLiteral("Second"));
  // The defined name and, on the next line, the sheet are looked up in lower case, so these
  // lookups must ignore case.
  EXPECT_EQ(workbook.DefinedName(QStringLiteral("sourcerange")), QStringLiteral("Costing!$A$1:$B$9"));
  Worksheet& sheet = workbook.Sheet(QStringLiteral("costing"));
  EXPECT_EQ(sheet.Value(QStringLiteral("B9")).toString(), QStringLiteral("  Basic Pay & <OT>"));
  EXPECT_EQ(sheet.Value(QStringLiteral("AA10")).toDouble(), 1234.5);
  EXPECT_EQ(sheet.Value(QStringLiteral("C4")).toDouble(), -0.25);
  EXPECT_EQ(sheet.Formula(QStringLiteral("C4")), QStringLiteral("SUM(C3:C3)"));
  EXPECT_TRUE(sheet.Value(QStringLiteral("D4")).isNull());
  EXPECT_TRUE(sheet.Value(QStringLiteral("E10")).isNull());  // a border alone holds no value
  // Row 10 comes from AA10 and E10. The last column is AA, which is 27 because A to Z are 1 to 26,
  // so a cell holding only a border still extends the used range.
  EXPECT_EQ(sheet.LastRow(), 10);
  EXPECT_EQ(sheet.LastColumn(), 27);

  // One shared string for the two equal texts, spaces kept.
  const QByteArray strings = ReadPart(path, QStringLiteral("xl/sharedStrings.xml"));
  // Only one occurrence of the text proves A1 and B9 share a single string entry.
  EXPECT_EQ(strings.count("Basic Pay"), 1);
  // The leading spaces survive only because the string element is marked to preserve whitespace.
  EXPECT_TRUE(strings.contains("xml:space=\"preserve\""));

  pugi::xml_document styles;
  LoadPart(styles, path, QStringLiteral("xl/styles.xml"));
  const pugi::xml_node amount = CellFormatOf(styles, sheet.StyleIndex(QStringLiteral("AA10")));
  const int customId = amount.attribute("numFmtId").as_int();
  // Ids below 164 are reserved for built-in formats, so a custom code must get one at or above it
  // and be listed in numFmts.
  EXPECT_GE(customId, 164);
  EXPECT_STREQ(styles.document_element()
                   .child("numFmts")
                   .find_child_by_attribute("numFmtId", std::to_string(customId).c_str())
                   .attribute("formatCode")
                   .value(),
               "#,###0.00");
  // "0.00" is built-in format 2, so C3 points at that id and adds no custom numFmt entry.
  EXPECT_EQ(CellFormatOf(styles, sheet.StyleIndex(QStringLiteral("C3"))).attribute("numFmtId").as_int(), 2);
  EXPECT_TRUE(CellFormatOf(styles, sheet.StyleIndex(QStringLiteral("E8")))
                  .child("alignment")
                  .attribute("wrapText")
                  .as_bool());
  const int borderId =
      CellFormatOf(styles, sheet.StyleIndex(QStringLiteral("E10"))).attribute("borderId").as_int();
  pugi::xml_node border = styles.document_element().child("borders").first_child();
  for (int i = 0; i < borderId; ++i) border = border.next_sibling();
  EXPECT_STREQ(border.child("top").attribute("style").value(), "double");
  EXPECT_STREQ(border.child("bottom").attribute("style").value(), "double");
  EXPECT_STREQ(border.child("left").attribute("style").value(), "");
  const int fontId =
      CellFormatOf(styles, sheet.StyleIndex(QStringLiteral("A1"))).attribute("fontId").as_int();
  pugi::xml_node font = styles.document_element().child("fonts").first_child();
  for (int i = 0; i < fontId; ++i) font = font.next_sibling();
  EXPECT_TRUE(font.child("b"));
  EXPECT_STREQ(font.child("sz").attribute("val").value(), "14");

  // The openpyxl check comes last, and the skip only after it, so every earlier expectation has
  // already counted when openpyxl is missing.
  bool available = false;
  const QString error = test::OpenpyxlLoadError(path, &available);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  if (!available) GTEST_SKIP() << test::kNoOpenpyxl;
}

TEST(Workbook, RoundTripKeepsPartsItDoesNotUnderstand) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("roundtrip"));
  const QString original = folder + QStringLiteral("/original.xlsx");
  const QString copy = folder + QStringLiteral("/copy.xlsx");
  const QByteArray custom = "<?xml version=\"1.0\"?><custom><keep me=\"1\"/></custom>";
  // The explicit size keeps the bytes after the embedded zero byte, so the image part holds binary
  // data that a text-based round trip would damage.
  const QByteArray binary("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
  {
    Workbook workbook = Workbook::CreateNew();
    workbook.Sheet(0).SetText(QStringLiteral("A1"), QStringLiteral("before"));
    workbook.AddSheet(QStringLiteral("Untouched")).SetNumber(QStringLiteral("B2"), 7);
    workbook.Parts().SetData(QStringLiteral("customXml/item1.xml"), custom);
    // Only this part is given a content type, and the check on [Content_Types].xml confirms it
    // survives the reopen and save.
    workbook.Parts().SetData(QStringLiteral("xl/media/image1.png"), binary, QStringLiteral("image/png"));
    workbook.SaveAs(original);
  }
  // Sheet2 is read from the first save so the copy can be compared byte for byte: an unchanged
  // sheet must be copied as it was, not written out again.
  const QByteArray untouchedBefore = ReadPart(original, QStringLiteral("xl/worksheets/sheet2.xml"));
  {
    Workbook workbook = Workbook::Open(original);
    workbook.Sheet(0).SetText(QStringLiteral("A1"), QStringLiteral("after"));
    workbook.SaveAs(copy);
  }
  EXPECT_EQ(ReadPart(copy, QStringLiteral("customXml/item1.xml")), custom);
  EXPECT_EQ(ReadPart(copy, QStringLiteral("xl/media/image1.png")), binary);
  EXPECT_TRUE(ReadPart(copy, QStringLiteral("[Content_Types].xml")).contains("/xl/media/image1.png"));
  EXPECT_EQ(ReadPart(copy, QStringLiteral("xl/worksheets/sheet2.xml")), untouchedBefore);  // byte for byte
  // The content types part must be the first entry in the archive.
  EXPECT_EQ(test::PartNames(copy).first(), QStringLiteral("[Content_Types].xml"));
  EXPECT_EQ(Workbook::Open(copy).Sheet(0).Value(QStringLiteral("A1")).toString(), QStringLiteral("after"));
}

TEST(Workbook, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("failedsave"));
  const QString path = folder + QStringLiteral("/report.xlsx");
  Workbook::CreateNew().SaveAs(path);
  const QByteArray before = FileBytes(path);
  ASSERT_FALSE(before.isEmpty());

  Workbook workbook = Workbook::CreateNew();
  workbook.Sheet(0).SetText(QStringLiteral("A1"), QStringLiteral("new"));
  // A part whose content file has vanished makes the archive fail while it is being written.
  workbook.Parts().SetFile(QStringLiteral("xl/media/gone.bin"), folder + QStringLiteral("/no-such-file"));
  try {
    workbook.SaveAs(path);
    FAIL() << "the save should have failed";
  } catch (const OutputError& error) {
    EXPECT_TRUE(error.Text().contains(QStringLiteral("report.xlsx"))) << error.Text().toStdString();
  }
  // The old file must be unchanged, and the folder listing on the next line shows no temporary
  // file was left beside it.
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("report.xlsx")});

  // A folder that does not exist: a clear error naming the file.
  try {
    // The parent folder is missing, so the save fails before any archive is written; the error
    // must still name the file.
    Workbook::CreateNew().SaveAs(folder + QStringLiteral("/missing/out.xlsx"));
    FAIL() << "the save should have failed";
  } catch (const OutputError& error) {
    EXPECT_TRUE(error.Text().contains(QStringLiteral("out.xlsx")));
  }
}

TEST(Workbook, OpenRefusesWhatIsNoWorkbook) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("notworkbook"));
  const QString text = folder + QStringLiteral("/plain.xlsx");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a zip");
  file.close();
  // Both a file that is not a zip and a file that does not exist must raise OutputError naming the
  // file.
  for (const QString& path : {text, folder + QStringLiteral("/absent.xlsx")}) {
    try {
      Workbook::Open(path);
      FAIL() << path.toStdString();
    } catch (const OutputError& error) {
      EXPECT_TRUE(error.Text().contains(QFileInfo(path).fileName())) << error.Text().toStdString();
    }
  }
  Workbook workbook = Workbook::CreateNew();
  // An unknown sheet name, the name "Sheet1" for a new sheet, a name containing a slash, and a
  // cell reference with no column letters are all refused with OutputError.
  EXPECT_THROW(workbook.Sheet(QStringLiteral("Nope")), OutputError);
  EXPECT_THROW(workbook.AddSheet(QStringLiteral("Sheet1")), OutputError);
  EXPECT_THROW(workbook.AddSheet(QStringLiteral("bad/name")), OutputError);
  EXPECT_THROW(workbook.Sheet(0).SetText(QStringLiteral("11"), QStringLiteral("x")), OutputError);
}

TEST(Workbook, ColumnWidthSplitsACoveringRange) {
  Workbook workbook = Workbook::CreateNew();
  Worksheet& sheet = workbook.Sheet(0);
  // Setting B to 10 and then to 20 must replace its entry rather than add a second col element.
  // The expected list "2-2:20", "4-4:12" gives B as column 2 and D as column 4, ordered by min.
  sheet.SetColumnWidth(QStringLiteral("B"), 10);
  sheet.SetColumnWidth(QStringLiteral("D"), 12);
  sheet.SetColumnWidth(QStringLiteral("B"), 20);
  pugi::xml_document doc;
  // The width entries are checked in the sheet XML built in memory, without saving the workbook.
  const QByteArray xml = sheet.ToXml();
  doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
  QStringList cols;
  for (pugi::xml_node col : doc.document_element().child("cols").children("col")) {
    cols.append(
        QStringLiteral("%1-%2:%3")
            .arg(col.attribute("min").value(), col.attribute("max").value(), col.attribute("width").value()));
  }
  EXPECT_EQ(cols, (QStringList{QStringLiteral("2-2:20"), QStringLiteral("4-4:12")}));
}

// A text longer than a cell holds, written straight to a sheet, is cut and counted.
TEST(Workbook, CellTextsSetDirectlyAreCutAndCounted) {
  Workbook book = Workbook::CreateNew();
  Worksheet& sheet = book.Sheet(0);
  // One character over kMaxCellText is cut and counted. A text of exactly kMaxCellText on the next
  // line is kept whole and not counted, so TextsCut is 1 and both cells end at kMaxCellText
  // characters.
  sheet.SetText(QStringLiteral("A1"), QString(kMaxCellText + 1, u'a'));
  sheet.SetText(QStringLiteral("A2"), QString(kMaxCellText, u'b'));
  EXPECT_EQ(sheet.TextsCut(), 1);
  EXPECT_EQ(sheet.Value(QStringLiteral("A1")).toString().size(), kMaxCellText);
  EXPECT_EQ(sheet.Value(QStringLiteral("A2")).toString().size(), kMaxCellText);
}

}  // namespace
}  // namespace tarno::xlsx
