// Navigation, field access and the edit cycle common to tables and queries, over the rows that
// Table::DoOpen and Query::DoOpen fetch into memory (see DatasetPrivate.h for the layout).
#include "db/Dataset.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

#include "base/Errors.h"
#include "base/TextUtils.h"
#include "db/Connection.h"
#include "db/DatasetPrivate.h"
#include "db/FieldValues.h"
#include "db/StoredRowWriter.h"

namespace tarno::db {

using detail::CompareValues;

// --- Private ------------------------------------------------------------------------------------

void Dataset::Private::ResetData() {
  // Returns the dataset to the closed, empty state that Open starts from and Close ends in. The
  // declared calculated fields, widths and index field names are kept, so they apply again at the
  // next Open.
  open = false;
  state = DatasetState::Inactive;
  fields.clear();
  dataCount = 0;
  fieldIndex.clear();
  // Swapping with empty vectors frees the memory of all rows, where clear() would keep the
  // capacity.
  std::vector<QVariant>().swap(cells);
  std::vector<qint64>().swap(rowIds);
  std::vector<int>().swap(order);
  keyColumns.clear();
  hasRange = false;
  rangeStart.clear();
  rangeEnd.clear();
  lo = hi = pos = 0;
  buffer.clear();
  changed.clear();
  editRow = -1;
  calcValues.clear();
  // -2 is never a value of CurrentRow (at least -1), so the next calculated-field read always
  // recomputes.
  calcRow = -2;
  inCalc = false;
  lockedMessage.clear();
  sharedTexts.clear();
  onClose = nullptr;
  fetchRows = nullptr;
  cursor.reset();
  cursorFirst = 0;
  recordsRead = 0;
}

namespace {

// A read that fails part-way must not pass for the end of the rows.
void ThrowIfReadFailed(const QSqlQuery& query, const Connection::StoppableRead& read,
                       const Connection& connection) {
  // No error means next() returned false at the real end of the rows.
  if (!query.lastError().isValid()) return;
  QString text = query.lastQuery().simplified();
  // The statement is shown cut to 200 characters: its first 197 and "...".
  if (text.size() > 200) text = text.left(197) + QStringLiteral("...");
  // A stop on the operator's request is told apart from a failure, so the caller gets StoppedError
  // instead of DatabaseError.
  if (read.Stopped())
    throw StoppedError(
        QStringLiteral(
            "The statement '%1' was stopped on the operator's request before it was read to its end.")
            .arg(text));
  throw DatabaseError(
      QStringLiteral("The statement '%1' failed part-way on the database %2: %3.")
          .arg(text, connection.ShownConnectPath(), connection.ErrorCause(query.lastError())));
}

}  // namespace

// The cursor owns the query; the connection is kept by reference for error texts and must outlive
// the cursor.
SqlQueryCursor::SqlQueryCursor(QSqlQuery query, const Connection& connection)
    : m_query(std::make_unique<QSqlQuery>(std::move(query))), m_connection(connection) {}

SqlQueryCursor::~SqlQueryCursor() = default;

// next() returning false is the end only when the query has no error; otherwise this throws.
bool SqlQueryCursor::Next(const Connection::StoppableRead& read) {
  if (m_query->next()) return true;
  ThrowIfReadFailed(*m_query, read, m_connection);
  return false;
}

QVariant SqlQueryCursor::Value(int column) const {
  return m_query->value(column);
}

void SqlQueryCursor::Finish() {
  m_query->finish();
}

// A forward-only dataset holds one record at a time: cells and rowIds are emptied and refilled
// with the next record, order is [0] with lo = pos = 0 and hi = 1. At the end, order is empty and
// lo = hi = pos = 0, so Eof is true and CurrentRow is -1.
bool Dataset::Private::FetchNextRecord() {
  cells.clear();
  rowIds.clear();
  calcRow = -2;
  bool more = false;
  if (cursor) {
    // The stop check is active only while this scope lives, that is only during this one step of
    // the cursor.
    Connection::StoppableRead read(connection);
    more = cursor->Next(read);
  }
  if (!more) {
    // The statement is done: its result is let go at once.
    if (cursor) cursor->Finish();
    order.clear();
    lo = hi = pos = 0;
    return false;
  }
  cells.reserve(static_cast<size_t>(dataCount));
  for (int i = 0; i < dataCount; ++i) {
    // Data field i sits at cursor column i + cursorFirst, so leading columns before the data
    // fields are skipped.
    QVariant value = cursor->Value(i + cursorFirst);
    detail::TrimTextValue(value);
    cells.push_back(std::move(value));
  }
  // Rows read through a cursor carry no stored identity: -1.
  rowIds.push_back(-1);
  order.assign(1, 0);
  lo = pos = 0;
  hi = 1;
  ++recordsRead;
  return true;
}

// Reads every row of the query into cells. first is the query column of the first data field; when
// it is non-zero, column 0 holds the row identity. Returns per field 0 when only nulls were seen,
// 1 when every non-null value was a number, 2 when some was not: values 5, null, "abc" give 1,
// then 1, then 2.
std::vector<char> Dataset::Private::FetchRows(QSqlQuery& query, int first) {
  const int count = dataCount;
  std::vector<char> seen(count, 0);
  // Decimals read as text (see ExactDecimal) become numbers without losing a digit.
  std::vector<char> decimal(count, 0);
  // Under HighPrecision the driver hands double columns over as text; those are marked so they
  // become exact numbers below.
  if (query.numericalPrecisionPolicy() == QSql::HighPrecision) {
    const QSqlRecord record = query.record();
    for (int i = 0; i < count; ++i) decimal[i] = record.field(i + first).metaType().id() == QMetaType::Double;
  }
  std::vector<QVariant> values;
  Connection::StoppableRead read(connection);
  while (query.next()) {
    values.clear();
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
      QVariant value = query.value(i + first);
      if (decimal[i] && !value.isNull() && value.typeId() == QMetaType::QString)
        value = detail::ExactDecimal(*static_cast<const QString*>(value.constData()));
      // Once a field has shown a non-number (2) it stays 2.
      if (seen[i] != 2 && !value.isNull()) seen[i] = detail::IsNumberValue(value) ? 1 : 2;
      values.push_back(std::move(value));
    }
    AddRow(values, first ? connection.Engine().RowIdentity(query.value(0)) : -1);
  }
  // Checked after the loop, so that a failure part-way is not taken for the end of the rows.
  ThrowIfReadFailed(query, read, connection);
  return seen;
}

// Runs a deferred fetch once. The function is moved out and cleared before it runs, so a nested
// call returns at once instead of fetching again. The shared-text tables are dropped afterwards:
// they are needed only while rows are added.
void Dataset::Private::EnsureFetched() {
  if (!fetchRows) return;
  const std::function<void()> fetch = std::move(fetchRows);
  fetchRows = nullptr;
  fetch();
  sharedTexts.clear();
  Sort();
  ApplyRange();
  pos = lo;
}

// Each field is indexed by its name as given and upper-cased, so exact and upper-case lookups both
// hit at once.
void Dataset::Private::SetDataFields(std::vector<FieldInfo> dataFields) {
  fields = std::move(dataFields);
  dataCount = static_cast<int>(fields.size());
  fieldIndex.clear();
  for (int i = 0; i < dataCount; ++i) {
    fieldIndex.insert(fields[i].name, i);
    fieldIndex.insert(fields[i].name.toUpper(), i);
  }
}

// cells is row-major with dataCount values per row; the values are trimmed and shared in place,
// then moved in, leaving the caller's vector with moved-from values.
void Dataset::Private::AddRow(std::vector<QVariant>& values, qint64 rowId) {
  // Codes repeat across rows: sharing equal texts saves most of their memory. A field with too
  // many distinct texts (names, descriptions) stops being shared, to keep the cost bounded.
  constexpr qsizetype kMaxSharedTexts = 4096;
  // The tables are sized only while the dataset is still opening; rows added after Open
  // (StoreInsert) are never shared.
  if (!open && sharedTexts.size() != values.size()) sharedTexts.assign(values.size(), {});
  for (size_t i = 0; i < values.size(); ++i) {
    QVariant& value = values[i];
    detail::TrimTextValue(value);
    // A null text is left alone: shared with an equal (empty) text it would read as not null.
    if (open || value.isNull() || value.typeId() != QMetaType::QString) continue;
    QHash<QString, QString>& shared = sharedTexts[i];
    // Once a field holds 4096 distinct texts, sharing stops for it: later values of that field are
    // kept as read, even ones equal to a known text.
    if (shared.size() >= kMaxSharedTexts) continue;
    const QString& text = *static_cast<const QString*>(value.constData());
    const auto found = shared.constFind(text);
    // The stored equal text replaces the value, so equal codes share one implicitly shared
    // QString.
    if (found != shared.constEnd())
      value = found.value();
    else
      shared.insert(text, text);
  }
  cells.insert(cells.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
  rowIds.push_back(rowId);
}

// Exact name first, then trimmed and upper-cased: " name " finds NAME. -1 when neither matches.
int Dataset::Private::FieldIndex(const QString& name) const {
  auto found = fieldIndex.constFind(name);
  if (found != fieldIndex.constEnd()) return found.value();
  found = fieldIndex.constFind(name.trimmed().toUpper());
  return found != fieldIndex.constEnd() ? found.value() : -1;
}

// In Insert the new record is not in cells yet, so there is none (-1). Past the end of a non-empty
// range the last row of the range is still current, so values stay readable at Eof.
int Dataset::Private::CurrentRow() const {
  if (state == DatasetState::Insert) return -1;
  if (state == DatasetState::Edit) return editRow;
  if (pos < hi) return order[pos];
  if (hi > lo) return order[hi - 1];
  return -1;
}

// "CODE; DATE" gives the columns of CODE and DATE in that order; empty parts are skipped. An index
// at or past dataCount is a calculated field, which cannot be a key.
void Dataset::Private::ResolveKeyColumns(const QString& owner) {
  keyColumns.clear();
  const QStringList names = indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (const QString& raw : names) {
    const QString name = raw.trimmed();
    if (name.isEmpty()) continue;
    const int index = FieldIndex(name);
    if (index < 0 || index >= dataCount)
      throw DatabaseError(QStringLiteral("%1 has no field %2, which its index fields \"%3\" name.")
                              .arg(owner, name, indexFieldNames));
    keyColumns.push_back(index);
  }
}

// The stable sort keeps rows with equal keys in fetch order; without key columns order is simply
// the fetch order.
void Dataset::Private::Sort() {
  const int rows = RowCount();
  order.resize(rows);
  for (int i = 0; i < rows; ++i) order[i] = i;
  if (keyColumns.empty()) return;
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    for (int column : keyColumns) {
      const int result = CompareValues(Cell(a, column), Cell(b, column), fields[column].numeric);
      if (result != 0) return result < 0;
    }
    return false;
  });
}

// Only as many columns as the key has are compared, so a shorter key acts as a prefix: ["A"]
// equals every row whose first key column is "A". LowerBound and UpperBound thus bound all rows
// that match the prefix.
int Dataset::Private::CompareRowToKey(int row, const QVariantList& key) const {
  const size_t count = std::min(static_cast<size_t>(key.size()), keyColumns.size());
  for (size_t i = 0; i < count; ++i) {
    const int column = keyColumns[i];
    const int result =
        CompareValues(Cell(row, column), key[static_cast<qsizetype>(i)], fields[column].numeric);
    if (result != 0) return result;
  }
  return 0;
}

int Dataset::Private::LowerBound(const QVariantList& key) const {
  const auto found = std::partition_point(order.begin(), order.end(),
                                          [&](int row) { return CompareRowToKey(row, key) < 0; });
  return static_cast<int>(found - order.begin());
}

int Dataset::Private::UpperBound(const QVariantList& key) const {
  const auto found = std::partition_point(order.begin(), order.end(),
                                          [&](int row) { return CompareRowToKey(row, key) <= 0; });
  return static_cast<int>(found - order.begin());
}

// hi is never below lo, so a range whose end sorts before its start is empty rather than negative.
void Dataset::Private::ApplyRange() {
  if (!hasRange) {
    lo = 0;
    hi = static_cast<int>(order.size());
    return;
  }
  lo = LowerBound(rangeStart);
  hi = std::max(lo, UpperBound(rangeEnd));
}

// The current position is tried first, since the row being moved is usually the current one;
// otherwise a linear search.
int Dataset::Private::PositionOfRow(int row) const {
  if (pos < static_cast<int>(order.size()) && order[pos] == row) return pos;
  const auto found = std::find(order.begin(), order.end(), row);
  return found == order.end() ? -1 : static_cast<int>(found - order.begin());
}

// Equal keys count as "before", so the row goes after every row with the same key, as the stable
// Sort would place it. Without key columns this is the end of order.
int Dataset::Private::InsertPosition(int row) const {
  const auto found = std::partition_point(order.begin(), order.end(), [&](int other) {
    for (int column : keyColumns) {
      const int result = CompareValues(Cell(other, column), Cell(row, column), fields[column].numeric);
      if (result != 0) return result < 0;
    }
    return true;
  });
  return static_cast<int>(found - order.begin());
}

// Only changed columns are copied into the row (offset row * dataCount + column). The row is moved
// in order only when a key column changed; the position then follows the row when it is still
// inside the range, else it is set to hi (Eof).
void Dataset::Private::StoreEdit() {
  const int row = editRow;
  bool keyChanged = false;
  for (int column = 0; column < dataCount; ++column) {
    if (!changed[column]) continue;
    QVariant value = buffer[column];
    detail::TrimTextValue(value);
    cells[static_cast<size_t>(row) * dataCount + column] = std::move(value);
    if (std::find(keyColumns.begin(), keyColumns.end(), column) != keyColumns.end()) keyChanged = true;
  }
  state = DatasetState::Browse;
  editRow = -1;
  buffer.clear();
  calcRow = -2;
  if (!keyChanged) return;
  const int oldPosition = PositionOfRow(row);
  if (oldPosition >= 0) order.erase(order.begin() + oldPosition);
  const int newPosition = InsertPosition(row);
  order.insert(order.begin() + newPosition, row);
  ApplyRange();
  pos = (newPosition >= lo && newPosition < hi) ? newPosition : hi;
}

// For an edit the writer returns the row's identity, which replaces the old one because an engine
// may give an updated row a new identity. A new row is read back through the writer, so cells hold
// the row as Read returns it.
void Dataset::Private::PostThrough(StoredRowWriter& writer) {
  if (state == DatasetState::Edit) {
    rowIds[editRow] = writer.Update(rowIds[editRow], buffer, changed);
    StoreEdit();
    return;
  }
  const qint64 rowId = writer.Insert(buffer, changed);
  StoreInsert(writer.Read(rowId), rowId);
}

// The new row gets index RowCount() before the add. Outside the range it is stored but the
// position goes to hi (Eof).
void Dataset::Private::StoreInsert(std::vector<QVariant> values, qint64 rowId) {
  const int row = RowCount();
  AddRow(values, rowId);
  int position = static_cast<int>(order.size());
  if (keyColumns.empty())
    order.push_back(row);
  else {
    position = InsertPosition(row);
    order.insert(order.begin() + position, row);
  }
  ApplyRange();
  pos = (position >= lo && position < hi) ? position : hi;
  state = DatasetState::Browse;
  buffer.clear();
  calcRow = -2;
}

// --- Dataset ------------------------------------------------------------------------------------

namespace {

// Upper-cases only the first character, for messages that begin with DisplayName().
QString Capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace

Dataset::Dataset(Connection& connection) : d(std::make_unique<Private>(connection)) {}

// The subclasses close themselves first: their close hooks must not run after they are gone.
Dataset::~Dataset() = default;

Connection& Dataset::connection() const {
  return d->connection;
}

// DoOpen fetches the rows or defers them (fetchRows) or sets a cursor. Calculated fields are
// appended after the data fields, so the data fields keep indexes 0 to dataCount - 1. On any
// failure the close hook DoOpen set runs and the state is reset before the rethrow; AfterOpen runs
// last, on an open dataset.
void Dataset::Open() {
  if (d->open) return;
  d->ResetData();
  try {
    DoOpen();
    for (const FieldInfo& declared : d->calculatedDeclared) {
      const int index = static_cast<int>(d->fields.size());
      d->fields.push_back(declared);
      d->fieldIndex.insert(declared.name, index);
      d->fieldIndex.insert(declared.name.toUpper(), index);
    }
    for (FieldInfo& field : d->fields) {
      const auto width = d->declaredWidths.constFind(field.name.toUpper());
      if (width != d->declaredWidths.constEnd()) field.width = width.value();
    }
    d->ResolveKeyColumns(Capitalised(DisplayName()));
    // A deferred fetch is sorted by EnsureFetched once the rows are there.
    if (!d->fetchRows) {
      d->sharedTexts.clear();
      d->Sort();
    }
  } catch (...) {
    if (d->onClose) d->onClose();
    d->ResetData();
    throw;
  }
  d->ApplyRange();
  d->pos = d->lo;
  d->open = true;
  d->state = DatasetState::Browse;
  if (AfterOpen) AfterOpen(*this);
}

void Dataset::Close() {
  if (!d->open) return;
  if (d->onClose) d->onClose();
  d->ResetData();
}

bool Dataset::IsOpen() const {
  return d->open;
}

bool Dataset::IsForwardOnly() const {
  return d->open && d->cursor != nullptr;
}

namespace {

// Navigation posts a pending edit first, as the component layer always did.
void PostPending(Dataset& dataset) {
  if (dataset.InEditState()) dataset.Post();
}

}  // namespace

// A forward-only dataset cannot rewind; First is allowed only while still on the first record:
// none read yet, or one read and not past it. Reading one record and then reaching the end gives
// recordsRead 1 and pos >= hi, which throws.
void Dataset::First() {
  if (!d->open) return;
  if (d->cursor) {
    if (d->recordsRead > 1 || (d->recordsRead == 1 && d->pos >= d->hi))
      throw DatabaseError(
          QStringLiteral("%1 is read forward only: it cannot go back to its first record once past it.")
              .arg(Capitalised(DisplayName())));
    return;
  }
  d->EnsureFetched();
  PostPending(*this);
  d->pos = d->lo;
}

void Dataset::Next() {
  if (!d->open) return;
  if (d->cursor) {
    PostPending(*this);
    // Reading the next record replaces the one held; at the end nothing more is read.
    if (d->pos < d->hi) d->FetchNextRecord();
    return;
  }
  d->EnsureFetched();
  PostPending(*this);
  if (d->pos < d->hi) ++d->pos;
}

// Eof counts as a use of the rows, so a const call may still run the deferred fetch.
bool Dataset::Eof() const {
  if (d->open) d->EnsureFetched();
  return !d->open || d->pos >= d->hi;
}

// The count is of the rows inside the current range, not of all rows.
int Dataset::RecordCount() const {
  if (d->open && d->cursor)
    throw DatabaseError(
        QStringLiteral("%1 is read forward only: its records cannot be counted before they are read.")
            .arg(Capitalised(DisplayName())));
  if (d->open) d->EnsureFetched();
  return d->open ? d->hi - d->lo : 0;
}

// While closed the names are only stored and resolved at Open. While open, a name that is no field
// restores the previous names and rethrows with order untouched. A new order clears the range, and
// the record that was current stays current; otherwise the first one does.
void Dataset::SetIndexFieldNames(const QString& names) {
  if (!d->open) {
    d->indexFieldNames = names;
    return;
  }
  if (d->cursor && !names.trimmed().isEmpty())
    throw DatabaseError(QStringLiteral("%1 is read forward only: it cannot be ordered by \"%2\"; order "
                                       "it in the statement.")
                            .arg(Capitalised(DisplayName()), names));
  d->EnsureFetched();
  PostPending(*this);
  const int currentRow = d->CurrentRow();
  const QString previous = d->indexFieldNames;
  d->indexFieldNames = names;
  try {
    d->ResolveKeyColumns(Capitalised(DisplayName()));
  } catch (...) {
    d->indexFieldNames = previous;
    d->ResolveKeyColumns(Capitalised(DisplayName()));
    throw;
  }
  d->Sort();
  d->hasRange = false;
  d->ApplyRange();
  const int position = currentRow >= 0 && d->pos < d->hi ? d->PositionOfRow(currentRow) : -1;
  d->pos = position >= 0 ? position : d->lo;
}

QString Dataset::IndexFieldNames() const {
  return d->indexFieldNames;
}

QStringList Dataset::FieldNames() const {
  QStringList names;
  for (const FieldInfo& field : d->fields) names << field.name;
  return names;
}

bool Dataset::HasField(const QString& name) const {
  return d->FieldIndex(name) >= 0;
}

// Checks in order: open, not locked, rows fetched, name known. The const_cast lets const reads run
// the deferred fetch.
int Dataset::Private::RequireField(const Dataset& dataset, const QString& name, const char* action) const {
  const Private& p = *this;
  if (!p.open)
    throw DatabaseError(QStringLiteral("%1 is not open: field %2 cannot be %3.")
                            .arg(Capitalised(dataset.DisplayName()), name, QString::fromLatin1(action)));
  if (!p.lockedMessage.isEmpty()) throw DatabaseError(p.lockedMessage);
  // Reading a field is a use of the rows: a table's deferred fetch happens here at the latest.
  const_cast<Private*>(this)->EnsureFetched();
  const int index = p.FieldIndex(name);
  if (index < 0)
    throw DatabaseError(QStringLiteral("%1 has no field %2.").arg(Capitalised(dataset.DisplayName()), name));
  return index;
}

// Calculated values are cached per row and recomputed when the row changes or a calculated field
// was added. inCalc lets OnCalcFields read and write calculated fields without recursing. Values
// start null; without a hook or a current record they stay null. When the hook throws, calcRow -2
// makes the next read try again.
void Dataset::Private::EnsureCalculated(Dataset& dataset) {
  Private& p = *this;
  if (p.inCalc) return;
  const int row = p.CurrentRow();
  const size_t count = p.fields.size() - static_cast<size_t>(p.dataCount);
  if (p.calcRow == row && p.calcValues.size() == count) return;
  p.calcValues.assign(count, QVariant());
  p.calcRow = row;
  if (!dataset.OnCalcFields || row < 0) return;
  p.inCalc = true;
  try {
    dataset.OnCalcFields(dataset);
  } catch (...) {
    p.inCalc = false;
    p.calcRow = -2;
    throw;
  }
  p.inCalc = false;
}

// Index numbers cover calculated fields too, which follow the data fields.
void Dataset::Private::RequireIndex(const Dataset& dataset, int index, const char* action) const {
  if (!open)
    throw DatabaseError(QStringLiteral("%1 is not open: field number %2 cannot be %3.")
                            .arg(Capitalised(dataset.DisplayName()))
                            .arg(index)
                            .arg(QString::fromLatin1(action)));
  if (!lockedMessage.isEmpty()) throw DatabaseError(lockedMessage);
  const_cast<Private*>(this)->EnsureFetched();
  if (index < 0 || index >= static_cast<int>(fields.size()))
    throw DatabaseError(QStringLiteral("%1 has no field number %2: it has %3 fields.")
                            .arg(Capitalised(dataset.DisplayName()))
                            .arg(index)
                            .arg(fields.size()));
}

// While editing, reads see the buffer, so unposted writes are visible. A declared width cuts text
// only on reading: width 3 reads "ABCDE" as "ABC" while the stored value keeps all five
// characters.
QVariant Dataset::Private::ValueAt(Dataset& dataset, int index) {
  const FieldInfo& field = fields[index];
  QVariant value;
  if (field.calculated) {
    EnsureCalculated(dataset);
    value = calcValues[index - dataCount];
  } else if (state == DatasetState::Edit || state == DatasetState::Insert) {
    value = buffer[index];
  } else {
    const int row = CurrentRow();
    if (row >= 0) value = Cell(row, index);
  }
  if (field.width > 0 && value.typeId() == QMetaType::QString) {
    const QString& text = *static_cast<const QString*>(value.constData());
    if (text.size() > field.width) value = text.left(field.width);
  }
  return value;
}

namespace {

[[noreturn]] void ThrowNotNumber(const Dataset& dataset, const QString& name, const QVariant& value) {
  throw DatabaseError(QStringLiteral("Field %1 of %2 holds '%3', which is not a number.")
                          .arg(name, dataset.DisplayName(), ShownValue(value)));
}

// Blank text reads as zero in the typed reads below, like a null.
bool IsBlankText(const QVariant& value) {
  return value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty();
}

// The typed reads of a field's value; name is the field as the caller named it, for errors.

double FloatOf(const Dataset& dataset, const QString& name, const QVariant& value) {
  if (value.isNull() || IsBlankText(value)) return 0;
  bool ok = false;
  const double number = detail::NumberOf(value, &ok);
  if (!ok) ThrowNotNumber(dataset, name, value);
  return number;
}

// Integers become exact units scaled by Currency::kScale. Text is tried as exact decimal first
// ("12.5"); "1e3" fails there and is read as the number 1000 through a double.
Currency CurrencyOf(const Dataset& dataset, const QString& name, const QVariant& value) {
  if (value.isNull() || IsBlankText(value)) return Currency();
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return Currency::FromUnits(value.toLongLong() * Currency::kScale);
    case QMetaType::QString:
      try {
        return Currency::FromString(value.toString().trimmed());
      } catch (const Error&) {
        // Not plain decimal text ("1e3", more than four decimals): read it as a number below.
      }
      break;
    default:
      break;
  }
  bool ok = false;
  const double number = detail::NumberOf(value, &ok);
  if (!ok) ThrowNotNumber(dataset, name, value);
  return Currency::FromDouble(number);
}

// Whole-number text is read directly. Other numbers round to the nearest, halves away from zero
// through llround: "2.5" gives 3, "-2.5" gives -3.
int IntegerOf(const Dataset& dataset, const QString& name, const QVariant& value) {
  if (value.isNull() || IsBlankText(value)) return 0;
  if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
    return static_cast<int>(value.toLongLong());
  bool ok = false;
  if (value.typeId() == QMetaType::QString) {
    const int whole = value.toString().trimmed().toInt(&ok);
    if (ok) return whole;
  }
  const double number = detail::NumberOf(value, &ok);
  if (!ok) ThrowNotNumber(dataset, name, value);
  return static_cast<int>(std::llround(number));
}

// Text is read by its first ten characters as an ISO date, so a timestamp text with a time after
// the date gives its date. Blank text is a null date rather than an error.
QDate DateOf(const Dataset& dataset, const QString& name, const QVariant& value) {
  if (value.isNull()) return QDate();
  if (value.typeId() == QMetaType::QDate) return value.toDate();
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date();
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return QDate();
  const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
  if (!date.isValid())
    throw DatabaseError(QStringLiteral("Field %1 of %2 holds '%3', which is not a date (YYYY-MM-DD).")
                            .arg(name, dataset.DisplayName(), text));
  return date;
}

}  // namespace

// The const_cast lets a read run OnCalcFields, which takes a non-const dataset.
QVariant Dataset::FieldValue(const QString& name) const {
  const int index = d->RequireField(*this, name, "read");
  return d->ValueAt(const_cast<Dataset&>(*this), index);
}

bool Dataset::FieldIsNull(const QString& name) const {
  return FieldValue(name).isNull();
}

QString Dataset::FieldAsString(const QString& name) const {
  return detail::TextOfValue(FieldValue(name));
}

double Dataset::FieldAsFloat(const QString& name) const {
  return FloatOf(*this, name, FieldValue(name));
}

Currency Dataset::FieldAsCurrency(const QString& name) const {
  return CurrencyOf(*this, name, FieldValue(name));
}

int Dataset::FieldAsInteger(const QString& name) const {
  return IntegerOf(*this, name, FieldValue(name));
}

QDate Dataset::FieldAsDate(const QString& name) const {
  return DateOf(*this, name, FieldValue(name));
}

int Dataset::FieldIndexOf(const QString& name) const {
  return d->RequireField(*this, name, "read");
}

QString Dataset::FieldNameAt(int index) const {
  d->RequireIndex(*this, index, "read");
  return d->fields[index].name;
}

QVariant Dataset::FieldValueAt(int index) const {
  d->RequireIndex(*this, index, "read");
  return d->ValueAt(const_cast<Dataset&>(*this), index);
}

bool Dataset::FieldIsNullAt(int index) const {
  return FieldValueAt(index).isNull();
}

QString Dataset::FieldAsStringAt(int index) const {
  return detail::TextOfValue(FieldValueAt(index));
}

// The field's own name is used in a "not a number" error, since the caller gave only an index.
double Dataset::FieldAsFloatAt(int index) const {
  const QVariant value = FieldValueAt(index);
  return FloatOf(*this, d->fields[index].name, value);
}

Currency Dataset::FieldAsCurrencyAt(int index) const {
  const QVariant value = FieldValueAt(index);
  return CurrencyOf(*this, d->fields[index].name, value);
}

int Dataset::FieldAsIntegerAt(int index) const {
  const QVariant value = FieldValueAt(index);
  return IntegerOf(*this, d->fields[index].name, value);
}

QDate Dataset::FieldAsDateAt(int index) const {
  const QVariant value = FieldValueAt(index);
  return DateOf(*this, d->fields[index].name, value);
}

void Dataset::SetFieldString(const QString& name, const QString& value) {
  SetFieldValue(name, QVariant(value));
}

void Dataset::SetFieldFloat(const QString& name, double value) {
  SetFieldValue(name, QVariant(value));
}

void Dataset::SetFieldValue(const QString& name, const QVariant& value) {
  const int index = d->RequireField(*this, name, "written");
  StoreFieldValue(index, name, value);
}

void Dataset::SetFieldStringAt(int index, const QString& value) {
  SetFieldValueAt(index, QVariant(value));
}

void Dataset::SetFieldValueAt(int index, const QVariant& value) {
  d->RequireIndex(*this, index, "written");
  StoreFieldValue(index, d->fields[index].name, value);
}

// Calculated fields may be written at any time, into the current row's cache (as OnCalcFields
// does). Data fields need Edit or Append. Dates are stored as ISO text, an invalid date as null;
// text for a numeric field is converted, and text that is no number throws with the buffer
// unchanged. changed marks the columns passed on to the writer at Post.
void Dataset::StoreFieldValue(int index, const QString& name, const QVariant& value) {
  const FieldInfo& field = d->fields[index];
  if (field.calculated) {
    d->EnsureCalculated(*this);
    d->calcValues[index - d->dataCount] = value;
    return;
  }
  if (d->state != DatasetState::Edit && d->state != DatasetState::Insert)
    throw DatabaseError(
        QStringLiteral("%1 is not being edited: field %2 cannot be written before Edit or Append.")
            .arg(Capitalised(DisplayName()), name));
  QVariant stored = value;
  if (value.typeId() == QMetaType::QDate)
    stored = value.toDate().isValid() ? QVariant(value.toDate().toString(Qt::ISODate)) : QVariant();
  else if (value.typeId() == QMetaType::QDateTime)
    stored = value.toDateTime().date().toString(Qt::ISODate);
  else if (field.numeric && value.typeId() == QMetaType::QString) {
    bool ok = false;
    stored = detail::NumberFromText(value.toString(), &ok);
    if (!ok)
      throw DatabaseError(QStringLiteral("Field %1 of %2 cannot hold '%3': it is not a number.")
                              .arg(name, DisplayName(), value.toString()));
  }
  d->buffer[index] = std::move(stored);
  d->changed[index] = 1;
}

// A second Edit while editing keeps the buffer and its changes. Only the buffer is written until
// Post, so the row in cells is untouched until StoreEdit.
void Dataset::Edit() {
  if (!d->open)
    throw DatabaseError(
        QStringLiteral("%1 is not open: it cannot be edited.").arg(Capitalised(DisplayName())));
  if (!d->lockedMessage.isEmpty()) throw DatabaseError(d->lockedMessage);
  if (InEditState()) return;
  d->EnsureFetched();
  const int row = d->CurrentRow();
  if (row < 0)
    throw DatabaseError(QStringLiteral("%1 has no current record to edit.").arg(Capitalised(DisplayName())));
  d->buffer.assign(d->cells.begin() + static_cast<qsizetype>(row) * d->dataCount,
                   d->cells.begin() + static_cast<qsizetype>(row + 1) * d->dataCount);
  d->changed.assign(d->dataCount, 0);
  d->editRow = row;
  d->state = DatasetState::Edit;
}

// A pending edit is posted first. The buffer starts all null with nothing marked changed, so only
// the fields written before Post are passed on to the writer.
void Dataset::Append() {
  if (!d->open)
    throw DatabaseError(
        QStringLiteral("%1 is not open: no record can be appended.").arg(Capitalised(DisplayName())));
  if (!d->lockedMessage.isEmpty()) throw DatabaseError(d->lockedMessage);
  d->EnsureFetched();
  PostPending(*this);
  d->buffer.assign(d->dataCount, QVariant());
  d->changed.assign(d->dataCount, 0);
  d->editRow = -1;
  d->state = DatasetState::Insert;
  // In Insert CurrentRow is -1, so calculated fields read null until the record is posted.
  d->calcRow = -2;
}

void Dataset::Post() {
  if (!InEditState())
    throw DatabaseError(
        QStringLiteral("%1 is not being edited: there is nothing to post.").arg(Capitalised(DisplayName())));
  // The subclass posts the buffer, through PostThrough where it writes to a stored table.
  DoPost();
}

// Discarding the buffer is enough: the row's cells were never changed.
void Dataset::Cancel() {
  if (!InEditState()) return;
  d->state = DatasetState::Browse;
  d->buffer.clear();
  d->changed.clear();
  d->editRow = -1;
  d->calcRow = -2;
}

DatasetState Dataset::State() const {
  return d->state;
}

bool Dataset::InEditState() const {
  return d->state == DatasetState::Edit || d->state == DatasetState::Insert;
}

// The declaration outlives Close and is appended at every Open; a second declaration of the same
// name in any case replaces the first. While open, a new name is added at once, but a field
// already present keeps its old kind and width until the next Open.
void Dataset::AddCalculatedField(const QString& name, FieldKind kind, int width) {
  FieldInfo field;
  field.name = name;
  field.kind = kind;
  field.calculated = true;
  field.width = width;
  auto same =
      std::find_if(d->calculatedDeclared.begin(), d->calculatedDeclared.end(),
                   [&](const FieldInfo& f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
  if (same != d->calculatedDeclared.end())
    *same = field;
  else
    d->calculatedDeclared.push_back(field);
  if (d->open && d->FieldIndex(name) < 0) {
    const int index = static_cast<int>(d->fields.size());
    d->fields.push_back(field);
    d->fieldIndex.insert(name, index);
    d->fieldIndex.insert(name.toUpper(), index);
    d->calcRow = -2;
  }
}

// The width is kept under the trimmed, upper-cased name and applied at each Open, and at once when
// open. A width of zero or less cuts nothing, since ValueAt truncates only for widths above zero.
void Dataset::SetFieldWidth(const QString& name, int width) {
  d->declaredWidths.insert(name.trimmed().toUpper(), width);
  for (FieldInfo& field : d->calculatedDeclared)
    if (field.name.compare(name, Qt::CaseInsensitive) == 0) field.width = width;
  if (d->open) {
    const int index = d->FieldIndex(name);
    if (index >= 0) d->fields[index].width = width;
  }
}

// Checks in order that the table is open, not locked, and has index fields to search by.
void Dataset::Private::RequireKeyed(const QString& table, const char* operation) const {
  if (!open)
    throw DatabaseError(QStringLiteral("Table %1 is not open: %2 needs an open table.")
                            .arg(table, QString::fromLatin1(operation)));
  if (!lockedMessage.isEmpty()) throw DatabaseError(lockedMessage);
  if (keyColumns.empty())
    throw DatabaseError(QStringLiteral("Table %1 has no index fields: %2 needs IndexFieldNames.")
                            .arg(table, QString::fromLatin1(operation)));
}

}  // namespace tarno::db
