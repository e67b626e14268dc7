// The batch session's Process job: the Process button without a screen, RunReport("XLS") with the
// choices of the command line.
#include "base/Errors.h"
#include "context/UserInterface.h"
#include "entry/BatchSessionPrivate.h"

namespace tarno {

QStringList BatchSession::Process(const RunChoices& choices) {
  d->RefuseLockedKind(choices);
  TakeWrittenFiles();  // only this job's files are reported
  d->session->RunReport(QStringLiteral("XLS"), choices);
  return TakeWrittenFiles();
}

}  // namespace tarno
