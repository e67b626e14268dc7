// Writing the chart part: chartSpace, one bar chart (columns or bars, clustered) with a category and
// a value axis, title and legend; the elements in the order the file format requires.
#include "xlsx/Chart.h"

#include <QLocale>

#include "base/Errors.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {
constexpr const char* kChartNamespace = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr const char* kDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The bar chart names its axes by these ids, and each axis names the other through crossAx, so
// every use of an id must agree with the others.
constexpr int kCategoryAxisId = 50010;
constexpr int kValueAxisId = 50020;

// Most chart settings sit in a "val" attribute. These overloads append the element and set its
// value in one step, returning the node for further children.
pugi::xml_node Valued(pugi::xml_node parent, const char* name, const QString& value) {
  pugi::xml_node node = parent.append_child(name);
  SetAttribute(node, "val", value);
  return node;
}

pugi::xml_node Valued(pugi::xml_node parent, const char* name, long long value) {
  pugi::xml_node node = parent.append_child(name);
  SetAttribute(node, "val", value);
  return node;
}

// Shortest text that reads back to the same double, with '.' whatever the locale: 0.1 is written
// "0.1", not "0.1000000000000000055".
QString Number(double value) {
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The colour is expected as hex RGB digits, which are written upper-cased.
void SolidFill(pugi::xml_node spPr, const QString& color) {
  Valued(spPr.append_child("a:solidFill"), "a:srgbClr", color.toUpper());
}

// Rich text of a title, in the given size (hundredths of a point) and weight.
void RichText(pugi::xml_node parent, const QString& text, int size, bool bold) {
  // Size and weight are set twice: on the paragraph's default run properties and on the run
  // itself.
  pugi::xml_node rich = parent.append_child("c:tx").append_child("c:rich");
  rich.append_child("a:bodyPr");
  rich.append_child("a:lstStyle");
  pugi::xml_node paragraph = rich.append_child("a:p");
  pugi::xml_node defaults = paragraph.append_child("a:pPr").append_child("a:defRPr");
  SetAttribute(defaults, "sz", static_cast<long long>(size));
  SetAttribute(defaults, "b", bold ? QStringLiteral("1") : QStringLiteral("0"));
  pugi::xml_node run = paragraph.append_child("a:r");
  pugi::xml_node properties = run.append_child("a:rPr");
  properties.append_attribute("lang") = "en-GB";
  SetAttribute(properties, "sz", static_cast<long long>(size));
  SetAttribute(properties, "b", bold ? QStringLiteral("1") : QStringLiteral("0"));
  run.append_child("a:t").text().set(text.toUtf8().constData());
}

// The text properties of an axis's labels: their size.
void LabelSize(pugi::xml_node axis, int size) {
  // The paragraph's defaults carry the label size. The endParaRPr is appended to the same
  // paragraph afterwards, so it comes after pPr.
  pugi::xml_node text = axis.append_child("c:txPr");
  text.append_child("a:bodyPr");
  text.append_child("a:lstStyle");
  pugi::xml_node defaults = text.append_child("a:p").append_child("a:pPr").append_child("a:defRPr");
  SetAttribute(defaults, "sz", static_cast<long long>(size));
  text.child("a:p").append_child("a:endParaRPr").append_attribute("lang") = "en-GB";
}

// The reference formula is followed by a cached copy of its texts, with ptCount equal to the
// number of texts and 0-based idx values.
void StringReference(pugi::xml_node parent, const QString& ref, const QStringList& texts) {
  pugi::xml_node strRef = parent.append_child("c:strRef");
  strRef.append_child("c:f").text().set(ref.toUtf8().constData());
  pugi::xml_node cache = strRef.append_child("c:strCache");
  Valued(cache, "c:ptCount", static_cast<long long>(texts.size()));
  for (int i = 0; i < texts.size(); ++i) {
    pugi::xml_node point = cache.append_child("c:pt");
    SetAttribute(point, "idx", static_cast<long long>(i));
    point.append_child("c:v").text().set(texts[i].toUtf8().constData());
  }
}

// Elements are appended in the order the file format fixes for a bar series: idx, order, tx, spPr,
// invertIfNegative, dPt, cat, val.
void WriteSeries(pugi::xml_node barChart, const ChartDefinition& chart, int index) {
  const ChartSeries& series = chart.series[index];
  pugi::xml_node ser = barChart.append_child("c:ser");
  // idx and order are both the series' position, so series are drawn and listed in the order of
  // chart.series.
  Valued(ser, "c:idx", static_cast<long long>(index));
  Valued(ser, "c:order", static_cast<long long>(index));
  // With a nameRef the name is read from that cell, and chart.name is kept as its cached text.
  // Without one, the name is a literal.
  if (!series.nameRef.isEmpty()) {
    StringReference(ser.append_child("c:tx"), series.nameRef, {series.name});
  } else {
    ser.append_child("c:tx").append_child("c:v").text().set(series.name.toUtf8().constData());
  }
  // A hidden series keeps its place, and its share of a stacked bar, but gets no fill and no
  // outline. Its legend entry is removed when the legend is written.
  if (series.hidden) {
    pugi::xml_node spPr = ser.append_child("c:spPr");
    spPr.append_child("a:noFill");
    spPr.append_child("a:ln").append_child("a:noFill");
  } else if (!series.color.isEmpty()) {
    SolidFill(ser.append_child("c:spPr"), series.color);
  }
  Valued(ser, "c:invertIfNegative", 0LL);
  // Only values below zero get a dPt that overrides the fill; zero counts as not negative. The idx
  // is the point's position in the values.
  if (!chart.negativeColor.isEmpty()) {
    for (int i = 0; i < series.values.size(); ++i) {
      if (series.values[i] >= 0) continue;
      pugi::xml_node point = ser.append_child("c:dPt");
      Valued(point, "c:idx", static_cast<long long>(i));
      Valued(point, "c:invertIfNegative", 0LL);
      Valued(point, "c:bubble3D", 0LL);
      SolidFill(point.append_child("c:spPr"), chart.negativeColor);
    }
  }
  // Every series repeats the same categories reference and cache.
  StringReference(ser.append_child("c:cat"), chart.categoriesRef, chart.categories);
  pugi::xml_node numRef = ser.append_child("c:val").append_child("c:numRef");
  numRef.append_child("c:f").text().set(series.valuesRef.toUtf8().constData());
  pugi::xml_node cache = numRef.append_child("c:numCache");
  // The cache format is fixed at two decimals. The value axis labels use chart.valueFormat
  // instead, with sourceLinked 0.
  cache.append_child("c:formatCode").text().set("#,##0.00");
  Valued(cache, "c:ptCount", static_cast<long long>(series.values.size()));
  for (int i = 0; i < series.values.size(); ++i) {
    pugi::xml_node point = cache.append_child("c:pt");
    SetAttribute(point, "idx", static_cast<long long>(i));
    // Number yields only digits, sign, '.' and exponent characters, so the Latin-1 conversion
    // loses nothing.
    point.append_child("c:v").text().set(Number(series.values[i]).toLatin1().constData());
  }
}

}  // namespace

QByteArray ChartXml(const ChartDefinition& chart) {
  // Every series must have one value per category, or the whole chart is refused before any XML is
  // built. For example, 3 categories and a series of 2 values throws. A chart with no series
  // passes and gets a barChart without any ser element.
  for (const ChartSeries& series : chart.series) {
    if (series.values.size() != chart.categories.size())
      throw OutputError(
          QStringLiteral("The chart \"%1\" has %2 categories but its series \"%3\" has %4 values.")
              .arg(chart.title)
              .arg(chart.categories.size())
              .arg(series.name)
              .arg(series.values.size()));
  }
  const bool bars = chart.direction == ChartDefinition::Direction::Bars;
  // Reversal applies only to horizontal bars. There the category axis runs from the bottom up, so
  // maxMin puts the first category on top. For columns, firstCategoryOnTop is ignored.
  const bool reversed = bars && chart.firstCategoryOnTop;

  pugi::xml_document doc;
  pugi::xml_node space = doc.append_child("c:chartSpace");
  space.append_attribute("xmlns:c") = kChartNamespace;
  space.append_attribute("xmlns:a") = kDrawingNamespace;
  space.append_attribute("xmlns:r") = kRelNamespace;
  Valued(space, "c:roundedCorners", 0LL);
  pugi::xml_node root = space.append_child("c:chart");
  if (!chart.title.isEmpty()) {
    pugi::xml_node title = root.append_child("c:title");
    RichText(title, chart.title, 1200, true);
    Valued(title, "c:overlay", 0LL);
  }
  // With no title, autoTitleDeleted is 1, so a reader does not put in a title of its own.
  Valued(root, "c:autoTitleDeleted", chart.title.isEmpty() ? 1LL : 0LL);
  pugi::xml_node plot = root.append_child("c:plotArea");
  plot.append_child("c:layout");
  pugi::xml_node barChart = plot.append_child("c:barChart");
  Valued(barChart, "c:barDir", bars ? QStringLiteral("bar") : QStringLiteral("col"));
  Valued(barChart, "c:grouping", chart.stacked ? QStringLiteral("stacked") : QStringLiteral("clustered"));
  Valued(barChart, "c:varyColors", 0LL);
  for (int i = 0; i < chart.series.size(); ++i) WriteSeries(barChart, chart, i);
  // The gap between bars, as a percentage of a bar's width, is 80 between clusters of several
  // series and 60 between single bars.
  Valued(barChart, "c:gapWidth", chart.series.size() > 1 ? 80LL : 60LL);
  // Stacked series share one bar: they must overlap whole.
  if (chart.stacked) Valued(barChart, "c:overlap", 100LL);
  Valued(barChart, "c:axId", static_cast<long long>(kCategoryAxisId));
  Valued(barChart, "c:axId", static_cast<long long>(kValueAxisId));

  pugi::xml_node categoryAxis = plot.append_child("c:catAx");
  Valued(categoryAxis, "c:axId", static_cast<long long>(kCategoryAxisId));
  Valued(categoryAxis.append_child("c:scaling"), "c:orientation",
         reversed ? QStringLiteral("maxMin") : QStringLiteral("minMax"));
  Valued(categoryAxis, "c:delete", 0LL);
  // Horizontal bars put the category axis on the left and the value axis at the bottom; columns
  // swap them.
  Valued(categoryAxis, "c:axPos", bars ? QStringLiteral("l") : QStringLiteral("b"));
  Valued(categoryAxis, "c:majorTickMark", QStringLiteral("none"));
  Valued(categoryAxis, "c:minorTickMark", QStringLiteral("none"));
  // Bars below zero would run over labels written beside the axis: bar labels sit at the low end.
  Valued(categoryAxis, "c:tickLblPos", bars ? QStringLiteral("low") : QStringLiteral("nextTo"));
  LabelSize(categoryAxis, 900);
  Valued(categoryAxis, "c:crossAx", static_cast<long long>(kValueAxisId));
  Valued(categoryAxis, "c:crosses", QStringLiteral("autoZero"));
  Valued(categoryAxis, "c:auto", 1LL);
  Valued(categoryAxis, "c:lblAlgn", QStringLiteral("ctr"));
  Valued(categoryAxis, "c:lblOffset", 100LL);
  Valued(categoryAxis, "c:noMultiLvlLbl", 0LL);

  pugi::xml_node valueAxis = plot.append_child("c:valAx");
  Valued(valueAxis, "c:axId", static_cast<long long>(kValueAxisId));
  Valued(valueAxis.append_child("c:scaling"), "c:orientation", QStringLiteral("minMax"));
  Valued(valueAxis, "c:delete", 0LL);
  Valued(valueAxis, "c:axPos", bars ? QStringLiteral("b") : QStringLiteral("l"));
  valueAxis.append_child("c:majorGridlines");
  pugi::xml_node format = valueAxis.append_child("c:numFmt");
  SetAttribute(format, "formatCode", chart.valueFormat);
  format.append_attribute("sourceLinked") = "0";
  Valued(valueAxis, "c:majorTickMark", QStringLiteral("out"));
  Valued(valueAxis, "c:minorTickMark", QStringLiteral("none"));
  Valued(valueAxis, "c:tickLblPos", QStringLiteral("nextTo"));
  LabelSize(valueAxis, 900);
  Valued(valueAxis, "c:crossAx", static_cast<long long>(kCategoryAxisId));
  // With the categories reversed, the value axis crosses at the last one, which is then at the bottom.
  Valued(valueAxis, "c:crosses", reversed ? QStringLiteral("max") : QStringLiteral("autoZero"));
  Valued(valueAxis, "c:crossBetween", QStringLiteral("between"));

  // The legend sits at the bottom. Entries of hidden series are deleted by index, which matches
  // the c:idx written for each series.
  if (chart.legend) {
    pugi::xml_node legend = root.append_child("c:legend");
    Valued(legend, "c:legendPos", QStringLiteral("b"));
    for (int i = 0; i < chart.series.size(); ++i) {
      if (!chart.series[i].hidden) continue;
      pugi::xml_node entry = legend.append_child("c:legendEntry");
      Valued(entry, "c:idx", static_cast<long long>(i));
      Valued(entry, "c:delete", 1LL);
    }
    Valued(legend, "c:overlay", 0LL);
  }
  // Only visible cells are plotted, and empty cells leave gaps rather than counting as zero.
  Valued(root, "c:plotVisOnly", 1LL);
  Valued(root, "c:dispBlanksAs", QStringLiteral("gap"));
  return SerializeXml(doc);
}

}  // namespace tarno::xlsx
