// The CSV export of a data grid: a header line of the column titles (on request), then one line
// per record of the grid's dataset with the text of each column's field, in the module's 8-bit
// code page with CR LF line ends. The file is written in blocks beside its target and renamed into
// place at the end, so a failed or stopped export never leaves a partial file.
// A field text that a spreadsheet would run as a formula is written with a leading apostrophe;
// characters outside the code page are written as "?" and counted in one warning.
#pragma once

#include <QString>
#include <QStringList>

#include "outputs/GridColumns.h"

namespace tarno::outputs {

// headerFlag 1 writes the header line first; any other value writes data lines only.
// A null grid writes nothing. Rows are read from the dataset's current record on, as many as its
// record count (a forward-only dataset: to its end); errors while reading (a column naming a field
// the dataset lacks) propagate and leave the target as it was. A confirmed stop request (the
// progress step answering false) ends the export with an Error, the target left as it was.
// Date fields are written in dateFormat (a Qt date format: the module's short date format).
// Throws OutputError naming the file when it cannot be written.
void ExportGridToCsv(int headerFlag, const DataGrid* grid, const QString& path,
                     const QString& dateFormat = QStringLiteral("dd/MM/yyyy"));

// One CSV line from its items: a list of exactly one empty item gives `""`; otherwise the items
// joined by commas, each item that holds a space, a control character (1-31), a double quote or a
// comma enclosed in double quotes with its inner quotes doubled.
QString JoinCsvItems(const QStringList& items);

// A field text as the export writes it: a text that begins with "=", "+", "-", "@", a tab or a
// carriage return and is no plain number ("-12.5", "+3", "1e+20") gets a leading apostrophe, so
// that a spreadsheet opening the file shows it as text instead of evaluating it as a formula.
QString GuardedCsvText(const QString& text);

// A header item: empty for a title whose first six characters are exactly "BLANKX".
QString CsvHeaderItem(const QString& title);

// The text of one field as the export writes it: character fields without trailing blanks;
// numbers in general format (up to 15 significant digits, no grouping, no trailing zeros, '.');
// dates in dateFormat; null as an empty text. fieldIndex is the column's field in the dataset.
QString CsvFieldText(const db::Dataset& dataset, const GridColumn& column, int fieldIndex,
                     const QString& dateFormat);

}  // namespace tarno::outputs
