// Sheet views, page setup, footers and print titles written into a worksheet's XML document and the
// workbook's defined names.
#include "xlsx/PageLayout.h"

#include <cstring>

#include "base/Errors.h"
#include "xlsx/CellReference.h"
#include "xlsx/Workbook.h"
#include "xlsx/Worksheet.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {

// The children of a worksheet in the order the file format requires.
constexpr const char* kWorksheetOrder[] = {"sheetPr",
                                           "dimension",
                                           "sheetViews",
                                           "sheetFormatPr",
                                           "cols",
                                           "sheetData",
                                           "sheetCalcPr",
                                           "sheetProtection",
                                           "protectedRanges",
                                           "scenarios",
                                           "autoFilter",
                                           "sortState",
                                           "dataConsolidate",
                                           "customSheetViews",
                                           "mergeCells",
                                           "phoneticPr",
                                           "conditionalFormatting",
                                           "dataValidations",
                                           "hyperlinks",
                                           "printOptions",
                                           "pageMargins",
                                           "pageSetup",
                                           "headerFooter",
                                           "rowBreaks",
                                           "colBreaks",
                                           "customProperties",
                                           "cellWatches",
                                           "ignoredErrors",
                                           "smartTags",
                                           "drawing",
                                           "legacyDrawing",
                                           "legacyDrawingHF",
                                           "drawingHF",
                                           "picture",
                                           "oleObjects",
                                           "controls",
                                           "webPublishItems",
                                           "tableParts",
                                           "extLst"};

// The worksheet's child element of that name, created in its place when absent.
pugi::xml_node SheetElement(Worksheet& sheet, const char* name) {
  // Returns the child if it already exists. Otherwise it walks kWorksheetOrder and, once past the
  // requested name, inserts before the first later sibling that is present. For example,
  // "pageSetup" on a sheet that has sheetData and headerFooter lands just before headerFooter. A
  // name that is not in the list, or that has no later sibling present, is appended at the end.
  pugi::xml_node root = sheet.Document().document_element();
  pugi::xml_node found = Child(root, name);
  if (found) return found;
  // Becomes true only after the requested name has been passed, so earlier siblings are never
  // chosen as the insertion point.
  bool later = false;
  for (const char* element : kWorksheetOrder) {
    if (later) {
      pugi::xml_node next = Child(root, element);
      if (next) return root.insert_child_before(name, next);
    }
    if (std::strcmp(element, name) == 0) later = true;
  }
  return root.append_child(name);
}

// A child in a fixed order of children: created before the first later sibling present.
pugi::xml_node OrderedChild(pugi::xml_node parent, const char* name,
                            std::initializer_list<const char*> order) {
  // Works the same way as SheetElement, but with a caller-supplied order, for the children of
  // elements such as sheetPr and headerFooter.
  pugi::xml_node found = Child(parent, name);
  if (found) return found;
  bool later = false;
  for (const char* element : order) {
    if (later) {
      pugi::xml_node next = Child(parent, element);
      if (next) return parent.insert_child_before(name, next);
    }
    if (std::strcmp(element, name) == 0) later = true;
  }
  return parent.append_child(name);
}

// Looks the name up afresh after each removal instead of stepping to the sibling of a removed
// node, so every match goes.
void RemoveChildren(pugi::xml_node parent, const char* name) {
  for (pugi::xml_node child = Child(parent, name); child; child = Child(parent, name))
    parent.remove_child(child);
}

// Quotes the name when any character is not a letter, a digit, '_' or '.'. Apostrophes inside are
// doubled, so "Bob's" becomes "'Bob''s'" and "Q1 Sales" becomes "'Q1 Sales'". A name made only of
// allowed characters is returned as it is.
QString QuotedSheetName(const QString& name) {
  for (const QChar c : name) {
    if (!c.isLetterOrNumber() && c != u'_' && c != u'.') {
      QString quoted = name;
      quoted.replace(u'\'', QStringLiteral("''"));
      return u'\'' + quoted + u'\'';
    }
  }
  return name;
}

// "A:D" -> "$A:$D", "8:8" -> "$8:$8".
QString AbsoluteSpan(const QString& span) {
  // Prefixes each end that lacks a '$'. "$A:D" becomes "$A:$D", and a single end such as "A"
  // becomes "$A".
  const QStringList ends = span.split(u':');
  QStringList absolute;
  for (const QString& end : ends) absolute << (end.startsWith(u'$') ? end : u'$' + end);
  return absolute.join(u':');
}

// The defined name for print titles. There is one per sheet, told apart by localSheetId.
constexpr const char* kPrintTitles = "_xlnm.Print_Titles";

}  // namespace

// topLeftCell is the first cell that scrolls: "B3" freezes one column and two rows, with
// activePane "bottomRight". "A1" removes any existing pane and selection and returns, which
// unfreezes the sheet. Only the first sheetView is touched; one is created with workbookViewId 0
// when absent.
void FreezePanes(Worksheet& sheet, const QString& topLeftCell) {
  const CellAddress at = RequireCellAddress(topLeftCell);
  pugi::xml_node views = SheetElement(sheet, "sheetViews");
  pugi::xml_node view = Child(views, "sheetView");
  if (!view) {
    view = views.append_child("sheetView");
    view.append_attribute("workbookViewId") = "0";
  }
  // Clearing first keeps repeated calls from stacking several panes or selections in the view.
  RemoveChildren(view, "pane");
  RemoveChildren(view, "selection");
  sheet.MarkModified();
  const int columns = at.column - 1;
  const int rows = at.row - 1;
  if (columns == 0 && rows == 0) return;
  // A freeze of rows only scrolls in the bottom-left pane, and a freeze of columns only in the
  // top-right pane.
  const char* activePane = columns > 0 && rows > 0 ? "bottomRight" : (rows > 0 ? "bottomLeft" : "topRight");
  // The pane goes first in the view, and the selection directly after it names the same active
  // pane.
  pugi::xml_node pane = view.prepend_child("pane");
  if (columns > 0) SetAttribute(pane, "xSplit", static_cast<long long>(columns));
  if (rows > 0) SetAttribute(pane, "ySplit", static_cast<long long>(rows));
  SetAttribute(pane, "topLeftCell", at.ToString());
  pane.append_attribute("activePane") = activePane;
  pane.append_attribute("state") = "frozen";
  pugi::xml_node selection = view.insert_child_after("selection", pane);
  selection.append_attribute("pane") = activePane;
  SetAttribute(selection, "activeCell", at.ToString());
  SetAttribute(selection, "sqref", at.ToString());
}

// Overwrites any earlier filter range. The element is created in its place in kWorksheetOrder when
// absent.
void SetAutoFilter(Worksheet& sheet, const QString& ref) {
  SetAttribute(SheetElement(sheet, "autoFilter"), "ref", ref);
  sheet.MarkModified();
}

// Finds the row by number, or creates it in row order. Rows without an "r" attribute count as one
// more than the row before and get that number written, but only rows up to the stopping point are
// numbered. With rows r=2, (none), r=7 and row 5 requested, the middle row becomes 3 and a new row
// 5 is inserted before row 7.
void SetRowHeight(Worksheet& sheet, int row, double points) {
  pugi::xml_node sheetData = Child(sheet.Document().document_element(), "sheetData");
  pugi::xml_node target;
  int implicitRow = 0;
  for (pugi::xml_node r = Child(sheetData, "row"); r; r = r.next_sibling()) {
    const int number = r.attribute("r") ? r.attribute("r").as_int() : implicitRow + 1;
    implicitRow = number;
    if (!r.attribute("r")) SetAttribute(r, "r", static_cast<long long>(number));
    if (number == row) {
      target = r;
      break;
    }
    // Rows are in ascending order, so the first higher number marks where the missing row belongs.
    if (number > row) {
      target = sheetData.insert_child_before("row", r);
      SetAttribute(target, "r", static_cast<long long>(row));
      break;
    }
  }
  if (!target) {
    target = sheetData.append_child("row");
    SetAttribute(target, "r", static_cast<long long>(row));
  }
  SetAttribute(target, "ht", QString::number(points));
  SetAttribute(target, "customHeight", QStringLiteral("1"));
  sheet.MarkModified();
}

// Returns the width of the first col range whose min..max covers the column. The result is 0 when
// no range covers it or the range has no width attribute.
double ColumnWidth(const Worksheet& sheet, const QString& columnLetters) {
  const int column = ColumnNumber(columnLetters);
  pugi::xml_node cols = Child(const_cast<Worksheet&>(sheet).Document().document_element(), "cols");
  for (pugi::xml_node col = Child(cols, "col"); col; col = col.next_sibling()) {
    if (column >= col.attribute("min").as_int() && column <= col.attribute("max").as_int())
      return col.attribute("width").as_double();
  }
  return 0;
}

// Fitting applies when either fit count is positive; scale is written only when not fitting and
// not 100. fitToPage is set in sheetPr/pageSetUpPr, which must follow tabColor and outlinePr.
void SetPageSetup(Worksheet& sheet, const PageSetup& setup) {
  const bool fit = setup.fitToWidth > 0 || setup.fitToHeight > 0;
  pugi::xml_node properties = SheetElement(sheet, "sheetPr");
  pugi::xml_node pageProperties =
      OrderedChild(properties, "pageSetUpPr", {"tabColor", "outlinePr", "pageSetUpPr"});
  SetAttribute(pageProperties, "fitToPage", fit ? QStringLiteral("1") : QStringLiteral("0"));

  pugi::xml_node margins = SheetElement(sheet, "pageMargins");
  const struct {
    const char* side;
    const char* inches;
  } kMargins[] = {{"left", "0.5"},   {"right", "0.5"},  {"top", "0.6"},
                  {"bottom", "0.7"}, {"header", "0.3"}, {"footer", "0.3"}};
  // Fills in only the margins that are missing, so margins already in the sheet are kept.
  for (const auto& m : kMargins) {
    if (!margins.attribute(m.side)) margins.append_attribute(m.side) = m.inches;
  }

  pugi::xml_node page = SheetElement(sheet, "pageSetup");
  // Every earlier pageSetup attribute is dropped, so nothing from a previous setup carries over.
  page.remove_attributes();
  SetAttribute(page, "paperSize", static_cast<long long>(setup.paperSize));
  if (fit) {
    SetAttribute(page, "fitToWidth", static_cast<long long>(setup.fitToWidth));
    SetAttribute(page, "fitToHeight", static_cast<long long>(setup.fitToHeight));
  } else if (setup.scale != 100) {
    SetAttribute(page, "scale", static_cast<long long>(setup.scale));
  }
  page.append_attribute("orientation") = setup.landscape ? "landscape" : "portrait";
  sheet.MarkModified();
}

// Uses the header/footer codes &P (current page) and &N (page count). Pass this result as is, not
// through FooterText, or the codes become literal text.
QString PageOfPages() {
  return QStringLiteral("Page &P of &N");
}

// Doubles each '&' so literal text is not read as a header/footer code: "R&D" becomes "R&&D".
QString FooterText(const QString& text) {
  QString escaped = text;
  escaped.replace(u'&', QStringLiteral("&&"));
  return escaped;
}

// Appends a manual break on every call without checking for an existing break at that row. Both
// counts are then recomputed from all brk children and prepended, count before manualBreakCount.
void AddRowBreak(Worksheet& sheet, int row) {
  pugi::xml_node breaks = SheetElement(sheet, "rowBreaks");
  pugi::xml_node brk = breaks.append_child("brk");
  brk.append_attribute("id").set_value(row);
  brk.append_attribute("max").set_value(16383);  // across every column
  brk.append_attribute("man").set_value(1);
  int count = 0;
  for (pugi::xml_node b = breaks.child("brk"); b; b = b.next_sibling("brk")) ++count;
  breaks.remove_attribute("count");
  breaks.remove_attribute("manualBreakCount");
  breaks.prepend_attribute("manualBreakCount").set_value(count);
  breaks.prepend_attribute("count").set_value(count);
  sheet.MarkModified();
}

// Builds "&L…&C…&R…" from the non-empty parts, so left "Report" with center PageOfPages() gives
// "&LReport&CPage &P of &N". An existing odd footer is removed first.
void SetFooter(Worksheet& sheet, const QString& left, const QString& center, const QString& right) {
  pugi::xml_node headerFooter = SheetElement(sheet, "headerFooter");
  RemoveChildren(headerFooter, "oddFooter");
  QString text;
  if (!left.isEmpty()) text += QStringLiteral("&L") + left;
  if (!center.isEmpty()) text += QStringLiteral("&C") + center;
  if (!right.isEmpty()) text += QStringLiteral("&R") + right;
  // When all three parts are empty, the sheet is left without an odd footer.
  if (text.isEmpty()) return;
  pugi::xml_node footer =
      OrderedChild(headerFooter, "oddFooter",
                   {"oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader", "firstFooter"});
  footer.text().set(text.toUtf8().constData());
  sheet.MarkModified();
}

// sheetIndex is zero-based; the error message shows it as one-based. Sheet "Q1 Sales" with columns
// "A:B" and rows "1:2" is stored as "'Q1 Sales'!$A:$B,'Q1 Sales'!$1:$2".
void SetPrintTitles(Workbook& workbook, int sheetIndex, const QString& columns, const QString& rows) {
  const QString sheetName = workbook.SheetName(sheetIndex);
  if (sheetName.isEmpty())
    throw OutputError(
        QStringLiteral("The workbook has no worksheet number %1 for print titles.").arg(sheetIndex + 1));
  const QString prefix = QuotedSheetName(sheetName) + u'!';
  QStringList parts;
  if (!columns.isEmpty()) parts << prefix + AbsoluteSpan(columns);
  if (!rows.isEmpty()) parts << prefix + AbsoluteSpan(rows);

  pugi::xml_node names = workbook.WorkbookElement("definedNames");
  for (pugi::xml_node n = Child(names, "definedName"); n;) {
    // The next sibling is taken before a possible removal, because the loop cannot step on from a
    // removed node.
    pugi::xml_node next = n.next_sibling();
    if (AttributeText(n, "name") == QLatin1String(kPrintTitles) &&
        n.attribute("localSheetId").as_int(-1) == sheetIndex)
      names.remove_child(n);
    n = next;
  }
  // With both spans empty, the call only clears the sheet's print titles.
  if (parts.isEmpty()) return;
  pugi::xml_node name = names.append_child("definedName");
  name.append_attribute("name") = kPrintTitles;
  SetAttribute(name, "localSheetId", static_cast<long long>(sheetIndex));
  name.text().set(parts.join(u',').toUtf8().constData());
}

// Returns the stored text of the sheet's print titles, or an empty string. as_int(-1) keeps names
// without localSheetId from matching any sheet.
QString PrintTitles(Workbook& workbook, int sheetIndex) {
  pugi::xml_node names = workbook.WorkbookElement("definedNames");
  for (pugi::xml_node n = Child(names, "definedName"); n; n = n.next_sibling()) {
    if (AttributeText(n, "name") == QLatin1String(kPrintTitles) &&
        n.attribute("localSheetId").as_int(-1) == sheetIndex)
      return Text(n.text().get());
  }
  return {};
}

}  // namespace tarno::xlsx
