// The templates the build writes into bin/RPT: structure of each, its look (captions, formats, panes,
// filter, print setup), valid and loadable by openpyxl, and a filled HISTORY8 whose stored pivot cells
// are those LibreOffice computes from the new rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <string_view>

#include "common/OoxmlSchemaCheck.h"
#include "common/TestSupport.h"
#include "outputs/PivotRecord.h"
#include "run/ReportKinds.h"
#include "workbook/TemplateFiller.h"
#include "workbook/WorkbookTestSupport.h"
#include "xlsx/CellReference.h"
#include "xlsx/Package.h"
#include "xlsx/PivotCacheDefinition.h"
#include "xlsx/PivotTable.h"
#include "xlsx/Workbook.h"

namespace tarno::workbook {
namespace {
using namespace xlsx;
using test::TemplatePath;

// The pivot record's fields in the report query's order, as the pivot form reads them.
QStringList PivotFieldNames() {
  QStringList names;
  for (const outputs::PivotField& field : outputs::kPivotFields) names.append(QLatin1String(field.name));
  return names;
}
const QStringList kPivotFields = PivotFieldNames();

// The attribute of the first element with this local name in a part, or "" when absent.
std::string AttributeOf(const QString& path, const QString& part, const char* element,
                        const char* attribute) {
  pugi::xml_document doc;
  test::LoadPart(doc, path, part);
  const pugi::xml_node found =
      doc.find_node([&](const pugi::xml_node& n) { return std::string_view(n.name()) == element; });
  return found.attribute(attribute).value();
}

TEST(BuiltTemplates, PivotTemplatesHoldTheRecordRowAndAPivotOverSourceRange) {
  ASSERT_EQ(kPivotFields.size(), 48);
  const QString schemas = tarno::test::OoxmlSchemaFolder();
  bool openpyxlMissing = false;
  // Each pivot kind's template holds the pivot of its row of the kinds table. Where the pay items
  // are columns, the table totals each column (a grand total line) and not the lines (no total
  // across pay items); where they are lines, the reverse. The pivot's labels stay in view: the
  // scrolling pane starts right of its row fields, below its two header rows.
  int pivotKinds = 0;
  for (const ReportKindItem& kind : kReportKinds) {
    if (kind.family != ReportFamily::Pivot) continue;
    ++pivotKinds;
    const struct {
      const char* file;
      QStringList rows;
      QStringList columns;
      const char* rowGrandTotals;  // attribute value; "" = the default, on
      const char* colGrandTotals;
      QString frozenAt;  // top left cell of the Pivot sheet's scrolling pane
    } c{kind.templateName,
        QString::fromLatin1(kind.pivot.rows).split(u',', Qt::SkipEmptyParts),
        QString::fromLatin1(kind.pivot.columns).split(u',', Qt::SkipEmptyParts),
        kind.pivot.payItemsAreColumns ? "" : "0",
        kind.pivot.payItemsAreColumns ? "0" : "",
        CellAddress{6, static_cast<int>(QString::fromLatin1(kind.pivot.rows).split(u',').size()) + 1}
            .ToString()};
    SCOPED_TRACE(c.file);
    const QString path = TemplatePath(QLatin1String(c.file));
    Workbook workbook = Workbook::Open(path);
    EXPECT_EQ(workbook.ActiveSheet(), QStringLiteral("Pivot"));
    const RangeAddress range = ParseRangeAddress(workbook.DefinedName(QStringLiteral("SourceRange")));
    ASSERT_TRUE(range.IsValid());
    ASSERT_EQ(range.last.row, range.first.row + 1);  // header row and field row
    ASSERT_EQ(range.last.column - range.first.column + 1, 48);
    Worksheet& data = workbook.Sheet(range.sheet);
    for (int i = 0; i < 48; ++i) {
      const int column = range.first.column + i;
      EXPECT_EQ(data.Value(CellAddress{range.first.row, column}.ToString()).toString(), kPivotFields[i]);
      EXPECT_EQ(data.Value(CellAddress{range.last.row, column}.ToString()).toString(),
                QStringLiteral("=qryAll_") + kPivotFields[i]);
    }
    EXPECT_EQ(data.Value(QStringLiteral("A1")).toString(), QStringLiteral("=StartDate"));
    // Above the field names, a readable caption for each: bold and wrapped.
    EXPECT_EQ(data.Value(QStringLiteral("A2")).toString(), QStringLiteral("Employee No."));
    EXPECT_EQ(data.Value(QStringLiteral("I2")).toString(), QStringLiteral("Pay Item"));
    pugi::xml_document styles;
    test::LoadPart(styles, path, QStringLiteral("xl/styles.xml"));
    auto format = [&](const QString& cell) {
      pugi::xml_node xf = styles.document_element().child("cellXfs").first_child();
      for (int i = 0; i < data.StyleIndex(cell); ++i) xf = xf.next_sibling();
      return xf;
    };
    for (int column = 1; column <= 48; ++column) {
      const QString caption = CellAddress{2, column}.ToString();
      EXPECT_FALSE(data.Value(caption).toString().isEmpty()) << caption.toStdString();
      EXPECT_STREQ(format(caption).child("alignment").attribute("wrapText").value(), "1");
      pugi::xml_node font = styles.document_element().child("fonts").first_child();
      for (int i = 0; i < format(caption).attribute("fontId").as_int(); ++i) font = font.next_sibling();
      EXPECT_TRUE(font.child("b")) << caption.toStdString();
    }
    // Amounts with grouping and two decimals, dates day first.
    for (const char* amount : {"K4", "R4", "AR4"})
      EXPECT_EQ(format(QLatin1String(amount)).attribute("numFmtId").as_int(), 4);
    EXPECT_GE(format(QStringLiteral("AL4")).attribute("numFmtId").as_int(), 164);
    // The data scrolls below the field names and right of the employee; the filter sits on the field
    // names; printed, the captions and the employee repeat on every page, and the footer names the
    // report and the page.
    const QString dataPart = workbook.SheetPartName(0);
    const QString pivotPart = workbook.SheetPartName(1);
    EXPECT_EQ(AttributeOf(path, dataPart, "pane", "topLeftCell"), "C4");
    EXPECT_EQ(AttributeOf(path, dataPart, "pane", "state"), "frozen");
    EXPECT_EQ(AttributeOf(path, dataPart, "autoFilter", "ref"), "A3:AV4");
    EXPECT_EQ(workbook.SheetDefinedName(QStringLiteral("_xlnm._FilterDatabase"), 0),
              QStringLiteral("Data!$A$3:$AV$4"));
    EXPECT_EQ(workbook.SheetDefinedName(QStringLiteral("_xlnm.Print_Titles"), 0),
              QStringLiteral("Data!$A:$B,Data!$2:$3"));
    for (const QString& part : {dataPart, pivotPart}) {
      EXPECT_EQ(AttributeOf(path, part, "pageSetup", "orientation"), "landscape");
      const QByteArray xml = test::ReadPart(path, part);
      EXPECT_TRUE(xml.contains("<oddFooter>&amp;L&amp;=StartDate&amp;RPage &amp;P of &amp;N</oddFooter>"))
          << part.toStdString();
    }
    // The pivot's header rows and label columns stay in view and repeat on printed pages.
    EXPECT_EQ(AttributeOf(path, pivotPart, "pane", "topLeftCell"), c.frozenAt.toStdString());
    EXPECT_EQ(workbook.SheetDefinedName(QStringLiteral("_xlnm.Print_Titles"), 1),
              QStringLiteral("Pivot!$A:$%1,Pivot!$4:$5").arg(ColumnLetters(c.rows.size())));
    // A few periods fit one page wide; pay items across run over several pages.
    EXPECT_EQ(AttributeOf(path, pivotPart, "pageSetup", "fitToWidth"),
              c.columns.first() == "PERIOD" ? "1" : "");

    const QStringList caches = PivotCacheDefinition::PartsOf(workbook);
    ASSERT_EQ(caches.size(), 1);
    PivotCacheDefinition cache(workbook.Parts(), caches.first());
    EXPECT_EQ(cache.SourceName(), QStringLiteral("SourceRange"));
    EXPECT_TRUE(cache.RefreshOnLoad());
    EXPECT_EQ(cache.FieldNames(), kPivotFields);
    EXPECT_TRUE(cache.RecordsPart().isEmpty());

    const QStringList tables = PivotTableDefinition::PartsUsingCache(workbook.Parts(), caches.first());
    ASSERT_EQ(tables.size(), 1);
    PivotTableDefinition table(workbook.Parts(), tables.first());
    auto names = [](const QList<int>& indexes) {
      QStringList result;
      for (int i : indexes) result.append(kPivotFields.value(i));
      return result;
    };
    EXPECT_EQ(names(table.RowFields()), c.rows);
    EXPECT_EQ(names(table.ColumnFields()), c.columns);
    EXPECT_EQ(names(table.DataFields()), QStringList{QStringLiteral("AMOUNT")});
    const QString tablePart = tables.first();
    EXPECT_EQ(AttributeOf(path, tablePart, "pivotTableDefinition", "rowGrandTotals"), c.rowGrandTotals);
    EXPECT_EQ(AttributeOf(path, tablePart, "pivotTableDefinition", "colGrandTotals"), c.colGrandTotals);
    EXPECT_EQ(AttributeOf(path, tablePart, "dataField", "numFmtId"), "4");
    // Tabular form, so that the table can be laid out when it is filled.
    PivotTableDefinition definition(workbook.Parts(), tablePart);
    QString reason;
    EXPECT_TRUE(definition.Shape(kPivotFields, &reason).has_value()) << reason.toStdString();
    // The table lives on the Pivot sheet.
    const QString pivotSheet = workbook.SheetPartName(workbook.SheetIndex(QStringLiteral("Pivot")));
    bool onPivot = false;
    for (const Relationship& r : workbook.Parts().RelationshipsOf(pivotSheet).OfType(reltype::kPivotTable)) {
      onPivot |= Relationships::ResolveTarget(pivotSheet, r.target) == tables.first();
    }
    EXPECT_TRUE(onPivot);

    bool available = false;
    const QString error = test::OpenpyxlLoadError(path, &available);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    openpyxlMissing |= !available;
    if (!schemas.isEmpty()) {
      const QStringList errors = tarno::test::OoxmlSchemaErrors(path, schemas);
      EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
  }
  EXPECT_GT(pivotKinds, 0) << "the kinds table lists no pivot kind";
  if (schemas.isEmpty()) GTEST_SKIP() << tarno::test::kNoSchemaFolder;
  if (openpyxlMissing) GTEST_SKIP() << test::kNoOpenpyxl;
}

TEST(BuiltTemplates, MappedTemplateLeavesRoomForPayItemColumns) {
  const QString path = TemplatePath(QStringLiteral("HISTORY9.XLSX"));
  Workbook workbook = Workbook::Open(path);
  EXPECT_GE(workbook.SheetIndex(QStringLiteral("Pivot")), 0);
  const RangeAddress range = ParseRangeAddress(workbook.DefinedName(QStringLiteral("SourceRange")));
  EXPECT_EQ(range.sheet, workbook.SheetName(0));
  EXPECT_EQ(range.first.row, 9);
  EXPECT_EQ(range.last.row, 10);
  EXPECT_EQ(range.first.column, 1);
  EXPECT_GE(range.last.column, ColumnNumber(QStringLiteral("E")) + 199);  // 200 mapped columns from E
  Worksheet& sheet = workbook.Sheet(0);
  const char* fields[] = {"EMP_NO", "EMP_NAME", "DEPARTMENT_CODE", "COST_CENTRE_CODE"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(sheet.Value(ColumnLetters(i + 1) + QStringLiteral("8")).isNull());
    EXPECT_EQ(sheet.Value(ColumnLetters(i + 1) + QStringLiteral("9")).toString(),
              QStringLiteral("=qryAll_") + QLatin1String(fields[i]));
  }
  EXPECT_TRUE(sheet.Value(QStringLiteral("E9")).isNull());
  EXPECT_EQ(sheet.Value(QStringLiteral("B2")).toString(), QStringLiteral("=StartDate"));
  bool available = false;
  const QString error = test::OpenpyxlLoadError(path, &available);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  if (!available) GTEST_SKIP() << test::kNoOpenpyxl;
}

// The mapped columns written the way the run prepares its working copy: caption, reference and a
// "SUM" with double borders in any column; the filler totals each.
TEST(BuiltTemplates, MappedTemplateFilledWithWrittenColumns) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("mapped"));
  const QString working = folder + QStringLiteral("/Variance.xlsx");
  {
    Workbook workbook = Workbook::Open(TemplatePath(QStringLiteral("HISTORY9.XLSX")));
    Worksheet& sheet = workbook.Sheet(0);
    for (const char* column : {"E", "AA"}) {
      const QString c = QLatin1String(column);
      sheet.SetWrapText(c + u'8', true);
      sheet.SetText(c + u'8', QStringLiteral("Pay ") + c);
      sheet.SetText(c + u'9', QStringLiteral("=qryAll_FIELD_NO") + QString::number(ColumnNumber(c) - 4));
      sheet.AddBorders(c + QStringLiteral("10"), true, true, BorderStyle::Double);
      sheet.SetText(c + QStringLiteral("10"), QStringLiteral("SUM"));
    }
    workbook.SaveAs(working);
  }
  test::VectorRecords records({QStringLiteral("EMP_NO"), QStringLiteral("EMP_NAME"),
                               QStringLiteral("FIELD_NO1"), QStringLiteral("FIELD_NO23")},
                              {{QStringLiteral("E1"), QStringLiteral("Ann"), 100.25, 3.0},
                               {QStringLiteral("E2"), QStringLiteral("Bob"), 200.5, QVariant()}});
  FillOptions options;
  options.parameters.insert(QStringLiteral("StartDate"), QStringLiteral("Variance"));
  const QString output = folder + QStringLiteral("/out.xlsx");
  const FillResult result = FillTemplate(working, output, records, options);
  EXPECT_EQ(result.rowsWritten, 2);
  // DEPARTMENT_CODE and COST_CENTRE_CODE are not in these records: one warning each.
  EXPECT_EQ(result.warnings.size(), 2);
  Workbook filled = Workbook::Open(output);
  Worksheet& sheet = filled.Sheet(0);
  EXPECT_EQ(sheet.Value(QStringLiteral("B10")).toString(), QStringLiteral("Bob"));
  EXPECT_EQ(sheet.Formula(QStringLiteral("E11")), QStringLiteral("SUM(E9:E10)"));
  EXPECT_EQ(sheet.Value(QStringLiteral("E11")).toDouble(), 300.75);
  EXPECT_EQ(sheet.Formula(QStringLiteral("AA11")), QStringLiteral("SUM(AA9:AA10)"));
  EXPECT_EQ(sheet.Value(QStringLiteral("AA11")).toDouble(), 3.0);
  EXPECT_EQ(sheet.Value(QStringLiteral("B2")).toString(), QStringLiteral("Variance"));
  EXPECT_EQ(filled.DefinedName(QStringLiteral("SourceRange")), QStringLiteral("Sheet1!$A$8:$HZ$10"));
}

// LibreOffice opens the filled workbook and computes the pivot from the written rows: the same cells
// as the filler stored, department subtotals and the line of pay item totals included.
TEST(BuiltTemplates, LibreOfficeComputesThePivotTheFillerStored) {
  if (!test::SofficeAvailable()) GTEST_SKIP() << "soffice is not installed";
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("soffice"));
  const QStringList fields = kPivotFields;
  const int department = fields.indexOf(QStringLiteral("DEPARTMENT"));
  const int costCentre = fields.indexOf(QStringLiteral("COST_CENTRE"));
  const int description = fields.indexOf(QStringLiteral("DESCRIPTION"));
  const int amount = fields.indexOf(QStringLiteral("AMOUNT"));
  const struct {
    const char* department;
    const char* costCentre;
    const char* item;
    double amount;
  } rows[] = {{"Sales", "North", "0001-BASIC PAY", 3000.10},
              {"Sales", "North", "0010-OVERTIME", 250.25},
              {"Sales", "South", "0001-BASIC PAY", 4100.00},
              {"accounts", "HQ", "0010-OVERTIME", 99.99},
              {"accounts", "HQ", "0010-OVERTIME", -0.01},
              {"", "HQ", "0001-BASIC PAY", 1.5}};  // no department: the "(blank)" group, last
  QList<QVariantList> records;
  for (const auto& r : rows) {
    QVariantList record(fields.size());
    record[department] = QLatin1String(r.department);
    record[costCentre] = QLatin1String(r.costCentre);
    record[description] = QLatin1String(r.item);
    record[amount] = r.amount;
    records.append(record);
  }
  test::VectorRecords source(fields, records);
  FillOptions options;
  options.parameters.insert(QStringLiteral("StartDate"), QStringLiteral("Payroll Register Report"));
  const QString output = folder + QStringLiteral("/filled.xlsx");
  FillTemplate(TemplatePath(QStringLiteral("HISTORY8.XLSX")), output, source, options);

  // What a reader that does not refresh shows.
  Workbook workbook = Workbook::Open(output);
  Worksheet& pivot = workbook.Sheet(QStringLiteral("Pivot"));
  const QStringList expected = {
      "Sum of AMOUNT||DESCRIPTION|", "DEPARTMENT|COST_CENTRE|0001-BASIC PAY|0010-OVERTIME",
      "accounts|HQ||99.98",          "accounts Total|||99.98",
      "Sales|North|3000.1|250.25",   "|South|4100|",
      "Sales Total||7100.1|250.25",  "(blank)|HQ|1.5|",
      "(blank) Total||1.5|",         "Grand Total||7101.6|350.23",
  };
  QStringList stored;
  for (int row = 4; row < 4 + expected.size(); ++row) {
    QStringList cells;
    for (int column = 1; column <= 4; ++column) {
      const QVariant value = pivot.Value(CellAddress{row, column}.ToString());
      cells << (value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 12)
                                                    : value.toString());
    }
    stored << cells.join(u'|');
  }
  EXPECT_EQ(stored.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
  EXPECT_TRUE(pivot.Value(QStringLiteral("A14")).isNull());

  // What LibreOffice computes: the same, but for its names of the totals and of the empty item.
  const QString csv = test::SofficeSheetCsv(output, 2, folder);
  ASSERT_FALSE(csv.isEmpty()) << "LibreOffice wrote no CSV of the Pivot sheet";
  QStringList computed;
  for (const QString& line : csv.split(u'\n', Qt::SkipEmptyParts).mid(3, expected.size())) {
    QStringList cells = line.split(u',').mid(0, 4);
    for (QString& cell : cells) {
      cell.remove(u'"');
      bool isNumber = false;
      const double number = cell.toDouble(&isNumber);
      if (isNumber) cell = QString::number(number, 'g', 12);
      cell.replace(QStringLiteral(" Result"), QStringLiteral(" Total"));
      if (cell == QStringLiteral("Total Total")) cell = QStringLiteral("Grand Total");
      cell.replace(QStringLiteral("(empty)"), QStringLiteral("(blank)"));
    }
    computed << cells.join(u'|');
  }
  EXPECT_EQ(computed.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

}  // namespace
}  // namespace tarno::workbook
