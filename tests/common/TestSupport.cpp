#include "common/TestSupport.h"

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <memory>

namespace tarno::test {
namespace {
QTemporaryDir& ScratchRoot() {
  static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tarno-test-XXXXXX"));
  return root;
}
}  // namespace

QString ScratchFolder(const QString& name) {
  const QString path = ScratchRoot().path() + u'/' + name;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

QString SourcePath(const QString& relative) {
  return QStringLiteral(TARNO_SOURCE_DIR "/") + relative;
}
QString BinaryPath(const QString& relative) {
  return QStringLiteral(TARNO_BINARY_DIR "/") + relative;
}
QString ProgramPath() {
  return QStringLiteral(TARNO_PROGRAM);
}

long RunAndKillChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      work();
    } catch (...) {
    }
    ::raise(SIGKILL);
    ::_exit(99);  // not reached
  }
  if (child < 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

namespace {
// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when it cannot be read.
long StatusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}
}  // namespace

long PeakMemoryGrowthKiB(const std::function<void()>& work) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    // Memory the parent freed but kept would be reused without raising the resident size: it is
    // given back first, and large blocks come from fresh pages again.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ::malloc_trim(0);
    // The peak is reset to the present resident size, so that what the parent used before does
    // not count (writing 5 to clear_refs does that on Linux).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = StatusKiB("VmRSS");
    try {
      work();
    } catch (...) {
    }
    const long peak = StatusKiB("VmHWM");
    const long growth = reset && before >= 0 && peak >= 0 ? peak - before : -1;
    (void)!::write(pipeEnds[1], &growth, sizeof growth);
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  if (child < 0) {
    ::close(pipeEnds[0]);
    return -1;
  }
  long growth = -1;
  if (::read(pipeEnds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return growth;
}

QStringList QueryLines(const QSqlDatabase& database, const QString& sql) {
  QStringList lines;
  QSqlQuery query(database);
  query.exec(sql);
  while (query.next()) {
    QStringList values;
    for (int i = 0; i < query.record().count(); ++i) values << query.value(i).toString();
    lines << values.join(u'|');
  }
  return lines;
}

}  // namespace tarno::test
