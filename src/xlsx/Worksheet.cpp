// Cells of one worksheet, read and written in its XML document. Rows and cells are kept in address
// order inside <sheetData>, as the schema requires; cells without an "r" attribute take the position
// after their left neighbour.
#include "xlsx/Worksheet.h"

#include <QLocale>
#include <cstring>

#include "base/Errors.h"
#include "xlsx/SharedStrings.h"
#include "xlsx/SheetData.h"
#include "xlsx/Styles.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {
// The sheet used when the part's XML is empty: a worksheet element with the main and relationships
// namespaces and one empty sheetData, the smallest document the methods below can work on.
constexpr const char* kMinimalSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheetData/></worksheet>)";

// Elements that precede sheetData in the schema's order; sheetViews and cols go before the first
// later one present.
pugi::xml_node InsertBeforeAny(pugi::xml_node root, const char* name,
                               std::initializer_list<const char*> later) {
  // The names are tried in the order given, not in document order, so callers list them in schema
  // order; the new element goes before the first one present, or is appended when none is.
  for (const char* l : later) {
    pugi::xml_node next = Child(root, l);
    if (next) return root.insert_child_before(name, next);
  }
  return root.append_child(name);
}

// 'g' with QLocale::FloatingPointShortest gives the shortest text that reads back as the same
// double, and QString::number always writes a point, e.g. 1234.5 gives "1234.5".
QString FormatNumber(double value) {
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
}  // namespace

Worksheet::Worksheet(const QString& name, const QByteArray& xml, SharedStrings& strings, Styles& styles)
    : m_name(name), m_strings(strings), m_styles(styles) {
  // An empty part gets the minimal sheet; a parse error names the sheet, e.g. "the worksheet
  // Data".
  ParseXml(m_doc, xml.isEmpty() ? QByteArray(kMinimalSheet) : xml,
           QStringLiteral("the worksheet %1").arg(name));
  // Every writing method appends to or inserts into sheetData, so a sheet without one gets it
  // here, placed before the first later element the sheet has.
  if (!Child(m_doc.document_element(), "sheetData")) {
    InsertBeforeAny(m_doc.document_element(), "sheetData",
                    {"sheetCalcPr", "sheetProtection", "mergeCells", "conditionalFormatting", "pageMargins",
                     "pageSetup"});
  }
}

Worksheet::~Worksheet() = default;

// Walks sheetData in document order, passing each row's number into the next so rows without "r"
// get one, and does the same for cells. Since rows and cells ascend, the first row or cell past
// the target means the cell is absent. It returns a null node then and never changes the document.
pugi::xml_node Worksheet::FindCell(const CellAddress& address) const {
  pugi::xml_node sheetData = Child(m_doc.document_element(), "sheetData");
  int implicitRow = 0;
  for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
    if (!IsElement(row, "row")) continue;
    const int r = implicitRow = SheetRowNumber(row, implicitRow);
    // Rows before the target are skipped; the first row beyond it ends the search.
    if (r < address.row) continue;
    if (r > address.row) return {};
    int implicitColumn = 0;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (!IsElement(cell, "c")) continue;
      const int column = implicitColumn = SheetCellColumn(cell, implicitColumn);
      if (column == address.column) return cell;
      if (column > address.column) return {};
    }
    return {};
  }
  return {};
}

// Returns the existing cell, or with create inserts one in order. Rows passed on the way, and
// cells passed in the target row, get an explicit "r", so their positions no longer depend on
// their neighbours.
pugi::xml_node Worksheet::CellNode(const CellAddress& address, bool create) {
  pugi::xml_node found = FindCell(address);
  if (found || !create) return found;
  pugi::xml_node sheetData = Child(m_doc.document_element(), "sheetData");
  pugi::xml_node row;
  int implicitRow = 0;
  for (pugi::xml_node r = sheetData.first_child(); r; r = r.next_sibling()) {
    if (!IsElement(r, "row")) continue;
    const int number = implicitRow = SheetRowNumber(r, implicitRow);
    // The number is written before the comparisons below, so the row at the insertion point is
    // numbered too.
    if (!r.attribute("r")) SetAttribute(r, "r", static_cast<long long>(number));
    if (number == address.row) {
      row = r;
      break;
    }
    if (number > address.row) {
      // The first row with a higher number marks the place: e.g. rows 2 and 7 with target 5 put
      // the new row before row 7.
      row = sheetData.insert_child_before("row", r);
      break;
    }
  }
  // No row at or beyond the target: the new row goes last.
  if (!row) row = sheetData.append_child("row");
  if (!row.attribute("r")) SetAttribute(row, "r", static_cast<long long>(address.row));
  row.remove_attribute("spans");  // a hint only; dropped rather than kept wrong

  pugi::xml_node before;
  int implicitColumn = 0;
  for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
    if (!IsElement(cell, "c")) continue;
    // Read before SheetCellColumn and the write below, since only cells that had no "r" get one.
    const bool numbered = *cell.attribute("r").value();
    const int column = implicitColumn = SheetCellColumn(cell, implicitColumn);
    if (!numbered) SetAttribute(cell, "r", CellAddress{address.row, column}.ToString());
    if (column > address.column) {
      before = cell;
      break;
    }
  }
  // New cells go before the first cell with a higher column, else at the end; e.g. cells A, D and
  // target B insert before D.
  pugi::xml_node cell = before ? row.insert_child_before("c", before) : row.append_child("c");
  SetAttribute(cell, "r", address.ToString());
  // A new cell takes the row's format, as a typed cell in a formatted row would.
  if (row.attribute("customFormat").as_bool() && row.attribute("s")) {
    cell.append_attribute("s") = row.attribute("s").value();
  }
  // Reported by IsModified.
  m_modified = true;
  return cell;
}

// Checks in this order: inline strings first (read from <is> whatever else the cell holds), then a
// formula without a cached value, then the "t" type of the cached value. Plain <t> texts and the
// <t> of each rich-text run <r> are joined into one text.
QVariant Worksheet::Value(const QString& cellRef) const {
  const pugi::xml_node cell = FindCell(RequireCellAddress(cellRef));
  if (!cell) return {};
  const std::string_view type = cell.attribute("t").value();
  const pugi::xml_node v = Child(cell, "v");
  const pugi::xml_node f = Child(cell, "f");
  if (type == "inlineStr") {
    QString text;
    const pugi::xml_node is = Child(cell, "is");
    for (pugi::xml_node part = is.first_child(); part; part = part.next_sibling()) {
      if (IsElement(part, "t")) text += Text(part.text().get());
      if (IsElement(part, "r")) text += Text(Child(part, "t").text().get());
    }
    return text;
  }
  // An absent cell and a cell with neither value nor formula read as null; a formula without a
  // cache reads as e.g. "=SUM(A1:A3)".
  if (!v) return f ? QVariant(u'=' + Text(f.text().get())) : QVariant();
  const QString raw = Text(v.text().get());
  // For shared strings, the value is an index into the workbook's strings, e.g. <v>3</v> reads
  // m_strings.At(3).
  if (type == "s") return m_strings.At(raw.toInt());
  if (type == "str" || type == "e") return raw;
  // Only "1" is true; any other text is false.
  if (type == "b") return raw == QStringLiteral("1");
  bool ok = false;
  const double number = raw.toDouble(&ok);
  // Type "n" or no type: the text is parsed as a double with a point; text that does not parse is
  // returned as it stands.
  return ok ? QVariant(number) : QVariant(raw);
}

// A missing cell or one without <f> yields a null node, whose text is empty, so this returns an
// empty string.
QString Worksheet::Formula(const QString& cellRef) const {
  const pugi::xml_node cell = FindCell(RequireCellAddress(cellRef));
  return Text(Child(cell, "f").text().get());
}

// A null node or missing "s" gives pugixml's default of 0, the workbook's default format.
int Worksheet::StyleIndex(const QString& cellRef) const {
  return FindCell(RequireCellAddress(cellRef)).attribute("s").as_int();
}

// Index 0 is the default format, so the attribute is removed rather than written as s="0".
void Worksheet::SetCellStyle(pugi::xml_node cell, int styleIndex) {
  if (styleIndex == 0) {
    cell.remove_attribute("s");
  } else {
    SetAttribute(cell, "s", static_cast<long long>(styleIndex));
  }
  m_modified = true;
}

namespace {
// Only the value, formula, inline text and their type go; "s" and any other attributes and
// children stay, which keeps the format.
void ClearContent(pugi::xml_node cell) {
  cell.remove_attribute("t");
  for (pugi::xml_node child = cell.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (IsElement(child, "v") || IsElement(child, "f") || IsElement(child, "is")) cell.remove_child(child);
    child = next;
  }
}
}  // namespace

// The text is always stored as a shared string; the index m_strings.Add returns is written as the
// cell's value.
void Worksheet::SetText(const QString& cellRef, const QString& text) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  ClearContent(cell);
  cell.append_attribute("t") = "s";
  // Counted before cutting, so TextsCut reflects every cut text; size counts UTF-16 code units.
  if (text.size() > kMaxCellText) ++m_textsCut;
  cell.append_child("v").text().set(std::to_string(m_strings.Add(CutToCellText(text))).c_str());
  m_modified = true;
}

// No "t" attribute is written, so the value reads as a number.
void Worksheet::SetNumber(const QString& cellRef, double value, const QString& numberFormat) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  ClearContent(cell);
  // FormatNumber yields only ASCII characters, so the Latin-1 conversion loses nothing.
  cell.append_child("v").text().set(FormatNumber(value).toLatin1().constData());
  if (!numberFormat.isEmpty())
    SetCellStyle(cell, m_styles.WithNumberFormat(cell.attribute("s").as_int(), numberFormat));
  m_modified = true;
}

// <f> is appended before <v>, the order the schema requires; with no "t", the cached value reads
// as a number.
void Worksheet::SetFormula(const QString& cellRef, const QString& formula, double cachedValue) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  ClearContent(cell);
  cell.append_child("f").text().set(formula.toUtf8().constData());
  cell.append_child("v").text().set(FormatNumber(cachedValue).toLatin1().constData());
  m_modified = true;
}

// Unlike the setters, a missing cell is not created.
void Worksheet::Clear(const QString& cellRef) {
  pugi::xml_node cell = FindCell(RequireCellAddress(cellRef));
  if (!cell) return;
  ClearContent(cell);
  m_modified = true;
}

// Each style setter creates the cell if needed, asks Styles for a format equal to the cell's
// present one with one property changed, and stores the returned index; an index of 0 removes "s".
void Worksheet::SetWrapText(const QString& cellRef, bool wrap) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  SetCellStyle(cell, m_styles.WithWrapText(cell.attribute("s").as_int(), wrap));
}

void Worksheet::AddBorders(const QString& cellRef, bool top, bool bottom, BorderStyle style) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  SetCellStyle(cell, m_styles.WithBorders(cell.attribute("s").as_int(), top, bottom, style));
}

void Worksheet::SetFont(const QString& cellRef, bool bold, double size) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  SetCellStyle(cell, m_styles.WithFont(cell.attribute("s").as_int(), bold, size));
}

void Worksheet::SetFontColour(const QString& cellRef, const QString& argb) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  SetCellStyle(cell, m_styles.WithFontColour(cell.attribute("s").as_int(), argb));
}

void Worksheet::SetFill(const QString& cellRef, const QString& argb) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  SetCellStyle(cell, m_styles.WithFill(cell.attribute("s").as_int(), argb));
}

void Worksheet::SetAlignment(const QString& cellRef, const QString& horizontal, const QString& vertical) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  SetCellStyle(cell, m_styles.WithAlignment(cell.attribute("s").as_int(), horizontal, vertical));
}

void Worksheet::SetHorizontalAlignment(const QString& cellRef, const QString& horizontal) {
  pugi::xml_node cell = CellNode(RequireCellAddress(cellRef), true);
  SetCellStyle(cell, m_styles.WithHorizontalAlignment(cell.attribute("s").as_int(), horizontal));
}

void Worksheet::SetColumnWidth(const QString& columnLetters, double width) {
  // A ColumnNumber of 0 means the letters do not form a column.
  const int column = ColumnNumber(columnLetters);
  if (column == 0) {
    throw OutputError(QStringLiteral("\"%1\" is not a column such as \"E\" or \"AA\".").arg(columnLetters));
  }
  pugi::xml_node root = m_doc.document_element();
  pugi::xml_node cols = Child(root, "cols");
  // The schema puts cols before sheetData, which the constructor ensures exists.
  if (!cols) cols = root.insert_child_before("cols", Child(root, "sheetData"));
  // Split a range that covers the column, so that the column gets an element of its own.
  pugi::xml_node target;
  pugi::xml_node insertBefore;
  // The col elements are taken to ascend by min. A range covering the column is split into up to
  // three: e.g. min=2 max=6 and column 4 leave copies for 2..3 and 5..6 around the original,
  // narrowed to 4..4.
  for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
    const int min = col.attribute("min").as_int();
    const int max = col.attribute("max").as_int();
    // No earlier range covered the column, and this one starts past it: the new element goes here.
    if (column < min) {
      insertBefore = col;
      break;
    }
    if (column > max) continue;
    if (min < column) {
      // The copies keep every attribute of the original, such as its width and style, so the rest
      // of the range looks as before.
      pugi::xml_node left = cols.insert_copy_before(col, col);
      SetAttribute(left, "max", static_cast<long long>(column - 1));
    }
    if (max > column) {
      pugi::xml_node right = cols.insert_copy_after(col, col);
      SetAttribute(right, "min", static_cast<long long>(column + 1));
    }
    SetAttribute(col, "min", static_cast<long long>(column));
    SetAttribute(col, "max", static_cast<long long>(column));
    target = col;
    break;
  }
  if (!target) {
    target = insertBefore ? cols.insert_child_before("col", insertBefore) : cols.append_child("col");
    SetAttribute(target, "min", static_cast<long long>(column));
    SetAttribute(target, "max", static_cast<long long>(column));
  }
  // Only the target element gets the new width; customWidth marks it as set rather than default.
  SetAttribute(target, "width", QString::number(width));
  SetAttribute(target, "customWidth", QStringLiteral("1"));
  m_modified = true;
}

void Worksheet::SetTabSelected(bool selected) {
  pugi::xml_node root = m_doc.document_element();
  pugi::xml_node views = Child(root, "sheetViews");
  if (!views) {
    // Deselecting a sheet that has no sheetViews changes nothing and creates nothing.
    if (!selected) return;
    views = InsertBeforeAny(root, "sheetViews", {"sheetFormatPr", "cols", "sheetData"});
  }
  pugi::xml_node view = Child(views, "sheetView");
  if (!view) {
    // workbookViewId is required on sheetView; 0 is the workbook's first view.
    view = views.append_child("sheetView");
    view.append_attribute("workbookViewId") = "0";
  }
  if (selected) {
    SetAttribute(view, "tabSelected", QStringLiteral("1"));
  } else {
    view.remove_attribute("tabSelected");
  }
  m_modified = true;
}

// The cells must be sorted ascending by row, then column. Row and cell cursors then only move
// forward, so the whole batch costs one pass over sheetData instead of one search per cell as in
// CellNode.
void Worksheet::WriteCells(const std::vector<CellWrite>& cells) {
  pugi::xml_node sheetData = Child(m_doc.document_element(), "sheetData");
  // Rows and cells are found with cursors that only move forward, since the cells come sorted.
  pugi::xml_node rowCursor = sheetData.first_child();
  int implicitRow = 0;
  pugi::xml_node row;
  int rowNumber = 0;
  pugi::xml_node cellCursor;
  for (const CellWrite& write : cells) {
    if (!row || write.address.row != rowNumber) {
      rowNumber = write.address.row;
      row = {};
      while (rowCursor) {
        if (!IsElement(rowCursor, "row")) {
          rowCursor = rowCursor.next_sibling();
          continue;
        }
        // Rows without "r" follow the previous row and get the number written, keeping later
        // lookups consistent.
        const int number = rowCursor.attribute("r") ? rowCursor.attribute("r").as_int() : implicitRow + 1;
        implicitRow = number;
        if (!rowCursor.attribute("r")) SetAttribute(rowCursor, "r", static_cast<long long>(number));
        if (number == rowNumber) {
          row = rowCursor;
          break;
        }
        if (number > rowNumber) {
          row = sheetData.insert_child_before("row", rowCursor);
          break;
        }
        rowCursor = rowCursor.next_sibling();
      }
      if (!row) row = sheetData.append_child("row");
      // The next write starts its search at this row, which now has an "r".
      rowCursor = row;
      if (!row.attribute("r")) SetAttribute(row, "r", static_cast<long long>(rowNumber));
      row.remove_attribute("spans");
      cellCursor = row.first_child();
    }
    pugi::xml_node cell;
    // Restarting at 0 is enough, because the cell cursor always sits on the row's first cell or on
    // the last cell written, which has an "r".
    int implicitColumn = 0;
    while (cellCursor) {
      if (!IsElement(cellCursor, "c")) {
        cellCursor = cellCursor.next_sibling();
        continue;
      }
      const char* ref = cellCursor.attribute("r").value();
      const int column = *ref ? ParseCellAddress(QString::fromLatin1(ref)).column : implicitColumn + 1;
      implicitColumn = column;
      if (!*ref) SetAttribute(cellCursor, "r", CellAddress{rowNumber, column}.ToString());
      if (column == write.address.column) {
        cell = cellCursor;
        break;
      }
      if (column > write.address.column) {
        cell = row.insert_child_before("c", cellCursor);
        SetAttribute(cell, "r", write.address.ToString());
        break;
      }
      cellCursor = cellCursor.next_sibling();
    }
    if (!cell) {
      cell = row.append_child("c");
      SetAttribute(cell, "r", write.address.ToString());
    }
    // The next write in the same row resumes here. A repeated address finds this cell again and
    // overwrites it, so the last write wins.
    cellCursor = cell;
    // Every child is removed, not only the value, and "s" is replaced by write.style, so the
    // cell's former format is not kept.
    for (pugi::xml_node child = cell.first_child(); child;) {
      pugi::xml_node next = child.next_sibling();
      cell.remove_child(child);
      child = next;
    }
    cell.remove_attribute("t");
    if (write.style != 0) {
      SetAttribute(cell, "s", static_cast<long long>(write.style));
    } else {
      cell.remove_attribute("s");
    }
    if (write.value.typeId() == QMetaType::QString) {
      cell.append_attribute("t") = "s";
      cell.append_child("v").text().set(std::to_string(m_strings.Add(write.value.toString())).c_str());
    } else if (!write.value.isNull() && write.value.isValid()) {
      cell.append_child("v").text().set(FormatNumber(write.value.toDouble()).toLatin1().constData());
    }
  }
  m_modified = true;
}

// The range is inclusive on both ends. No cells are created and no "r" attributes are added; cells
// keep their elements and formats.
void Worksheet::ClearRange(const CellAddress& first, const CellAddress& last) {
  pugi::xml_node sheetData = Child(m_doc.document_element(), "sheetData");
  int implicitRow = 0;
  for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
    if (!IsElement(row, "row")) continue;
    const int r = row.attribute("r") ? row.attribute("r").as_int() : implicitRow + 1;
    implicitRow = r;
    // Rows outside the range are skipped but the walk goes on to the end.
    if (r < first.row || r > last.row) continue;
    int implicitColumn = 0;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (!IsElement(cell, "c")) continue;
      const char* ref = cell.attribute("r").value();
      const int column = *ref ? ParseCellAddress(QString::fromLatin1(ref)).column : implicitColumn + 1;
      implicitColumn = column;
      if (column >= first.column && column <= last.column) ClearContent(cell);
    }
  }
  m_modified = true;
}

// Only rows holding at least one <c> count, so an empty, formatted row element does not. A cleared
// cell still counts, since its element stays.
int Worksheet::LastRow() const {
  int last = 0;
  int implicitRow = 0;
  for (pugi::xml_node row = Child(m_doc.document_element(), "sheetData").first_child(); row;
       row = row.next_sibling()) {
    if (!IsElement(row, "row")) continue;
    implicitRow = SheetRowNumber(row, implicitRow);
    if (Child(row, "c")) last = qMax(last, implicitRow);
  }
  return last;
}

// Takes the highest column over all rows, e.g. cells A1 and C2 give 3.
int Worksheet::LastColumn() const {
  int last = 0;
  for (pugi::xml_node row = Child(m_doc.document_element(), "sheetData").first_child(); row;
       row = row.next_sibling()) {
    int implicitColumn = 0;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (!IsElement(cell, "c")) continue;
      implicitColumn = SheetCellColumn(cell, implicitColumn);
      last = qMax(last, implicitColumn);
    }
  }
  return last;
}

QByteArray Worksheet::ToXml() const {
  return SerializeXml(m_doc);
}

}  // namespace tarno::xlsx
