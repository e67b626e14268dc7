// Charts and the printed look of a sheet in the workbook layer: chart parts tied to their sheets
// through one drawing per sheet, the chart's cached values, frozen panes, page setup, footers, print
// titles and row heights placed where the file format wants them, and schema validity of all of it.
#include <gtest/gtest.h>

#include "common/OoxmlSchemaCheck.h"
#include "common/TestSupport.h"
#include "base/Errors.h"
#include "xlsx/Drawing.h"
#include "xlsx/Package.h"
#include "xlsx/PageLayout.h"
#include "xlsx/Workbook.h"
#include "xlsx/XlsxTestSupport.h"

namespace tarno::xlsx {
namespace {
using test::LoadPart;
using test::ReadPart;

// Builds a chart with one series of three points, whose second value, -20, is the only negative
// one. The references point at the cells that FillTable writes, on the sheet named by the caller,
// who must quote it when it needs quotes.
ChartDefinition SmallChart(const QString& sheet, ChartDefinition::Direction direction) {
  ChartDefinition chart;
  chart.direction = direction;
  chart.title = QStringLiteral("Pay & allowances");
  chart.categoriesRef = sheet + QStringLiteral("!$A$2:$A$4");
  chart.categories = {QStringLiteral("Jan 25"), QStringLiteral("Feb 25"), QStringLiteral("Mar 25")};
  // The fields are, in order: the name, the reference to the name's cell, the reference to the
  // values, the cached values and the series colour.
  ChartSeries gross{QStringLiteral("Gross"),
                    sheet + QStringLiteral("!$B$1"),
                    sheet + QStringLiteral("!$B$2:$B$4"),
                    {1000.5, -20, 3000},
                    QStringLiteral("1F4E79")};
  chart.series << gross;
  chart.negativeColor = QStringLiteral("C0504D");
  return chart;
}

// Puts the series name in B1, the months in A2:A4 and their numbers in B2:B4, so the chart's
// references and cached values agree with the cells.
void FillTable(Worksheet& sheet) {
  sheet.SetText(QStringLiteral("B1"), QStringLiteral("Gross"));
  const char* months[] = {"Jan 25", "Feb 25", "Mar 25"};
  const double values[] = {1000.5, -20, 3000};
  for (int i = 0; i < 3; ++i) {
    sheet.SetText(QStringLiteral("A%1").arg(i + 2), QLatin1String(months[i]));
    sheet.SetNumber(QStringLiteral("B%1").arg(i + 2), values[i], QStringLiteral("#,##0.00"));
  }
}

// Two charts on the first sheet (after its page layout), one on a second sheet whose name needs quotes.
QString WriteChartsWorkbook() {
  const QString path = tarno::test::ScratchFolder(QStringLiteral("charts")) + QStringLiteral("/charts.xlsx");
  Workbook workbook = Workbook::CreateNew(QStringLiteral("Data"));
  FillTable(workbook.Sheet(0));
  Worksheet& second = workbook.AddSheet(QStringLiteral("Second Sheet"));
  FillTable(second);
  // The layout elements written first: the drawing element must still land in its place.
  SetPageSetup(workbook.Sheet(0), PageSetup{});
  SetFooter(workbook.Sheet(0), QString(), QString(), PageOfPages());
  // Chart part names are numbered across the whole workbook, not per sheet, so the first chart on
  // the second sheet gets chart3.
  EXPECT_EQ(AddChart(workbook, 0, SmallChart("Data", ChartDefinition::Direction::Columns), {6, 1}, {20, 8}),
            QStringLiteral("xl/charts/chart1.xml"));
  EXPECT_EQ(AddChart(workbook, 0, SmallChart("Data", ChartDefinition::Direction::Bars), {22, 1}, {36, 8}),
            QStringLiteral("xl/charts/chart2.xml"));
  EXPECT_EQ(
      AddChart(workbook, 1, SmallChart("'Second Sheet'", ChartDefinition::Direction::Bars), {6, 1}, {20, 8}),
      QStringLiteral("xl/charts/chart3.xml"));
  workbook.SaveAs(path);
  return path;
}

// For each sheet, checks that there is exactly one drawing relationship, resolving to the expected
// drawing part with the drawing content type. The sheet must name it by the relationship's id. The
// drawing's chart relationships must resolve, in order, to that sheet's charts, with one
// twoCellAnchor per chart naming each relationship id.
TEST(ChartParts, EachSheetGetsOneDrawingThatHoldsItsCharts) {
  const QString path = WriteChartsWorkbook();
  Package package = Package::Read(path);
  const struct {
    const char* sheetPart;
    const char* drawingPart;
    QStringList charts;
  } cases[] = {{"xl/worksheets/sheet1.xml",
                "xl/drawings/drawing1.xml",
                {"xl/charts/chart1.xml", "xl/charts/chart2.xml"}},
               {"xl/worksheets/sheet2.xml", "xl/drawings/drawing2.xml", {"xl/charts/chart3.xml"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheetPart);
    const QString sheetPart = QLatin1String(c.sheetPart);
    const QVector<Relationship> drawings = package.RelationshipsOf(sheetPart).OfType(reltype::kDrawing);
    ASSERT_EQ(drawings.size(), 1);
    // Relationship targets are stored relative to the source part, so they are resolved against
    // the sheet's path before being compared with a full part name.
    EXPECT_EQ(Relationships::ResolveTarget(sheetPart, drawings[0].target), QLatin1String(c.drawingPart));
    EXPECT_EQ(package.Types().TypeOf(QLatin1String(c.drawingPart)), QLatin1String(media::kDrawing));
    // The sheet names its drawing by that relationship, after its footer.
    const QByteArray sheetXml = package.Data(sheetPart);
    EXPECT_TRUE(sheetXml.contains(QStringLiteral("<drawing r:id=\"%1\"/>").arg(drawings[0].id).toUtf8()));
    // Only the first sheet was given a footer, so the order is checked only where a headerFooter
    // element exists.
    if (sheetXml.contains("<headerFooter")) {
      EXPECT_LT(sheetXml.indexOf("<headerFooter"), sheetXml.indexOf("<drawing"));
    }

    const QVector<Relationship> charts =
        package.RelationshipsOf(QLatin1String(c.drawingPart)).OfType(reltype::kChart);
    QStringList targets;
    for (const Relationship& r : charts)
      targets << Relationships::ResolveTarget(QLatin1String(c.drawingPart), r.target);
    // QStringList equality also checks order, so chart1 must come before chart2 in the first
    // drawing.
    EXPECT_EQ(targets, c.charts);
    const QByteArray drawingXml = package.Data(QLatin1String(c.drawingPart));
    EXPECT_EQ(drawingXml.count("<xdr:twoCellAnchor"), c.charts.size());
    for (const Relationship& r : charts) EXPECT_TRUE(drawingXml.contains(("r:id=\"" + r.id + "\"").toUtf8()));
    for (const QString& chart : c.charts)
      EXPECT_EQ(package.Types().TypeOf(chart), QLatin1String(media::kChart));
  }
}

// Only a bar chart with its first category on top reverses the category axis (maxMin) and moves
// the value axis crossing to "max". A column chart keeps minMax and autoZero whatever the flag
// says.
TEST(ChartParts, ChartCarriesItsReferencesAndCachedValues) {
  const struct {
    ChartDefinition::Direction direction;
    bool firstOnTop;
    const char* barDir;
    const char* categoryOrientation;
    const char* valueCrosses;
  } cases[] = {{ChartDefinition::Direction::Columns, false, "col", "minMax", "autoZero"},
               {ChartDefinition::Direction::Columns, true, "col", "minMax", "autoZero"},  // only bars turn
               {ChartDefinition::Direction::Bars, false, "bar", "minMax", "autoZero"},
               {ChartDefinition::Direction::Bars, true, "bar", "maxMin", "max"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.barDir);
    ChartDefinition chart = SmallChart("Data", c.direction);
    chart.firstCategoryOnTop = c.firstOnTop;
    pugi::xml_document doc;
    const QByteArray xml = ChartXml(chart);
    // The chart XML must be well formed before any of its nodes are looked at.
    ASSERT_TRUE(doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size())));
    pugi::xml_node plot = doc.child("c:chartSpace").child("c:chart").child("c:plotArea");
    pugi::xml_node bar = plot.child("c:barChart");
    EXPECT_STREQ(bar.child("c:barDir").attribute("val").value(), c.barDir);
    EXPECT_STREQ(plot.child("c:catAx").child("c:scaling").child("c:orientation").attribute("val").value(),
                 c.categoryOrientation);
    EXPECT_STREQ(plot.child("c:valAx").child("c:crosses").attribute("val").value(), c.valueCrosses);
    pugi::xml_node series = bar.child("c:ser");
    // The name, category and value formulas must match the reference strings given in SmallChart
    // exactly.
    EXPECT_STREQ(series.child("c:tx").child("c:strRef").child_value("c:f"), "Data!$B$1");
    EXPECT_STREQ(series.child("c:cat").child("c:strRef").child_value("c:f"), "Data!$A$2:$A$4");
    pugi::xml_node values = series.child("c:val").child("c:numRef");
    EXPECT_STREQ(values.child_value("c:f"), "Data!$B$2:$B$4");
    QStringList cached;
    for (pugi::xml_node pt = values.child("c:numCache").child("c:pt"); pt; pt = pt.next_sibling("c:pt"))
      cached << QString::fromUtf8(pt.child_value("c:v"));
    // The cached numbers are written as plain text without trailing zeros: 1000.5, -20, 3000.
    EXPECT_EQ(cached, QStringList({"1000.5", "-20", "3000"}));
    QStringList categories;
    for (pugi::xml_node pt = series.child("c:cat").child("c:strRef").child("c:strCache").child("c:pt"); pt;
         pt = pt.next_sibling("c:pt"))
      categories << QString::fromUtf8(pt.child_value("c:v"));
    EXPECT_EQ(categories, chart.categories);
    // Only the negative point is drawn in the negative colour.
    int coloured = 0;
    // Every data point override must be the one at index 1, the -20 value, and the count below
    // makes it the only one.
    for (pugi::xml_node point = series.child("c:dPt"); point; point = point.next_sibling("c:dPt")) {
      EXPECT_STREQ(point.child("c:idx").attribute("val").value(), "1");
      ++coloured;
    }
    EXPECT_EQ(coloured, 1);
    // The "&" in the title must come back unchanged. Since the document loaded, it was escaped
    // when written.
    EXPECT_STREQ(doc.child("c:chartSpace")
                     .child("c:chart")
                     .child("c:title")
                     .child("c:tx")
                     .child("c:rich")
                     .child("a:p")
                     .child("a:r")
                     .child_value("a:t"),
                 "Pay & allowances");
  }
}

// Removing the last value leaves 2 values against 3 categories. The error text must state the
// category count and name the series.
TEST(ChartParts, BadChartsAreRefusedWithAClearError) {
  Workbook workbook = Workbook::CreateNew(QStringLiteral("Data"));
  ChartDefinition chart = SmallChart("Data", ChartDefinition::Direction::Columns);
  chart.series[0].values.removeLast();
  try {
    ChartXml(chart);
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    EXPECT_TRUE(error.Text().contains(QStringLiteral("3 categories"))) << error.what();
    EXPECT_TRUE(error.Text().contains(QStringLiteral("Gross"))) << error.what();
  }
  // An area without room: nothing is added to the package.
  const QStringList before = workbook.Parts().PartNames();
  EXPECT_THROW(AddChart(workbook, 0, SmallChart("Data", ChartDefinition::Direction::Columns), {5, 3}, {5, 8}),
               OutputError);
  EXPECT_EQ(workbook.Parts().PartNames(), before);
}

QString WritePanesWorkbook(const QString& cell) {
  // A scratch folder per cell keeps the workbooks of the different cases apart.
  const QString path =
      tarno::test::ScratchFolder(QStringLiteral("panes-") + cell) + QStringLiteral("/panes.xlsx");
  Workbook workbook = Workbook::CreateNew(QStringLiteral("Sheet1"));
  Worksheet& sheet = workbook.Sheet(0);
  sheet.SetColumnWidth(QStringLiteral("B"), 20);
  sheet.SetText(QStringLiteral("B3"), QStringLiteral("x"));
  FreezePanes(sheet, QStringLiteral("B2"));  // replaced by the next call
  FreezePanes(sheet, cell);
  workbook.SaveAs(path);
  return path;
}

// The split counts the columns left of and the rows above the given cell. E9 gives xSplit 4 and
// ySplit 8; A5 has no column to its left, so it has no xSplit and the pane is bottomLeft; C1 gives
// xSplit 2 and topRight; A1 splits nothing, so no pane is written.
TEST(PageLayout, FrozenPanesSplitAboveAndLeftOfTheCell) {
  const struct {
    const char* cell;
    const char* xSplit;  // "" = none
    const char* ySplit;
    const char* activePane;  // "" = no pane at all
  } cases[] = {{"E9", "4", "8", "bottomRight"},
               {"A5", "", "4", "bottomLeft"},
               {"C1", "2", "", "topRight"},
               {"A1", "", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const QString path = WritePanesWorkbook(QLatin1String(c.cell));
    pugi::xml_document doc;
    LoadPart(doc, path, QStringLiteral("xl/worksheets/sheet1.xml"));
    pugi::xml_node view = doc.document_element().child("sheetViews").child("sheetView");
    pugi::xml_node pane = view.child("pane");
    // At most one pane must exist, which also shows that the B2 freeze was replaced rather than
    // kept. For A1 the pane node is null and its attributes read as "", so the empty expectations
    // below hold.
    EXPECT_EQ(view.select_nodes("pane").size(), std::string_view(c.activePane).empty() ? 0u : 1u);
    EXPECT_STREQ(pane.attribute("xSplit").value(), c.xSplit);
    EXPECT_STREQ(pane.attribute("ySplit").value(), c.ySplit);
    EXPECT_STREQ(pane.attribute("activePane").value(), c.activePane);
    if (pane) {
      EXPECT_STREQ(pane.attribute("state").value(), "frozen");
      EXPECT_STREQ(pane.attribute("topLeftCell").value(), c.cell);
      // The selection must refer to the same pane as activePane.
      EXPECT_STREQ(view.child("selection").attribute("pane").value(), c.activePane);
    }
  }
}

QString WriteLayoutWorkbook() {
  const QString path = tarno::test::ScratchFolder(QStringLiteral("page")) + QStringLiteral("/page.xlsx");
  Workbook workbook = Workbook::CreateNew(QStringLiteral("Sheet1"));
  Worksheet& sheet = workbook.Sheet(0);
  sheet.SetText(QStringLiteral("A10"), QStringLiteral("total"));
  sheet.SetColumnWidth(QStringLiteral("C"), 17.5);
  // Written in an order unlike the file's: footer before page setup before panes.
  SetFooter(sheet, FooterText(QStringLiteral("A&B Pte Ltd")), QString(), PageOfPages());
  // The checks below read this setup back as landscape, fitToWidth 1 and fitToHeight 0.
  SetPageSetup(sheet, PageSetup{true, 1, 0});
  FreezePanes(sheet, QStringLiteral("E9"));
  SetRowHeight(sheet, 8, 45);   // a new row before row 10
  SetRowHeight(sheet, 10, 20);  // the existing row
  workbook.AddSheet(QStringLiteral("My Sheet"));
  SetPrintTitles(workbook, 0, QStringLiteral("A:B"), QStringLiteral("1:1"));
  SetPrintTitles(workbook, 0, QStringLiteral("A:D"), QStringLiteral("8:8"));  // replaces the first
  SetPrintTitles(workbook, 1, QString(), QStringLiteral("4:4"));
  // Column widths can be read back before saving; a column never given a width reads as 0.
  EXPECT_EQ(ColumnWidth(sheet, QStringLiteral("C")), 17.5);
  EXPECT_EQ(ColumnWidth(sheet, QStringLiteral("D")), 0);
  workbook.SaveAs(path);
  return path;
}

TEST(PageLayout, PageSetupFooterTitlesAndRowHeightsWhereTheFormatWantsThem) {
  const QString path = WriteLayoutWorkbook();
  Workbook workbook = Workbook::Open(path);
  // Print titles are stored with absolute columns and rows, prefixed by the sheet name. The second
  // sheet's name is quoted, and a sheet with only title rows gets no column part.
  EXPECT_EQ(PrintTitles(workbook, 0), QStringLiteral("Sheet1!$A:$D,Sheet1!$8:$8"));
  EXPECT_EQ(PrintTitles(workbook, 1), QStringLiteral("'My Sheet'!$4:$4"));
  // Two defined names in all: the second call for sheet 0 replaced the first instead of adding
  // one.
  EXPECT_EQ(ReadPart(path, QStringLiteral("xl/workbook.xml")).count("_xlnm.Print_Titles"), 2);

  pugi::xml_document doc;
  LoadPart(doc, path, QStringLiteral("xl/worksheets/sheet1.xml"));
  pugi::xml_node root = doc.document_element();
  // The "&" in the left text is doubled, the empty middle argument adds no section, and the page
  // count is written after &R.
  EXPECT_STREQ(root.child("headerFooter").child_value("oddFooter"), "&LA&&B Pte Ltd&RPage &P of &N");
  EXPECT_STREQ(root.child("pageSetup").attribute("orientation").value(), "landscape");
  EXPECT_STREQ(root.child("pageSetup").attribute("fitToWidth").value(), "1");
  EXPECT_STREQ(root.child("pageSetup").attribute("fitToHeight").value(), "0");
  // The fit-to-page switch is written under sheetPr, not on pageSetup.
  EXPECT_STREQ(root.child("sheetPr").child("pageSetUpPr").attribute("fitToPage").value(), "1");
  QStringList rows;
  for (pugi::xml_node row = root.child("sheetData").child("row"); row; row = row.next_sibling("row"))
    rows << QStringLiteral("%1:%2").arg(row.attribute("r").value(), row.attribute("ht").value());
  // Rows come out in row order: row 8, created by SetRowHeight, sits before the existing row 10.
  EXPECT_EQ(rows, QStringList({"8:45", "10:20"}));
  EXPECT_EQ(workbook.Sheet(0).Value(QStringLiteral("A10")).toString(), QStringLiteral("total"));
}

TEST(ChartAndPageLayout, WrittenWorkbooksAreSchemaValid) {
  const QString schemas = tarno::test::OoxmlSchemaFolder();
  // Without a folder of OOXML schemas the check is skipped, not failed.
  if (schemas.isEmpty()) GTEST_SKIP() << tarno::test::kNoSchemaFolder;
  for (const QString& path :
       {WriteChartsWorkbook(), WriteLayoutWorkbook(), WritePanesWorkbook(QStringLiteral("E9")),
        WritePanesWorkbook(QStringLiteral("A5"))}) {
    SCOPED_TRACE(path.toStdString());
    const QStringList errors = tarno::test::OoxmlSchemaErrors(path, schemas);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  }
}

}  // namespace
}  // namespace tarno::xlsx
