// The report rows of a run's working set as the writer, its spill store and its write-back share
// them: one employee's rows by pay code, each pay code's rows in key order.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "base/Currency.h"

namespace tarno::extraction {

// Key values as stored, for the update of a row that was loaded (the row's own texts are the
// stored ones for rows this writer inserted).
struct StoredKey {
  QVariant empCode, payCode, period, costCentre, department;
};

struct WorkingRow {
  QString period, costCentre, department;
  QString description, trxType, wageType;
  Currency amount, ytdAmount, rate;
  bool hasRate = false;
  bool stored = false;  // present in RPTRX (loaded, or inserted by an earlier Flush)
  bool dirty = false;   // changed since loaded or last written
  // Loaded rows whose stored key texts are not their own texts (trailing blanks, NULL codes,
  // numbers); null when the row's texts are the stored key.
  std::shared_ptr<StoredKey> storedKey;
};

// The rows of one employee and pay code, in the order PERIOD, COSTCENTRE_CODE, DEPT_CODE.
struct WorkingGroup {
  QString empCode, payCode;
  std::vector<WorkingRow> rows;
};

// Empty key texts are stored as '' rather than NULL, so that keyed statements find them.
inline QVariant KeyValue(const QString& text) {
  return text.isNull() ? QVariant(QString("")) : QVariant(text);
}
inline QVariant KeyValue(const QVariant& stored) {
  return stored.isNull() ? QVariant(QString("")) : stored;
}

}  // namespace tarno::extraction
