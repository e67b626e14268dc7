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
#include "run/RunRequest.h"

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

// The request of a run of `mode` with these choices for the context's operator, its template in
// the context's templates folder (--templates, else the default rule). Throws ValidationError as
// MakeRunRequest does.
RunRequest BatchRunRequest(const BatchContext& context, RunMode mode, const RunChoices& choices);

// What the request's run needs and the start-up cannot see: the operator's employees (EMPSERV rows
// of the user id) and the kind's workbook template. Checked before a BatchSession starts up,
// because the start-up empties RPTRX: a refused command changes nothing. Throws ValidationError
// (DatabaseError when the database cannot be opened).
void CheckRunBeforeStartUp(const BatchContext& context, const RunRequest& request);

class BatchSession {
 public:
  explicit BatchSession(const BatchContext& context);
  ~BatchSession();

  // The request of a run of `mode` with these choices, for this session's context.
  RunRequest Request(RunMode mode, const RunChoices& choices) const;
  // The Process button: a workbook-mode run. Returns the files written.
  QStringList Process(const RunRequest& request);
  // The Report button: a costing-mode run, then the costing report of the last period exported to
  // each file by its extension (.pdf .html .xlsx .png .txt). Returns the files written.
  QStringList Report(const RunRequest& request, const QStringList& outFiles);
  // The allowance code mapping form, modal. It needs a screen; without a Qt application it makes one
  // for the length of the form, while a non-graphical one is refused.
  void Mapping();

  struct Private;

 private:
  std::unique_ptr<Private> d;
};

}  // namespace tarno
