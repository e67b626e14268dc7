/*
 * Wraps another record source so that every 256th Next() steps the progress and throws
 * StoppedError on a stop; all other calls pass straight through.
 */
#include "outputs/StoppableRecords.h"

#include "base/Errors.h"
#include "context/UserInterface.h"

namespace tarno::outputs {

StoppableRecords::StoppableRecords(workbook::RecordSource& records, const QString& outputPath)
    : m_records(records), m_outputPath(outputPath) {}

bool StoppableRecords::Next() {
  // The count includes this call, so the 256th call reports 255 records read.
  if (++m_read % 256 == 0 && !StepProgress())
    throw StoppedError(QStringLiteral("The workbook '%1' was stopped after %2 records; it was not written.")
                           .arg(m_outputPath)
                           .arg(m_read - 1));
  return m_records.Next();
}

}  // namespace tarno::outputs
