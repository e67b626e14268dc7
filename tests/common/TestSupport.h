// Helpers shared by the test programs: scratch folders and paths of the build.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarno::test {

// A fresh empty folder below the test program's scratch root, removed at exit.
QString ScratchFolder(const QString& name);
// The source tree, the build tree and the launcher program.
QString SourcePath(const QString& relative);
QString BinaryPath(const QString& relative);
QString ProgramPath();

// Runs work in a forked child process that is then killed (SIGKILL) before it can clean up, as an
// operator's kill or a crash would end a run; returns once the child is gone, with its process id.
long RunAndKillChild(const std::function<void()>& work);

// Runs work in a forked child process and returns by how many KiB the child's peak resident memory
// rose above its resident memory at the start (-1 when that cannot be measured). work's exceptions
// count as a normal end.
long PeakMemoryGrowthKiB(const std::function<void()>& work);

// The rows of a statement as lines, their values joined by '|', to compare tables between runs.
QStringList QueryLines(const QSqlDatabase& database, const QString& sql);

}  // namespace tarno::test
