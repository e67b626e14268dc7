// Puts a laid-out pivot table onto its worksheet as stored cells, so that a reader that does not
// refresh pivot tables shows the same figures as one that does: captions and labels in bold, values
// in the data field's number format, total lines set off by a rule, label and value columns wide
// enough for what they show, and the sheet's print area reaching over the table.
#pragma once

#include "xlsx/CellReference.h"
#include "xlsx/PivotShape.h"

namespace tarno::xlsx {
class Workbook;
}

namespace tarno::workbook {

// sheetIndex: the sheet that shows the table; previousLocation: the cells the template's table
// covered (cleared first; invalid for none); numberFormatId: the data field's number format, for the
// values whose cell states none of its own (PivotCell::numberFormatId).
void ShowPivotOnSheet(xlsx::Workbook& workbook, int sheetIndex, const xlsx::PivotRendering& layout,
                      const xlsx::RangeAddress& previousLocation, int numberFormatId);

}  // namespace tarno::workbook
