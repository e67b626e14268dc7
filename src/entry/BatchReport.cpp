// The batch session's Report job: the Report button without a screen. The extraction runs in
// costing mode, then the costing report of the range's last period, from the run's result, is
// exported to every requested file by its extension.
#include <QGuiApplication>

#include "base/Errors.h"
#include "costing/CostingExport.h"
#include "entry/BatchSessionPrivate.h"

namespace tarno {

QStringList BatchSession::Report(const RunRequest& request, const QStringList& outFiles) {
  // Everything the run cannot do is refused before the run changes anything.
  if (outFiles.isEmpty())
    throw UsageError(QStringLiteral("The costing report needs at least one output file (--out FILE)."));
  for (const QString& file : outFiles) costing::CostingDeviceForFile(file);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw Error(
        QStringLiteral("The costing report needs a graphical application object to lay out its fonts."));
  if (request.mode != RunMode::Costing)
    throw UsageError(QStringLiteral("The costing report needs a run in costing mode."));
  d->RefuseLockedKind(request);

  const RunResult result = d->session->RunReport(request);
  const costing::CostingReport report(*result.costing);
  QStringList written;
  for (const QString& file : outFiles) {
    written += costing::ExportCostingReport(report, file);
  }
  return written;
}

}  // namespace tarno
