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
#include "run/RunControls.h"
#include "run/RunRequest.h"

namespace tarno {

namespace extraction {
class PeriodExtraction;
}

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

  // The run driver: a workbook-mode run produces the kind's output files, a costing-mode run
  // reads the costing report of the range's last period. Throws whatever CheckRunCanStart refuses,
  // before anything changes; the result says what the run wrote.
  RunResult RunReport(const RunRequest& request);

  // What a run needs before it changes any table or file, beyond its request's own checks: no run
  // in progress, a listed report kind in workbook mode, extra conditions that stay inside their
  // parentheses, an operator with employees (EMPSERV rows of the user id) and, in workbook mode,
  // the kind's workbook template, readable. Throws ValidationError naming what is missing.
  void CheckRunCanStart(const RunRequest& request) const;

  // The statements the last run's extraction composed on the session's queries: the summary
  // statement and the overtime detail statement.
  QStringList SummaryStatementOfRun() { return AdsQueryRwHTRX.SQL(); }
  QStringList OvertimeStatementOfRun() { return AdsQueryOTHTRX.SQL(); }

 private:
  // Declared before the data components, so that they are closed before the turn goes (the next
  // operator's start-up opens RPTRX for exclusive use as soon as it has the turn).
  db::TableLock m_sessionTurn;  // see HoldRunTurnForSession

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

  // The run's steps, in order (RunReport.cpp).
  void BeginRun(const RunRequest& request);
  void EndRun();
  // The host's extra conditions and the range's history against the master tables, before
  // anything changes.
  void CheckHistory();
  // What the kind clears before the extraction, then the mapped kinds' map and selection.
  void ClearKindHistory();
  void DeleteRange(const char* table);
  // Runs a statement that deletes rows, ended by the operator's stop request like a long read
  // (a StoppedError naming the run's first period): the deletes of a large range take seconds.
  void ExecUntilStopped(db::Query& query);
  // The extraction and the writing of its rows, one transaction with the clearing of RPTRX.
  // Returns false when the range had no history.
  bool ExtractReportRows();
  void OpenReportTable();
  void ExtractPeriods(extraction::PeriodExtraction& extraction);
  void WriteReportRows(extraction::PeriodExtraction& extraction);
  // After the rows: RP_HTRX of the mapped kinds, then the outputs of the run's mode.
  void FinishRun(bool historyFound);
  // Records a written file in the run's result and offers it to the operator.
  void RecordAndOffer(const QString& path);

  // The mapped kinds, before the period loop: EXCELMAP rebuilt (its errors swallowed), the RP_HTRX
  // selection reopened, EXCELMAP reopened from its first row.
  void PrepareMappedRun();
  // The mapped kinds, right after the period loop (both modes): RP_HTRX filled from the history.
  void FillReportHistory();
  // The outputs of a workbook-mode run of a pivot kind: prepare, fill and save its output files.
  void ProduceOutputs();
  // The same for the mapped kinds: mapped template, filled workbook, variance workbook (variance kind).
  void ProduceMappedOutputs();
  // The variance kind's variance workbook beside its workbook, with the reconciliation (and its CSV
  // when CSV was asked for).
  void ProduceVarianceOutputs(const QString& workbook, const QString& folder);
  // The costing report of the last period, read from RPTRX (QueryRPT) and CODE (CostingRun.cpp).
  costing::CostingReportData ReadCostingReport();

  TDataModule1& m_dm;
  RunControls* m_controls;          // may be null
  RunRequest m_request;             // the running run's request, fixed when it starts
  RunResult m_result;               // what the running run has done so far
  Period m_currentPeriod{1, 1};     // the period being extracted
  bool m_running = false;           // guards against a second run started inside a running one
  bool m_emptyRowsWithRun = false;  // see EmptyReportRowsWithTheRun
  bool m_emptyRowsPending = false;  // FormShow left the emptying of RPTRX to the next run
  db::TableLock m_runTurn;          // held by a running run where runs take turns (see RunTurn.h)
  // The rows' write progress, for the message of a stop request during the write.
  qint64 m_employeesWritten = 0;
  qint64 m_employeesToWrite = 0;
};

// The twelve periods of a payroll year, "CCYY01" to "CCYY12".
QStringList PeriodListOfYear(int payYear);

// Throws ValidationError when the request's workbook template (if it reads one) is missing,
// cannot be read or lacks what the outputs fill.
void RequireKindTemplate(const RunRequest& request);

// Throws ValidationError naming the operator and the database when table EMPSERV has no row of
// the user id: such an operator has no employees to report.
void RequireOperatorEmployees(db::Connection& connection, const QString& userId);

}  // namespace tarno
