#include "context/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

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

namespace {

[[noreturn]] void CannotCreate(const QString& folder, const QString& reason = QString()) {
  throw OutputError(
      QStringLiteral("The reports folder '%1' cannot be created%2.")
          .arg(QDir::toNativeSeparators(folder), reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

// Each folder from below root down to folder: refused when it is a symbolic link, created when
// missing.
void MakeFoldersBelowRoot(const QString& root, const QString& folder) {
  const QStringList parts = folder.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
  QString path = root;
  for (const QString& part : parts) {
    path += u'/' + part;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
      if (S_ISLNK(info.st_mode))
        throw OutputError(
            QStringLiteral(
                "The reports folder '%1' is a symbolic link (to '%2'); it is refused, since a link "
                "below the reports root could send the reports where others can read them. "
                "Remove the link, or name the folder itself as the reports root.")
                .arg(QDir::toNativeSeparators(path), QFile::symLinkTarget(path)));
      if (!S_ISDIR(info.st_mode)) CannotCreate(folder, QStringLiteral("'%1' is not a folder").arg(path));
      continue;
    }
    // 0777 minus the umask; a folder made meanwhile by another run is fine.
    if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
      CannotCreate(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) CannotCreate(folder);
#else
    if (!QDir().mkpath(path)) CannotCreate(folder);
#endif
  }
}

}  // namespace

QString MakeReportFolder(const QString& folder) {
  const QString root = ReportsRoot();
  const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  if (clean.startsWith(root + u'/')) {
    if (!QFileInfo(root).isDir() && (!QDir().mkpath(root) || !QFileInfo(root).isDir())) CannotCreate(root);
    MakeFoldersBelowRoot(root, clean);
    return folder;
  }
  if (QFileInfo(folder).isDir()) return folder;
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) CannotCreate(folder);
  return folder;
}

}  // namespace tarno
