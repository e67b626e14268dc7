// How long a run takes to stop after the operator asks, in each phase of the run: a reference run
// (not stopped) counts the progress steps of its phases, then one run per phase is stopped at a
// step of that phase (and a short delay), and the time from the request to the end of the run is printed with
// the error text (which names where it stopped) and whether the reference run's outputs are still there, byte
// for byte, with no other file beside them.
//
// Batch mode (default): the request is a SIGINT sent to this process, as Ctrl-C is, with the
// terminal progress installed. --gui: the request is an Escape key event for the progress window
// (offscreen), delivered when the run next lets the screen work, answered Yes; the latency then
// runs from the moment the key was due, as the operator sees it.
//
// Usage: bench_stop_latency DB [--gui] [--kind K] [--csv] [--from CCYYMM] [--to CCYYMM] [--user ID]
//        [--phases extraction,row writing,statement,records,save,history fill] [--outputs-only]
// The database is changed as by a run (RPTRX and, for kinds 8 and 9, RP_HTRX).
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Errors.h"
#include "base/WorkerThreads.h"
#include "context/DataModule.h"
#include "context/ScopedInstallation.h"
#include "context/Settings.h"
#include "context/TerminalProgress.h"
#include "context/UserInterface.h"
#include "outputs/ExportGridToCsv.h"
#include "outputs/TFormTarnoExel.h"
#include "progress/TFormMsg.h"
#include "run/ReportSession.h"

using namespace tarno;

namespace {

// Answers Yes to "Terminate processing ?" and notes when; messages go to standard error.
class AnsweringInterface final : public UserInterface {
 public:
  QElapsedTimer* clock = nullptr;
  double confirmedAt = -1;
  void ShowMessage(const QString&) override {}
  void ShowWarning(const QString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
  void ShowError(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
  bool Confirm(const QString&) override {
    confirmedAt = clock->nsecsElapsed() / 1e9;
    return true;
  }
};

// Passes everything to the real sink, counts the steps before and after the extraction closes its
// progress, and calls `trigger` once when the step (or the close) chosen for the stop is reached.
class TimelineSink final : public ProgressSink {
 public:
  TimelineSink(ProgressSink& inner, QElapsedTimer& clock) : m_inner(inner), m_clock(clock) {}
  void ShowProgress(int maximum, const QString& message) override {
    if (closes == 0) {
      // The writing of the computed rows shows its own messages, with the number of employees as
      // the maximum, and steps once per employee.
      if (message.startsWith(QLatin1String("Writing the report rows"))) {
        if (firstWriteStep < 0) {
          firstWriteStep = stepsBeforeClose;
          lastWriteStep = stepsBeforeClose + maximum;
        }
      } else {
        stepsAtLastShow = stepsBeforeClose;
      }
    }
    m_inner.ShowProgress(maximum, message);
  }
  bool StepProgress() override {
    NoteCheck();
    if (closes == 0) {
      ++stepsBeforeClose;
      if (!afterClose && triggerStep == stepsBeforeClose) Fire();
    } else {
      if (stepsAfterClose == 0) firstStepAfterClose = Now();
      ++stepsAfterClose;
      if (afterClose && triggerStep == stepsAfterClose) Fire();
    }
    return m_inner.StepProgress();
  }
  void CloseProgress() override {
    if (closes++ == 0) {
      firstClose = Now();
      if (afterClose && triggerStep == 0) Fire();
    }
    m_inner.CloseProgress();
  }
  bool StopPending() override {
    NoteCheck();
    return m_inner.StopPending();
  }

  // The longest stretches without a check of the stop request (a step or a StopPending), which
  // bound how long a stop may wait there: (start, length) in seconds, longest first.
  QList<QPair<double, double>> longestGaps;

  // The stop's moment: the triggerStep-th step before the first close (afterClose false), or
  // after it (0: the close itself).
  bool afterClose = false;
  int triggerStep = -1;
  std::function<void()> trigger;

  int closes = 0, stepsBeforeClose = 0, stepsAtLastShow = 0, stepsAfterClose = 0;
  int firstWriteStep = -1, lastWriteStep = -1;  // the steps before and at the end of the row writing
  double firstClose = -1, firstStepAfterClose = -1;

 private:
  void NoteCheck() {
    const double now = Now();
    const double gap = now - m_lastCheck;
    m_lastCheck = now;
    if (longestGaps.size() == 8 && gap <= longestGaps.last().second) return;
    longestGaps.append({now - gap, gap});
    std::sort(longestGaps.begin(), longestGaps.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    if (longestGaps.size() > 8) longestGaps.removeLast();
  }
  double m_lastCheck = 0;
  void Fire() {
    if (trigger) trigger();
    trigger = nullptr;
  }
  double Now() const { return m_clock.nsecsElapsed() / 1e9; }
  ProgressSink& m_inner;
  QElapsedTimer& m_clock;
};

// Where a stopped run is stopped: at a step of the run, then after a delay.
struct Target {
  QString phase;
  bool afterClose = false;
  int step = 0;
  double delay = 0;
};

struct Options {
  QString database, user = QStringLiteral("ADMIN"), from = QStringLiteral("202501"),
                    to = QStringLiteral("202503");
  int kind = 0;
  bool csv = false, gui = false;
  // The stopped runs do only the pivot kinds' outputs, from the RPTRX rows the reference run left:
  // the statement, records and save phases of a large company without its extraction each time.
  bool outputsOnly = false;
  QStringList phases;  // empty: every phase
};

struct Outcome {
  double seconds = 0;     // the run, from its start to its end
  double requested = -1;  // when the stop was asked (SIGINT sent, or the Escape key due)
  double confirmed = -1;  // GUI: when the question was answered
  QString error;          // empty: the run finished
  QStringList written;
  TimelineSink* timeline = nullptr;
};

QByteArray Digest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result();
}

QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

// One run; target null: not stopped.
Outcome Run(const Options& o, const Target* target, std::unique_ptr<TimelineSink>* keepTimeline) {
  // The outputs alone must not open the session: opening it empties RPTRX.
  const bool outputsOnly = o.outputsOnly && target != nullptr;
  QElapsedTimer clock;
  AnsweringInterface ui;
  ui.clock = &clock;
  ScopedUserInterface uiScope(ui);
  std::unique_ptr<ProgressSink> real;
  TFormMsg* form = nullptr;
  if (o.gui) {
    auto window = std::make_unique<TFormMsg>();
    form = window.get();
    real = std::move(window);
  } else {
    real = std::make_unique<TerminalProgress>(false);
  }
  auto timeline = std::make_unique<TimelineSink>(*real, clock);
  ScopedProgressSink sinkScope(*timeline);

  RunChoices choices;
  choices.periodFrom = o.from;
  choices.periodTo = o.to;
  choices.reportKind = o.kind;
  choices.exportCsv = o.csv;
  TDataModule1 dm;
  dm.AdsConnection1.SetConnectPath(o.database);
  dm.AdsConnection1.SetConnected(true);
  const QByteArray userBytes = o.user.toLocal8Bit();
  dm.Context.values[10] = reinterpret_cast<std::intptr_t>(userBytes.constData());
  dm.Context.values[11] = o.to.left(4).toInt();
  dm.Context.values[12] = o.to.right(2).toInt();

  Outcome outcome;
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;
  bool armed = false;
  std::thread interrupter;
  std::unique_ptr<ReportSession> session;
  if (!outputsOnly) {
    session = std::make_unique<ReportSession>(dm);
    session->FormShow();
  }
  if (target && !o.gui) {
    // Ctrl-C: a SIGINT from another thread, the delay after the chosen step.
    interrupter = std::thread([&] {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return armed || finished; });
      if (finished) return;
      if (!wake.wait_for(lock, std::chrono::duration<double>(target->delay), [&] { return finished; })) {
        outcome.requested = clock.nsecsElapsed() / 1e9;
        ::kill(::getpid(), SIGINT);
      }
    });
    timeline->afterClose = target->afterClose;
    timeline->triggerStep = target->step;
    timeline->trigger = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      armed = true;
      wake.notify_all();
    };
  } else if (target) {
    // Escape: due the delay after the chosen step, handled when the run next lets the screen work.
    timeline->afterClose = target->afterClose;
    timeline->triggerStep = target->step;
    timeline->trigger = [&, form] {
      outcome.requested = clock.nsecsElapsed() / 1e9 + target->delay;
      QTimer::singleShot(static_cast<int>(target->delay * 1000), form, [form] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &escape);
      });
    };
  }
  clock.start();
  try {
    if (outputsOnly) {
      // What the run does after its extraction: the progress closed, the statement read forward
      // into the workbook or the CSV file, the stop request asked by the connection's reads.
      dm.AdsConnection1.SetStopCheck([] { return StopPending(); });
      CloseProgress();
      outputs::TFormTarnoExel form(dm.AdsConnection1, TemplatesFolder() + u'/' + choices.ReportKindValue(),
                                   false, o.user);
      form.qryAll.SetParam(QStringLiteral("PERIOD1"), o.from);
      form.qryAll.SetParam(QStringLiteral("PERIOD2"), o.to);
      form.qryAll.Open();
      const QString path = ReportsRoot() + u'/' + choices.ReportKindText() +
                           (o.csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"));
      if (o.csv)
        outputs::ExportGridToCsv(1, &form.WWDBGrid1, path);
      else
        form.SaveReport(path);
      outcome.written = {path};
      dm.AdsConnection1.SetStopCheck(nullptr);
    } else {
      outcome.written =
          session
              ->RunReport(MakeRunRequest(RunMode::Workbook, choices, dm.Context.UserId(), TemplatesFolder()))
              .writtenFiles;
    }
  } catch (const Error& e) {
    dm.AdsConnection1.SetStopCheck(nullptr);
    outcome.error = e.Text();
  }
  outcome.seconds = clock.nsecsElapsed() / 1e9;
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  wake.notify_all();
  if (interrupter.joinable()) interrupter.join();
  // Timers of a run that ended first must not fire into the next one.
  QCoreApplication::removePostedEvents(nullptr);
  QCoreApplication::processEvents();
  outcome.confirmed = ui.confirmedAt;
  outcome.timeline = timeline.get();
  *keepTimeline = std::move(timeline);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  tarno::ConfigureAllocator();  // as the launcher does
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList args = application.arguments().mid(1);
  Options o;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--gui"))
      o.gui = true;
    else if (a == QLatin1String("--csv"))
      o.csv = true;
    else if (a == QLatin1String("--outputs-only"))
      o.outputsOnly = true;
    else if (a == QLatin1String("--kind"))
      o.kind = args.value(++i).toInt();
    else if (a == QLatin1String("--from"))
      o.from = args.value(++i);
    else if (a == QLatin1String("--to"))
      o.to = args.value(++i);
    else if (a == QLatin1String("--user"))
      o.user = args.value(++i);
    else if (a == QLatin1String("--phases"))
      o.phases = args.value(++i).split(QLatin1Char(','));
    else if (o.database.isEmpty())
      o.database = a;
  }
  if (o.database.isEmpty()) {
    std::fprintf(stderr, "usage: bench_stop_latency DB [--gui] [--kind K] [--csv] [--from F] [--to T]\n");
    return 2;
  }
  QTemporaryDir reports;
  SetReportsRoot(reports.path());

  std::unique_ptr<TimelineSink> timeline;
  const Outcome reference = Run(o, nullptr, &timeline);
  if (!reference.error.isEmpty()) {
    std::fprintf(stderr, "the reference run failed: %s\n", qPrintable(reference.error));
    return 1;
  }
  const TimelineSink& t = *reference.timeline;
  std::printf(
      "%s kind %d%s %s-%s: reference run %.2f s, extraction closed at %.2f s; steps: %d before the "
      "close (last message at %d, row writing %d to %d), %d after\n",
      o.gui ? "gui" : "batch", o.kind, o.csv ? " csv" : "", qPrintable(o.from), qPrintable(o.to),
      reference.seconds, t.firstClose, t.stepsBeforeClose, t.stepsAtLastShow, t.firstWriteStep,
      t.lastWriteStep, t.stepsAfterClose);
  std::printf("longest stretches without a stop check (start s, length s):");
  for (const auto& [start, length] : t.longestGaps) std::printf(" %.2f+%.3f", start, length);
  std::printf("\n");
  // The phases, each by a step of the reference run: the extraction's rows; for the mapped kinds
  // the history fill after the row writing (or the extraction's last message); the writing of the
  // rows computed; the report's statement (right after the close); its
  // records or lines; and the save after the last record's step.
  QList<Target> targets;
  if (!o.outputsOnly) targets.append({QStringLiteral("extraction"), false, t.stepsBeforeClose / 2, 0});
  const int fillStart = t.firstWriteStep >= 0 ? t.lastWriteStep : t.stepsAtLastShow;
  if (o.kind >= 8 && t.stepsBeforeClose - fillStart > 512)
    targets.append({QStringLiteral("history fill"), false, (fillStart + t.stepsBeforeClose) / 2 + 128, 0});
  // The row writing: halfway through its steps where the write steps the progress, else 0.2 s after
  // the last step before the close.
  if (!o.outputsOnly && t.firstWriteStep >= 0)
    targets.append({QStringLiteral("row writing"), false, (t.firstWriteStep + t.lastWriteStep) / 2 + 1, 0});
  else if (!o.outputsOnly)
    targets.append({QStringLiteral("row writing"), false, t.stepsBeforeClose, 0.2});
  // The report's statement: halfway between the close and the first record's step (the form's
  // lookups come first).
  targets.append({QStringLiteral("statement"), true, 0,
                  t.firstStepAfterClose > t.firstClose ? (t.firstStepAfterClose - t.firstClose) / 2 : 0.05});
  if (t.stepsAfterClose > 2) targets.append({QStringLiteral("records"), true, t.stepsAfterClose / 2, 0});
  if (t.stepsAfterClose > 0) targets.append({QStringLiteral("save"), true, t.stepsAfterClose, 0.3});
  // The reference run's outputs are the good files a stopped run must leave as they are.
  QList<QPair<QString, QByteArray>> good;
  for (const QString& path : reference.written) good.append({path, Digest(path)});
  const QStringList filesBefore = FilesBelow(reports.path());

  std::printf("%-13s %9s %9s %9s %5s %5s  %s\n", "phase", "asked s", "ended s", "latency", "kept", "clean",
              "error");
  for (const Target& target : targets) {
    if (!o.phases.isEmpty() && !o.phases.contains(target.phase)) continue;
    std::unique_ptr<TimelineSink> kept;
    const Outcome stopped = Run(o, &target, &kept);
    bool intact = true;
    for (const auto& [path, digest] : good) intact = intact && Digest(path) == digest;
    const bool clean = FilesBelow(reports.path()) == filesBefore;
    const bool asked = stopped.requested >= 0 && !stopped.error.isEmpty();
    std::printf("%-13s %9.2f %9.2f %9.3f %5s %5s  %s\n", qPrintable(target.phase), stopped.requested,
                stopped.seconds, asked ? stopped.seconds - stopped.requested : 0.0, intact ? "yes" : "NO",
                clean ? "yes" : "NO",
                stopped.error.isEmpty() ? "(finished before the stop)" : qPrintable(stopped.error.left(140)));
    std::fflush(stdout);
  }
  return 0;
}
