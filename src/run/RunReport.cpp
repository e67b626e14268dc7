// The run driver: range check, clearing by report kind, the extraction period by period, and the
// dispatch to the kind's outputs in workbook mode.
//
// The Process and Report buttons stay disabled for the whole run, outputs included, and a run
// started while one is in progress is refused. A run that fails closes the progress window and
// enables the buttons again, so that the dialog stays usable; RPTRX then holds the rows it held
// before the run (the clearing and the writing of the run's rows are one transaction). A stop
// request ends the run within moments in every phase, the writing of the computed rows included,
// and writes no report.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include "base/Errors.h"
#include "base/Period.h"
#include "context/Settings.h"
#include "context/UserInterface.h"
#include "extraction/CycleSelection.h"
#include "extraction/HistoryConditions.h"
#include "extraction/HistoryStatements.h"
#include "extraction/MasterDataAudit.h"
#include "extraction/PeriodExtraction.h"
#include "run/CostingRun.h"
#include "run/ReportKinds.h"
#include "run/ReportSession.h"
#include "run/RunTurn.h"
#include "xlsx/TemplateFiller.h"

namespace tarno {
namespace {

// A period as the run takes it. A text that is not a period is refused with the dialog's range
// message followed by what is wrong with it.
Period RangeEnd(const QString& text, const char* which) {
  const QString problem = Period::Problem(text);
  if (!problem.isEmpty())
    throw ValidationError(QStringLiteral("Invalid Period Range! The %1 period '%2' is not valid: %3.")
                              .arg(QLatin1String(which), text, problem));
  return Period::Parse(text);
}

}  // namespace

QString RequireKindTemplate(const QString& mode, const RunChoices& choices, const QString& templatesFolder) {
  if (mode != QLatin1String("XLS")) return QString();
  const bool mappedKind = choices.Kind() && choices.Kind()->family == ReportFamily::Mapped;
  if (!mappedKind && choices.exportCsv) return QString();
  const QString name = choices.ReportKindValue();
  if (name.isEmpty()) return QString();  // an unlisted kind is refused on its own
  const QString path = QDir::cleanPath(QFileInfo(QDir(templatesFolder).filePath(name)).absoluteFilePath());
  const QFileInfo info(path);
  if (!info.isFile())
    throw ValidationError(
        QStringLiteral("The workbook template %1 of report kind %2 (%3) does not exist; nothing was changed.")
            .arg(path)
            .arg(choices.reportKind)
            .arg(choices.ReportKindText().trimmed()));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw ValidationError(
        QStringLiteral("The workbook template %1 of report kind %2 cannot be read (%3); nothing was changed.")
            .arg(path)
            .arg(choices.reportKind)
            .arg(file.errorString()));
  file.close();
  // Opened and checked as the outputs will read it (the range and sheet both fillers use), so
  // that a damaged template is refused now rather than after the whole extraction.
  try {
    xlsx::CheckTemplate(path, QStringLiteral("SourceRange"), QStringLiteral("Pivot"));
  } catch (const OutputError& e) {
    throw ValidationError(QStringLiteral("Report kind %1 cannot be made: %2 Nothing was changed.")
                              .arg(choices.reportKind)
                              .arg(e.Text()));
  }
  return path;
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

void ReportSession::CheckRunCanStart(const QString& mode, const RunChoices& choices) const {
  if (m_running)
    throw ValidationError(QStringLiteral("A report run is already in progress; wait until it has finished."));
  // Both ends are real months and the range runs forwards.
  const Period from = RangeEnd(choices.periodFrom, "from");
  const Period to = RangeEnd(choices.periodTo, "to");
  if (from > to) throw ValidationError(QStringLiteral("Invalid Period Range!"));
  const QString rangeProblem = Period::RangeProblem(from, to);
  if (!rangeProblem.isEmpty())
    throw ValidationError(QStringLiteral("Invalid Period Range! %1.")
                              .arg(rangeProblem.left(1).toUpper() + rangeProblem.mid(1)));
  // A typed report kind names no template and no file: refuse it before anything changes rather
  // than after the whole extraction. (The costing mode needs no template and runs as usual.)
  if (mode == QLatin1String("XLS") && choices.reportKind < 0)
    throw ValidationError(QStringLiteral("Unknown report kind '%1'. Choose one of the listed report kinds.")
                              .arg(choices.ReportKindText()));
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
  RequireOperatorEmployees(m_dm.AdsConnection1, m_dm.Context.UserId());
  RequireKindTemplate(mode, choices, TemplatesFolder());
}

void ReportSession::RunReport(const QString& mode, const RunChoices& choices) {
  CheckRunCanStart(mode, choices);

  const QString periodFrom = choices.periodFrom;
  const QString periodTo = choices.periodTo;
  const Period from = Period::Parse(periodFrom, "from");
  const Period to = Period::Parse(periodTo, "to");

  m_running = true;
  m_choices = choices;
  m_costingReportOfRun.reset();
  if (m_controls) m_controls->SetRunButtonsEnabled(false);
  db::Connection& connection = m_dm.AdsConnection1;
  // The kind's row (none for a typed kind, run in costing mode, which is treated as a pivot kind).
  const ReportKindItem* kind = choices.Kind();
  const bool mappedKind = kind && kind->family == ReportFamily::Mapped;
  // Long reads of the run (the history statements, the report's statement) end at the
  // operator's stop request; the writing of the computed rows asks for it between employees.
  connection.SetStopCheck([] { return StopPending(); });
  const auto finish = [this, &connection] {
    connection.SetStopCheck(nullptr);
    // The run's RPTRX table is closed before the turn goes: the next operator's session start
    // empties RPTRX for exclusive use as soon as it has the turn, and would find it still open.
    AdsTableP_htrx.Close();
    m_runTurn.Release();
    m_running = false;
    if (m_controls) m_controls->SetRunButtonsEnabled(true);
  };

  // The rows the extraction computed go to RPTRX employee by employee, each a step of the
  // progress, so that the operator sees the write advance and a stop request ends it at the next
  // employee.
  qint64 employeesWritten = 0, employeesToWrite = 0;
  const extraction::ReportRowWriter::FlushProgress writeProgress = [&](qint64 written, qint64 employees) {
    employeesWritten = written;
    employeesToWrite = employees;
    // The message every few employees: repainting it costs more than writing one.
    constexpr qint64 kEmployeesPerMessage = 32;
    if (written % kEmployeesPerMessage == 0)
      ShowProgress(
          static_cast<int>(employees),
          QStringLiteral("Writing the report rows: employee %1 of %2").arg(written + 1).arg(employees));
    return StepProgress();
  };
  try {
    if (!UsesPrivateReportTables(connection) && !m_sessionTurn.IsHeld()) AwaitRunTurn(connection, m_runTurn);
    AdsTableSFPara.Close();
    AdsTableSFPara.Open();

    // The host's extra conditions are tried before anything is cleared.
    extraction::CheckHistoryConditions(connection, m_dm.Context.HistoryCondition1(),
                                       m_dm.Context.HistoryCondition2());
    // The range's history against the master tables, before anything changes: duplicate master
    // rows and history rows without their keys are errors, employees without an EMPLOYEE row are
    // left out with a warning that says what is left out.
    extraction::MasterDataScope scope;
    scope.userId = m_dm.Context.UserId();
    scope.periodFrom = periodFrom;
    scope.periodTo = periodTo;
    scope.cycleLetters = extraction::BuildCycleSelection(m_choices.cycleIndex, m_choices.includedSpecial,
                                                         m_choices.includedBonus);
    // A short check (a tenth of a second for a 1,000-employee year): the stop request is seen by
    // the extraction's first statement, which names the period.
    connection.SetStopCheck(nullptr);
    const QString leftOut = extraction::CheckHistoryAgainstMasterData(connection, scope);
    connection.SetStopCheck([] { return StopPending(); });
    if (!leftOut.isEmpty()) ShowWarning(leftOut);

    // What the kind clears, then the mapped kinds' map and history selection. Every kind's
    // extraction writes through RPTRX.
    const auto deleteRange = [&](const char* table) {
      AdsQueryRwHTRX.Close();
      AdsQueryRwHTRX.SetSQL({QStringLiteral("delete from %1 where PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2")
                                 .arg(QLatin1String(table))});
      AdsQueryRwHTRX.SetParam(QStringLiteral("PERIOD1"), periodFrom);
      AdsQueryRwHTRX.SetParam(QStringLiteral("PERIOD2"), periodTo);
      AdsQueryRwHTRX.ExecSQL();
    };
    if (kind && kind->clears == ReportClears::ReportRowsAndHistory) {
      adsqryTemp.Close();
      adsqryTemp.SetSQL({QStringLiteral("delete from P_HIST1 where USERID=:USERID")});
      adsqryTemp.SetParam(QStringLiteral("USERID"), m_dm.Context.UserId());
      adsqryTemp.ExecSQL();
      deleteRange("RP_HTRX");
    }
    if (mappedKind) PrepareMappedRun(periodFrom, periodTo);

    // The report rows are whole or not there: the clearing of the range (and, for a session of
    // one run, the emptying of RPTRX left from its start-up) and the writing of every row the
    // extraction computed are one transaction. An error, a stop request or a killed process
    // before its commit leaves RPTRX as it was before the run began.
    bool noHistory = false;
    connection.BeginTransaction();
    std::unique_ptr<extraction::PeriodExtraction> extraction;
    try {
      if (m_emptyRowsPending) {
        AdsQueryRwHTRX.Close();
        AdsQueryRwHTRX.SetSQL({QStringLiteral("delete from RPTRX")});
        AdsQueryRwHTRX.ExecSQL();
      }
      deleteRange("RPTRX");
      AdsTableP_htrx.Close();
      AdsTableP_htrx.SetTableName(QStringLiteral("RPTRX"));
      AdsTableP_htrx.SetIndexFieldNames(
          m_choices.costCentreBreakdown ? QStringLiteral("EMPCODE;PAYCODE;PERIOD;COSTCENTRE_CODE;DEPT_CODE")
                                        : QStringLiteral("EMPCODE;PAYCODE;PERIOD"));
      AdsTableP_htrx.Open();

      extraction::ExtractionContext context;
      context.userId = m_dm.Context.UserId();
      context.historyCondition1 = m_dm.Context.HistoryCondition1();
      context.historyCondition2 = m_dm.Context.HistoryCondition2();
      context.payYear = m_dm.Context.PayYear();
      extraction = std::make_unique<extraction::PeriodExtraction>(
          extraction::ExtractionComponents{AdsTableP_htrx, AdsQueryRwHTRX, AdsTablectr, AdsTableAllw,
                                           AdsTableSFPara, AdsQueryNPL, AdsQueryNH, AdsQueryABS, AdsQueryRD,
                                           AdsQueryOTHTRX, AdsQuerySFHTRX, AdsQueryYTDEMPL, AdsQueryp_Dtrxaw},
          context, m_choices.Extraction(), from.Year(), to.Year());

      // Month by month: a range across a year end goes from CCYY12 to the next year's 01 (the
      // numbers between are no months and would find no history).
      // The operator's stop request is honoured between periods as well as between summary rows,
      // so that a long range ends promptly.
      bool stopped = false;
      try {
        for (Period period = from;; period = period.Next()) {
          CurrentPeriod = period.Text();
          if (!StepProgress() || !extraction->BuildPeriodHistory(CurrentPeriod)) {
            stopped = true;
            break;
          }
          if (period == to) break;
        }
      } catch (const StoppedError&) {
        stopped = true;  // a history statement ended by the stop request
      }
      if (stopped)
        throw StoppedError(
            QStringLiteral("The report run was stopped at period %1 before it finished; no report "
                           "was written.")
                .arg(CurrentPeriod));
      // Writes never run as stoppable reads; the write asks for the stop request itself.
      connection.SetStopCheck(nullptr);
      try {
        extraction->Flush(writeProgress);
      } catch (const StoppedError&) {
        throw StoppedError(
            QStringLiteral("The report run was stopped while the computed report rows were being "
                           "written, after %1 of %2 employees; no report was written.")
                .arg(employeesWritten)
                .arg(employeesToWrite));
      }
      noHistory = extraction->HistoryRowsFound() == 0;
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
    connection.SetStopCheck([] { return StopPending(); });

    if (mappedKind) FillReportHistory(periodFrom, periodTo);
    CloseProgress();
    // An empty range is not an error, but the operator must not take the empty outputs for a
    // report of nothing by mistake.
    if (noHistory)
      ShowWarning(QStringLiteral("No payroll history was found for operator '%1' from period %2 to %3 with "
                                 "the chosen cycles and conditions: the report is empty.")
                      .arg(m_dm.Context.UserId(), periodFrom, periodTo));

    if (mode == QLatin1String("XLS")) {
      if (mappedKind)
        ProduceMappedOutputs(periodFrom, periodTo);
      else
        ProduceOutputs(periodFrom, periodTo);
    } else if (mode == QLatin1String("rpt")) {
      // Read while the run still has its turn: afterwards RPTRX may be another operator's.
      m_costingReportOfRun = ReadCostingReport(*this);
    }
    connection.SetStopCheck(nullptr);
    // Only a run that ended whole is shared (private report tables): after a failure of any kind
    // the rows other operators and the host see stay those of the last whole run.
    ShareReportRows(connection, periodFrom, periodTo, m_dm.Context.UserId(), mappedKind);
  } catch (...) {
    CloseProgress();
    finish();
    throw;
  }
  finish();
}

}  // namespace tarno
