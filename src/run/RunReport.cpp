// The run driver: range check, clearing by report kind, the extraction period by period, and the
// dispatch to the kind's outputs in workbook mode.
//
// The Process and Report buttons stay disabled for the whole run, outputs included, and a run
// started while one is in progress is refused. A run that fails closes the progress window and
// enables the buttons again, so that the dialog stays usable; the rows the extraction computed
// before the error are written to RPTRX first.
#include <QtGlobal>

#include "base/Errors.h"
#include "base/Period.h"
#include "context/UserInterface.h"
#include "extraction/PeriodExtraction.h"
#include "run/ReportSession.h"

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

void ReportSession::RunReport(const QString& mode, const RunChoices& choices) {
  if (m_running)
    throw ValidationError(QStringLiteral("A report run is already in progress; wait until it has finished."));

  const QString periodFrom = choices.periodFrom;
  const QString periodTo = choices.periodTo;
  // Both ends are real months and the range runs forwards, checked before anything changes.
  const Period from = RangeEnd(periodFrom, "from");
  const Period to = RangeEnd(periodTo, "to");
  if (from > to) throw ValidationError(QStringLiteral("Invalid Period Range!"));
  // A typed report kind names no template and no file: refuse it before anything changes rather
  // than after the whole extraction. (The costing mode needs no template and runs as usual.)
  if (mode == QLatin1String("XLS") && choices.reportKind < 0)
    throw ValidationError(QStringLiteral("Unknown report kind '%1'. Choose one of the listed report kinds.")
                              .arg(choices.ReportKindText()));

  m_running = true;
  m_choices = choices;
  if (m_controls) m_controls->SetRunButtonsEnabled(false);
  const auto finish = [this] {
    m_running = false;
    if (m_controls) m_controls->SetRunButtonsEnabled(true);
  };

  std::unique_ptr<extraction::PeriodExtraction> extraction;
  try {
    const bool dictionary = m_dm.IsDictionary();
    const QString password = dictionary ? QString() : TDataModule1::GetTablePassword();

    AdsTableSFPara.Close();
    AdsTableSFPara.Open();

    if (!dictionary) {
      AdsQueryp_Dtrxaw.SetTablePassword(QStringLiteral("P_DTRXAW"), password);
      for (const char* table : {"EMPSERV", "P_HTRX", "EMPLOYEE", "RP_HTRX"})
        AdsQueryRwHTRX.SetTablePassword(QLatin1String(table), password);
      AdsQueryOTHTRX.SetTablePassword(QStringLiteral("P_DTRXOT"), password);
      AdsQuerySFHTRX.SetTablePassword(QStringLiteral("P_DTRXSF"), password);
      AdsQueryNPL.SetTablePassword(QStringLiteral("P_DTRXND"), password);
      AdsQueryABS.SetTablePassword(QStringLiteral("P_DTRXAS"), password);
      AdsQueryNH.SetTablePassword(QStringLiteral("P_DTRXNH"), password);
      AdsQueryRD.SetTablePassword(QStringLiteral("P_DTRXRD"), password);
      AdsQueryRwHTRX.SetTablePassword(QStringLiteral("RPTRX"), password);
      AdsQueryYTDEMPL.SetTablePassword(QStringLiteral("YTDEMPL"), password);
      adsqryTemp.SetTablePassword(QStringLiteral("P_HIST1"), password);
    }

    const int kind = m_choices.reportKind;
    const bool mappedKind = kind == 8 || kind == 9;
    if (mappedKind) {
      adsqryTemp.Close();
      adsqryTemp.SetSQL({QStringLiteral("delete from P_HIST1 where USERID=:USERID")});
      adsqryTemp.SetParam(QStringLiteral("USERID"), m_dm.Context.UserId());
      adsqryTemp.ExecSQL();
      AdsQueryRwHTRX.Close();
      AdsQueryRwHTRX.SetSQL(
          {QStringLiteral("delete from RP_HTRX where PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2")});
      AdsQueryRwHTRX.SetParam(QStringLiteral("PERIOD1"), periodFrom);
      AdsQueryRwHTRX.SetParam(QStringLiteral("PERIOD2"), periodTo);
      AdsQueryRwHTRX.ExecSQL();
      PrepareMappedRun(periodFrom, periodTo);
    }
    // The pivot kinds, and kinds 8 and 9 as well: the extraction writes through RPTRX.
    AdsQueryRwHTRX.Close();
    AdsQueryRwHTRX.SetSQL({QStringLiteral("delete from RPTRX where PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2")});
    AdsQueryRwHTRX.SetParam(QStringLiteral("PERIOD1"), periodFrom);
    AdsQueryRwHTRX.SetParam(QStringLiteral("PERIOD2"), periodTo);
    AdsQueryRwHTRX.ExecSQL();
    AdsTableP_htrx.Close();
    AdsTableP_htrx.SetTableName(QStringLiteral("RPTRX"));
    AdsTableP_htrx.SetIndexFieldNames(m_choices.costCentreBreakdown
                                          ? QStringLiteral("EMPCODE;PAYCODE;PERIOD;COSTCENTRE_CODE;DEPT_CODE")
                                          : QStringLiteral("EMPCODE;PAYCODE;PERIOD"));
    AdsTableP_htrx.Open();
    if (!dictionary) AdsTableP_htrx.EnableEncryption(password);

    extraction::ExtractionContext context;
    context.userId = m_dm.Context.UserId();
    context.historyCondition1 = m_dm.Context.HistoryCondition1();
    context.historyCondition2 = m_dm.Context.HistoryCondition2();
    context.payYear = m_dm.Context.PayYear();
    context.tablePassword = password;
    extraction = std::make_unique<extraction::PeriodExtraction>(
        extraction::ExtractionComponents{AdsTableP_htrx, AdsQueryRwHTRX, AdsTablectr, AdsTableAllw,
                                         AdsTableSFPara, AdsQueryNPL, AdsQueryNH, AdsQueryABS, AdsQueryRD,
                                         AdsQueryOTHTRX, AdsQuerySFHTRX, AdsQueryYTDEMPL, AdsQueryp_Dtrxaw},
        context, m_choices.Extraction(), from.Year(), to.Year());

    // Month by month: a range across a year end goes from CCYY12 to the next year's 01 (the
    // numbers between are no months and would find no history).
    // The operator's stop request is honoured between periods as well as between summary rows, so
    // that a long range ends promptly; a stopped run writes what it computed and no report.
    bool stopped = false;
    for (Period period = from;; period = period.Next()) {
      CurrentPeriod = period.Text();
      if (!StepProgress() || !extraction->BuildPeriodHistory(CurrentPeriod)) {
        stopped = true;
        break;
      }
      if (period == to) break;
    }
    extraction->Flush();
    extraction.reset();
    if (stopped)
      throw Error(QStringLiteral("The report run was stopped at period %1 before it finished; no report was "
                                 "written.")
                      .arg(CurrentPeriod));

    if (mappedKind) FillReportHistory(periodFrom, periodTo);
    CloseProgress();

    if (mode == QLatin1String("XLS")) {
      if (m_choices.reportKind == 8 || m_choices.reportKind == 9)
        ProduceMappedOutputs(periodFrom, periodTo);
      else
        ProduceOutputs(periodFrom, periodTo);
    }
  } catch (...) {
    // What the extraction computed before the error is written before the error goes on.
    if (extraction) {
      try {
        extraction->Flush();
      } catch (const Error& e) {
        ShowWarning(QStringLiteral("The report rows computed before the error could not all be written: %1")
                        .arg(e.Text()));
      }
    }
    CloseProgress();
    finish();
    throw;
  }
  finish();
}

}  // namespace tarno
