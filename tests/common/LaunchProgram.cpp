/*
 * Runs the launcher program at ProgramPath with the given arguments, optionally inside a working
 * folder, waits up to timeoutMs, and returns its exit code with both output streams decoded from
 * the local encoding.
 */
#include "common/LaunchProgram.h"

#include <QProcess>

#include "common/TestSupport.h"

namespace tarno::test {

LaunchOutcome LaunchProgram(const QStringList& arguments, int timeoutMs, const QString& workingFolder) {
  QProcess process;
  process.setProgram(ProgramPath());
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  process.setArguments(arguments);
  process.start();
  process.waitForFinished(timeoutMs);
  return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

}  // namespace tarno::test
