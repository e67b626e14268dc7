// Builds the workbook template of every report kind (src/run/ReportKinds.h: a pivot kind's pivot,
// the mapped kinds' shared template) from the definitions below, so that the repository holds
// readable sources instead of binary workbooks. Run by the build:
//   tarno_make_templates OUTPUT_FOLDER
// README.md beside this file describes the template syntax the filler understands.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstdio>

#include "base/Errors.h"
#include "outputs/PivotRecord.h"
#include "run/ReportKinds.h"
#include "xlsx/CellReference.h"
#include "xlsx/PageLayout.h"
#include "xlsx/PivotTable.h"
#include "xlsx/Styles.h"
#include "xlsx/Workbook.h"

using namespace tarno::xlsx;

namespace {

using tarno::outputs::kPivotFields;
using tarno::outputs::PivotField;
using tarno::outputs::PivotValue;

// The field names of a comma-separated list of the kinds table.
QStringList FieldList(const char* fields) {
  return QString::fromLatin1(fields).split(u',', Qt::SkipEmptyParts);
}

// Data sheet rows: the title, readable captions, the field names the pivot reads (the first row of
// "SourceRange"), and the field references that become one row per record.
constexpr int kTitleRow = 1;
constexpr int kCaptionRow = 2;
constexpr int kHeaderRow = 3;
constexpr int kFieldRow = 4;
constexpr int kLabelColumns = 2;  // employee number and name stay in view and on every printed page
// Pivot sheet: the title, the pivot's caption, and the pivot from row 4 (two header rows).
constexpr int kPivotRow = 4;
constexpr int kPivotHeaderRows = 2;
// Printed on every page: the title at the left (the filler puts it in for the parameter), the page
// at the right.
const QString kTitleInFooter = QStringLiteral("&=StartDate");

int FieldIndex(const QString& name) {
  for (int i = 0; i < static_cast<int>(std::size(kPivotFields)); ++i) {
    if (name == QLatin1String(kPivotFields[i].name)) return i;
  }
  throw tarno::Error(QStringLiteral("The template definitions name the unknown field %1.").arg(name));
}

QString Cell(int row, int column) {
  return CellAddress{row, column}.ToString();
}

// Lines a caption takes wrapped at words in a column of width characters (bold text is wider).
int CaptionLines(const QString& caption, double width) {
  int lines = 1;
  double used = 0;
  for (const QString& word : caption.split(u' ', Qt::SkipEmptyParts)) {
    const double length = word.size() * 1.15;
    if (used > 0 && used + 1 + length > width - 1) {
      ++lines;
      used = length;
    } else {
      used += (used > 0 ? 1 : 0) + length;
    }
  }
  return lines;
}

void WriteDataSheet(Workbook& workbook, QStringList& names) {
  Worksheet& data = workbook.Sheet(0);
  data.SetText(Cell(kTitleRow, 1), QStringLiteral("=StartDate"));
  data.SetFont(Cell(kTitleRow, 1), true, 14);
  const int columns = static_cast<int>(std::size(kPivotFields));
  int captionLines = 1;
  for (int i = 0; i < columns; ++i) {
    const PivotField& field = kPivotFields[i];
    const int column = i + 1;
    names.append(QLatin1String(field.name));
    const QString caption = Cell(kCaptionRow, column);
    data.SetText(caption, QLatin1String(field.caption));
    data.SetFont(caption, true);
    data.SetWrapText(caption, true);
    data.SetAlignment(caption, field.value == PivotValue::Money ? QStringLiteral("right") : QString(),
                      QStringLiteral("bottom"));
    data.SetFill(caption, QStringLiteral("FFDDEBF7"));
    data.AddBorders(caption, false, true, BorderStyle::Thin);
    // The field names stay readable but small: they are what the pivot and the filter read.
    const QString header = Cell(kHeaderRow, column);
    data.SetText(header, QLatin1String(field.name));
    data.SetFont(header, false, 8);
    data.SetFontColour(header, QStringLiteral("FF595959"));
    const QString reference = Cell(kFieldRow, column);
    if (field.value == PivotValue::Money) data.SetNumber(reference, 0, QStringLiteral("#,##0.00"));
    if (field.value == PivotValue::Date) data.SetNumber(reference, 0, QStringLiteral("dd/mm/yyyy"));
    // SetNumber gave the cell its format; the reference text goes back in.
    data.SetText(reference, QStringLiteral("=qryAll_") + QLatin1String(field.name));
    data.SetColumnWidth(ColumnLetters(column), field.columnWidth);
    captionLines = std::max(captionLines, CaptionLines(QLatin1String(field.caption), field.columnWidth));
  }
  SetRowHeight(data, kCaptionRow, 15.0 * captionLines);  // every caption whole, whatever the reader
  const RangeAddress header{QStringLiteral("Data"), {kHeaderRow, 1}, {kFieldRow, columns}};
  workbook.SetDefinedName(QStringLiteral("SourceRange"), header.ToAbsoluteString());
  // The filter sits on the field names; the filler extends it over the written rows.
  SetAutoFilter(data, header.first.ToString() + u':' + header.last.ToString());
  workbook.SetSheetDefinedName(QStringLiteral("_xlnm._FilterDatabase"), 0, header.ToAbsoluteString(), true);
  FreezePanes(data, Cell(kHeaderRow + 1, kLabelColumns + 1));
  PageSetup page;
  page.scale = 70;
  SetPageSetup(data, page);
  SetFooter(data, kTitleInFooter, QString(), PageOfPages());
  SetPrintTitles(workbook, 0, QStringLiteral("A:") + ColumnLetters(kLabelColumns),
                 QStringLiteral("%1:%2").arg(kCaptionRow).arg(kHeaderRow));
}

// The template of a pivot kind, with the pivot of its row of the kinds table.
void WritePivotTemplate(const tarno::ReportKindItem& kind, const QString& folder) {
  const tarno::PivotShape& shape = kind.pivot;
  const QStringList rows = FieldList(shape.rows);
  Workbook workbook = Workbook::CreateNew(QStringLiteral("Data"));
  QStringList names;
  WriteDataSheet(workbook, names);

  // Office suites that lay the pivot out themselves format its item labels with a cell style of this
  // name: wrapped, as the filler's own cells are, so that long pay item names show whole.
  Styles& styles = workbook.CellStyles();
  styles.DefineNamedStyle(
      QStringLiteral("Pivot Table Category"),
      styles.WithAlignment(styles.WithWrapText(0, true), QString(), QStringLiteral("top")));

  Worksheet& pivot = workbook.AddSheet(QStringLiteral("Pivot"));
  pivot.SetText(QStringLiteral("A1"), QStringLiteral("=StartDate"));
  pivot.SetFont(QStringLiteral("A1"), true, 14);
  pivot.SetText(QStringLiteral("A2"), QLatin1String(shape.caption));
  pivot.SetFont(QStringLiteral("A2"), true, 11);

  PivotTableLayout layout;
  layout.sheetName = QStringLiteral("Pivot");
  layout.anchorCell = Cell(kPivotRow, 1);
  layout.tableName = QStringLiteral("PayrollPivot");
  layout.sourceName = QStringLiteral("SourceRange");
  layout.fieldNames = names;
  for (const QString& row : rows) layout.rowFields.append(FieldIndex(row));
  for (const QString& column : FieldList(shape.columns)) layout.columnFields.append(FieldIndex(column));
  for (const QString& field : FieldList(shape.subtotals)) layout.subtotalFields.append(FieldIndex(field));
  layout.dataField = FieldIndex(QStringLiteral("AMOUNT"));
  layout.dataCaption = QStringLiteral("Sum of AMOUNT");
  layout.dataNumberFormatId = 4;                         // "#,##0.00"
  layout.rowGrandTotals = shape.payItemsAreColumns;      // the line of pay item totals
  layout.columnGrandTotals = !shape.payItemsAreColumns;  // each pay item's total over the periods
  AddPivotTable(workbook, layout);

  // The pivot's header rows and label columns stay in view and are printed on every page.
  const int labelColumns = static_cast<int>(rows.size());
  FreezePanes(pivot, Cell(kPivotRow + kPivotHeaderRows, labelColumns + 1));
  PageSetup page;
  if (shape.payItemsAreColumns) {
    page.scale = 65;  // pay items run across several pages; the labels repeat on each
  } else {
    page.fitToWidth = 1;  // a few periods: one page wide
  }
  SetPageSetup(pivot, page);
  SetFooter(pivot, kTitleInFooter, QString(), PageOfPages());
  SetPrintTitles(workbook, 1, QStringLiteral("A:") + ColumnLetters(labelColumns),
                 QStringLiteral("%1:%2").arg(kPivotRow).arg(kPivotRow + kPivotHeaderRows - 1));

  workbook.SetActiveSheet(QStringLiteral("Pivot"));
  workbook.SaveAs(QDir(folder).filePath(QLatin1String(kind.templateName)));
}

// The variance and year-to-date template: employee columns A to D; the pay-item columns from E are
// written into rows 8 to 10 of a working copy for each run, with their formats, widths and the
// summary on the Pivot sheet.
void WriteMappedTemplate(const QString& folder, const QString& name) {
  Workbook workbook = Workbook::CreateNew(QStringLiteral("Sheet1"));
  Worksheet& sheet = workbook.Sheet(0);
  sheet.SetText(QStringLiteral("B2"), QStringLiteral("=StartDate"));
  sheet.SetFont(QStringLiteral("B2"), true, 14);
  const struct {
    const char* caption;
    const char* field;
    double width;
  } employeeColumns[] = {{"Emp No", "EMP_NO", 10},
                         {"Employee Name", "EMP_NAME", 28},
                         {"Department", "DEPARTMENT_CODE", 11},
                         {"Cost Centre", "COST_CENTRE_CODE", 11}};
  int column = 1;
  for (const auto& c : employeeColumns) {
    const QString letters = ColumnLetters(column);
    sheet.SetText(letters + u'8', QLatin1String(c.caption));
    sheet.SetFont(letters + u'8', true);
    sheet.SetWrapText(letters + u'8', true);
    sheet.SetText(letters + u'9', QStringLiteral("=qryAll_") + QLatin1String(c.field));
    sheet.SetColumnWidth(letters, c.width);
    ++column;
  }
  sheet.SetText(QStringLiteral("A10"), QStringLiteral("Total"));
  sheet.SetFont(QStringLiteral("A10"), true);
  // Columns E to HZ: room for 200 mapped pay items and more.
  workbook.SetDefinedName(QStringLiteral("SourceRange"), QStringLiteral("Sheet1!$A$9:$HZ$10"));
  // The names stay in view and on every printed page beside the amounts, the captions above them.
  FreezePanes(sheet, QStringLiteral("E9"));
  // Rows 3 to 7 only part the title from the captions.
  for (int row = 3; row <= 7; ++row) SetRowHeight(sheet, row, 6);
  // At four fifths, six amount columns fit a page beside the four label columns.
  PageSetup landscape;
  landscape.scale = 80;
  SetPageSetup(sheet, landscape);
  SetFooter(sheet, QString(), QString(), PageOfPages());
  SetPrintTitles(workbook, 0, QStringLiteral("A:D"), QStringLiteral("8:8"));

  // The summary of the pay items is written here for each run; the title comes from the filler.
  Worksheet& pivot = workbook.AddSheet(QStringLiteral("Pivot"));
  pivot.SetText(QStringLiteral("A1"), QStringLiteral("=StartDate"));
  pivot.SetFont(QStringLiteral("A1"), true, 14);
  SetPageSetup(pivot, PageSetup{true, 1, 0});
  SetFooter(pivot, QString(), QString(), PageOfPages());
  workbook.SetActiveSheet(QStringLiteral("Pivot"));
  workbook.SaveAs(QDir(folder).filePath(name));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarno_make_templates OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  try {
    QDir().mkpath(folder);
    // Each template of the kinds table once (the mapped kinds share theirs).
    QStringList written;
    for (const tarno::ReportKindItem& kind : tarno::kReportKinds) {
      const QString name = QLatin1String(kind.templateName);
      if (written.contains(name)) continue;
      written.append(name);
      if (kind.family == tarno::ReportFamily::Pivot) {
        WritePivotTemplate(kind, folder);
      } else {
        WriteMappedTemplate(folder, name);
      }
    }
  } catch (const tarno::Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
