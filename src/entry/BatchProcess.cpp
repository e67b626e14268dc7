// The batch session's Process job: the Process button without a screen, a workbook-mode run of the
// command line's request.
#include "base/Errors.h"
#include "entry/BatchSessionPrivate.h"

namespace tarno {

QStringList BatchSession::Process(const RunRequest& request) {
  d->RefuseLockedKind(request);
  return d->session->RunReport(request).writtenFiles;
}

}  // namespace tarno
