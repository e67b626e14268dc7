// A chart part ("xl/charts/chart1.xml"): a column or bar chart over cells of a worksheet. Each
// reference carries the values it pointed at when the chart was written, so that a reader that does
// not calculate draws the same chart as one that reads the cells.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tarno::xlsx {

struct ChartSeries {
  QString name;            // the legend's text
  QString nameRef;         // the cell holding it, "Chart!$B$3"; empty: the name is written as it is
  QString valuesRef;       // "Chart!$B$4:$B$9"
  QVector<double> values;  // what valuesRef holds, one per category
  QString color;           // fill as "RRGGBB"; empty: the reader's own colour
  // Drawn without fill or outline and left out of the legend: the invisible base that lifts the
  // bars of a stacked chart (a waterfall).
  bool hidden = false;
};

struct ChartDefinition {
  enum class Direction { Columns, Bars };  // vertical columns, or horizontal bars
  Direction direction = Direction::Columns;
  QString title;
  QString categoriesRef;   // "Chart!$A$4:$A$9"
  QStringList categories;  // what categoriesRef holds
  QVector<ChartSeries> series;
  QString valueFormat = QStringLiteral("#,##0");  // the value axis's labels
  bool legend = true;
  // Bars: the first category at the top (as the table above it reads) instead of at the bottom.
  bool firstCategoryOnTop = false;
  // Values below zero are filled in this colour ("RRGGBB"); empty: as the rest of their series.
  QString negativeColor;
  // The series stacked on each other in one bar per category, instead of side by side.
  bool stacked = false;
};

// The chart part's XML. Throws tarno::OutputError when a series has not one value per category.
QByteArray ChartXml(const ChartDefinition& chart);

}  // namespace tarno::xlsx
