// Fills the named data range of a workbook template from a record set and saves the result:
// the row of "=qryAll_FIELD" cells becomes one row per record, "SUM" cells below it become column
// totals, "=StartDate" cells receive the title, pivot caches over the range are left to be rebuilt
// from the new rows when the workbook is opened. templates/README.md describes the template syntax.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "xlsx/CellReference.h"
#include "xlsx/RecordSource.h"

namespace tarno::xlsx {

struct FillOptions {
  QString alias = QStringLiteral("qryAll");           // field references read "=" + alias + "_" + field
  QString rangeName = QStringLiteral("SourceRange");  // defined name of the data range
  QString activeSheet = QStringLiteral("Pivot");      // must exist; active sheet of the saved workbook
  QMap<QString, QString> parameters;                  // "StartDate" -> report title; names case-insensitive
  // Rows of the data sheet, the template's own rows included, beyond which the fill is refused
  // (before anything is written when the record source knows its count). Tests set a small one.
  qint64 maxSheetRows = kMaxSheetRows;
  // The sentence that ends that refusal and says what to choose instead; empty: a general one.
  QString rowLimitAdvice;
  // The operator's stop request, asked between the steps after the records and while the
  // workbook is compressed; true ends the fill with tarno::StoppedError, the output untouched.
  // (The record source asks it between records itself.)
  std::function<bool()> stopRequested;
};

struct FillResult {
  qint64 rowsWritten = 0;  // data rows written, one per record
  QStringList warnings;    // e.g. a field reference the record set lacks (its cells stay empty), texts cut
};

// Fills templatePath's range from the records and saves the result as outputPath (written beside it
// and renamed into place). Throws tarno::OutputError for a missing or unreadable template, a template
// without the range name or the active sheet, more records than the sheet has rows for, and an
// output that cannot be written; the output file is then left as it was. A text longer than a cell
// holds is cut to kMaxCellText characters, with one warning for the whole fill.
FillResult FillTemplate(const QString& templatePath, const QString& outputPath, RecordSource& records,
                        const FillOptions& options);

}  // namespace tarno::xlsx
