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
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
// reason when the folder does not take it. The open is exclusive (O_CREAT | O_EXCL), which never
// follows a symbolic link: a link planted under the name fails the attempt like any other file.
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
  if (m_file.isOpen() && m_file.error() != QFileDevice::NoError) Fail(WriteFailureReason(m_file));
  if (!SyncToDisk(m_file)) {
    // errno is the flush's or fsync's: a full disk is named as such.
    const QString reason = WriteFailureReason(m_file);
    Fail(QStringLiteral("its content cannot be written to the disk: %1").arg(reason));
  }
  m_file.close();
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_commitFailure) {
      const QString injected = g_commitFailure(m_target);
      if (!injected.isEmpty()) Fail(injected);
    }
  }
  // The report keeps the permissions the old file had, so that replacing it does not change who may
  // read it; a new one gets 0666 minus the umask, as any file the operator creates (the writer may
  // have made it private). A symbolic link at the target's name lends nothing: its target is some
  // other file, and the rename below replaces the link itself.
#ifdef Q_OS_UNIX
  {
    struct stat old {};
    const QByteArray target = QFile::encodeName(m_target);
    const bool oldFile = ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = oldFile ? (old.st_mode & 07777) : static_cast<mode_t>(NewFileMode());
    if (::chmod(QFile::encodeName(m_file.fileName()).constData(), mode) != 0)
      Fail(QStringLiteral("its permissions cannot be set (%1)")
               .arg(QString::fromLocal8Bit(std::strerror(errno))));
  }
#else
  if (QFileInfo::exists(m_target)) m_file.setPermissions(QFile(m_target).permissions());
#endif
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

unsigned CurrentUmask() {
#ifdef Q_OS_UNIX
  // Linux tells it in /proc/self/status; elsewhere it is read by setting it and back, once, while
  // no other thread of the module creates files yet.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok) return mask & 0777;
    }
  }
  static std::mutex maskMutex;
  std::lock_guard<std::mutex> lock(maskMutex);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<unsigned>(mask) & 0777;
#else
  return 0;
#endif
}

unsigned NewFileMode() {
  return 0666u & ~CurrentUmask();
}

QString WriteFailureReason(const QFile& file) {
  QString reason = file.errorString();
#ifdef Q_OS_UNIX
  const int error = errno;
  // A full disk often shows as a short write with no error of its own ("Unknown error"): ask the
  // file system how much room is left for this user.
  struct statvfs room {};
  const QString folder = QFileInfo(file.fileName()).absolutePath();
  const bool full = error == ENOSPC || error == EDQUOT ||
                    reason == QString::fromLocal8Bit(std::strerror(ENOSPC)) ||
                    (::statvfs(QFile::encodeName(folder).constData(), &room) == 0 && room.f_bavail == 0);
  if (full)
    return QStringLiteral("the disk holding %1 is full (%2)")
        .arg(QDir::toNativeSeparators(folder), reason.isEmpty() || reason == QLatin1String("Unknown error")
                                                   ? QString::fromLocal8Bit(std::strerror(ENOSPC))
                                                   : reason);
#endif
  return reason.isEmpty() ? QStringLiteral("unknown cause") : reason;
}

void SetCommitFailureForTesting(std::function<QString(const QString& target)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_commitFailure = std::move(hook);
}

}  // namespace tarno::files
