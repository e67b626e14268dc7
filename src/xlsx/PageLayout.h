// How a worksheet looks on screen and on paper: frozen panes, row heights, column widths read back,
// page setup (orientation, fitting, margins), the printed footer, and the rows and columns repeated
// on every printed page. Elements are placed in the worksheet in the order the file format
// requires, whatever the sheet already holds.
#pragma once

#include <QString>

namespace tarno::xlsx {

class Workbook;
class Worksheet;

// Freezes the rows above and the columns left of topLeftCell ("E9": rows 1-8 and columns A-D stay
// in view); "A1" removes the freeze.
void FreezePanes(Worksheet& sheet, const QString& topLeftCell);

// The autofilter over ref ("A3:AV4"): its first row holds the filter buttons.
void SetAutoFilter(Worksheet& sheet, const QString& ref);

// The row's height in points, kept as set (customHeight).
void SetRowHeight(Worksheet& sheet, int row, double points);

// The width the sheet gives the column (characters), or 0 when it sets none.
double ColumnWidth(const Worksheet& sheet, const QString& columnLetters);

struct PageSetup {
  bool landscape = true;
  // Pages across and down the sheet is shrunk to; 0 leaves that direction free. Both 0: no fitting.
  int fitToWidth = 0;
  int fitToHeight = 0;
  int paperSize = 9;  // A4
  int scale = 100;    // percent, when not fitting
};
void SetPageSetup(Worksheet& sheet, const PageSetup& setup);

// A page break below the row (1-based): the next row starts a new printed page.
void AddRowBreak(Worksheet& sheet, int row);

// The footer of every printed page: left, centre and right sections. Texts are taken literally
// ("&" is escaped); the right section may hold the page codes of PageOfPages().
void SetFooter(Worksheet& sheet, const QString& left, const QString& center, const QString& right);
// "Page N of M" as footer codes.
QString PageOfPages();
// A literal text as a header or footer section shows it ("A&B" -> "A&&B").
QString FooterText(const QString& text);

// Rows and columns repeated on every printed page of the sheet: columns such as "A:D" (empty for
// none) and rows such as "8:8" (empty for none).
void SetPrintTitles(Workbook& workbook, int sheetIndex, const QString& columns, const QString& rows);
// The formula of the sheet's print titles (without "="), empty when it has none.
QString PrintTitles(Workbook& workbook, int sheetIndex);

}  // namespace tarno::xlsx
