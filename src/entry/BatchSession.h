// The library's interface for running without a screen. It performs the same start-up as the
// exported entry (connect, PAYPARA1 on the payroll year and the date format, the "OTCOMP" switch,
// the dialog's FormShow steps including the emptying of RPTRX), with the operator's choices taken
// from options instead of the dialog, and then runs one job.
//
// Order of calls: construct (start-up) -> one of Process / Report / Mapping -> destroy (teardown).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "run/RunChoices.h"

namespace tarno {

// CONTEXT of the command line.
struct BatchContext {
  QString databasePath;    // --db
  QString userId;          // --user
  int payYear = 0;         // --year
  int payMonth = 0;        // --month
  int reportFolderNo = 0;  // --folder
  QString companyTitle;    // --company
  QString condition1;      // --cond1
  QString condition2;      // --cond2
  QString reportsRoot;     // --reports-root ("" = default rule)
  QString templates;       // --templates ("" = default rule)
  // Where runs take turns (SQLite), the session holds the turn from its start-up to its end, so
  // that its run gives what a run alone gives. Off for the mapping form, which runs no report
  // and would keep other operators' runs waiting while it is open.
  bool holdRunTurn = true;
};

// What a run of `mode` ("XLS" or "rpt") with these choices needs and the start-up cannot see: the
// operator's employees (EMPSERV rows of the user id) and the kind's workbook template. Checked
// before a BatchSession starts up, because the start-up empties RPTRX: a refused command changes
// nothing. Throws ValidationError (DatabaseError when the database cannot be opened).
void CheckRunBeforeStartUp(const BatchContext& context, const RunChoices& choices, const QString& mode);

class BatchSession {
 public:
  explicit BatchSession(const BatchContext& context);
  ~BatchSession();

  // The Process button: RunReport("XLS"). Returns the files written.
  QStringList Process(const RunChoices& choices);
  // The Report button: RunReport("rpt"), then the costing report of the last period exported to
  // each file by its extension (.pdf .html .xlsx .png .txt). Returns the files written.
  QStringList Report(const RunChoices& choices, const QStringList& outFiles);
  // The allowance code mapping form, modal. It needs a screen; without a Qt application it makes one
  // for the length of the form, while a non-graphical one is refused.
  void Mapping();

  struct Private;

 private:
  std::unique_ptr<Private> d;
};

}  // namespace tarno
