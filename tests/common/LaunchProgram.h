// Runs the tarnotable program built beside the tests, as a user or a host would, and keeps what it
// printed.
#pragma once

#include <QString>
#include <QStringList>

namespace tarno::test {

// What a run of the program gave: its exit status and what it printed.
struct LaunchOutcome {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the program with the arguments (in workingFolder when given) and waits up to timeoutMs.
LaunchOutcome LaunchProgram(const QStringList& arguments, int timeoutMs,
                            const QString& workingFolder = QString());

}  // namespace tarno::test
