// The template filler over small templates built here: rows, types, totals, the title, the range,
// the pivot cache left to be rebuilt, the active sheet, missing fields and bad templates.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <sstream>

#include "base/Errors.h"
#include "common/OoxmlSchemaCheck.h"
#include "common/TestSupport.h"
#include "workbook/TemplateFiller.h"
#include "workbook/WorkbookTestSupport.h"
#include "xlsx/ContentTypes.h"
#include "xlsx/Package.h"
#include "xlsx/PageLayout.h"
#include "xlsx/PivotTable.h"
#include "xlsx/Workbook.h"
#include "xlsx/XmlText.h"

namespace tarno::workbook {
namespace {
using namespace xlsx;
using test::LoadPart;
using test::ReadPart;
using test::VectorRecords;

// This is the records part that the template's cache links to. The tests check whether it is
// present after a fill: it is rewritten when the table can be laid out, and dropped when the table
// cannot be laid out or there are no records.
const QString kCacheRecordsPart = QStringLiteral("xl/pivotCache/pivotCacheRecords1.xml");

// Data!A1 title, row 3 headers, row 4 field references (NAME, AMOUNT with a number format, WHEN,
// NOPE which the records lack), row 5 "SUM" under AMOUNT inside the range, row 7 a footer below it.
// The pivot table on the Pivot sheet (NAME lines, sum of AMOUNT, at A3) and its cache over
// SourceRange hold stale records, items and cells, as a template saved by an office suite would.
QString BuildTemplate(const QString& folder, bool withPivotSheet = true, bool withRange = true) {
  Workbook workbook = Workbook::CreateNew(QStringLiteral("Data"));
  Worksheet& data = workbook.Sheet(0);
  // This cell is the parameter reference alone, so the whole cell becomes the StartDate value.
  data.SetText(QStringLiteral("A1"), QStringLiteral("=StartDate"));
  // Here "&=StartDate" is embedded in other text. Only that reference is replaced, giving
  // "Printed: Payroll 202401 (draft)" in the first test.
  data.SetText(QStringLiteral("A2"), QStringLiteral("Printed: &=StartDate (draft)"));
  const QStringList fields{QStringLiteral("NAME"), QStringLiteral("AMOUNT"), QStringLiteral("WHEN"),
                           QStringLiteral("NOPE")};
  // Columns A to D get the headers in row 3 and the field references in row 4. NOPE lands in D,
  // which no record source provides.
  for (int i = 0; i < fields.size(); ++i) {
    const QString letter = ColumnLetters(i + 1);
    data.SetText(letter + u'3', fields[i]);
    // The number is set first only to give B4 the "#,##0.00" format. The first test finds that
    // format on every written amount, even though the text set next makes B4 a reference.
    if (fields[i] == QStringLiteral("AMOUNT")) data.SetNumber(letter + u'4', 0, QStringLiteral("#,##0.00"));
    // The references are written in lower case while the records use upper-case names. The
    // missing-field warning in the first test therefore names "nope".
    data.SetText(letter + u'4', QStringLiteral("=qryAll_") + fields[i].toLower());  // references ignore case
  }
  // The "SUM" marker sits inside the range, directly below the field row. With three records it
  // ends up in B7 as SUM(B4:B6).
  data.SetText(QStringLiteral("B5"), QStringLiteral("SUM"));
  // The double borders are checked later to survive the move of this cell: B7 keeps a non-zero
  // style.
  data.AddBorders(QStringLiteral("B5"), true, true, BorderStyle::Double);
  data.SetText(QStringLiteral("A7"), QStringLiteral("End of report"));
  // The template range A3:D5 covers the header, the field row and the SUM row. After a fill it
  // runs from the header to the last written row: Data!$A$3:$D$6 with three records, and
  // Data!$A$3:$D$3 with none.
  if (withRange) workbook.SetDefinedName(QStringLiteral("SourceRange"), QStringLiteral("Data!$A$3:$D$5"));
  if (withPivotSheet) {
    workbook.AddSheet(QStringLiteral("Pivot")).SetText(QStringLiteral("A1"), QStringLiteral("=StartDate"));
    PivotTableLayout layout;
    layout.sheetName = QStringLiteral("Pivot");
    layout.sourceName = QStringLiteral("SourceRange");
    layout.fieldNames = fields;
    // The NAME field (0) gives the lines, and AMOUNT (1) is summed.
    layout.rowFields = {0};
    layout.dataField = 1;
    layout.dataCaption = QStringLiteral("Sum of AMOUNT");
    AddPivotTable(workbook, layout);

    // Stale records and items, linked as an office suite links them.
    Package& package = workbook.Parts();
    // The replace calls below must match the XML that AddPivotTable writes byte for byte.
    // QByteArray::replace leaves the data unchanged when its first argument is not found.
    const QString cachePart = QStringLiteral("xl/pivotCache/pivotCacheDefinition1.xml");
    package.SetData(kCacheRecordsPart,
                    "<pivotCacheRecords count=\"1\"><r><x v=\"0\"/><n v=\"5\"/></r></pivotCacheRecords>",
                    media::kPivotCacheRecords);
    Relationships cacheRels;
    const QString id = cacheRels.Add(reltype::kPivotCacheRecords, QStringLiteral("pivotCacheRecords1.xml"));
    package.SetRelationshipsOf(cachePart, cacheRels);
    QByteArray cache = package.Data(cachePart);
    // The cache gets a record count of 1 and the id of the new relationship, so it is linked to
    // the stale records part the way an office suite saves it.
    cache.replace("recordCount=\"0\"", "recordCount=\"1\" r:id=\"" + id.toUtf8() + "\"");
    cache.replace(
        "<cacheField name=\"NAME\" numFmtId=\"0\"><sharedItems/>",
        "<cacheField name=\"NAME\" numFmtId=\"0\"><sharedItems count=\"1\"><s v=\"Old\"/></sharedItems>");
    package.SetData(cachePart, cache);
    const QString tablePart = QStringLiteral("xl/pivotTables/pivotTable1.xml");
    QByteArray table = package.Data(tablePart);
    // The NAME pivot field gets one item, pointing at the stale shared item "Old".
    table.replace("defaultSubtotal=\"0\"/>",
                  "defaultSubtotal=\"0\"><items count=\"1\"><item x=\"0\"/></items></pivotField>");
    // These row items give one line for "Old" plus the grand total, matching the stale records.
    table.replace("<rowItems count=\"1\"><i t=\"grand\"><x/></i></rowItems>",
                  "<rowItems count=\"2\"><i><x/></i><i t=\"grand\"><x/></i></rowItems>");
    // The location is stretched to A3:C9, so the stale cell at C8 lies inside the old table. The
    // pivot test expects it to be cleared.
    table.replace("ref=\"A3:B4\"", "ref=\"A3:C9\"");
    package.SetData(tablePart, table);
    Worksheet& pivot = workbook.Sheet(QStringLiteral("Pivot"));
    // These stale cells show the single old record ("Old", 5) where a reader would show it.
    pivot.SetText(QStringLiteral("A4"), QStringLiteral("Old"));
    pivot.SetNumber(QStringLiteral("B4"), 5);
    pivot.SetText(QStringLiteral("C8"), QStringLiteral("stale"));
  }
  // Data is the active sheet in the template. The first test checks that the fill makes Pivot
  // active instead.
  workbook.SetActiveSheet(QStringLiteral("Data"));
  const QString path = folder + QStringLiteral("/template.xlsx");
  workbook.SaveAs(path);
  return path;
}

// The three records omit NOPE, which yields the missing-field warning. They also cover a text
// needing XML escapes, a double, a qint64, a null name (the blank pivot item), a null date, and
// dates on both sides of 1 March 1900.
VectorRecords ThreeRecords() {
  return VectorRecords({QStringLiteral("NAME"), QStringLiteral("AMOUNT"), QStringLiteral("WHEN")},
                       {{QStringLiteral("Tan & <Co>"), 1000.10, QDate(2024, 1, 31)},
                        {QStringLiteral("Lim"), qint64(250), QVariant()},
                        {QVariant(), -0.05, QDate(1900, 3, 1)}});
}

// The parameters map StartDate to the title, which replaces each "=StartDate" and "&=StartDate"
// reference in the template.
FillOptions Title(const QString& title) {
  FillOptions options;
  options.parameters.insert(QStringLiteral("StartDate"), title);
  return options;
}

TEST(TemplateFiller, WritesOneTypedRowPerRecordAndMovesWhatFollows) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("fill"));
  const QString templatePath = BuildTemplate(folder);
  const QString output = folder + QStringLiteral("/out.xlsx");
  VectorRecords records = ThreeRecords();
  const FillResult result =
      FillTemplate(templatePath, output, records, Title(QStringLiteral("Payroll 202401")));
  // The template's field row counts as the first written row. Three records take rows 4 to 6, and
  // everything below moves down by 2.
  EXPECT_EQ(result.rowsWritten, 3);

  Workbook workbook = Workbook::Open(output);
  Worksheet& data = workbook.Sheet(QStringLiteral("Data"));
  EXPECT_EQ(data.Value(QStringLiteral("A1")).toString(), QStringLiteral("Payroll 202401"));
  EXPECT_EQ(data.Value(QStringLiteral("A2")).toString(), QStringLiteral("Printed: Payroll 202401 (draft)"));
  EXPECT_EQ(workbook.Sheet(QStringLiteral("Pivot")).Value(QStringLiteral("A1")).toString(),
            QStringLiteral("Payroll 202401"));
  // The header row stays unchanged, since it lies above the field row.
  EXPECT_EQ(data.Value(QStringLiteral("A3")).toString(), QStringLiteral("NAME"));  // header kept

  // Dates are checked as serial numbers in the 1900 system, which counts 29 February 1900. So 1
  // March 1900 is 61 and 31 January 2024 is 45322. The footer moves from A7 to A9. D4 is empty
  // because no record has NOPE.
  const struct {
    const char* cell;
    QVariant expected;
  } cells[] = {{"A4", QStringLiteral("Tan & <Co>")},
               {"B4", 1000.10},
               {"C4", 45322.0},  // 31/01/2024
               {"A5", QStringLiteral("Lim")},
               {"B5", 250.0},
               {"C5", QVariant()},
               {"A6", QVariant()},
               {"B6", -0.05},
               {"C6", 61.0},  // 01/03/1900
               {"D4", QVariant()},
               {"A9", QStringLiteral("End of report")}};
  for (const auto& c : cells) {
    const QVariant value = data.Value(QLatin1String(c.cell));
    // Nulls are compared first, so an empty cell against an expected value fails with a clear
    // message instead of a QVariant mismatch.
    EXPECT_EQ(value.isNull(), c.expected.isNull()) << c.cell;
    if (!c.expected.isNull()) {
      // The qint64 250 reads back as the double 250.0, so integer and floating values land in the
      // same cell type.
      EXPECT_EQ(value, c.expected) << c.cell;
    }
  }
  // Formats: the amount keeps the template's format on every row; dates get a date format.
  const int amountStyle = data.StyleIndex(QStringLiteral("B4"));
  EXPECT_NE(amountStyle, 0);
  EXPECT_EQ(data.StyleIndex(QStringLiteral("B6")), amountStyle);
  pugi::xml_document styles;
  LoadPart(styles, output, QStringLiteral("xl/styles.xml"));
  // A cell's style index is a position among the cellXfs children, so the lambda steps over that
  // many siblings to reach the format record.
  auto formatOf = [&](int xf) {
    pugi::xml_node node = styles.document_element().child("cellXfs").first_child();
    for (int i = 0; i < xf; ++i) node = node.next_sibling();
    return node.attribute("numFmtId").as_int();
  };
  // The template's custom "#,##0.00" is stored as the built-in id 4.
  EXPECT_EQ(formatOf(amountStyle), 4);  // "#,##0.00"
  const int dateFormat = formatOf(data.StyleIndex(QStringLiteral("C4")));
  // The date format is a custom one, so its code is looked up in numFmts by id.
  EXPECT_STREQ(styles.document_element()
                   .child("numFmts")
                   .find_child_by_attribute("numFmtId", std::to_string(dateFormat).c_str())
                   .attribute("formatCode")
                   .value(),
               "dd/mm/yyyy");

  // The SUM cell moved below the data with a formula and the exact total as its cached value.
  EXPECT_EQ(data.Formula(QStringLiteral("B7")), QStringLiteral("SUM(B4:B6)"));
  EXPECT_EQ(data.Value(QStringLiteral("B7")).toDouble(), 1250.05);
  EXPECT_NE(data.StyleIndex(QStringLiteral("B7")), 0);  // its double borders kept

  // The range shrinks to end at the last written row, 6, rather than keeping the SUM row, which
  // has moved to 7.
  EXPECT_EQ(workbook.DefinedName(QStringLiteral("SourceRange")), QStringLiteral("Data!$A$3:$D$6"));
  // The Pivot sheet becomes active, and its tab is the only one marked selected.
  EXPECT_EQ(workbook.ActiveSheet(), QStringLiteral("Pivot"));
  EXPECT_FALSE(ReadPart(output, QStringLiteral("xl/worksheets/sheet1.xml")).contains("tabSelected"));
  EXPECT_TRUE(ReadPart(output, QStringLiteral("xl/worksheets/sheet2.xml")).contains("tabSelected=\"1\""));

  // There is a single warning, for the NOPE reference at D4. Its name appears in the lower case
  // the template used.
  ASSERT_EQ(result.warnings.size(), 1);
  EXPECT_TRUE(result.warnings.first().contains(QStringLiteral("nope")))
      << result.warnings.first().toStdString();
  EXPECT_TRUE(result.warnings.first().contains(QStringLiteral("D4")));

  bool available = false;
  // The check opens the output with openpyxl when it is installed. The skip comes last, so every
  // earlier expectation is still recorded when the tool is missing.
  const QString error = test::OpenpyxlLoadError(output, &available);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  if (!available) GTEST_SKIP() << test::kNoOpenpyxl;
}

// The cache gets the written rows as records, each field's values described; the table its items,
// lines and location; the Pivot sheet the cells a refreshing reader shows.
TEST(TemplateFiller, PivotCacheGetsTheRecordsAndThePivotSheetItsCells) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("pivot"));
  const QString templatePath = BuildTemplate(folder);
  // The template must already link a records part. Otherwise the test would not show that stale
  // records are replaced.
  ASSERT_TRUE(test::HasPart(templatePath, kCacheRecordsPart));
  const QString output = folder + QStringLiteral("/out.xlsx");
  VectorRecords records = ThreeRecords();
  FillTemplate(templatePath, output, records, Title(QStringLiteral("t")));

  // NAME, WHEN and NOPE, whose cells have no number format of their own, share their items (first
  // seen first, the empty one too); AMOUNT, formatted and summed, keeps its numbers in the records.
  const QByteArray recordsXml = ReadPart(output, kCacheRecordsPart);
  // NAME, WHEN and NOPE are written as item indexes in first-seen order. NOPE is index 0 on every
  // row, because its only item is the blank one. AMOUNT is written as numbers.
  EXPECT_EQ(recordsXml.mid(recordsXml.indexOf("<r>")),
            QByteArray("<r><x v=\"0\"/><n v=\"1000.1\"/><x v=\"0\"/><x v=\"0\"/></r>"
                       "<r><x v=\"1\"/><n v=\"250\"/><x v=\"1\"/><x v=\"0\"/></r>"
                       "<r><x v=\"2\"/><n v=\"-0.05\"/><x v=\"2\"/><x v=\"0\"/></r>"
                       "</pivotCacheRecords>"));
  EXPECT_TRUE(ReadPart(output, QStringLiteral("[Content_Types].xml")).contains("pivotCacheRecords"));

  pugi::xml_document cache;
  LoadPart(cache, output, QStringLiteral("xl/pivotCache/pivotCacheDefinition1.xml"));
  const pugi::xml_node root = cache.document_element();
  // The cache now states the three records, saves them, and still asks to be refreshed on load.
  EXPECT_STREQ(root.attribute("recordCount").value(), "3");
  EXPECT_STREQ(root.attribute("saveData").value(), "1");
  EXPECT_STREQ(root.attribute("refreshOnLoad").value(), "1");
  EXPECT_STREQ(root.child("cacheSource").child("worksheetSource").attribute("name").value(), "SourceRange");
  const QByteArray rels =
      ReadPart(output, QStringLiteral("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels"));
  // The cache's r:id must resolve, in its relationships, to the rewritten records part.
  EXPECT_TRUE(rels.contains(QByteArray("Id=\"") + root.attribute("r:id").value() + "\"")) << rels.constData();
  EXPECT_TRUE(rels.contains("Target=\"pivotCacheRecords1.xml\"")) << rels.constData();
  // The expected shared items show the escaping: & and < are escaped, > is not. AMOUNT keeps no
  // items, only its range from -0.05 to 1000.1. WHEN has ISO dates with its bounds. NOPE has one
  // blank.
  const struct {
    const char* field;
    const char* sharedItems;  // the element as written
  } fields[] = {
      {"NAME",
       "<sharedItems containsBlank=\"1\" count=\"3\"><s v=\"Tan &amp; &lt;Co>\"/><s "
       "v=\"Lim\"/><m/></sharedItems>"},
      {"AMOUNT",
       "<sharedItems containsSemiMixedTypes=\"0\" containsString=\"0\" containsNumber=\"1\" "
       "minValue=\"-0.05\" "
       "maxValue=\"1000.1\"/>"},
      {"WHEN",
       "<sharedItems containsNonDate=\"0\" containsDate=\"1\" containsString=\"0\" containsBlank=\"1\" "
       "minDate=\"1900-03-01T00:00:00\" maxDate=\"2024-01-31T00:00:00\" count=\"3\"><d "
       "v=\"2024-01-31T00:00:00\"/>"
       "<m/><d v=\"1900-03-01T00:00:00\"/></sharedItems>"},
      {"NOPE",
       "<sharedItems containsNonDate=\"0\" containsString=\"0\" containsBlank=\"1\" "
       "count=\"1\"><m/></sharedItems>"},
  };
  for (const auto& f : fields) {
    const pugi::xml_node items =
        root.child("cacheFields").find_child_by_attribute("cacheField", "name", f.field).child("sharedItems");
    std::ostringstream xml;
    // Printing raw, without indentation, makes the element comparable as one exact string.
    items.print(xml, "", pugi::format_raw);
    EXPECT_EQ(xml.str(), f.sharedItems) << f.field;
  }

  // Items sorted as shown (blank last), one line each and the grand total, over the new cells.
  pugi::xml_document table;
  LoadPart(table, output, QStringLiteral("xl/pivotTables/pivotTable1.xml"));
  std::ostringstream tableXml;
  table.document_element().print(tableXml, "", pugi::format_raw);
  // The location A3:B7 covers the header in row 3, the three items in rows 4 to 6, and the grand
  // total in row 7. The items list is sorted: Lim (cache index 1), then "Tan & <Co>" (0), then the
  // blank (2). The row items' v values are places in that sorted list, so <x/> is Lim.
  for (const char* part :
       {"<location ref=\"A3:B7\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/>",
        "<items count=\"3\"><item x=\"1\"/><item x=\"0\"/><item x=\"2\"/></items>",
        "<rowItems count=\"4\"><i><x/></i><i><x v=\"1\"/></i><i><x v=\"2\"/></i><i "
        "t=\"grand\"><x/></i></rowItems>",
        "<colItems count=\"1\"><i/></colItems>"}) {
    EXPECT_NE(tableXml.str().find(part), std::string::npos) << part << "\n" << tableXml.str();
  }

  // The expected cells follow the sorted items: Lim 250, "Tan & <Co>" 1000.1, the blank -0.05, and
  // the grand total 1250.05. C8, a stale cell inside the old location, must be gone.
  Workbook workbook = Workbook::Open(output);
  Worksheet& pivot = workbook.Sheet(QStringLiteral("Pivot"));
  const struct {
    const char* cell;
    QVariant value;
  } cells[] = {{"A3", QStringLiteral("NAME")},
               {"B3", QStringLiteral("Sum of AMOUNT")},
               {"A4", QStringLiteral("Lim")},
               {"B4", 250.0},
               {"A5", QStringLiteral("Tan & <Co>")},
               {"B5", 1000.1},
               {"A6", QStringLiteral("(blank)")},
               {"B6", -0.05},
               {"A7", QStringLiteral("Grand Total")},
               {"B7", 1250.05},
               {"C8", QVariant()}};  // the template's stale cells are gone
  for (const auto& c : cells) {
    EXPECT_EQ(pivot.Value(QLatin1String(c.cell)), c.value) << c.cell;
  }
  // The values carry the data field's number format.
  pugi::xml_document styles;
  LoadPart(styles, output, QStringLiteral("xl/styles.xml"));
  // The sums take the AMOUNT field's format, id 4, so the pivot shows them like the data rows.
  pugi::xml_node xf = styles.document_element().child("cellXfs").first_child();
  for (int i = 0; i < pivot.StyleIndex(QStringLiteral("B5")); ++i) xf = xf.next_sibling();
  EXPECT_EQ(xf.attribute("numFmtId").as_int(), 4);
  // The print area reaches over the table.
  EXPECT_EQ(workbook.SheetDefinedName(QStringLiteral("_xlnm.Print_Area"), 1),
            QStringLiteral("Pivot!$A$1:$B$7"));

  bool available = false;
  const QString error = test::OpenpyxlLoadError(output, &available);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  // The schema check runs only when a schema folder is configured. Both skips come at the end so
  // every check above still counts.
  const QString schemas = tarno::test::OoxmlSchemaFolder();
  if (!schemas.isEmpty()) {
    const QStringList errors = tarno::test::OoxmlSchemaErrors(output, schemas);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  }
  if (schemas.isEmpty()) GTEST_SKIP() << tarno::test::kNoSchemaFolder;
  if (!available) GTEST_SKIP() << test::kNoOpenpyxl;
}

// The number format code of cell format xf, built-in ids by their codes.
QString FormatCodeOf(const pugi::xml_document& styles, int xf) {
  pugi::xml_node format = styles.document_element().child("cellXfs").first_child();
  for (int i = 0; i < xf; ++i) format = format.next_sibling();
  const int id = format.attribute("numFmtId").as_int();
  const QHash<int, QString> builtIn = {{0, "General"}, {1, "0"}, {2, "0.00"}, {4, "#,##0.00"}};
  if (builtIn.contains(id)) return builtIn.value(id);
  const pugi::xml_node custom = styles.document_element().child("numFmts").find_child_by_attribute(
      "numFmtId", std::to_string(id).c_str());
  return QString::fromUtf8(custom.attribute("formatCode").value());
}

// Figures of different kinds in one column: the pivot shows each NAME item's values in the format of
// its records, stated in the table as well; an item whose records are of different kinds (Tan: an
// amount and days) keeps the data field's. The data rows keep the template's format, which an office
// suite that rebuilds the pivot gives all its values.
TEST(TemplateFiller, RecordKindsChooseTheFormatsOfTheirPivotItems) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("kinds"));
  const QString templatePath = BuildTemplate(folder);
  const QString output = folder + QStringLiteral("/out.xlsx");
  // KIND is the fourth record field and has no reference in the template. It is read only through
  // kindOf, by position 3.
  VectorRecords records(
      {QStringLiteral("NAME"), QStringLiteral("AMOUNT"), QStringLiteral("WHEN"), QStringLiteral("KIND")},
      {{QStringLiteral("Tan"), 1000.10, QVariant(), QString()},
       {QStringLiteral("Lim"), 2.0, QVariant(), QStringLiteral("count")},
       {QStringLiteral("Lim"), 0.5, QVariant(), QStringLiteral("count")},
       {QStringLiteral("Tan"), 3.0, QVariant(), QStringLiteral("days")},
       {QStringLiteral("Ong"), 4.0, QVariant(), QStringLiteral("count")}});
  FillOptions options = Title(QStringLiteral("t"));
  // Each NAME item's values are formatted by the kinds of its records. formatOf returns "0" only
  // for the kind "count" with whole set, and "0.00" otherwise.
  options.figureFormats.itemField = QStringLiteral("NAME");
  options.figureFormats.kindOf = [](const RecordSource& r) { return r.Value(3).toString(); };
  options.figureFormats.formatOf = [](const QString& kind, bool whole) {
    return kind == QStringLiteral("count") && whole ? QStringLiteral("0") : QStringLiteral("0.00");
  };
  FillTemplate(templatePath, output, records, options);

  Workbook workbook = Workbook::Open(output);
  pugi::xml_document styles;
  LoadPart(styles, output, QStringLiteral("xl/styles.xml"));
  // Traced: Lim has counts 2 + 0.5 = 2.5 and gets "0.00". Ong has one count of 4 and gets "0". Tan
  // mixes an empty kind with "days", so it keeps "#,##0.00" for 1000.1 + 3 = 1003.1. Five records
  // take rows 4 to 8, so the SUM lands in B9 at 1009.6.
  const struct {
    const char* sheet;
    const char* cell;
    QVariant value;
    const char* format;
  } cells[] = {
      {"Data", "B4", 1000.1, "#,##0.00"},  // every row in the template's format, whatever its kind
      {"Data", "B5", 2.0, "#,##0.00"},
      {"Data", "B6", 0.5, "#,##0.00"},
      {"Data", "B7", 3.0, "#,##0.00"},
      {"Data", "B9", 1009.6, nullptr},  // the total below
      {"Pivot", "A4", QStringLiteral("Lim"), nullptr},
      {"Pivot", "B4", 2.5, "0.00"},  // counts, one not whole
      {"Pivot", "B5", 4.0, "0"},
      {"Pivot", "B6", 1003.1, "#,##0.00"},  // mixed kinds
      {"Pivot", "B7", 1009.6, "#,##0.00"},  // the grand total across items
  };
  for (const auto& c : cells) {
    Worksheet& sheet = workbook.Sheet(QLatin1String(c.sheet));
    const QString cell = QLatin1String(c.cell);
    // Doubles are compared within 1e-9, since sums such as 1003.1 need not be exact in binary.
    if (c.value.typeId() == QMetaType::Double) {
      EXPECT_NEAR(sheet.Value(cell).toDouble(), c.value.toDouble(), 1e-9) << c.sheet << "!" << c.cell;
    } else {
      EXPECT_EQ(sheet.Value(cell), c.value) << c.sheet << "!" << c.cell;
    }
    // A null format means only the value of that cell is checked.
    if (c.format) {
      EXPECT_EQ(FormatCodeOf(styles, sheet.StyleIndex(cell)), QLatin1String(c.format))
          << c.sheet << "!" << c.cell;
    }
  }

  // The table states the formats of Lim (place 0) and Ong (place 1) by differential formats.
  auto dxfCode = [&](int index) {
    pugi::xml_node dxf = styles.document_element().child("dxfs").first_child();
    for (int i = 0; i < index; ++i) dxf = dxf.next_sibling();
    return std::string(dxf.child("numFmt").attribute("formatCode").value());
  };
  pugi::xml_document table;
  LoadPart(table, output, QStringLiteral("xl/pivotTables/pivotTable1.xml"));
  const pugi::xml_node formats = table.document_element().child("formats");
  // Only Lim (place 0) and Ong (place 1) have item formats. Tan, with mixed kinds, gets no format
  // element.
  EXPECT_STREQ(formats.attribute("count").value(), "2");
  const struct {
    int place;
    const char* code;
  } itemFormats[] = {{0, "0.00"}, {1, "0"}};
  pugi::xml_node format = formats.first_child();
  for (const auto& expected : itemFormats) {
    ASSERT_TRUE(format);
    const pugi::xml_node reference = format.child("pivotArea").child("references").child("reference");
    // Each format's pivot area refers to field 0, NAME, and names the item by its place in the
    // sorted items list.
    EXPECT_STREQ(reference.attribute("field").value(), "0");
    EXPECT_EQ(reference.child("x").attribute("v").as_int(), expected.place);
    EXPECT_EQ(dxfCode(format.attribute("dxfId").as_int()), expected.code);
    format = format.next_sibling();
  }
  EXPECT_FALSE(format);
  // The formats follow the data fields, as the schema orders them.
  EXPECT_STREQ(formats.previous_sibling().name(), "dataFields");

  if (!tarno::test::OoxmlSchemaFolder().isEmpty()) {
    const QStringList errors = tarno::test::OoxmlSchemaErrors(output, tarno::test::OoxmlSchemaFolder());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  }
}

// A table this layer cannot lay out (here: a page field) keeps the old way: its cache is emptied,
// consistent with having no records, and rebuilt when the workbook is opened; the operator is told.
TEST(TemplateFiller, PivotItCannotLayOutIsLeftEmptyAndConsistentForRebuilding) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("pivot-empty"));
  const QString built = BuildTemplate(folder);
  const QString templatePath = folder + QStringLiteral("/paged.xlsx");
  {
    Workbook workbook = Workbook::Open(built);
    const QString tablePart = QStringLiteral("xl/pivotTables/pivotTable1.xml");
    QByteArray table = workbook.Parts().Data(tablePart);
    // A page field on WHEN (field 2) is inserted before the data fields. This layer does not lay
    // out such a table.
    table.replace("<dataFields",
                  "<pageFields count=\"1\"><pageField fld=\"2\" hier=\"-1\"/></pageFields><dataFields");
    workbook.Parts().SetData(tablePart, table);
    workbook.SaveAs(templatePath);
  }
  const QString output = folder + QStringLiteral("/out.xlsx");
  VectorRecords records = ThreeRecords();
  const FillResult result = FillTemplate(templatePath, output, records, Title(QStringLiteral("t")));
  // Warnings come in this order: the missing NOPE reference first, then the table that was not
  // laid out.
  ASSERT_EQ(result.warnings.size(), 2);  // the missing field, and the pivot table
  EXPECT_TRUE(result.warnings.last().contains(QStringLiteral("PivotTable1")) &&
              result.warnings.last().contains(QStringLiteral("page fields")))
      << result.warnings.last().toStdString();

  // The records part, its content type and the cache's relationships file are all removed
  // together.
  EXPECT_FALSE(test::HasPart(output, kCacheRecordsPart));
  EXPECT_FALSE(ReadPart(output, QStringLiteral("[Content_Types].xml")).contains("pivotCacheRecords"));
  EXPECT_FALSE(test::HasPart(output, QStringLiteral("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels")));

  pugi::xml_document cache;
  LoadPart(cache, output, QStringLiteral("xl/pivotCache/pivotCacheDefinition1.xml"));
  const pugi::xml_node root = cache.document_element();
  // The cache still refreshes on load, saves no data, states zero records, links no records part
  // and keeps its source name.
  EXPECT_STREQ(root.attribute("refreshOnLoad").value(), "1");
  EXPECT_STREQ(root.attribute("saveData").value(), "0");
  EXPECT_STREQ(root.attribute("recordCount").value(), "0");
  EXPECT_FALSE(root.attribute("r:id"));
  EXPECT_STREQ(root.child("cacheSource").child("worksheetSource").attribute("name").value(), "SourceRange");
  // Every cache field is left with no shared items, so nothing in the table can point at a stale
  // item.
  for (pugi::xml_node field : root.child("cacheFields").children("cacheField")) {
    EXPECT_FALSE(field.child("sharedItems").first_child()) << field.attribute("name").value();
  }

  pugi::xml_document table;
  LoadPart(table, output, QStringLiteral("xl/pivotTables/pivotTable1.xml"));
  // Only items of type "default" may remain in the table. Any item pointing at a shared item would
  // refer to one that no longer exists.
  for (pugi::xml_node field : table.document_element().child("pivotFields").children("pivotField")) {
    for (pugi::xml_node item : field.child("items").children("item")) {
      EXPECT_STREQ(item.attribute("t").value(), "default");
    }
  }
  // The row items shrink to the grand-total line alone.
  const pugi::xml_node rowItems = table.document_element().child("rowItems");
  EXPECT_STREQ(rowItems.attribute("count").value(), "1");
  EXPECT_STREQ(rowItems.first_child().attribute("t").value(), "grand");
  // The table still reaches its cache, and the workbook still lists it.
  EXPECT_TRUE(test::HasPart(output, QStringLiteral("xl/pivotTables/_rels/pivotTable1.xml.rels")));
  EXPECT_TRUE(ReadPart(output, QStringLiteral("xl/workbook.xml")).contains("<pivotCache "));
}

TEST(TemplateFiller, NoRecordsLeavesHeaderOnlyAndZeroTotal) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("empty"));
  const QString templatePath = BuildTemplate(folder);
  const QString output = folder + QStringLiteral("/out.xlsx");
  VectorRecords records({QStringLiteral("NAME"), QStringLiteral("AMOUNT"), QStringLiteral("WHEN")}, {});
  const FillResult result = FillTemplate(templatePath, output, records, Title(QStringLiteral("t")));
  EXPECT_EQ(result.rowsWritten, 0);
  Workbook workbook = Workbook::Open(output);
  Worksheet& data = workbook.Sheet(0);
  // With no records, the field row is removed and everything below moves up by one. The SUM lands
  // in B4 with a value of 0 and no formula. The footer moves from row 7 to 6.
  EXPECT_EQ(data.Value(QStringLiteral("B4")).toDouble(), 0.0);  // the SUM row moved up into the field row
  EXPECT_TRUE(data.Formula(QStringLiteral("B4")).isEmpty());
  EXPECT_EQ(data.Value(QStringLiteral("A6")).toString(), QStringLiteral("End of report"));
  // The range keeps only the header row.
  EXPECT_EQ(workbook.DefinedName(QStringLiteral("SourceRange")), QStringLiteral("Data!$A$3:$D$3"));
  // Nothing to show: the cache is left to be built on open, and the stale cells are gone.
  EXPECT_FALSE(test::HasPart(output, kCacheRecordsPart));
  EXPECT_TRUE(ReadPart(output, QStringLiteral("xl/pivotCache/pivotCacheDefinition1.xml"))
                  .contains("recordCount=\"0\""));
  EXPECT_TRUE(workbook.Sheet(QStringLiteral("Pivot")).Value(QStringLiteral("A4")).isNull());
}

// The filter over the data, its hidden name and the print area grow with the written rows; footers
// take the title (a literal ampersand doubled); an empty text is an empty cell.
TEST(TemplateFiller, WhatCoversTheDataFollowsTheWrittenRows) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("cover"));
  const QString built = BuildTemplate(folder);
  const QString templatePath = folder + QStringLiteral("/covered.xlsx");
  {
    Workbook workbook = Workbook::Open(built);
    Worksheet& data = workbook.Sheet(QStringLiteral("Data"));
    // The filter covers the header and field rows, A3:D4. After three records it must reach D6.
    SetAutoFilter(data, QStringLiteral("A3:D4"));
    // The footer arguments are left, center and right. Data gets the title on the left; Pivot gets
    // it in the center. Both get page numbers on the right.
    SetFooter(data, QStringLiteral("&=StartDate"), QString(), PageOfPages());
    SetFooter(workbook.Sheet(QStringLiteral("Pivot")), QString(), QStringLiteral("&=StartDate"),
              PageOfPages());
    // The filter database name is hidden, as the final true asks.
    workbook.SetSheetDefinedName(QStringLiteral("_xlnm._FilterDatabase"), 0, QStringLiteral("Data!$A$3:$D$4"),
                                 true);
    workbook.SetSheetDefinedName(QStringLiteral("_xlnm.Print_Area"), 0, QStringLiteral("Data!$A$1:$D$5"));
    workbook.SetSheetDefinedName(QStringLiteral("_xlnm.Print_Titles"), 0, QStringLiteral("Data!$3:$3"));
    workbook.SaveAs(templatePath);
  }
  const QString output = folder + QStringLiteral("/out.xlsx");
  // These records have no WHEN and no NOPE. The second record's empty name must give an empty
  // cell, not an empty text.
  VectorRecords records({QStringLiteral("NAME"), QStringLiteral("AMOUNT")},
                        {{QStringLiteral("Ann"), 1.0}, {QString(), 2.0}, {QStringLiteral("Bob"), 3.0}});
  // "&" is a control character in footers, so the title's ampersand must come out doubled as
  // "R&&D".
  FillTemplate(templatePath, output, records, Title(QStringLiteral("R&D 2024")));

  Workbook workbook = Workbook::Open(output);
  EXPECT_TRUE(
      ReadPart(output, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<autoFilter ref=\"A3:D6\"/>"));
  // Everything covering the data moves by the two added rows: the filter database goes from 4 to 6
  // and the print area from 5 to 7. The print titles are unchanged because they lie above the
  // data. The Pivot sheet's print area covers its table.
  const struct {
    const char* name;
    int sheet;
    const char* formula;
  } names[] = {{"_xlnm._FilterDatabase", 0, "Data!$A$3:$D$6"},
               {"_xlnm.Print_Area", 0, "Data!$A$1:$D$7"},
               {"_xlnm.Print_Titles", 0, "Data!$3:$3"},  // above the data: unchanged
               {"_xlnm.Print_Area", 1, "Pivot!$A$1:$B$7"}};
  for (const auto& n : names) {
    EXPECT_EQ(workbook.SheetDefinedName(QLatin1String(n.name), n.sheet), QLatin1String(n.formula)) << n.name;
  }
  EXPECT_TRUE(ReadPart(output, QStringLiteral("xl/worksheets/sheet1.xml"))
                  .contains("<oddFooter>&amp;LR&amp;&amp;D 2024&amp;RPage &amp;P of &amp;N</oddFooter>"));
  EXPECT_TRUE(ReadPart(output, QStringLiteral("xl/worksheets/sheet2.xml"))
                  .contains("<oddFooter>&amp;CR&amp;&amp;D 2024&amp;RPage &amp;P of &amp;N</oddFooter>"));
  Worksheet& data = workbook.Sheet(QStringLiteral("Data"));
  // An empty text leaves the cell empty. No empty <t></t> element is written anywhere in the
  // sheet.
  EXPECT_TRUE(data.Value(QStringLiteral("A5")).isNull());
  EXPECT_FALSE(ReadPart(output, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<t></t>"));
  if (!tarno::test::OoxmlSchemaFolder().isEmpty()) {
    const QStringList errors = tarno::test::OoxmlSchemaErrors(output, tarno::test::OoxmlSchemaFolder());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  }
}

TEST(TemplateFiller, BadTemplatesAndOutputsGiveClearErrorsAndWriteNothing) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("bad"));
  // Each bad template is built in its own subfolder, so the final listing of the folder itself
  // shows only existing.xlsx.
  const QString noPivot = BuildTemplate(tarno::test::ScratchFolder(QStringLiteral("bad/nopivot")), false);
  const QString noRange =
      BuildTemplate(tarno::test::ScratchFolder(QStringLiteral("bad/norange")), true, false);
  const QString good = BuildTemplate(tarno::test::ScratchFolder(QStringLiteral("bad/good")));
  // existing.xlsx is the only file the folder holds before the cases run. The listing at the end
  // checks that no case left anything beside it.
  Workbook::CreateNew().SaveAs(folder + QStringLiteral("/existing.xlsx"));
  QFile existingFile(folder + QStringLiteral("/existing.xlsx"));
  ASSERT_TRUE(existingFile.open(QIODevice::ReadOnly));
  const QByteArray existingBytes = existingFile.readAll();
  existingFile.close();

  // The good template has only qryAll_ references, so the alias qryOther finds no field row. The
  // error must name the prefix "=qryOther_" it searched for.
  FillOptions otherAlias = Title(QStringLiteral("t"));
  otherAlias.alias = QStringLiteral("qryOther");
  // Each case must throw OutputError, its text must contain every mustMention part, and its output
  // file must not exist afterwards.
  const struct {
    const char* what;
    QString templatePath;
    QString output;
    FillOptions options;
    QStringList mustMention;
  } cases[] = {
      {"missing template",
       folder + QStringLiteral("/HISTORY1.XLSX"),
       folder + QStringLiteral("/a.xlsx"),
       FillOptions{},
       {QStringLiteral("HISTORY1.XLSX"), QStringLiteral("does not exist")}},
      {"no range",
       noRange,
       folder + QStringLiteral("/b.xlsx"),
       FillOptions{},
       {QStringLiteral("template.xlsx"), QStringLiteral("\"SourceRange\"")}},
      {"no Pivot sheet",
       noPivot,
       folder + QStringLiteral("/c.xlsx"),
       FillOptions{},
       {QStringLiteral("\"Pivot\"")}},
      {"no field references for the alias",
       good,
       folder + QStringLiteral("/d.xlsx"),
       otherAlias,
       {QStringLiteral("=qryOther_")}},
      {"output folder missing",
       good,
       folder + QStringLiteral("/none/e.xlsx"),
       FillOptions{},
       {QStringLiteral("e.xlsx")}},
  };
  for (const auto& c : cases) {
    VectorRecords records = ThreeRecords();
    try {
      FillTemplate(c.templatePath, c.output, records, c.options);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const OutputError& error) {
      for (const QString& part : c.mustMention) {
        EXPECT_TRUE(error.Text().contains(part)) << c.what << ": " << error.Text().toStdString();
      }
    }
    // The output is never created, including for the errors found before any writing starts.
    EXPECT_FALSE(QFile::exists(c.output)) << c.what;
  }
  // Only the file that was there before is left: no temporary files.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("existing.xlsx")});
}

// A cell holding the reference as a formula (as an office suite saves "=qryAll_X" typed into a cell)
// is a field reference too, and a pivot cache over the range's address is moved to the name.
TEST(TemplateFiller, AcceptsFormulaReferencesAndCachesOverTheAddress) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("formularef"));
  const QString built = BuildTemplate(folder);
  const QString templatePath = folder + QStringLiteral("/edited.xlsx");
  {
    Workbook workbook = Workbook::Open(built);
    // The formula is stored without the leading "=", as an office suite stores "=qryAll_NAME"
    // typed into a cell. It must still count as the NAME reference.
    workbook.Sheet(0).SetFormula(QStringLiteral("A4"), QStringLiteral("qryAll_NAME"), 0);
    Package& package = workbook.Parts();
    const QString cachePart = QStringLiteral("xl/pivotCache/pivotCacheDefinition1.xml");
    QByteArray cache = package.Data(cachePart);
    // The cache source is changed from the range's name to its address, A3:D5 on Data.
    cache.replace("name=\"SourceRange\"", "ref=\"A3:D5\" sheet=\"Data\"");
    package.SetData(cachePart, cache);
    workbook.SaveAs(templatePath);
  }
  const QString output = folder + QStringLiteral("/out.xlsx");
  VectorRecords records = ThreeRecords();
  FillTemplate(templatePath, output, records, Title(QStringLiteral("t")));
  Workbook workbook = Workbook::Open(output);
  // The second record's name, Lim, is written as a value. The reference formula does not carry
  // over into the written rows.
  EXPECT_EQ(workbook.Sheet(0).Value(QStringLiteral("A5")).toString(), QStringLiteral("Lim"));
  EXPECT_TRUE(workbook.Sheet(0).Formula(QStringLiteral("A5")).isEmpty());
  const QByteArray cache = ReadPart(output, QStringLiteral("xl/pivotCache/pivotCacheDefinition1.xml"));
  // The cache source is rewritten to the name SourceRange, and the old address is gone.
  EXPECT_TRUE(cache.contains("name=\"SourceRange\""));
  EXPECT_FALSE(cache.contains("ref=\"A3:D5\""));
}

}  // namespace
}  // namespace tarno::workbook
