// The templates the build writes into bin/RPT: structure of each, loadable by openpyxl, and a filled
// HISTORY1 whose pivot LibreOffice computes from the new rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include "common/TestSupport.h"
#include "outputs/PivotRecord.h"
#include "xlsx/CellReference.h"
#include "xlsx/Package.h"
#include "xlsx/PivotCacheDefinition.h"
#include "xlsx/PivotTable.h"
#include "xlsx/TemplateFiller.h"
#include "xlsx/Workbook.h"
#include "xlsx/XlsxTestSupport.h"

namespace tarno::xlsx {
namespace {
using test::TemplatePath;

// The pivot record's fields in the report query's order, as the pivot form reads them.
QStringList PivotFieldNames() {
  // Collects each field's name from the pivot record's field list, keeping that list's order, so
  // that position i here matches column i of the templates' source range.
  QStringList names;
  for (const outputs::PivotField& field : outputs::kPivotFields) names.append(QLatin1String(field.name));
  return names;
}
// Built once at static initialisation and shared by every test below; the lambda in the first test
// also reads it by index.
const QStringList kPivotFields = PivotFieldNames();

// Each of the eight pivot templates is checked the same way: source range, header and formula
// rows, the one cache and table, the table's row, column and data fields, and an openpyxl load.
TEST(BuiltTemplates, PivotTemplatesHoldTheRecordRowAndAPivotOverSourceRange) {
  // Every check below assumes 48 fields, so a changed record stops the test here rather than
  // indexing past the list.
  ASSERT_EQ(kPivotFields.size(), 48);
  const struct {
    const char* file;
    QStringList rows;
    QStringList columns;
  } cases[] = {
      {"HISTORY1.XLSX", {"EMP_NO", "EMP_NAME"}, {"DESCRIPTION"}},
      {"HISTORY2.XLSX", {"DEPARTMENT_CODE"}, {"DESCRIPTION"}},
      {"HISTORY3.XLSX", {"DIVISION_CODE"}, {"DESCRIPTION"}},
      {"HISTORY4.XLSX", {"DEPARTMENT_CODE_DESC"}, {"DESCRIPTION"}},
      {"HISTORY5.XLSX", {"DESCRIPTION"}, {"PERIOD"}},
      {"HISTORY6.XLSX", {"OCCUPATION_CODE_DESC"}, {"DESCRIPTION"}},
      {"HISTORY7.XLSX", {"DEPARTMENT"}, {"DESCRIPTION"}},
      {"HISTORY8.XLSX", {"DEPARTMENT", "COST_CENTRE"}, {"DESCRIPTION"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = TemplatePath(QLatin1String(c.file));
    Workbook workbook = Workbook::Open(path);
    EXPECT_EQ(workbook.ActiveSheet(), QStringLiteral("Pivot"));
    const RangeAddress range = ParseRangeAddress(workbook.DefinedName(QStringLiteral("SourceRange")));
    ASSERT_TRUE(range.IsValid());
    // The named range has to span exactly two rows, the header and one row of field formulas,
    // which the filler later extends with data rows.
    ASSERT_EQ(range.last.row, range.first.row + 1);  // header row and field row
    ASSERT_EQ(range.last.column - range.first.column + 1, 48);
    Worksheet& data = workbook.Sheet(range.sheet);
    for (int i = 0; i < 48; ++i) {
      const int column = range.first.column + i;
      // The header cell in column i names field i, and the cell below it holds "=qryAll_" plus
      // that field's name.
      EXPECT_EQ(data.Value(CellAddress{range.first.row, column}.ToString()).toString(), kPivotFields[i]);
      EXPECT_EQ(data.Value(CellAddress{range.last.row, column}.ToString()).toString(),
                QStringLiteral("=qryAll_") + kPivotFields[i]);
    }
    // A1 of the data sheet refers to the StartDate parameter, which the filler replaces with the
    // value passed in its options.
    EXPECT_EQ(data.Value(QStringLiteral("A1")).toString(), QStringLiteral("=StartDate"));

    // The single cache reads SourceRange, refreshes on load and stores no records part, so the
    // application that opens the file must compute the pivot from the rows.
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
    // Turns the table's field indexes into names. QStringList::value gives an empty string for an
    // index outside the list, so a bad index shows up as a wrong name instead of a crash.
    auto names = [](const QList<int>& indexes) {
      QStringList result;
      for (int i : indexes) result.append(kPivotFields.value(i));
      return result;
    };
    EXPECT_EQ(names(table.RowFields()), c.rows);
    EXPECT_EQ(names(table.ColumnFields()), c.columns);
    EXPECT_EQ(names(table.DataFields()), QStringList{QStringLiteral("AMOUNT")});
    // The table lives on the Pivot sheet.
    const QString pivotSheet = workbook.SheetPartName(workbook.SheetIndex(QStringLiteral("Pivot")));
    bool onPivot = false;
    // A pivot-table relationship target is relative to the sheet part, so it is resolved before
    // being compared; |= keeps true once any relationship matches.
    for (const Relationship& r : workbook.Parts().RelationshipsOf(pivotSheet).OfType(reltype::kPivotTable)) {
      onPivot |= Relationships::ResolveTarget(pivotSheet, r.target) == tables.first();
    }
    EXPECT_TRUE(onPivot);

    bool available = false;
    const QString error = test::OpenpyxlLoadError(path, &available);
    // When openpyxl is absent this check is skipped and the test still passes on the structural
    // checks.
    if (available) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
  }
}

// HISTORY9 has four fixed fields in A to D and an empty E9 onward, leaving at least 200 columns (E
// is column 5, so the last column is at least 204) for pay items.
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
  if (available) {
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  }
}

// The mapped columns written the way the run prepares its working copy: caption, reference and a
// "SUM" with double borders in any column; the filler totals each.
TEST(BuiltTemplates, MappedTemplateFilledWithWrittenColumns) {
  // Writes a working copy first and fills that copy, in the same way the run prepares its own.
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("mapped"));
  const QString working = folder + QStringLiteral("/Variance.xlsx");
  {
    Workbook workbook = Workbook::Open(TemplatePath(QStringLiteral("HISTORY9.XLSX")));
    Worksheet& sheet = workbook.Sheet(0);
    // The caption, formula and SUM marker are written in E and AA. ColumnNumber minus 4 gives
    // FIELD_NO1 for E (5 − 4) and FIELD_NO23 for AA (27 − 4), which match the record fields below.
    for (const char* column : {"E", "AA"}) {
      const QString c = QLatin1String(column);
      sheet.SetWrapText(c + u'8', true);
      sheet.SetText(c + u'8', QStringLiteral("Pay ") + c);
      sheet.SetText(c + u'9', QStringLiteral("=qryAll_FIELD_NO") + QString::number(ColumnNumber(c) - 4));
      // Row 10, just under the formula row, holds a double-bordered "SUM"; after two rows are
      // written this moves to row 11 as a total formula.
      sheet.AddBorders(c + QStringLiteral("10"), true, true, BorderStyle::Double);
      sheet.SetText(c + QStringLiteral("10"), QStringLiteral("SUM"));
    }
    // The scope ends this workbook object before FillTemplate opens the saved file.
    workbook.SaveAs(working);
  }
  // The template's DEPARTMENT_CODE and COST_CENTRE_CODE have no matching field here, which gives
  // the two warnings checked below.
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
  // Data starts at row 9, so the second record, Bob, is written to row 10.
  EXPECT_EQ(sheet.Value(QStringLiteral("B10")).toString(), QStringLiteral("Bob"));
  EXPECT_EQ(sheet.Formula(QStringLiteral("E11")), QStringLiteral("SUM(E9:E10)"));
  // 100.25 + 200.5 = 300.75. In AA the null second value adds nothing, so the total is 3.0.
  EXPECT_EQ(sheet.Value(QStringLiteral("E11")).toDouble(), 300.75);
  EXPECT_EQ(sheet.Formula(QStringLiteral("AA11")), QStringLiteral("SUM(AA9:AA10)"));
  EXPECT_EQ(sheet.Value(QStringLiteral("AA11")).toDouble(), 3.0);
  EXPECT_EQ(sheet.Value(QStringLiteral("B2")).toString(), QStringLiteral("Variance"));
  // After filling, the named range runs from the caption row 8 to the last written row 10.
  EXPECT_EQ(filled.DefinedName(QStringLiteral("SourceRange")), QStringLiteral("Sheet1!$A$8:$HZ$10"));
}

// LibreOffice opens the filled workbook and computes the pivot from the written rows.
TEST(BuiltTemplates, LibreOfficeComputesThePivotOfAFilledTemplate) {
  // The test is skipped, not failed, on machines without LibreOffice.
  if (!test::SofficeAvailable()) GTEST_SKIP() << "soffice is not installed";
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("soffice"));
  const QStringList fields = kPivotFields;
  const int empNo = fields.indexOf(QStringLiteral("EMP_NO"));
  const int name = fields.indexOf(QStringLiteral("EMP_NAME"));
  const int description = fields.indexOf(QStringLiteral("DESCRIPTION"));
  // Positions in the 48-field list, so each record can put its four values where the template's
  // formula row expects them.
  const int amount = fields.indexOf(QStringLiteral("AMOUNT"));
  const struct {
    const char* emp;
    const char* empName;
    const char* item;
    double amount;
  } rows[] = {{"E001", "Ann Tan", "0001-BASIC PAY", 3000.10},
              {"E001", "Ann Tan", "0010-OVERTIME", 250.25},
              {"E002", "Bob Lim", "0001-BASIC PAY", 4100.00},
              {"E003", "Cai Ng", "0010-OVERTIME", 99.99}};
  QList<QVariantList> records;
  double total = 0;
  for (const auto& r : rows) {
    // Starts with 48 null values; only the four fields the HISTORY1 pivot uses are set.
    QVariantList record(fields.size());
    record[empNo] = QLatin1String(r.emp);
    record[name] = QLatin1String(r.empName);
    record[description] = QLatin1String(r.item);
    record[amount] = r.amount;
    records.append(record);
    // The expected grand total is 3000.10 + 250.25 + 4100.00 + 99.99 = 7450.34.
    total += r.amount;
  }
  test::VectorRecords source(fields, records);
  FillOptions options;
  options.parameters.insert(QStringLiteral("StartDate"), QStringLiteral("Payroll Register Report"));
  const QString output = folder + QStringLiteral("/filled.xlsx");
  FillTemplate(TemplatePath(QStringLiteral("HISTORY1.XLSX")), output, source, options);

  // LibreOffice converts the Pivot sheet of the filled file to CSV text; an empty result means it
  // wrote nothing.
  const QString csv = test::SofficeSheetCsv(output, 2, folder);
  ASSERT_FALSE(csv.isEmpty()) << "LibreOffice wrote no CSV of the Pivot sheet";
  // The grand total row: the last row whose first cell names a total; its last number is the total.
  QString totalLine;
  // Either label is accepted, and the last line that matches wins, so a subtotal line that comes
  // earlier is overwritten.
  for (const QString& line : csv.split(u'\n', Qt::SkipEmptyParts)) {
    if (line.contains(QStringLiteral("Total Result")) || line.contains(QStringLiteral("Grand Total")))
      totalLine = line;
  }
  ASSERT_FALSE(totalLine.isEmpty()) << csv.toStdString();
  const QStringList cells = totalLine.split(u',');
  bool ok = false;
  // Quotes are stripped from the last comma-separated cell; ok stays false if that cell is not a
  // number.
  const double grand = QString(cells.last()).remove(u'"').toDouble(&ok);
  ASSERT_TRUE(ok) << totalLine.toStdString();
  // A tolerance allows for floating-point rounding in the sums and in the CSV text.
  EXPECT_NEAR(grand, total, 0.001) << csv.toStdString();
  // Each pay item is a column of the pivot.
  EXPECT_TRUE(csv.contains(QStringLiteral("0001-BASIC PAY")));
  EXPECT_TRUE(csv.contains(QStringLiteral("0010-OVERTIME")));
  EXPECT_TRUE(csv.contains(QStringLiteral("Bob Lim")));
}

}  // namespace
}  // namespace tarno::xlsx
