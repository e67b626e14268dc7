// The batch session's Mapping job: the allowance code mapping form after the dialog's start-up,
// with message boxes for its errors, since the form is on the screen.
#include <QApplication>
#include <memory>

#include "base/Errors.h"
#include "context/ScopedInstallation.h"
#include "entry/BatchSessionPrivate.h"
#include "mapping/AllowanceMapping.h"
#include "progress/GuiUserInterface.h"

namespace tarno {

namespace {

// Message boxes instead of the batch mode's standard error while the form is shown; an interface
// that the caller installed (a test's) is kept. The previous one comes back afterwards.
class GuiMessagesWhileShown {
 public:
  explicit GuiMessagesWhileShown(const UserInterface* batchInterface) : m_previous(InstalledUserInterface()) {
    if (m_previous == nullptr || m_previous == batchInterface) SetUserInterface(&m_gui);
  }
  ~GuiMessagesWhileShown() { SetUserInterface(m_previous); }
  GuiMessagesWhileShown(const GuiMessagesWhileShown&) = delete;
  GuiMessagesWhileShown& operator=(const GuiMessagesWhileShown&) = delete;

 private:
  GuiUserInterface m_gui;
  UserInterface* m_previous;
};

}  // namespace

void BatchSession::Mapping() {
  // A caller without a Qt application (the launcher) gets one for the length of the form.
  std::unique_ptr<QApplication> ownApplication;
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "tarnotable";
    static char* argv[] = {name, nullptr};
    ownApplication = std::make_unique<QApplication>(argc, argv);
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    throw Error(
        QStringLiteral("The allowance code mapping form needs a screen: no application window is running."));
  GuiMessagesWhileShown messages(d->ui.get());
  mapping::RunAllowanceMapping(*d->dataModule, nullptr);
}

}  // namespace tarno
