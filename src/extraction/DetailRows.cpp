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

void EmployeeOrder::Add(const QString& empCode) {
  bool added = false;
  const int position = m_positions.Add(empCode, &added);
  if (!added && position != m_last) m_contiguous = false;
  m_last = position;
}

void ReadEmployeeRecords(db::Dataset& result, int empCodeField, const EmployeeOrder& order, int readUpTo,
                         int position, const QString& source, const std::function<void()>& take) {
  while (!result.Eof()) {
    const QString empCode = result.FieldAsStringAt(empCodeField);
    const int at = order.PositionOf(empCode);
    if (at > position) return;  // a later employee's first record: it waits for its turn
    if (at == position) {
      take();
    } else if (at >= 0 && at <= readUpTo) {
      // With the result in another order than the summary's, this employee's rows would be given to
      // nobody.
      throw DatabaseError(
          QStringLiteral("The rows of %1 are not in the order of the period's summary: rows of the employee "
                         "%2 come after those of a later employee of the summary. Both statements must order "
                         "EMPCODE alike.")
              .arg(source, empCode));
    }
    // Otherwise an employee nobody asks for: one the summary does not have (another operator's, or
    // without a pay run of the chosen cycles), or one passed over by the caller.
    result.Next();
  }
}

void PeriodDetailRows::Start(db::Dataset& result, const QString& source, const EmployeeOrder& order) {
  m_held.clear();
  m_heldPosition = -1;
  m_result = &result;
  m_order = &order;
  m_source = source;
  const QStringList fields = result.FieldNames();
  m_empty = DetailRows(fields, source);
  // Each field's index is resolved once, by its name as the rows read it.
  m_indexes.clear();
  m_indexes.reserve(static_cast<size_t>(fields.size()));
  for (const QString& field : fields) m_indexes.push_back(result.FieldIndexOf(field));
  m_empCodeField = result.FieldIndexOf(QStringLiteral("EMPCODE"));
  m_cycleField = result.FieldIndexOf(QStringLiteral("CYCLE"));
  result.First();
}

void PeriodDetailRows::Finish() {
  m_held.clear();
  m_heldPosition = -1;
  m_result = nullptr;
  m_order = nullptr;
}

const DetailRows& PeriodDetailRows::Of(const QString& empCode, const QString& cycle) {
  if (m_result == nullptr) return m_empty;
  const int position = m_order->PositionOf(empCode);
  if (position < 0) return m_empty;
  if (position < m_heldPosition)
    throw DatabaseError(QStringLiteral("The rows of %1 were asked for the employee %2 after a later employee "
                                       "of the period's summary.")
                            .arg(m_source, empCode));
  if (position > m_heldPosition) {
    m_held.clear();
    db::Dataset& result = *m_result;
    ReadEmployeeRecords(result, m_empCodeField, *m_order, m_heldPosition, position, m_source, [&] {
      QVariantList values;
      values.reserve(static_cast<qsizetype>(m_indexes.size()));
      for (const int index : m_indexes) values.append(result.FieldValueAt(index));
      auto it = m_held.find(result.FieldAsStringAt(m_cycleField));
      if (it == m_held.end())
        it = m_held.insert(result.FieldAsStringAt(m_cycleField), m_empty);  // shares the field index
      it->Append(std::move(values));
    });
    m_heldPosition = position;
  }
  const auto it = m_held.constFind(cycle);
  return it == m_held.constEnd() ? m_empty : it.value();
}

}  // namespace tarno::extraction
