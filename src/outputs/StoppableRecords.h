// The records on their way to a workbook, with the operator's stop request asked every few hundred
// records (which also steps the progress bar): a stop ends the fill with tarno::StoppedError before
// the workbook is renamed into place, so that the earlier workbook stays as it was.
#pragma once

#include <QString>

#include "workbook/RecordSource.h"

namespace tarno::outputs {

class StoppableRecords final : public workbook::RecordSource {
 public:
  StoppableRecords(workbook::RecordSource& records, const QString& outputPath);
  QStringList FieldNames() const override { return m_records.FieldNames(); }
  bool Next() override;
  QVariant Value(int fieldIndex) const override { return m_records.Value(fieldIndex); }
  qint64 RecordCount() const override { return m_records.RecordCount(); }

 private:
  workbook::RecordSource& m_records;
  const QString m_outputPath;
  qint64 m_read = 0;
};

}  // namespace tarno::outputs
