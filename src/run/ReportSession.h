// The report dialog's data components and its non-visual operations: FormShow's database steps,
// RunReport and the extraction that it drives. The Qt dialog owns one and so does the batch mode;
// neither the session nor the extraction includes a widget header.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "context/DataModule.h"
#include "costing/CostingReportData.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/TableLock.h"
#include "run/RunChoices.h"
#include "run/RunControls.h"

namespace tarno {

class ReportSession {
 public:
  // controls: the dialog, whose Process and Report buttons are disabled during a run; none for
  // runs without a screen.
  explicit ReportSession(TDataModule1& dataModule, RunControls* controls = nullptr);
  ~ReportSession();

  TDataModule1& DataModule() const { return m_dm; }

  // FormShow's database steps: P_HTRX, EXRATE, ALLOWNCE and CODE opened, RPTRX emptied and packed
  // under exclusive use. (The period lists are the dialog's own steps, see PeriodListOfYear.)
  // Where the engine allows it the report tables are the session's own from here on; elsewhere
  // the emptying waits for another operator's run in progress (see RunTurn.h).
  void FormShow();

  // Where runs take turns (SQLite): takes the turn for the rest of the session, so that no other
  // operator's run comes between FormShow's emptying of RPTRX and this session's run, whose report
  // would then hold that run's rows too. For sessions of one run (the batch jobs); a dialog left
  // open would keep every other operator waiting. Waits as a run does; nothing elsewhere.
  void HoldRunTurnForSession();

  // For sessions of one run (the batch jobs), called before FormShow: FormShow then only checks
  // that RPTRX can be had for exclusive use, and the emptying of RPTRX joins the run's transaction
  // of its rows, so that a run that fails or is killed leaves the previous run's rows in place.
  void EmptyReportRowsWithTheRun() { m_emptyRowsWithRun = true; }

  // The run driver: "XLS" produces the kind's output files, any other mode ends after the
  // extraction. The choices are copied when the run starts and read only from that copy.
  // Throws ValidationError("Invalid Period Range!") before anything changes, and whatever
  // CheckRunCanStart refuses.
  void RunReport(const QString& mode, const RunChoices& choices);

  // What a run needs before it changes any table or file: a forward range of real periods, a
  // listed report kind, an operator with employees (EMPSERV rows of the user id) and, in "XLS"
  // mode, the kind's workbook template, readable. Throws ValidationError naming what is missing.
  void CheckRunCanStart(const QString& mode, const RunChoices& choices) const;

  // The costing report of a "rpt" run, read from RPTRX before the run gave up its turn (where runs
  // take turns, the next operator's run may change RPTRX as soon as it has the turn). Empty after
  // it was taken and when the last run was of another mode or failed.
  std::optional<costing::CostingReportData> TakeCostingReportOfRun();

  // The choices of the running run, or of the last one.
  const RunChoices& Choices() const { return m_choices; }

  // The period being extracted; after a run the last period of the range.
  QString CurrentPeriod;

  // Declared before the data components, so that they are closed before the turn goes (the next
  // operator's start-up opens RPTRX for exclusive use as soon as it has the turn).
 private:
  db::TableLock m_sessionTurn;  // see HoldRunTurnForSession

 public:
  // Data components, named as the dialog's form names them.
  db::Table AdsTableHTRX;
  db::Table AdsTable_Exrate;
  db::Table AdsTableAllw;
  db::Table AdsTableCode;
  db::Table AdsTableP_htrx;
  db::Table AdsTableSFPara;
  db::Table AdsTablectr;
  db::Table AdsQueryTbl;
  db::Query AdsQueryRwHTRX;
  db::Query adsqryTemp;
  db::Query AdsReportExcel;
  db::Query AdsQueryp_Dtrxaw;
  db::Query AdsQueryOTHTRX;
  db::Query AdsQuerySFHTRX;
  db::Query AdsQueryNPL;
  db::Query AdsQueryABS;
  db::Query AdsQueryNH;
  db::Query AdsQueryRD;
  db::Query AdsQueryYTDEMPL;
  db::Query adsqryAW;
  db::Query AdsQuerySum;
  db::Query QueryRPT;

 private:
  // The mapped kinds, before the period loop: EXCELMAP rebuilt (its errors swallowed), the RP_HTRX
  // selection reopened, EXCELMAP reopened from its first row.
  void PrepareMappedRun(const QString& periodFrom, const QString& periodTo);
  // The mapped kinds, right after the period loop (both modes): RP_HTRX filled from the history.
  void FillReportHistory(const QString& periodFrom, const QString& periodTo);
  // The outputs of a workbook-mode run of a pivot kind: prepare, fill and save its output files.
  void ProduceOutputs(const QString& periodFrom, const QString& periodTo);
  // The same for the mapped kinds: mapped template, filled workbook, variance workbook (variance kind).
  void ProduceMappedOutputs(const QString& periodFrom, const QString& periodTo);

  TDataModule1& m_dm;
  RunControls* m_controls;          // may be null
  RunChoices m_choices;             // the running run's choices, fixed when it starts
  bool m_running = false;           // guards against a second run started inside a running one
  bool m_emptyRowsWithRun = false;  // see EmptyReportRowsWithTheRun
  bool m_emptyRowsPending = false;  // FormShow left the emptying of RPTRX to the next run
  db::TableLock m_runTurn;          // held by a running run where runs take turns (see RunTurn.h)
  std::optional<costing::CostingReportData> m_costingReportOfRun;
};

// The twelve periods of a payroll year, "CCYY01" to "CCYY12".
QStringList PeriodListOfYear(int payYear);

// The workbook template a run in `mode` reads from `templatesFolder`, or "" when it reads none
// (the costing mode, and the grid exported as CSV by kinds 0 to 7). Throws ValidationError when
// that template is missing or cannot be read.
QString RequireKindTemplate(const QString& mode, const RunChoices& choices, const QString& templatesFolder);

// Throws ValidationError naming the operator and the database when table EMPSERV has no row of
// the user id: such an operator has no employees to report.
void RequireOperatorEmployees(db::Connection& connection, const QString& userId);

}  // namespace tarno
