#include "context/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "base/Errors.h"
#include "base/TextUtils.h"

namespace tarno {
namespace {
QString g_reportsRoot;
QString g_templatesFolder;
}  // namespace

void SetReportsRoot(const QString& folder) {
  g_reportsRoot = folder;
}

QString ReportsRoot() {
  // Absolute, so that every path made from it and shown to the operator names one place.
  if (!g_reportsRoot.isEmpty()) return QDir::cleanPath(QFileInfo(g_reportsRoot).absoluteFilePath());
  const QString env = qEnvironmentVariable("TARNO_REPORTS");
  if (!env.isEmpty()) return QDir::cleanPath(QFileInfo(env).absoluteFilePath());
#ifdef Q_OS_WIN
  return QStringLiteral("C:/REPORTS");
#else
  return QDir::homePath() + QStringLiteral("/REPORTS");
#endif
}

void SetTemplatesFolder(const QString& folder) {
  g_templatesFolder = folder;
}

QString TemplatesFolder() {
  if (!g_templatesFolder.isEmpty()) return QDir::cleanPath(g_templatesFolder);
  const QString env = qEnvironmentVariable("TARNO_RPT");
  if (!env.isEmpty()) return QDir::cleanPath(env);
  const QString beside = HostProgramFolder() + QStringLiteral("/RPT");
#ifdef TARNO_INSTALLED_RPT
  // An installed program keeps its templates in the data folder (the Debian package:
  // /usr/lib/tarnotable/tarnotable and /usr/share/tarnotable/RPT); RPT/ beside the program, as a
  // build tree or a host program's folder has it, comes first.
  if (!QFileInfo(beside).isDir()) {
    const QString installed =
        QDir::cleanPath(HostProgramFolder() + u'/' + QStringLiteral(TARNO_INSTALLED_RPT));
    if (QFileInfo(installed).isDir()) return installed;
  }
#endif
  return beside;
}

QString HostProgramFolder() {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

QString ReportOutputFolder(const QString& company, int reportFolderNo) {
  return ReportsRoot() + u'/' + CleanCompanyName(company) + u'/' + QString::number(reportFolderNo);
}

QString MakeReportFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return folder;
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
    throw OutputError(
        QStringLiteral("The reports folder '%1' cannot be created.").arg(QDir::toNativeSeparators(folder)));
  return folder;
}

}  // namespace tarno
