// Detail rows held for the sources.
#include "extraction/DetailRows.h"

#include "base/Errors.h"
#include "db/Dataset.h"
#include "db/FieldValues.h"

namespace tarno::extraction {

DetailRows::DetailRows(const QStringList& fields, const QString& source) : m_source(source) {
  auto index = std::make_shared<QHash<QString, int>>();
  for (int i = 0; i < fields.size(); ++i) index->insert(fields.at(i).toUpper(), i);
  m_index = std::move(index);
}

void DetailRows::Append(QVariantList values) {
  for (QVariant& value : values) db::detail::TrimTextValue(value);
  m_rows.push_back(std::move(values));
}

int DetailRows::IndexOf(const QString& field) const {
  // Callers name the fields in upper case, as the index holds them: that lookup makes no copy.
  int index = -1;
  if (m_index) {
    const auto found = m_index->constFind(field);
    index = found != m_index->constEnd() ? found.value() : m_index->value(field.toUpper(), -1);
  }
  if (index < 0)
    throw DatabaseError(QStringLiteral("The field %1 is not in the result of %2.").arg(field, m_source));
  return index;
}

QString DetailRows::Text(int row, const QString& field) const {
  const QVariant& value = m_rows.at(static_cast<std::size_t>(row)).at(IndexOf(field));
  return value.isNull() ? QString() : value.toString();
}

double DetailRows::Number(int row, const QString& field) const {
  const QVariant& value = m_rows.at(static_cast<std::size_t>(row)).at(IndexOf(field));
  if (value.isNull()) return 0;
  bool ok = false;
  const double number = db::detail::NumberOf(value, &ok);
  if (!ok)
    throw DatabaseError(QStringLiteral("The value '%1' of the field %2 in the result of %3 is not a number.")
                            .arg(value.toString(), field, m_source));
  return number;
}

void PeriodDetailRows::Load(db::Dataset& result, const QString& source) {
  m_groups.clear();
  const QStringList fields = result.FieldNames();
  m_empty = DetailRows(fields, source);
  result.First();
  if (result.Eof()) {
    m_loaded = true;
    return;
  }
  // Each field's index is resolved once, by its name as the rows read it.
  std::vector<int> indexes;
  indexes.reserve(static_cast<size_t>(fields.size()));
  for (const QString& field : fields) indexes.push_back(result.FieldIndexOf(field));
  const int empCodeField = result.FieldIndexOf(QStringLiteral("EMPCODE"));
  const int cycleField = result.FieldIndexOf(QStringLiteral("CYCLE"));
  while (!result.Eof()) {
    QVariantList values;
    values.reserve(fields.size());
    for (const int index : indexes) values.append(result.FieldValueAt(index));
    const QString key =
        result.FieldAsStringAt(empCodeField) + QChar(0x1f) + result.FieldAsStringAt(cycleField);
    auto it = m_groups.find(key);
    if (it == m_groups.end()) it = m_groups.insert(key, m_empty);  // shares the field index
    it->Append(std::move(values));
    result.Next();
  }
  m_loaded = true;
}

const DetailRows& PeriodDetailRows::Of(const QString& empCode, const QString& cycle) const {
  const auto it = m_groups.constFind(empCode + QChar(0x1f) + cycle);
  return it == m_groups.constEnd() ? m_empty : it.value();
}

}  // namespace tarno::extraction
