// The run driver: range check, clearing by report kind, the extraction period by period, and the
// dispatch to the kind's outputs in workbook mode.
//
// The Process and Report buttons stay disabled for the whole run, outputs included, and a run
// started while one is in progress is refused. A run that fails closes the progress window and
// enables the buttons again, so that the dialog stays usable; the rows the extraction computed
// before the error are written to RPTRX first. A stop request ends the run within moments in
// every phase, the writing of the computed rows included, and writes no report.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include "base/Errors.h"
#include "base/Period.h"
#include "context/Settings.h"
#include "context/UserInterface.h"
#include "extraction/HistoryConditions.h"
#include "extraction/PeriodExtraction.h"
#include "run/CostingRun.h"
#include "run/ReportKinds.h"
#include "run/ReportSession.h"
#include "run/RunTurn.h"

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
  // What the run wrote becomes visible to the host and to other operators (private report
  // tables only), also after an error: the rows computed before it stay, as they do elsewhere.
  // Not after a stop that left the rows incomplete (see rowsIncomplete below).
  const auto share = [&] {
    ShareReportRows(connection, periodFrom, periodTo, m_dm.Context.UserId(), mappedKind);
  };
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

  std::unique_ptr<extraction::PeriodExtraction> extraction;
  // The rows the extraction computed go to RPTRX employee by employee, each a step of the
  // progress, so that the operator sees the write advance and a stop request ends it at the next
  // employee: the employees before it stay written whole.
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
  // Set when a stop request left the run's RPTRX rows incomplete: they are not shared then, so
  // that the rows other operators and the host see stay those of the last whole run.
  bool rowsIncomplete = false;
  try {
    if (!UsesPrivateReportTables(connection) && !m_sessionTurn.IsHeld()) AwaitRunTurn(connection, m_runTurn);
    AdsTableSFPara.Close();
    AdsTableSFPara.Open();

    // The host's extra conditions are tried before anything is cleared.
    extraction::CheckHistoryConditions(connection, m_dm.Context.HistoryCondition1(),
                                       m_dm.Context.HistoryCondition2());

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
    deleteRange("RPTRX");
    AdsTableP_htrx.Close();
    AdsTableP_htrx.SetTableName(QStringLiteral("RPTRX"));
    AdsTableP_htrx.SetIndexFieldNames(m_choices.costCentreBreakdown
                                          ? QStringLiteral("EMPCODE;PAYCODE;PERIOD;COSTCENTRE_CODE;DEPT_CODE")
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
    // The operator's stop request is honoured between periods as well as between summary rows, so
    // that a long range ends promptly.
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
    // A stopped run ends now, without writing the rows it computed: writing them takes about as
    // long as computing them, and the stop must not wait for that. RPTRX of the range was cleared
    // at the start, and no report is written.
    if (stopped) {
      extraction.reset();
      rowsIncomplete = true;
      throw StoppedError(
          QStringLiteral("The report run was stopped at period %1 before it finished; no report "
                         "was written.")
              .arg(CurrentPeriod));
    }
    // Writes never run as stoppable reads; the write asks for the stop request itself.
    connection.SetStopCheck(nullptr);
    try {
      extraction->Flush(writeProgress);
    } catch (const StoppedError&) {
      extraction.reset();
      rowsIncomplete = true;
      throw StoppedError(
          QStringLiteral("The report run was stopped while the computed report rows were being "
                         "written, after %1 of %2 employees; no report was written.")
              .arg(employeesWritten)
              .arg(employeesToWrite));
    }
    connection.SetStopCheck([] { return StopPending(); });
    const bool noHistory = extraction->HistoryRowsFound() == 0;
    extraction.reset();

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
    share();
  } catch (...) {
    // What the extraction computed before an error (a stop has already let the extraction go) is
    // written before the error goes on; the operator's stop request ends that write as it ends
    // the run's own.
    connection.SetStopCheck(nullptr);
    if (extraction) {
      try {
        extraction->Flush(writeProgress);
      } catch (const StoppedError&) {
        rowsIncomplete = true;
        ShowWarning(QStringLiteral("Writing the report rows computed before the error was stopped on the "
                                   "operator's request after %1 of %2 employees.")
                        .arg(employeesWritten)
                        .arg(employeesToWrite));
      } catch (const Error& e) {
        ShowWarning(QStringLiteral("The report rows computed before the error could not all be written: %1")
                        .arg(e.Text()));
      }
      extraction.reset();
    }
    if (!rowsIncomplete) {
      try {
        share();
      } catch (const Error& e) {
        ShowWarning(QStringLiteral("The report rows of this run could not be shared: %1").arg(e.Text()));
      }
    }
    CloseProgress();
    finish();
    throw;
  }
  finish();
}

}  // namespace tarno
