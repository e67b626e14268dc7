/*
 * Keeps the installed user interface and progress sink behind plain functions that domain code
 * calls. Each forwarding function looks up the current implementation on every call, so installing
 * or removing one takes effect at the next message or step. When nothing is installed, a built-in
 * standard-error interface and a progress sink that does nothing answer instead.
 */
#include "context/UserInterface.h"

#include <cstdio>

#include "base/TextUtils.h"

namespace tarno {
namespace {

class StandardErrorInterface final : public UserInterface {
 public:
  // Texts may carry names and values from the database: their control characters are escaped.
  void ShowMessage(const QString& text) override {
    std::fprintf(stderr, "%s\n", qPrintable(PrintableText(text)));
  }
  void ShowWarning(const QString& text) override {
    std::fprintf(stderr, "warning: %s\n", qPrintable(PrintableText(text)));
  }
  void ShowError(const QString& text) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(PrintableText(text)));
  }
  // Nobody can answer on standard error, so every question gets No.
  bool Confirm(const QString&) override { return false; }
};

class SilentProgress final : public ProgressSink {
 public:
  void ShowProgress(int, const QString&) override {}
  bool StepProgress() override { return true; }
  void CloseProgress() override {}
};

StandardErrorInterface g_defaultUi;
SilentProgress g_defaultProgress;
// Null means nothing is installed; these pointers never own their objects, so an installed one
// must outlive its installation or be replaced by nullptr first.
UserInterface* g_ui = nullptr;
ProgressSink* g_progress = nullptr;

}  // namespace

void SetUserInterface(UserInterface* ui) {
  g_ui = ui;
}
UserInterface& CurrentUserInterface() {
  return g_ui != nullptr ? *g_ui : g_defaultUi;
}
void SetProgressSink(ProgressSink* sink) {
  g_progress = sink;
}
ProgressSink& CurrentProgressSink() {
  return g_progress != nullptr ? *g_progress : g_defaultProgress;
}

void ShowMessage(const QString& text) {
  CurrentUserInterface().ShowMessage(text);
}
void ShowWarning(const QString& text) {
  CurrentUserInterface().ShowWarning(text);
}
void ShowProgress(int maximum, const QString& message) {
  CurrentProgressSink().ShowProgress(maximum, message);
}
bool StepProgress() {
  return CurrentProgressSink().StepProgress();
}
void CloseProgress() {
  CurrentProgressSink().CloseProgress();
}
bool StopPending() {
  return CurrentProgressSink().StopPending();
}

}  // namespace tarno
