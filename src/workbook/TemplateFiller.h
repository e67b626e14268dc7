// Fills the named data range of a workbook template from a record set and saves the result:
// the row of "=qryAll_FIELD" cells becomes one row per record, "SUM" cells below it become column
// totals, "=StartDate" cells receive the title, pivot caches over the range are left to be rebuilt
// from the new rows when the workbook is opened. templates/README.md describes the template syntax.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "workbook/RecordSource.h"
#include "xlsx/CellReference.h"

namespace tarno::workbook {

// Records whose figures measure different things in the summed column (amounts, days, counts): a
// pivot table that has itemField on an axis shows the values of each of that field's items whose
// records are all of one kind in that kind's format, and states it in its definition so that a
// refreshing reader keeps it. The data rows keep the template's format: an office suite that
// rebuilds the pivot from the rows gives all its values the format of the column's cells.
struct FigureFormats {
  QString itemField;  // a field whose items each gather records of one kind, e.g. DESCRIPTION
  // The kind of the source's current record; empty: the data field's own format.
  std::function<QString(const RecordSource&)> kindOf;
  // The number format code of figures of a kind; whole: every figure so shown is a whole number.
  std::function<QString(const QString& kind, bool whole)> formatOf;
};

struct FillOptions {
  QString alias = QStringLiteral("qryAll");           // field references read "=" + alias + "_" + field
  QString rangeName = QStringLiteral("SourceRange");  // defined name of the data range
  QString activeSheet = QStringLiteral("Pivot");      // must exist; active sheet of the saved workbook
  QMap<QString, QString> parameters;                  // "StartDate" -> report title; names case-insensitive
  // Rows of the data sheet, the template's own rows included, beyond which the fill is refused
  // (before anything is written when the record source knows its count). Tests set a small one.
  qint64 maxSheetRows = xlsx::kMaxSheetRows;
  // The sentence that ends that refusal and says what to choose instead; empty: a general one.
  QString rowLimitAdvice;
  FigureFormats figureFormats;
  // The operator's stop request, asked between the steps after the records and while the
  // workbook is compressed; true ends the fill with tarno::StoppedError, the output untouched.
  // (The record source asks it between records itself.)
  std::function<bool()> stopRequested;
};

struct FillResult {
  qint64 rowsWritten = 0;  // data rows written, one per record
  QStringList warnings;    // e.g. a field reference the record set lacks (its cells stay empty), texts cut
  // The cells of each pivot table laid out over the new records, its sheet named (header rows
  // included), in the order the workbook's pivot caches list them.
  QList<xlsx::RangeAddress> pivotLocations;
};

// Fills templatePath's range from the records and saves the result as outputPath (written beside it
// and renamed into place). Throws tarno::OutputError for a missing or unreadable template, a template
// without the range name or the active sheet, more records than the sheet has rows for, and an
// output that cannot be written; the output file is then left as it was. A text longer than a cell
// holds is cut to kMaxCellText characters, with one warning for the whole fill.
FillResult FillTemplate(const QString& templatePath, const QString& outputPath, RecordSource& records,
                        const FillOptions& options);

// What FillTemplate needs of the template, checked before the records are made (a long report run
// must not end in a template error): the package opens and its parts pass the read checks, the
// range name names a range of one of its worksheets, the active sheet exists, and where the
// template has pivot caches, one of them reads the range (by its name, or by the range's cells).
// Throws tarno::OutputError naming the template and what is wrong.
void CheckTemplate(const QString& templatePath, const QString& rangeName, const QString& activeSheet);

}  // namespace tarno::workbook
