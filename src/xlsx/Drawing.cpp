// The drawing part with its anchors, and the links that tie a chart to a worksheet.
#include "xlsx/Drawing.h"

#include <cstring>

#include "base/Errors.h"
#include "xlsx/Package.h"
#include "xlsx/Relationships.h"
#include "xlsx/Workbook.h"
#include "xlsx/Worksheet.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {
constexpr const char* kSheetDrawingNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kChartNamespace = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The first free name of the pattern ("xl/charts/chart%1.xml") in the package.
QString FreePartName(const Package& package, const QString& pattern) {
  // Counts up from 1 until Contains finds no part of that name, so gaps are reused: with chart1
  // and chart3 present the result is chart2. Contains compares names case-insensitively.
  int number = 1;
  while (package.Contains(pattern.arg(number))) ++number;
  return pattern.arg(number);
}

// CellAddress counts rows and columns from 1, while the anchor counts them from 0. B3 (column 2,
// row 3) becomes col 1, row 2, with no offset into the cell.
void WriteCorner(pugi::xml_node anchor, const char* name, const CellAddress& cell) {
  pugi::xml_node corner = anchor.append_child(name);
  corner.append_child("xdr:col").text().set(cell.column - 1);
  corner.append_child("xdr:colOff").text().set(0);
  corner.append_child("xdr:row").text().set(cell.row - 1);
  corner.append_child("xdr:rowOff").text().set(0);
}

// The prefix the worksheet uses for the relationships namespace, declared as "r" when it has none.
QString RelationshipPrefix(pugi::xml_node root) {
  // Only the root's own attributes are searched. A worksheet that binds the relationships
  // namespace under another prefix keeps that prefix, so the drawing's id attribute still names
  // the same namespace.
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    if (std::strcmp(a.value(), kRelNamespace) == 0 && std::strncmp(a.name(), "xmlns:", 6) == 0)
      return QString::fromUtf8(a.name() + 6);
  }
  root.append_attribute("xmlns:r") = kRelNamespace;
  return QStringLiteral("r");
}

// The worksheet's drawing element, placed before the elements that follow it in the file format.
pugi::xml_node DrawingElement(pugi::xml_node root) {
  // A worksheet's children have a fixed order, and drawing precedes each of these. The new element
  // goes before the first one present, or last when none is.
  constexpr const char* kAfterDrawing[] = {"legacyDrawing",   "legacyDrawingHF", "drawingHF",
                                           "picture",         "oleObjects",      "controls",
                                           "webPublishItems", "tableParts",      "extLst"};
  for (const char* name : kAfterDrawing) {
    pugi::xml_node next = Child(root, name);
    if (next) return root.insert_child_before("drawing", next);
  }
  return root.append_child("drawing");
}

}  // namespace

QString AddChart(Workbook& workbook, int sheetIndex, const ChartDefinition& chart, const CellAddress& topLeft,
                 const CellAddress& bottomRight) {
  // The area must span at least one row and one column. For example, topLeft A1 with bottomRight
  // B2 covers exactly the cell A1.
  if (!topLeft.IsValid() || bottomRight.row <= topLeft.row || bottomRight.column <= topLeft.column)
    throw OutputError(QStringLiteral("The chart \"%1\" needs an area of cells below and right of %2.")
                          .arg(chart.title, topLeft.ToString()));
  Package& package = workbook.Parts();
  Worksheet& sheet = workbook.Sheet(sheetIndex);
  const QString sheetPart = workbook.SheetPartName(sheetIndex);

  // ChartXml is evaluated before SetData runs. A series without one value per category therefore
  // throws before the package changes.
  const QString chartPart = FreePartName(package, QStringLiteral("xl/charts/chart%1.xml"));
  package.SetData(chartPart, ChartXml(chart), media::kChart);

  // The sheet's drawing: the one it has, or a new part linked from the sheet.
  Relationships sheetRels = package.RelationshipsOf(sheetPart);
  QString drawingPart;
  const QVector<Relationship> drawings = sheetRels.OfType(reltype::kDrawing);
  // Only the first drawing relationship is used. Its target is relative to the sheet's folder and
  // is resolved here to a package part name.
  if (!drawings.isEmpty()) drawingPart = Relationships::ResolveTarget(sheetPart, drawings.first().target);
  pugi::xml_document drawing;
  // A drawing relationship whose target part is absent counts as no drawing, so a new part and a
  // new relationship are made.
  if (!drawingPart.isEmpty() && package.Contains(drawingPart)) {
    ParseXml(drawing, package.Data(drawingPart), drawingPart);
  } else {
    drawingPart = FreePartName(package, QStringLiteral("xl/drawings/drawing%1.xml"));
    pugi::xml_node root = drawing.append_child("xdr:wsDr");
    root.append_attribute("xmlns:xdr") = kSheetDrawingNamespace;
    root.append_attribute("xmlns:a") = kDrawingNamespace;
    // A new drawing needs two links: a relationship in the sheet's .rels, and a drawing element in
    // the sheet whose prefixed id names that relationship. MarkModified has the sheet written
    // again.
    const QString id =
        sheetRels.Add(reltype::kDrawing, Relationships::RelativeTarget(sheetPart, drawingPart));
    package.SetRelationshipsOf(sheetPart, sheetRels);
    pugi::xml_node sheetRoot = sheet.Document().document_element();
    const QString prefix = RelationshipPrefix(sheetRoot);
    pugi::xml_node element = DrawingElement(sheetRoot);
    SetAttribute(element, (prefix + QStringLiteral(":id")).toUtf8().constData(), id);
    sheet.MarkModified();
  }

  // Each chart gets its own relationship from the drawing. Its id is written into the c:chart
  // reference below.
  Relationships drawingRels = package.RelationshipsOf(drawingPart);
  const QString chartId =
      drawingRels.Add(reltype::kChart, Relationships::RelativeTarget(drawingPart, chartPart));
  package.SetRelationshipsOf(drawingPart, drawingRels);

  pugi::xml_node root = drawing.document_element();
  // Every child element of the root counts. With two anchors present, the new one is named Chart 3
  // and gets cNvPr id 4.
  int shapeId = 1;
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling()) ++shapeId;
  pugi::xml_node anchor = root.append_child("xdr:twoCellAnchor");
  anchor.append_attribute("editAs") = "oneCell";
  WriteCorner(anchor, "xdr:from", topLeft);
  WriteCorner(anchor, "xdr:to", bottomRight);
  pugi::xml_node frame = anchor.append_child("xdr:graphicFrame");
  frame.append_attribute("macro") = "";
  pugi::xml_node properties = frame.append_child("xdr:nvGraphicFramePr");
  pugi::xml_node shape = properties.append_child("xdr:cNvPr");
  SetAttribute(shape, "id", static_cast<long long>(shapeId + 1));
  SetAttribute(shape, "name", QStringLiteral("Chart %1").arg(shapeId));
  SetAttribute(shape, "descr", chart.title);
  properties.append_child("xdr:cNvGraphicFramePr");
  // Offset and extent stay zero. The two-cell anchor alone places and sizes the frame.
  pugi::xml_node transform = frame.append_child("xdr:xfrm");
  pugi::xml_node offset = transform.append_child("a:off");
  offset.append_attribute("x") = 0;
  offset.append_attribute("y") = 0;
  pugi::xml_node extent = transform.append_child("a:ext");
  extent.append_attribute("cx") = 0;
  extent.append_attribute("cy") = 0;
  pugi::xml_node data = frame.append_child("a:graphic").append_child("a:graphicData");
  data.append_attribute("uri") = kChartNamespace;
  pugi::xml_node reference = data.append_child("c:chart");
  // The c and r prefixes are declared on the reference itself, because a drawing root made here
  // declares only xdr and a.
  reference.append_attribute("xmlns:c") = kChartNamespace;
  reference.append_attribute("xmlns:r") = kRelNamespace;
  SetAttribute(reference, "r:id", chartId);
  anchor.append_child("xdr:clientData");

  package.SetData(drawingPart, SerializeXml(drawing), media::kDrawing);
  return chartPart;
}

}  // namespace tarno::xlsx
