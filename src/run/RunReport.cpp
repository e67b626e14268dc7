// The run driver: the checks before anything changes, clearing by report kind, the extraction
// period by period, and the outputs of the run's mode. Each step is one function; RunReport says
// their order and handles a failure of any of them in one place.
//
// The Process and Report buttons stay disabled for the whole run, outputs included, and a run
// started while one is in progress is refused. A run that fails closes the progress window and
// enables the buttons again, so that the dialog stays usable; RPTRX then holds the rows it held
// before the run (the clearing and the writing of the run's rows are one transaction). A stop
// request ends the run within moments in every phase, the writing of the computed rows included,
// and writes no report.
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <memory>
#include <utility>

#include "base/Errors.h"
#include "context/ScopedInstallation.h"
#include "context/UserInterface.h"
#include "extraction/HistoryConditions.h"
#include "extraction/HistoryStatements.h"
#include "extraction/MasterDataAudit.h"
#include "extraction/PeriodExtraction.h"
#include "run/ReportKinds.h"
#include "run/ReportSession.h"
#include "run/RunTurn.h"
#include "workbook/TemplateFiller.h"

namespace tarno {
namespace {

// While a run goes on, every warning shown to the operator is also kept for the run's result;
// everything is passed on to the interface installed before.
class WarningRecorder final : public UserInterface {
 public:
  explicit WarningRecorder(QStringList& warnings)
      : m_previous(InstalledUserInterface()), m_next(CurrentUserInterface()), m_warnings(warnings) {
    SetUserInterface(this);
  }
  ~WarningRecorder() override { SetUserInterface(m_previous); }
  WarningRecorder(const WarningRecorder&) = delete;
  WarningRecorder& operator=(const WarningRecorder&) = delete;

  void ShowMessage(const QString& text) override { m_next.ShowMessage(text); }
  void ShowWarning(const QString& text) override {
    m_warnings.append(text);
    m_next.ShowWarning(text);
  }
  void ShowError(const QString& text) override { m_next.ShowError(text); }
  bool Confirm(const QString& text) override { return m_next.Confirm(text); }
  void OfferToOpen(const QString& path) override { m_next.OfferToOpen(path); }

 private:
  UserInterface* m_previous;  // null: none was installed
  UserInterface& m_next;
  QStringList& m_warnings;
};

void StopOnRequest(db::Connection& connection) {
  connection.SetStopCheck([] { return StopPending(); });
}

QString StoppedAtPeriodText(const Period& period) {
  return QStringLiteral("The report run was stopped at period %1 before it finished; no report was written.")
      .arg(period.Text());
}

}  // namespace

void RequireKindTemplate(const RunRequest& request) {
  const QString& path = request.templatePath;
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  if (!info.isFile())
    throw ValidationError(
        QStringLiteral("The workbook template %1 of report kind %2 (%3) does not exist; nothing was changed.")
            .arg(path)
            .arg(request.kindNumber)
            .arg(request.kindText.trimmed()));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw ValidationError(
        QStringLiteral("The workbook template %1 of report kind %2 cannot be read (%3); nothing was changed.")
            .arg(path)
            .arg(request.kindNumber)
            .arg(file.errorString()));
  file.close();
  // Opened and checked as the outputs will read it (the range and sheet both fillers use), so
  // that a damaged template is refused now rather than after the whole extraction.
  try {
    workbook::CheckTemplate(path, QStringLiteral("SourceRange"), QStringLiteral("Pivot"));
  } catch (const OutputError& e) {
    throw ValidationError(QStringLiteral("Report kind %1 cannot be made: %2 Nothing was changed.")
                              .arg(request.kindNumber)
                              .arg(e.Text()));
  }
}

void RequireOperatorEmployees(db::Connection& connection, const QString& userId) {
  db::Query employees(connection);
  employees.SetSQL({QStringLiteral("SELECT COUNT(*) AS EMPLOYEES FROM EMPSERV WHERE USERID=:USERID")});
  employees.SetParam(QStringLiteral("USERID"), userId);
  employees.Open();
  const int count = employees.FieldAsInteger(QStringLiteral("EMPLOYEES"));
  employees.Close();
  if (count == 0)
    throw ValidationError(QStringLiteral("The operator '%1' has no employees: table EMPSERV has no row with "
                                         "USERID '%1' in the database %2, so there is nothing to report; "
                                         "nothing was changed.")
                              .arg(userId, connection.ShownConnectPath()));
}

void ReportSession::CheckRunCanStart(const RunRequest& request) const {
  if (m_running)
    throw ValidationError(QStringLiteral("A report run is already in progress; wait until it has finished."));
  // A typed report kind names no template and no file: refuse it before anything changes rather
  // than after the whole extraction. (The costing mode needs no template and runs as usual.)
  if (request.mode == RunMode::Workbook && request.kind == nullptr)
    throw ValidationError(QStringLiteral("Unknown report kind '%1'. Choose one of the listed report kinds.")
                              .arg(request.kindText));
  // The host's conditions are trusted SQL, but they must stay inside their parentheses: there
  // they can only narrow the operator's employees, never add others.
  const QString conditions[] = {m_dm.Context.HistoryCondition1(), m_dm.Context.HistoryCondition2()};
  for (int i = 0; i < 2; ++i) {
    const QString problem = extraction::HistoryConditionProblem(conditions[i]);
    if (!problem.isEmpty())
      throw ValidationError(
          QStringLiteral("The extra condition \"%1\" is not valid SQL for this database: %2, so it "
                         "could reach beyond the operator's employees (extra condition %3); nothing was "
                         "changed.")
              .arg(conditions[i].trimmed(), problem)
              .arg(i + 1));
  }
  RequireOperatorEmployees(m_dm.AdsConnection1, request.userId);
  RequireKindTemplate(request);
}

RunResult ReportSession::RunReport(const RunRequest& request) {
  CheckRunCanStart(request);
  BeginRun(request);
  WarningRecorder warnings(m_result.warnings);
  try {
    db::Connection& connection = m_dm.AdsConnection1;
    if (!UsesPrivateReportTables(connection) && !m_sessionTurn.IsHeld()) AwaitRunTurn(connection, m_runTurn);
    CheckHistory();
    ClearKindHistory();
    const bool historyFound = ExtractReportRows();
    FinishRun(historyFound);
  } catch (...) {
    CloseProgress();
    EndRun();
    throw;
  }
  EndRun();
  return std::exchange(m_result, RunResult{});
}

void ReportSession::BeginRun(const RunRequest& request) {
  m_running = true;
  m_request = request;
  m_result = RunResult{};
  m_currentPeriod = request.from;
  m_employeesWritten = m_employeesToWrite = 0;
  if (m_controls) m_controls->SetRunButtonsEnabled(false);
  // Long reads of the run (the history statements, the report's statement) end at the
  // operator's stop request; the writing of the computed rows asks for it between employees.
  StopOnRequest(m_dm.AdsConnection1);
}

void ReportSession::EndRun() {
  m_dm.AdsConnection1.SetStopCheck(nullptr);
  // The run's RPTRX table is closed before the turn goes: the next operator's session start
  // empties RPTRX for exclusive use as soon as it has the turn, and would find it still open.
  AdsTableP_htrx.Close();
  m_runTurn.Release();
  m_running = false;
  if (m_controls) m_controls->SetRunButtonsEnabled(true);
}

void ReportSession::CheckHistory() {
  db::Connection& connection = m_dm.AdsConnection1;
  AdsTableSFPara.Close();
  AdsTableSFPara.Open();

  // The host's extra conditions are tried before anything is cleared.
  extraction::CheckHistoryConditions(connection, m_dm.Context.HistoryCondition1(),
                                     m_dm.Context.HistoryCondition2());
  // The range's history against the master tables, before anything changes: duplicate master
  // rows and history rows without their keys are errors, employees without an EMPLOYEE row are
  // left out with a warning that says what is left out.
  extraction::MasterDataScope scope;
  scope.userId = m_request.userId;
  scope.periodFrom = m_request.from.Text();
  scope.periodTo = m_request.to.Text();
  scope.cycleLetters = m_request.CycleLetters();
  // A tenth of a second for a 1,000-employee year, seconds for a bureau's: a stop request ends it
  // and names the period the run was to start with.
  QString leftOut;
  try {
    leftOut = extraction::CheckHistoryAgainstMasterData(connection, scope);
  } catch (const StoppedError&) {
    throw StoppedError(StoppedAtPeriodText(m_request.from));
  }
  if (!leftOut.isEmpty()) ShowWarning(leftOut);
}

void ReportSession::DeleteRange(const char* table) {
  AdsQueryRwHTRX.Close();
  AdsQueryRwHTRX.SetSQL({QStringLiteral("delete from %1 where PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2")
                             .arg(QLatin1String(table))});
  AdsQueryRwHTRX.SetParam(QStringLiteral("PERIOD1"), m_request.from.Text());
  AdsQueryRwHTRX.SetParam(QStringLiteral("PERIOD2"), m_request.to.Text());
  ExecUntilStopped(AdsQueryRwHTRX);
}

void ReportSession::ExecUntilStopped(db::Query& query) {
  // Every delete of the run is undone whole when it is stopped: those of the report rows with
  // the run's transaction, the others on their own (the engine's autocommit).
  db::Connection& connection = m_dm.AdsConnection1;
  db::Connection::StoppableRead read(connection);
  try {
    query.ExecSQL();
  } catch (const DatabaseError&) {
    if (read.Stopped()) throw StoppedError(StoppedAtPeriodText(m_request.from));
    throw;
  }
}

void ReportSession::ClearKindHistory() {
  // What the kind clears, then the mapped kinds' map and history selection. Every kind's
  // extraction writes through RPTRX, cleared with the writing of its rows.
  if (m_request.kind && m_request.kind->clears == ReportClears::ReportRowsAndHistory) {
    adsqryTemp.Close();
    adsqryTemp.SetSQL({QStringLiteral("delete from P_HIST1 where USERID=:USERID")});
    adsqryTemp.SetParam(QStringLiteral("USERID"), m_request.userId);
    ExecUntilStopped(adsqryTemp);
    DeleteRange("RP_HTRX");
  }
  if (m_request.MappedKind()) PrepareMappedRun();
}

bool ReportSession::ExtractReportRows() {
  // The report rows are whole or not there: the clearing of the range (and, for a session of
  // one run, the emptying of RPTRX left from its start-up) and the writing of every row the
  // extraction computed are one transaction. An error, a stop request or a killed process
  // before its commit leaves RPTRX as it was before the run began.
  db::Connection& connection = m_dm.AdsConnection1;
  bool historyFound = false;
  connection.BeginTransaction();
  std::unique_ptr<extraction::PeriodExtraction> extraction;
  try {
    if (m_emptyRowsPending) {
      AdsQueryRwHTRX.Close();
      AdsQueryRwHTRX.SetSQL({QStringLiteral("delete from RPTRX")});
      ExecUntilStopped(AdsQueryRwHTRX);
    }
    DeleteRange("RPTRX");
    OpenReportTable();

    extraction::ExtractionContext context;
    context.userId = m_request.userId;
    context.historyCondition1 = m_dm.Context.HistoryCondition1();
    context.historyCondition2 = m_dm.Context.HistoryCondition2();
    context.payYear = m_dm.Context.PayYear();
    extraction = std::make_unique<extraction::PeriodExtraction>(
        extraction::ExtractionComponents{AdsTableP_htrx, AdsQueryRwHTRX, AdsTablectr, AdsTableAllw,
                                         AdsTableSFPara, AdsQueryNPL, AdsQueryNH, AdsQueryABS, AdsQueryRD,
                                         AdsQueryOTHTRX, AdsQuerySFHTRX, AdsQueryYTDEMPL, AdsQueryp_Dtrxaw},
        context, m_request.extraction, m_request.from.Year(), m_request.to.Year());
    ExtractPeriods(*extraction);
    // Writes never run as stoppable reads; the write asks for the stop request itself.
    connection.SetStopCheck(nullptr);
    WriteReportRows(*extraction);
    historyFound = extraction->HistoryRowsFound() != 0;
    extraction.reset();
    connection.CommitTransaction();
  } catch (...) {
    // The extraction's statements and the report table go before the transaction is undone.
    extraction.reset();
    AdsTableP_htrx.Close();
    const QString refusal = connection.RollBackTransaction();
    if (!refusal.isEmpty())
      ShowWarning(QStringLiteral("The report rows of this run could not be rolled back: %1").arg(refusal));
    throw;
  }
  m_emptyRowsPending = false;
  StopOnRequest(connection);
  return historyFound;
}

void ReportSession::OpenReportTable() {
  AdsTableP_htrx.Close();
  AdsTableP_htrx.SetTableName(QStringLiteral("RPTRX"));
  AdsTableP_htrx.SetIndexFieldNames(m_request.extraction.costCentreBreakdown
                                        ? QStringLiteral("EMPCODE;PAYCODE;PERIOD;COSTCENTRE_CODE;DEPT_CODE")
                                        : QStringLiteral("EMPCODE;PAYCODE;PERIOD"));
  AdsTableP_htrx.Open();
}

void ReportSession::ExtractPeriods(extraction::PeriodExtraction& extraction) {
  // Month by month: a range across a year end goes from CCYY12 to the next year's 01 (the
  // numbers between are no months and would find no history).
  // The operator's stop request is honoured between periods as well as between summary rows,
  // so that a long range ends promptly.
  bool stopped = false;
  try {
    for (Period period = m_request.from;; period = period.Next()) {
      m_currentPeriod = period;
      if (!StepProgress() || !extraction.BuildPeriodHistory(period.Text())) {
        stopped = true;
        break;
      }
      if (period == m_request.to) break;
    }
  } catch (const StoppedError&) {
    stopped = true;  // a history statement ended by the stop request
  }
  if (stopped) throw StoppedError(StoppedAtPeriodText(m_currentPeriod));
  m_result.lastPeriod = m_currentPeriod;
}

void ReportSession::WriteReportRows(extraction::PeriodExtraction& extraction) {
  // The rows the extraction computed go to RPTRX employee by employee, each a step of the
  // progress, so that the operator sees the write advance and a stop request ends it at the next
  // employee.
  const extraction::ReportRowWriter::FlushProgress progress = [this](qint64 written, qint64 employees) {
    m_employeesWritten = written;
    m_employeesToWrite = employees;
    // The message every few employees: repainting it costs more than writing one.
    constexpr qint64 kEmployeesPerMessage = 32;
    if (written % kEmployeesPerMessage == 0)
      ShowProgress(
          static_cast<int>(employees),
          QStringLiteral("Writing the report rows: employee %1 of %2").arg(written + 1).arg(employees));
    return StepProgress();
  };
  try {
    m_result.rowsWritten = extraction.Flush(progress);
  } catch (const StoppedError&) {
    throw StoppedError(QStringLiteral("The report run was stopped while the computed report rows were being "
                                      "written, after %1 of %2 employees; no report was written.")
                           .arg(m_employeesWritten)
                           .arg(m_employeesToWrite));
  }
}

void ReportSession::FinishRun(bool historyFound) {
  db::Connection& connection = m_dm.AdsConnection1;
  if (m_request.MappedKind()) FillReportHistory();
  CloseProgress();
  // An empty range is not an error, but the operator must not take the empty outputs for a
  // report of nothing by mistake.
  if (!historyFound)
    ShowWarning(QStringLiteral("No payroll history was found for operator '%1' from period %2 to %3 with "
                               "the chosen cycles and conditions: the report is empty.")
                    .arg(m_request.userId, m_request.from.Text(), m_request.to.Text()));

  if (m_request.mode == RunMode::Workbook) {
    if (m_request.MappedKind())
      ProduceMappedOutputs();
    else
      ProduceOutputs();
  } else {
    // Read while the run still has its turn: afterwards RPTRX may be another operator's.
    m_result.costing = ReadCostingReport();
  }
  connection.SetStopCheck(nullptr);
  // Only a run that ended whole is shared (private report tables): after a failure of any kind
  // the rows other operators and the host see stay those of the last whole run.
  ShareReportRows(connection, m_request.from.Text(), m_request.to.Text(), m_request.userId,
                  m_request.MappedKind());
}

void ReportSession::RecordAndOffer(const QString& path) {
  m_result.writtenFiles.append(path);
  CurrentUserInterface().OfferToOpen(path);
}

}  // namespace tarno
