// `tarnotable run CONTEXT RUN`: the Process button without a screen. Start-up as the dialog's
// (connect, company parameters, RPTRX emptied), one run of the chosen kind, and the path of every
// written file on standard output, one per line.
#include <QCoreApplication>
#include <cstdio>

#include "entry/BatchSession.h"
#include "host/CommandLine.h"

namespace tarno::host {

int RunRunCommand(const ParsedCommand& cmd) {
  const BatchContext context = ContextFromOptions(cmd);
  const RunChoices choices = ChoicesFromOptions(cmd, context);
  ApplyThreadsOption(cmd);
  for (const QString& warning : RunOptionWarnings(choices))
    std::fprintf(stderr, "warning: %s\n", qPrintable(warning));
  static int argc = 1;
  static char name[] = "tarnotable";
  static char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);

  // The operator and the kind's template are checked before the start-up empties RPTRX.
  const RunRequest request = BatchRunRequest(context, RunMode::Workbook, choices);
  CheckRunBeforeStartUp(context, request);
  BatchSession session(context);
  const QStringList written = session.Process(request);
  PrintWrittenFiles(written);
  return 0;
}

}  // namespace tarno::host
