// The lock table of Linux, /proc/locks, read for one file: its lines name the device (major and
// minor number in hexadecimal) and the inode of each locked file and the process holding the lock.
#include "base/FileLockHolders.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>
#endif

namespace tarno::files {

QString DescribeProcess(qint64 pid) {
  QString text = QStringLiteral("process %1").arg(pid);
#ifdef Q_OS_LINUX
  const QString proc = QStringLiteral("/proc/%1").arg(pid);
  QFile comm(proc + QStringLiteral("/comm"));
  if (comm.open(QIODevice::ReadOnly)) {
    const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    if (!name.isEmpty()) text += QStringLiteral(" (%1)").arg(name);
  }
  struct stat info {};
  if (::stat(QFile::encodeName(proc).constData(), &info) == 0) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
      text += QStringLiteral(" of user %1").arg(QString::fromLocal8Bit(found->pw_name));
    else
      text += QStringLiteral(" of user id %1").arg(info.st_uid);
  }
#endif
  return text;
}

QStringList LockHolders(const QString& path) {
  QStringList holders;
#ifdef Q_OS_LINUX
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return holders;
  // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:10955317 0 EOF"; a waiter's line has "->" after the number.
  const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(static_cast<qulonglong>(info.st_ino));
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return holders;
  QList<qint64> seen;
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || fields.at(1) == "->") continue;
    if (fields.at(5) != file) continue;
    bool ok = false;
    const qint64 pid = fields.at(4).toLongLong(&ok);
    if (!ok || pid <= 0 || seen.contains(pid)) continue;  // -1: a lock of an open file description
    seen.append(pid);
    holders.append(DescribeProcess(pid));
  }
#else
  Q_UNUSED(path);
#endif
  return holders;
}

}  // namespace tarno::files
