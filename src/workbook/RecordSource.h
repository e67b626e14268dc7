// The records that the template filler writes: a forward-only cursor over named fields.
// Order of calls: FieldNames() once, then Next() until it returns false, reading Value() for
// each field of the current record in between.
#pragma once

#include <QStringList>
#include <QVariant>

namespace tarno::workbook {

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // The names a template refers to after "=qryAll_"; matched case-insensitively.
  virtual QStringList FieldNames() const = 0;
  // The first call moves to the first record; false once past the last record.
  virtual bool Next() = 0;
  // QString, double, qint64/int, QDate, or a null QVariant (an empty cell). fieldIndex is 0-based.
  virtual QVariant Value(int fieldIndex) const = 0;
  // How many records Next() will deliver, when known before the first one; -1 when not. The filler
  // refuses a record set too large for a worksheet before it writes anything when it is known.
  virtual qint64 RecordCount() const { return -1; }
};

}  // namespace tarno::workbook
