// QMessageBox implementations of the operator's messages, and the scoped installation of the
// module's UserInterface and ProgressSink.
#include "progress/GuiUserInterface.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tarno {
namespace {

// Boxes belong to the window the operator works in, so that they appear above it.
QWidget* BoxParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// The title every box of the module shows: the application's name, as the platform's plain
// message box does.
QString BoxTitle() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("tarnotable") : name;
}

}  // namespace

void GuiUserInterface::ShowMessage(const QString& text) {
  QMessageBox::information(BoxParent(), BoxTitle(), text, QMessageBox::Ok);
}

void GuiUserInterface::ShowWarning(const QString& text) {
  QMessageBox::warning(BoxParent(), BoxTitle(), text, QMessageBox::Ok);
}

void GuiUserInterface::ShowError(const QString& text) {
  QMessageBox::critical(BoxParent(), BoxTitle(), text, QMessageBox::Ok);
}

bool GuiUserInterface::Confirm(const QString& text) {
  return QMessageBox::question(BoxParent(), BoxTitle(), text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void GuiUserInterface::OfferToOpen(const QString& path) {
  const QString question =
      QStringLiteral("The file %1 has been written. Open it now?").arg(QDir::toNativeSeparators(path));
  if (!Confirm(question)) return;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // Without this message a Yes that opens nothing looks like a program that did not listen.
  if (!OpenWithDesktop(absolute))
    ShowMessage(QStringLiteral("No program on this computer is set up to open %1 files, so the file was not "
                               "opened. It is saved as %2.")
                    .arg(QFileInfo(absolute).suffix(), QDir::toNativeSeparators(absolute)));
}

bool GuiUserInterface::OpenWithDesktop(const QString& path) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // xdg-open starts whatever the desktop names for the file's type, and when nothing is named it
  // fails later in its own process, unseen: ask the desktop's table first.
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (!xdgMime.isEmpty()) {
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QMimeDatabase().mimeTypeForFile(path).name()});
    if (query.waitForFinished(5000) && query.exitStatus() == QProcess::NormalExit &&
        query.readAllStandardOutput().trimmed().isEmpty())
      return false;
  }
#endif
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tarno
