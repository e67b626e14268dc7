// The reconciliation as CSV, for scripts that check the bridge: one table, one record per line,
// the first column saying what the record is ("people", "bridge", "cost centre", "employee"), so
// that a reader picks its lines by that column. Windows-1252 with CR LF line ends, texts that a
// spreadsheet would run as formulas guarded, as the grid's CSV export writes them; built beside its
// target and renamed into place when complete.
//
// Columns: Record, Line, Employee, Name, Department, Cost centre, then the figures: for "people" the
// count in Gross pay's place; for "bridge" the line's gross pay, employer CPF and total employer cost
// ("from total" and "to total" open and close each bridge); for "cost centre" the gross line of
// the centre in Cost centre; for "employee" the prior, current and change of each amount and the
// employee's gross lines, reasons, "review" and the dates note.
#pragma once

#include <QString>

#include "outputs/ReconciliationData.h"

namespace tarno::outputs {

// The file's name beside the variance workbook: "<MMM YY> Vs <MMM YY> Reconciliation.csv".
QString ReconciliationCsvName(const QString& periodFrom, const QString& periodTo);

// Writes the file; throws OutputError naming it when it cannot be written (the target is then left
// as it was).
void WriteReconciliationCsv(const Reconciliation& reconciliation, const QString& path);

// An amount as the CSV writes it: no grouping, '.', no trailing zeros ("1234.5", "0", "-12").
QString CsvAmountText(Currency value);

}  // namespace tarno::outputs
