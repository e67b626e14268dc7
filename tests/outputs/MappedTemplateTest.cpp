// The working template of the mapped kinds: one column per EXCELMAP item, the year-to-date title,
// bad to-periods, the lock that keeps two runs from sharing it, and bad templates.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <thread>

#include "MappedTestData.h"
#include "base/Errors.h"
#include "common/TestSupport.h"
#include "context/Settings.h"
#include "extraction/ReportTablesTestSupport.h"
#include "outputs/MappedLayout.h"
#include "outputs/MappedTemplate.h"
#include "xlsx/Package.h"
#include "xlsx/PageLayout.h"

namespace tarno::test {
namespace {

using outputs::PrepareMappedTemplate;

constexpr auto kTemplateTitle = outputs::MappedSheetTitle::FromTemplate;
constexpr auto kYearToDateTitle = outputs::MappedSheetTitle::YearToDate;

class MappedTemplateTest : public ::testing::Test {
 protected:
  MappedTemplateTest() : db(QStringLiteral("mapped-template")) {
    reportsRoot = db.Folder() + QStringLiteral("/reports");  // missing: the preparation creates it
    SetReportsRoot(reportsRoot);
    templatePath = MakeMappedTemplate(db.Folder());
  }
  ~MappedTemplateTest() override { SetReportsRoot(QString()); }

  void AddItems() {
    AddMapRow(db, {"GROSS_WAGE", "Gross Wages", "", "C", "E", "FIELD_NO1", "", true}, QVariant());
    AddMapRow(db, {"$TRN", "Transport", "CPFWAGE", "A", "AA", "FIELD_NO23", "", true}, QVariant());
    AddMapRow(db, {"CPFRATE", "CPF %", "Z", "P", "K", "PERCENT", "", false}, "Y");
    AddMapRow(db, {"$WIDE", "Wide item", "Z", "Z", "GW", "", "", true}, QVariant());
  }

  outputs::PreparedTemplate Prepare(outputs::MappedSheetTitle title, const QString& periodTo,
                                    int timeoutMs = 60000) {
    db::Table excelMap(db.connection(), QStringLiteral("EXCELMAP"));
    excelMap.SetIndexFieldNames(QStringLiteral("PAYITEM"));
    return PrepareMappedTemplate(templatePath, excelMap, title, periodTo, timeoutMs);
  }

  ScratchDatabase db;
  QString reportsRoot;
  QString templatePath;
};

TEST_F(MappedTemplateTest, WritesCaptionReferenceAndTotalIntoEachItemsColumn) {
  AddItems();
  outputs::PreparedTemplate prepared = Prepare(kTemplateTitle, "200402");
  EXPECT_EQ(prepared.path, reportsRoot + "/Variance.xlsx");
  ASSERT_TRUE(QFileInfo::exists(prepared.path));

  xlsx::Workbook workbook = xlsx::Workbook::Open(prepared.path);
  xlsx::Worksheet& sheet = workbook.Sheet(0);
  const struct {
    const char* column;
    const char* caption;
    const char* reference;  // nullptr: the cell stays empty
  } cases[] = {{"E", "Gross Wages", "=qryAll_FIELD_NO1"},
               {"AA", "Transport", "=qryAll_FIELD_NO23"},
               {"K", "CPF %", "=qryAll_PERCENT"},
               {"GW", "Wide item", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const QString column = QString::fromLatin1(c.column);
    EXPECT_EQ(sheet.Value(column + "8").toString(), c.caption);
    if (c.reference)
      EXPECT_EQ(sheet.Value(column + "9").toString(), c.reference);
    else
      EXPECT_TRUE(sheet.Value(column + "9").isNull());
    EXPECT_EQ(sheet.Value(column + "10").toString(), "SUM");
    EXPECT_NE(sheet.StyleIndex(column + "8"), 0);   // wrap text
    EXPECT_NE(sheet.StyleIndex(column + "10"), 0);  // double borders
    EXPECT_NE(sheet.StyleIndex(column + "8"), sheet.StyleIndex(column + "10"));
  }
  // The template's own cells stay, its title included.
  EXPECT_EQ(sheet.Value("A9").toString(), "=qryAll_EMP_NO");
  EXPECT_EQ(sheet.Value("B2").toString(), "template title");
  EXPECT_GE(workbook.SheetIndex("Pivot"), 0);
  EXPECT_EQ(workbook.DefinedName("SourceRange"), "Sheet1!$A$9:$HZ$10");
}

TEST_F(MappedTemplateTest, ACaptionLongerThanACellHoldsIsCutWithOneWarning) {
  AddMapRow(db, {"GROSS_WAGE", QString(40000, u'g'), "C", "E", "E", "FIELD_NO1", "", true}, QVariant());
  AddMapRow(db, {"$TRN", "Transport", "CPFWAGE", "A", "AA", "FIELD_NO23", "", true}, QVariant());
  RecordingInterface ui;
  outputs::PreparedTemplate prepared = Prepare(kTemplateTitle, "200402");
  ASSERT_EQ(ui.warnings.size(), 1) << ui.warnings.join(u'\n').toStdString();
  EXPECT_TRUE(
      ui.warnings.first().startsWith(QStringLiteral("1 EXCELMAP description(s) were longer than the 32767")))
      << ui.warnings.first().toStdString();
  xlsx::Workbook workbook = xlsx::Workbook::Open(prepared.path);
  EXPECT_EQ(workbook.Sheet(0).Value("E8").toString(), QString(xlsx::kMaxCellText, u'g'));
  EXPECT_EQ(workbook.Sheet(0).Value("AA8").toString(), "Transport");
}

TEST_F(MappedTemplateTest, YearToDateTitleNamesTheToPeriodInEnglish) {
  const struct {
    const char* periodTo;
    const char* title;
  } cases[] = {{"200401", "Jan 04 YTD Payroll Report"},
               {"200412", "Dec 04 YTD Payroll Report"},
               {"199907", "Jul 99 YTD Payroll Report"},
               {"201005", "May 10 YTD Payroll Report"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.periodTo);
    outputs::PreparedTemplate prepared = Prepare(kYearToDateTitle, c.periodTo);
    xlsx::Workbook workbook = xlsx::Workbook::Open(prepared.path);
    EXPECT_EQ(workbook.Sheet(0).Value("B2").toString(), c.title);
    // An empty map leaves the template's columns as they were.
    EXPECT_TRUE(workbook.Sheet(0).Value("E8").isNull());
  }
}

TEST_F(MappedTemplateTest, ToPeriodWithoutAMonthFailsBeforeAnythingIsSaved) {
  AddItems();
  const QString working = outputs::WorkingTemplatePath();
  QDir().mkpath(reportsRoot);
  {
    QFile old(working);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier run's template");
  }
  for (const char* period : {"2004AB", "200413", "200400", "2004", ""}) {
    SCOPED_TRACE(period);
    try {
      Prepare(kYearToDateTitle, QString::fromLatin1(period));
      ADD_FAILURE() << "no error";
    } catch (const OutputError& error) {
      EXPECT_TRUE(error.Text().contains(QStringLiteral("'%1'").arg(period))) << error.what();
    }
    EXPECT_EQ(FileBytes(working), "an earlier run's template");
  }
  // Kind 8 writes no title, so its to-period is not read here.
  EXPECT_NO_THROW(Prepare(kTemplateTitle, "2004AB"));
}

TEST_F(MappedTemplateTest, MissingTemplateIsAClearError) {
  templatePath = db.Folder() + "/missing/HISTORY9.XLSX";
  try {
    Prepare(kTemplateTitle, "200402");
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    EXPECT_TRUE(error.Text().contains("HISTORY9.XLSX")) << error.what();
  }
  EXPECT_FALSE(QFileInfo::exists(outputs::WorkingTemplatePath()));
}

// Each item's column: the amount format on its reference and total cells, a width that fits both
// the caption (in at most three lines) and the largest total, the caption row as high as the
// longest caption needs; the footer carries the title; the "Pivot" sheet gets the summary.
TEST_F(MappedTemplateTest, ColumnsAreFormattedAndFittedAndThePivotSheetSummarises) {
  AddItems();
  AddMapRow(
      db,
      {"$LONG", "Transport Allowance For Night Shift Workers", "NONCPFWAGE", "A", "F", "FIELD_NO2", "", true},
      QVariant());
  // Reserved rows that show the head count and the working days: a count and days, not amounts.
  AddMapRow(db, {"HCOUNT", "Head Count", "Z", "C", "G", "FIELD_NO3", "", true}, "Y");
  AddMapRow(db, {"PAYDAY", "Working Days", "Z", "C", "H", "FIELD_NO4", "", true}, "Y");
  outputs::MappedTemplateLayout layout;
  layout.reportTitle = "Register for A&B";
  layout.totals.periods = {"200401", "200402"};
  layout.totals.items = {
      {"GROSS_WAGE",
       "Gross Wages",
       "",
       "E",
       "FIELD_NO1",
       {Currency::FromDouble(1234567.5), Currency::FromDouble(-98765432.25)}},
      {"$LONG",
       "Transport Allowance For Night Shift Workers",
       "NONCPFWAGE",
       "F",
       "FIELD_NO2",
       {Currency::FromDouble(10), Currency::FromDouble(20.5)}},
      {"HCOUNT", "Head Count", "Z", "G", "FIELD_NO3", {Currency::FromDouble(12), Currency::FromDouble(13)}},
      {"PAYDAY",
       "Working Days",
       "Z",
       "H",
       "FIELD_NO4",
       {Currency::FromDouble(21.5), Currency::FromDouble(20)}},
  };
  db::Table excelMap(db.connection(), QStringLiteral("EXCELMAP"));
  outputs::PreparedTemplate prepared =
      PrepareMappedTemplate(templatePath, excelMap, kTemplateTitle, "200402", layout);
  xlsx::Workbook workbook = xlsx::Workbook::Open(prepared.path);
  xlsx::Worksheet& sheet = workbook.Sheet(0);

  // Widths: the largest total ("-98,765,432.25" and room for a minus), the caption's longest word,
  // at least 10.
  const struct {
    const char* column;
    double width;
  } columns[] = {{"E", 16}, {"AA", 12}, {"K", 10}, {"GW", 10}};
  for (const auto& c : columns) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(xlsx::ColumnWidth(sheet, QString::fromLatin1(c.column)), c.width);
  }
  // The long caption: three lines at its width, more at one character less.
  const double longWidth = xlsx::ColumnWidth(sheet, "F");
  const QString longCaption = sheet.Value("F8").toString();
  EXPECT_EQ(outputs::CaptionLines(longCaption, longWidth), 3);
  EXPECT_GT(outputs::CaptionLines(longCaption, longWidth - 1), 3);
  // The amount format on the reference and the total cell, which keeps its "SUM" marker.
  const QByteArray styles = workbook.Parts().Data("xl/styles.xml");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(styles.constData(), static_cast<size_t>(styles.size())));
  auto numberFormatOf = [&](const QString& cell, const xlsx::Worksheet& in) {
    pugi::xml_node xf = doc.document_element().child("cellXfs").first_child();
    for (int i = 0; i < in.StyleIndex(cell) && xf; ++i) xf = xf.next_sibling();
    return xf.attribute("numFmtId").as_int();
  };
  const struct {
    const char* cell;
    int format;
  } formats[] = {{"E9", 4}, {"E10", 4}, {"F9", 4}, {"F10", 4}, {"AA9", 4}, {"AA10", 4},  // "#,##0.00"
                 {"G9", 1}, {"G10", 1},   // "0": the head count
                 {"H9", 2}, {"H10", 2}};  // "0.00": days
  for (const auto& f : formats) EXPECT_EQ(numberFormatOf(QLatin1String(f.cell), sheet), f.format) << f.cell;
  EXPECT_EQ(sheet.Value("E10").toString(), "SUM");
  EXPECT_EQ(sheet.Value("F9").toString(), "=qryAll_FIELD_NO2");
  const QByteArray sheetXml = workbook.Parts().Data(workbook.SheetPartName(0));
  EXPECT_TRUE(sheetXml.contains("<row r=\"8\" ht=\"45\" customHeight=\"1\""));
  EXPECT_TRUE(
      sheetXml.contains("<oddFooter>&amp;LRegister for A&amp;&amp;B&amp;RPage &amp;P of &amp;N</oddFooter>"));

  xlsx::Worksheet& pivot = workbook.Sheet("Pivot");
  const struct {
    const char* cell;
    QVariant value;
  } cells[] = {{"A2", "Totals per pay item by period, Jan 04 to Feb 04"},
               {"A4", "Pay Item"},
               {"B4", "Code"},
               {"C4", "Jan 04"},
               {"D4", "Feb 04"},
               {"E4", "Total"},
               {"A5", "Gross Wages"},
               {"B5", "GROSS_WAGE"},
               {"C5", 1234567.5},
               {"D5", -98765432.25},
               {"E5", -97530864.75},
               {"A6", "Transport Allowance For Night Shift Workers"},
               {"C6", 10.0},
               {"D6", 20.5},
               {"E6", 30.5},
               {"A7", "Head Count"},
               {"D7", 13.0},
               {"E7", QVariant()},  // people paid per period do not add up over periods
               {"A8", "Working Days"},
               {"E8", 41.5},
               {"A9", QVariant()}};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.cell);
    const QVariant actual = pivot.Value(QString::fromLatin1(c.cell));
    if (c.value.isNull())
      EXPECT_TRUE(actual.isNull());
    else if (c.value.typeId() == QMetaType::Double)
      EXPECT_NEAR(actual.toDouble(), c.value.toDouble(), 1e-9);
    else
      EXPECT_EQ(actual.toString(), c.value.toString());
  }
  const struct {
    const char* row;
    int format;
  } summaryFormats[] = {{"5", 4}, {"6", 4}, {"7", 1}, {"8", 2}};
  for (const auto& f : summaryFormats) {
    for (const char* column : {"C", "D", "E"}) {
      const QString cell = QLatin1String(column) + QLatin1String(f.row);
      if (cell == "E7") continue;  // the head count's empty total
      EXPECT_EQ(numberFormatOf(cell, pivot), f.format) << cell.toStdString();
    }
  }
  EXPECT_GE(xlsx::ColumnWidth(pivot, "E"), outputs::AmountWidth(Currency::FromDouble(-97530864.75)));
  EXPECT_GE(xlsx::ColumnWidth(pivot, "A"), longCaption.size());
  EXPECT_EQ(xlsx::PrintTitles(workbook, 1), "Pivot!$A:$B,Pivot!$4:$4");
}

// A second run waits for the working template while the first holds it, and fails with a clear
// error after its time-out without touching the file.
TEST_F(MappedTemplateTest, SecondRunWaitsForTheWorkingTemplate) {
  AddItems();
  outputs::PreparedTemplate first = Prepare(kTemplateTitle, "200402");
  const QByteArray firstBytes = FileBytes(first.path);
  try {
    Prepare(kYearToDateTitle, "200402", 300);
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    EXPECT_TRUE(error.Text().contains("in use")) << error.what();
  }
  EXPECT_EQ(FileBytes(first.path), firstBytes);

  // Released while the second run waits: it goes on.
  std::thread release([&first] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    first.lock.reset();
  });
  outputs::PreparedTemplate second = Prepare(kYearToDateTitle, "200402", 10000);
  release.join();
  EXPECT_EQ(xlsx::Workbook::Open(second.path).Sheet(0).Value("B2").toString(), "Feb 04 YTD Payroll Report");
}

}  // namespace
}  // namespace tarno::test
