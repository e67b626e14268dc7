// Adapts a db::Dataset to the template filler's forward-only record interface.
#include "outputs/DatasetRecordSource.h"

#include <QMetaType>

#include "db/FieldValues.h"

namespace tarno::outputs {
QVariant TypedFieldValue(const db::Dataset& dataset, const QString& fieldName,
                         std::optional<db::FieldKind> kind) {
  return TypedFieldValueAt(dataset, dataset.FieldIndexOf(fieldName), kind);
}

QVariant TypedFieldValueAt(const db::Dataset& dataset, int fieldIndex, std::optional<db::FieldKind> kind) {
  // One read of the value; the typed reads below convert it as the layer's typed reads do.
  const QVariant raw = dataset.FieldValueAt(fieldIndex);
  if (kind == db::FieldKind::String)
    return raw.isNull() ? QVariant() : QVariant(db::detail::TextOfValue(raw));
  if (raw.isNull()) return QVariant();
  if (kind.has_value()) {
    switch (*kind) {
      case db::FieldKind::String:
        return dataset.FieldAsStringAt(fieldIndex);
      case db::FieldKind::Float:
        return dataset.FieldAsFloatAt(fieldIndex);
      case db::FieldKind::Currency:
        return dataset.FieldAsCurrencyAt(fieldIndex).ToDouble();
      case db::FieldKind::Integer:
        return static_cast<qint64>(dataset.FieldAsIntegerAt(fieldIndex));
      case db::FieldKind::Date: {
        const QDate date = dataset.FieldAsDateAt(fieldIndex);
        return date.isValid() ? QVariant(date) : QVariant();
      }
    }
  }
  if (db::detail::IsNumberValue(raw))
    return raw.typeId() == QMetaType::Double || raw.typeId() == QMetaType::Float ? QVariant(raw.toDouble())
                                                                                 : QVariant(raw.toLongLong());
  if (raw.typeId() == QMetaType::QDate) return raw;
  // Text as the layer's string read gives it: without trailing blanks, cut to the field's width.
  return db::detail::TextOfValue(raw);
}

DatasetRecordSource::DatasetRecordSource(db::Dataset& dataset, QHash<QString, db::FieldKind> fieldKinds)
    : m_dataset(dataset), m_fieldNames(dataset.FieldNames()) {
  m_kinds.reserve(m_fieldNames.size());
  for (const QString& name : m_fieldNames) {
    const auto found = fieldKinds.constFind(name.toUpper());
    m_kinds.push_back(found == fieldKinds.constEnd() ? std::nullopt : std::optional(found.value()));
  }
}

QStringList DatasetRecordSource::FieldNames() const {
  return m_fieldNames;
}

bool DatasetRecordSource::Next() {
  if (!m_started) {
    m_started = true;
    m_dataset.First();
  } else if (!m_dataset.Eof()) {
    m_dataset.Next();
  }
  if (m_dataset.Eof()) return false;
  if (m_indexes.empty()) {
    // Resolved once, by name as the filler asks for them, so that no record looks a name up.
    m_indexes.reserve(static_cast<std::size_t>(m_fieldNames.size()));
    for (const QString& name : m_fieldNames) m_indexes.push_back(m_dataset.FieldIndexOf(name));
  }
  ++m_recordsRead;
  return true;
}

QVariant DatasetRecordSource::Value(int fieldIndex) const {
  if (fieldIndex < 0 || fieldIndex >= m_fieldNames.size()) return QVariant();
  const auto at = static_cast<std::size_t>(fieldIndex);
  if (m_indexes.empty()) return TypedFieldValue(m_dataset, m_fieldNames.at(fieldIndex), m_kinds.at(at));
  return TypedFieldValueAt(m_dataset, m_indexes.at(at), m_kinds.at(at));
}

}  // namespace tarno::outputs
