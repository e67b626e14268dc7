// A worksheet's drawing part ("xl/drawings/drawing1.xml"): the shapes that float over its cells,
// here charts, each anchored to the cells it covers. AddChart writes the chart part, the drawing
// part (created with the first chart of a sheet), the relationships worksheet -> drawing -> chart,
// their media types, and the worksheet's reference to its drawing.
#pragma once

#include <QString>

#include "xlsx/CellReference.h"
#include "xlsx/Chart.h"

namespace tarno::xlsx {

class Workbook;

// Places the chart over the cells from topLeft up to (not including) bottomRight of the sheet.
// Returns the chart's part name ("xl/charts/chart1.xml").
QString AddChart(Workbook& workbook, int sheetIndex, const ChartDefinition& chart, const CellAddress& topLeft,
                 const CellAddress& bottomRight);

}  // namespace tarno::xlsx
