// The report dialog's widgets as the operator meets them: names, captions, positions, defaults,
// the report-kind items and the typed kind, the period combos, and the dialog state that the run
// driver reads from them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <functional>
#include <iterator>
#include <utility>

#include "context/DataModule.h"
#include "context/ScopedInstallation.h"
#include "context/Settings.h"
#include "dialog/TmyEndUserSolution.h"
#include "entry/CompanyFixture.h"
#include "entry/RecordingUserInterface.h"
#include "run/ReportKinds.h"
#include "run/ReportSession.h"

using namespace tarno;

namespace {

// QCheckBox, QRadioButton and QPushButton are all QAbstractButton; any other widget gives an empty
// string.
QString TextOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return QString();
}

}  // namespace

TEST(ReportDialog, ControlsHaveTheirNamesCaptionsAndPlaces) {
  TDataModule1 dm;
  TmyEndUserSolution dialog(dm);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pivot Table Report"));
  // 401 wide, as outer 409 less the usual 4-pixel borders; the controls start at the top and the
  // pay-cycle list has room between its items, so that the button bar follows the last check box.
  EXPECT_EQ(dialog.size(), QSize(401, 325));
  // QFontInfo reports the family actually resolved, not only the one requested.
  EXPECT_EQ(QFontInfo(dialog.font()).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(dialog.font().pointSize(), 8);

  struct Control {
    const char* name;
    // width 0 skips the width check, and nullptr skips the caption check.
    int left, top, width;  // width 0: not checked
    const char* text;      // nullptr: no caption
    bool visible;
  };
  // Table of the expected name, position, width, caption and visibility of each control.
  const Control controls[] = {
      {"LabelPeriod", 20, 18, 0, "From Period", true},
      {"wwDBLookupComboPrd1", 88, 12, 87, nullptr, true},
      {"Label6", 190, 18, 0, "To", true},
      {"wwDBLookupComboPrd2", 219, 12, 86, nullptr, true},
      {"RadioGroupCycle", 20, 49, 289, "Select Pay Cycle", true},
      {"SpecBox", 199, 64, 0, "Included Special", true},
      {"BonusBox", 202, 83, 0, "Included Bonus", true},
      {"Label1", 24, 200, 0, "Option", true},
      {"wwDBComboBox1", 65, 196, 241, nullptr, true},
      {"CheckBoxCTR", 25, 223, 0, "Cost Centre Breakdown?", true},
      {"chkHead", 26, 241, 0, "Show Head count?", true},
      {"chkcsv", 26, 259, 0, "Export to CSV format?", false},
      {"BitBtn1", 8, 6, 72, "&Process ", true},
      {"BitBtn3", 88, 6, 72, "Setup", false},
      {"BitBtn4", 232, 6, 72, "&Report", true},
      {"BitBtn2", 317, 6, 75, nullptr, true},
  };
  // isVisible() is false for every child while the dialog itself is hidden, so the dialog is shown
  // first.
  dialog.show();
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    const auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(c.name));
    // A missing control stops this iteration, as the checks below would dereference null.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->pos(), QPoint(c.left, c.top));
    if (c.width > 0) {
      EXPECT_EQ(widget->width(), c.width);
    }
    if (c.text != nullptr) {
      EXPECT_EQ(TextOf(widget), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(widget->isVisible(), c.visible);
  }
  // Captions left of the box.
  for (const char* box : {"SpecBox", "BonusBox", "CheckBoxCTR", "chkHead", "chkcsv"})
    EXPECT_EQ(dialog.findChild<QCheckBox*>(box)->layoutDirection(), Qt::RightToLeft) << box;
  // The period label has its own font family, unlike the dialog's.
  EXPECT_EQ(dialog.findChild<QLabel*>("LabelPeriod")->font().family(), QStringLiteral("Arial"));

  const auto* panel = dialog.findChild<QFrame*>("Panel1");
  ASSERT_NE(panel, nullptr);
  // Panel1 is a strip 35 pixels high across the dialog's full width at its bottom.
  EXPECT_EQ(panel->geometry(), QRect(0, dialog.height() - 35, dialog.width(), 35));
  EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(240, 202, 166));
  dialog.hide();
}

TEST(ReportDialog, DefaultsAsTheOperatorFindsThem) {
  TDataModule1 dm;
  TmyEndUserSolution dialog(dm);
  // "Bonus Period " keeps its trailing blank.
  const QStringList cycleItems = {"Mid Month",     "End Month",  "Special Period",
                                  "Bonus Period ", "Full Month", "Mid And End"};
  const auto radios = dialog.findChild<QGroupBox*>("RadioGroupCycle")->findChildren<QRadioButton*>();
  QStringList texts;
  for (const QRadioButton* radio : radios) texts.append(radio->text());
  EXPECT_EQ(texts, cycleItems);
  // The dialog opens on Full Month.
  EXPECT_EQ(dialog.CycleIndex(), extraction::kFullMonth);
  EXPECT_TRUE(dialog.ShowHeadCount());
  EXPECT_FALSE(dialog.IncludedSpecial());
  EXPECT_FALSE(dialog.IncludedBonus());
  EXPECT_FALSE(dialog.CostCentreBreakdown());
  EXPECT_FALSE(dialog.ExportCsv());
  EXPECT_EQ(dialog.ReportKind(), 0);
  // Kind 0 is the first item, whose template is HISTORY1.XLSX.
  EXPECT_EQ(dialog.ReportKindValue(), QStringLiteral("HISTORY1.XLSX"));
}

TEST(ReportDialog, StateFollowsTheControls) {
  TDataModule1 dm;
  TmyEndUserSolution dialog(dm);
  // RadioGroupCycleItemN is the radio at index N; CycleIndex reads the checked one.
  dialog.findChild<QRadioButton*>("RadioGroupCycleItem5")->setChecked(true);
  EXPECT_EQ(dialog.CycleIndex(), extraction::kMidAndEnd);
  dialog.findChild<QRadioButton*>("RadioGroupCycleItem0")->setChecked(true);
  EXPECT_EQ(dialog.CycleIndex(), extraction::kMidMonth);

  struct Box {
    const char* name;
    std::function<bool()> read;
  };
  // Each check box paired with the dialog getter that must follow it.
  const Box boxes[] = {
      {"SpecBox", [&] { return dialog.IncludedSpecial(); }},
      {"BonusBox", [&] { return dialog.IncludedBonus(); }},
      {"CheckBoxCTR", [&] { return dialog.CostCentreBreakdown(); }},
      {"chkHead", [&] { return dialog.ShowHeadCount(); }},
      {"chkcsv", [&] { return dialog.ExportCsv(); }},
  };
  for (const Box& box : boxes) {
    auto* check = dialog.findChild<QCheckBox*>(box.name);
    // Ticking and then clearing checks both directions, whatever the box's default.
    for (const bool ticked : {true, false}) {
      check->setChecked(ticked);
      EXPECT_EQ(box.read(), ticked) << box.name;
    }
  }

  // Disabling turns off BitBtn1 and BitBtn4 but leaves BitBtn2 usable.
  dialog.SetRunButtonsEnabled(false);
  EXPECT_FALSE(dialog.findChild<QPushButton*>("BitBtn1")->isEnabled());
  EXPECT_FALSE(dialog.findChild<QPushButton*>("BitBtn4")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QPushButton*>("BitBtn2")->isEnabled());
  dialog.SetRunButtonsEnabled(true);
  EXPECT_TRUE(dialog.findChild<QPushButton*>("BitBtn1")->isEnabled());
}

// "Full Month" takes every run already: "Included Special" and "Included Bonus" are disabled
// there and enabled under every other cycle, keeping their ticks.
TEST(ReportDialog, SpecialAndBonusBoxesAreDisabledOnlyUnderFullMonth) {
  TDataModule1 dm;
  TmyEndUserSolution dialog(dm);
  auto* special = dialog.findChild<QCheckBox*>("SpecBox");
  auto* bonus = dialog.findChild<QCheckBox*>("BonusBox");
  // Both boxes start disabled, as the dialog opens on Full Month.
  EXPECT_FALSE(special->isEnabled());
  EXPECT_FALSE(bonus->isEnabled());
  for (int item = 0; item < 6; ++item) {
    SCOPED_TRACE(item);
    dialog.findChild<QRadioButton*>(QStringLiteral("RadioGroupCycleItem%1").arg(item))->setChecked(true);
    EXPECT_EQ(special->isEnabled(), item != extraction::kFullMonth);
    EXPECT_EQ(bonus->isEnabled(), item != extraction::kFullMonth);
  }
  // A tick set under End Month must survive passing through Full Month and back.
  dialog.findChild<QRadioButton*>("RadioGroupCycleItem1")->setChecked(true);
  special->setChecked(true);
  dialog.findChild<QRadioButton*>("RadioGroupCycleItem4")->setChecked(true);
  dialog.findChild<QRadioButton*>("RadioGroupCycleItem1")->setChecked(true);
  EXPECT_TRUE(special->isEnabled());
  EXPECT_TRUE(dialog.IncludedSpecial());
}

TEST(ReportDialog, ReportKindIsTheChosenItemOrMinusOneForATypedText) {
  TDataModule1 dm;
  TmyEndUserSolution dialog(dm);
  // Combo items are in the order of kReportKinds, so item.index is also the combo index.
  QComboBox* combo = dialog.ReportKindCombo();
  ASSERT_EQ(combo->count(), static_cast<int>(std::size(kReportKinds)));
  EXPECT_TRUE(combo->isEditable());
  for (const ReportKindItem& item : kReportKinds) {
    combo->setCurrentIndex(item.index);
    EXPECT_EQ(dialog.ReportKind(), item.index);
    EXPECT_EQ(dialog.ReportKindText(), QString::fromLatin1(item.displayText));
    EXPECT_EQ(dialog.ReportKindValue(), QString::fromLatin1(item.templateName));
  }
  struct Typed {
    const char* text;
    int kind;
    const char* value;
  };
  // A typed text matches an item only when it is equal in full, case and trailing blank included;
  // any other text gives kind -1 and an empty template name.
  const Typed typed[] = {
      {"Payroll Analysis Report (Code+Desc)", 3, "HISTORY4.XLSX"},  // typed exactly as an item
      {"YTD Payroll Report ", 9, "HISTORY9.XLSX"},                  // the trailing blank belongs to it
      {"YTD Payroll Report", -1, ""},
      {"payroll analysis report", -1, ""},
      {"My own report", -1, ""},
  };
  for (const Typed& t : typed) {
    combo->setEditText(QString::fromLatin1(t.text));
    EXPECT_EQ(dialog.ReportKind(), t.kind) << t.text;
    // ReportKindText returns the typed text as it stands.
    EXPECT_EQ(dialog.ReportKindText(), QString::fromLatin1(t.text));
    EXPECT_EQ(dialog.ReportKindValue(), QString::fromLatin1(t.value)) << t.text;
  }
}

TEST(ReportDialog, PeriodCombosTakeSixCharactersAndDropEightRows) {
  TDataModule1 dm;
  TmyEndUserSolution dialog(dm);
  for (const char* name : {"wwDBLookupComboPrd1", "wwDBLookupComboPrd2"}) {
    SCOPED_TRACE(name);
    auto* combo = dialog.findChild<QComboBox*>(name);
    EXPECT_TRUE(combo->isEditable());
    // Eight rows show when the list drops.
    EXPECT_EQ(combo->maxVisibleItems(), 8);
    combo->lineEdit()->clear();
    // Seven characters are inserted; the edit keeps only the first six.
    combo->lineEdit()->insert(QStringLiteral("2024019"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("202401"));
  }
  EXPECT_EQ(dialog.PeriodFromText(), QStringLiteral("202401"));
  EXPECT_EQ(dialog.PeriodToText(), QStringLiteral("202401"));
}

TEST(ReportDialog, FormShowFillsTheYearOnceAndEmptiesTheReportTable) {
  const QString path = test::MakeCompanyDatabase("dialog-formshow");
  TDataModule1 dm;
  dm.AdsConnection1.SetConnectPath(path);
  dm.AdsConnection1.SetConnected(true);
  dm.Context.values[11] = 2025;  // PayYear
  dm.Context.values[12] = 7;     // PayMonth
  TmyEndUserSolution dialog(dm);
  // FormShow runs twice; the counts below prove that the second call does not append the periods
  // again.
  for (int showing = 1; showing <= 2; ++showing) {
    dialog.FormShow();
    const auto* from = dialog.findChild<QComboBox*>("wwDBLookupComboPrd1");
    // The previous year's twelve periods, then the payroll year's, in calendar order.
    ASSERT_EQ(from->count(), 24) << "showing " << showing;
    EXPECT_EQ(from->itemText(0), QStringLiteral("202401"));
    EXPECT_EQ(from->itemData(11).toString(), QStringLiteral("202412"));
    EXPECT_EQ(from->itemText(12), QStringLiteral("202501"));
    EXPECT_EQ(from->itemData(23).toString(), QStringLiteral("202512"));
    // Both combos show PayYear and PayMonth, 2025 and 7, as 202507.
    EXPECT_EQ(dialog.PeriodFromText(), QStringLiteral("202507"));
    EXPECT_EQ(dialog.PeriodToText(), QStringLiteral("202507"));
  }
  // After FormShow the report table is empty.
  EXPECT_EQ(test::CountRows(path, "RPTRX"), 0);
}

TEST(ReportDialog, MonthOutsideTheYearIsRefusedByFormShow) {
  const QString path = test::MakeCompanyDatabase("dialog-bad-month");
  TDataModule1 dm;
  dm.AdsConnection1.SetConnectPath(path);
  dm.AdsConnection1.SetConnected(true);
  dm.Context.values[11] = 2024;
  dm.Context.values[12] = 13;
  TmyEndUserSolution dialog(dm);
  // Month 13 is refused with ValidationError.
  EXPECT_THROW(dialog.FormShow(), ValidationError);
  // The refusal comes before the report table is emptied, so its one row remains.
  EXPECT_EQ(test::CountRows(path, "RPTRX"), 1);
}

namespace {

// A progress sink that lets a test act at the run's first step, as an operator clicking while the
// progress window processes events.
class ActingProgress final : public ProgressSink {
 public:
  // Set by the test; called at most once, on the first step.
  std::function<void()> atFirstStep;
  void ShowProgress(int, const QString&) override {}
  bool StepProgress() override {
    // std::exchange clears the callback before calling it, so it runs only once even if it causes
    // another step.
    if (atFirstStep) std::exchange(atFirstStep, nullptr)();
    return true;
  }
  void CloseProgress() override {}
};

QStringList ReportRows(const QString& path) {
  db::Connection connection;
  connection.SetConnectPath(path);
  connection.SetConnected(true);
  // Ordering by every key column makes the lines independent of insertion order.
  const QStringList rows = test::QueryLines(
      connection.Database(),
      "SELECT EMPCODE, PAYCODE, PERIOD, COSTCENTRE_CODE, DEPT_CODE, AMOUNT, YTDAMOUNT FROM RPTRX ORDER BY "
      "EMPCODE, PAYCODE, PERIOD, COSTCENTRE_CODE, DEPT_CODE");
  connection.SetConnected(false);
  return rows;
}

// The RPTRX rows of one Process run of March 2024 on a small company with cost centres; flip, when
// set, ticks "Cost Centre Breakdown?" on the screen once the run has started.
QStringList ProcessMarch(const QString& folder, bool breakdown, bool flipDuringRun) {
  const QString path = test::MakeCompanyDatabase(folder);
  {
    db::Connection c;
    c.SetConnectPath(path);
    c.SetConnected(true);
    // Three employees of user ANN with end-month runs in 202403; E001 is split 60/40 between CC1
    // and CC2, the others go 100% to one centre.
    for (const char* sql :
         {"INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E001', 'Tan'), ('E002', 'Lim'), ('E003', 'Ng')",
          "INSERT INTO EMPSERV (EMP_NO, USERID, NEW_SALARY) VALUES ('E001', 'ANN', 3000), ('E002', 'ANN', "
          "4000), ('E003', 'ANN', 5000)",
          "INSERT INTO P_HTRX (EMPCODE, PERIOD, CYCLE, BASIC, GROSS_WAGE, NETT_WAGE, PAYDAY) VALUES ('E001', "
          "'202403', 'E', 3000, 3000, 2400, 22), ('E002', '202403', 'E', 4000, 4000, 3200, 22), ('E003', "
          "'202403', 'E', 5000, 5000, 4000, 22)",
          "INSERT INTO COSTCTR (EMPCODE, PERIOD, COST_CENTRE, PERCENT, DEPARTMENT) VALUES ('E001', '202403', "
          "'CC1', 60, 'D1'), ('E001', '202403', 'CC2', 40, 'D2'), ('E002', '202403', 'CC1', 100, 'D1'), "
          "('E003', '202403', 'CC2', 100, 'D2')"})
      test::ExecOrThrow(c, QString::fromLatin1(sql));
    c.SetConnected(false);
  }
  TDataModule1 dm;
  QByteArray user = "ANN";
  dm.AdsConnection1.SetConnectPath(path);
  dm.AdsConnection1.SetConnected(true);
  // The pointer to the bytes of "ANN" is stored; user stays alive to the end of the function, past
  // the run.
  dm.Context.values[10] = reinterpret_cast<std::intptr_t>(user.constData());
  dm.Context.values[11] = 2024;
  dm.Context.values[12] = 3;
  SetReportsRoot(test::ScratchFolder(folder + "-reports"));
  // Errors the run reports to the user are collected so that the check below can show them.
  test::InstalledRecorder recorder;
  ActingProgress progress;
  // The sink is installed only for this scope, so the run's steps call ActingProgress.
  ScopedProgressSink installed(progress);
  {
    TmyEndUserSolution dialog(dm);
    dialog.FormShow();
    auto* box = dialog.findChild<QCheckBox*>("CheckBoxCTR");
    box->setChecked(breakdown);
    // The lambda captures the box by pointer, which stays valid while the dialog lives inside this
    // scope.
    if (flipDuringRun) progress.atFirstStep = [box] { box->setChecked(!box->isChecked()); };
    // Presses Process; the run takes its choices from the dialog at this call.
    dialog.BitBtn1Click();
    EXPECT_TRUE(recorder.ui.errors.isEmpty()) << recorder.ui.errors.join(u'\n').toStdString();
  }
  SetReportsRoot(QString());
  // The dialog is gone by now, so the rows are read with no dialog still open.
  return ReportRows(path);
}

}  // namespace

// The choices are taken once when Process is pressed: ticking or clearing the breakdown box while
// the run goes on changes nothing in its report.
TEST(ReportDialog, ChoicesChangedDuringARunDoNotReachIt) {
  // Both starting states are tried, so a flip both on and off is covered.
  for (const bool breakdown : {false, true}) {
    SCOPED_TRACE(breakdown ? "breakdown ticked at the start" : "breakdown clear at the start");
    const QString name = breakdown ? "flip-on" : "flip-off";
    const QStringList untouched = ProcessMarch(name + "-untouched", breakdown, false);
    const QStringList flipped = ProcessMarch(name + "-flipped", breakdown, true);
    // The list must not be empty, or two empty reports would compare equal and prove nothing.
    ASSERT_FALSE(untouched.isEmpty());
    EXPECT_EQ(flipped, untouched);
  }
}
