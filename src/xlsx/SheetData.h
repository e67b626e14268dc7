// The positions of rows and cells inside a worksheet's <sheetData>: a row's number is its "r"
// attribute, else one after the row before it; a cell's column comes from its "r" address, else it
// is one after its left neighbour. Every walk over rows and cells numbers them this way.
#pragma once

#include <cstring>
#include <pugixml.hpp>

#include "xlsx/CellReference.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {

// True for an element of this local name, whatever its namespace prefix.
inline bool IsElement(const pugi::xml_node& node, const char* localName) {
  return node.type() == pugi::node_element && std::strcmp(LocalName(node), localName) == 0;
}

// The number of a <row>; previousRow is the number of the row before it (0 for the first).
inline int SheetRowNumber(const pugi::xml_node& row, int previousRow) {
  const pugi::xml_attribute r = row.attribute("r");
  return r ? r.as_int() : previousRow + 1;
}

// The column of a <c>; previousColumn is its left neighbour's (0 for a row's first cell).
inline int SheetCellColumn(const pugi::xml_node& cell, int previousColumn) {
  const char* ref = cell.attribute("r").value();
  return *ref ? ParseCellAddress(QString::fromLatin1(ref)).column : previousColumn + 1;
}

}  // namespace tarno::xlsx
