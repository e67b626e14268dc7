// Temporary files beside their targets, their commit by rename, and the sweep of a killed run's files.
#include "base/OutputFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cstdio>
#include <mutex>

#include "base/Errors.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tarno::files {
namespace {

std::mutex g_hookMutex;
std::function<QString(const QString&)> g_commitFailure;

qint64 ProcessId() {
#ifdef Q_OS_UNIX
  return static_cast<qint64>(::getpid());
#else
  return QCoreApplication::applicationPid();
#endif
}

// The host name as it appears in temporary names: letters and digits only, at most 32 of them, so
// that the name stays short and its separators unambiguous.
QString HostTag() {
  static const QString tag = [] {
    QString host;
    for (const QChar ch : QSysInfo::machineHostName()) {
      if (host.size() == 32) break;
      host.append(ch.isLetterOrNumber() && ch.unicode() < 128 ? ch : QChar(u'_'));
    }
    return host.isEmpty() ? QStringLiteral("host") : host;
  }();
  return tag;
}

// True unless the process is known to be gone. Where that cannot be told, a writer counts as alive,
// so that a live run's file is never removed.
bool ProcessRuns(qint64 pid) {
  if (pid == ProcessId()) return true;
#ifdef Q_OS_UNIX
  if (pid <= 0 || pid > 0x7fffffff) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#else
  return true;
#endif
}

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// Creates a new, empty file named for this process in folder and opens it in mode; false with the
// reason when the folder does not take it.
bool CreateTemporary(QFile& file, const QString& folder, QIODevice::OpenMode mode, QString* reason) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString random;
    for (int i = 0; i < 8; ++i)
      random.append(QChar(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]));
    file.setFileName(QDir(folder).filePath(OwnTemporaryPrefix() + random + QStringLiteral(".tmp")));
    if (file.open(mode | QIODevice::NewOnly)) return true;
    if (!QFileInfo::exists(file.fileName())) break;  // not a name clash: the folder refuses
  }
  *reason = file.errorString();
  return false;
}

// Writes the file's data through to the disk, so that a crash after the rename cannot leave an
// empty or partial file under the target's name.
bool SyncToDisk(QFile& file) {
#ifdef Q_OS_UNIX
  if (file.isOpen()) return file.flush() && ::fsync(file.handle()) == 0;
  QFile reopened(file.fileName());
  if (!reopened.open(QIODevice::ReadOnly)) return false;
  return ::fsync(reopened.handle()) == 0;
#else
  return file.isOpen() ? file.flush() : true;
#endif
}

}  // namespace

QString OwnTemporaryPrefix() {
  return QString::fromLatin1(kTemporaryPrefix) + QString::number(ProcessId()) + u'-' + HostTag() + u'-';
}

int SweepLeftovers(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return 0;
  const QString prefix = QString::fromLatin1(kTemporaryPrefix);
  const QString hostPart = u'-' + HostTag() + u'-';
  int removed = 0;
  const QStringList names =
      dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    // ".tarno-" digits "-" host "-" ...
    qsizetype end = prefix.size();
    while (end < name.size() && name.at(end).isDigit() && name.at(end).unicode() < 128) ++end;
    bool ok = false;
    const qint64 pid = name.mid(prefix.size(), end - prefix.size()).toLongLong(&ok);
    if (!ok || QStringView(name).mid(end, hostPart.size()) != hostPart) continue;
    if (ProcessRuns(pid)) continue;
    if (QFile::remove(dir.filePath(name))) ++removed;
  }
  return removed;
}

ReplacingFile::ReplacingFile(const QString& target, const QString& kind)
    : m_target(QFileInfo(target).absoluteFilePath()), m_kind(kind) {
  const QString folder = QFileInfo(m_target).absolutePath();
  if (!QFileInfo(folder).isDir()) {
    m_done = true;
    throw OutputError(QStringLiteral("The %1 %2 cannot be saved: its folder does not exist.")
                          .arg(m_kind, Native(m_target)));
  }
  SweepLeftovers(folder);
  QString reason;
  if (!CreateTemporary(m_file, folder, QIODevice::WriteOnly, &reason)) {
    m_done = true;
    throw OutputError(QStringLiteral("The %1 %2 cannot be saved: its folder is not writable (%3).")
                          .arg(m_kind, Native(m_target), reason));
  }
}

ReplacingFile::~ReplacingFile() {
  if (!m_done) Discard();
}

void ReplacingFile::Discard() {
  m_file.close();
  QFile::remove(m_file.fileName());
  m_done = true;
}

void ReplacingFile::Fail(const QString& reason) {
  Discard();
  throw OutputError(
      QStringLiteral("The %1 %2 cannot be saved: %3. The file there, if any, was left as it was.")
          .arg(m_kind, Native(m_target), reason));
}

void ReplacingFile::Commit() {
  if (m_done) throw OutputError(QStringLiteral("The %1 %2 was already saved.").arg(m_kind, Native(m_target)));
  if (m_file.isOpen() && m_file.error() != QFileDevice::NoError) Fail(m_file.errorString());
  if (!SyncToDisk(m_file)) Fail(QStringLiteral("its content cannot be written to the disk (is it full?)"));
  m_file.close();
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_commitFailure) {
      const QString injected = g_commitFailure(m_target);
      if (!injected.isEmpty()) Fail(injected);
    }
  }
  // The report keeps the permissions the old file had, so that replacing it does not change who may
  // read it; a new one gets the usual ones of a document (the writer may have made it private).
  m_file.setPermissions(QFileInfo::exists(m_target)
                            ? QFile(m_target).permissions()
                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                  QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  // rename(2) replaces the target in one step: readers see the old file or the new one, never a part.
  if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                  QFile::encodeName(m_target).constData()) != 0) {
    Fail(QStringLiteral("it cannot replace the file there (is it open in another program or read-only?)"));
  }
  m_done = true;
}

ScratchFile::ScratchFile(const QString& folder, const QString& purpose) {
  SweepLeftovers(folder);
  QString reason;
  if (!CreateTemporary(m_file, folder, QIODevice::ReadWrite, &reason)) {
    throw OutputError(QStringLiteral("A temporary file for %1 cannot be created in %2 (%3).")
                          .arg(purpose, Native(folder), reason));
  }
}

bool ScratchFile::Unlink() {
#ifdef Q_OS_UNIX
  return ::unlink(QFile::encodeName(m_file.fileName()).constData()) == 0;
#else
  return false;  // an open file keeps its name here; it is removed when destroyed or swept
#endif
}

ScratchFile::~ScratchFile() {
  m_file.close();
  QFile::remove(m_file.fileName());
}

void SetCommitFailureForTesting(std::function<QString(const QString& target)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_commitFailure = std::move(hook);
}

}  // namespace tarno::files
