// The report dialog "Pivot Table Report": the operator's period range, pay cycle, report kind and
// options, and the buttons that start a run. It owns the ReportSession (the dialog's data components
// and its non-visual operations) and hands it the choices shown on the screen, read once when a run
// starts (Choices()); a control changed during the run does not reach it.
//
// Order of use (the entry): construct (after the data module) -> FormShow (database steps, period
// lists; its errors reach the entry's guard) -> exec -> destroy.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "run/RunChoices.h"
#include "run/RunControls.h"
#include "run/RunRequest.h"

namespace Ui {
class TmyEndUserSolution;
}
class QButtonGroup;
class QComboBox;

namespace tarno {

class TDataModule1;
class ReportSession;

class TmyEndUserSolution final : public QDialog, public RunControls {
  Q_OBJECT

 public:
  explicit TmyEndUserSolution(TDataModule1& dataModule, QWidget* parent = nullptr);
  ~TmyEndUserSolution() override;

  ReportSession& Session() const { return *m_session; }

  // The database steps of the session, then both period lists filled with the twelve periods of
  // the previous year and the twelve of the payroll year, and PayMonth of the payroll year selected
  // in both. Throws tarno::Error; the entry's guard shows it.
  void FormShow();

  // The report-kind combo wwDBComboBox1 (disabled by the entry when "OTCOMP" is on).
  QComboBox* ReportKindCombo() const;

  // What the controls show now.
  QString PeriodFromText() const;
  QString PeriodToText() const;
  int CycleIndex() const;
  bool IncludedSpecial() const;
  bool IncludedBonus() const;
  bool ShowHeadCount() const;
  bool CostCentreBreakdown() const;
  bool ExportCsv() const;
  // The item index shown, or -1 for a typed text that matches no item.
  int ReportKind() const;
  QString ReportKindText() const;
  QString ReportKindValue() const;
  // All of them as one value, as a run takes them.
  RunChoices Choices() const;
  // The run's request of a mode from them, for the dialog's operator and templates.
  RunRequest Request(RunMode mode) const;

  // RunControls: Process and Report during a run.
  void SetRunButtonsEnabled(bool enabled) override;

 public slots:
  // Process: a workbook-mode run of the request made from the controls.
  void BitBtn1Click();
  // Report: a costing-mode run, then the preview of the costing report it returns.
  void BitBtn4Click();
  // Setup (hidden): the allowance code mapping form.
  void BitBtn3Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Runs a button's work; a tarno::Error (or any other exception) is shown in an error box and the
  // dialog stays open, as no exception may leave a slot.
  void RunGuarded(const std::function<void()>& work);
  // The same for a run: Process and Report disabled while it lasts.
  void RunWithRunButtonsDisabled(const std::function<void()>& run);

  std::unique_ptr<Ui::TmyEndUserSolution> ui;
  QButtonGroup* m_cycleGroup = nullptr;  // RadioGroupCycle's items, ids 0..5
  TDataModule1& m_dataModule;
  std::unique_ptr<ReportSession> m_session;
};

}  // namespace tarno
