// Writes a grid's header and rows as comma-separated text (see ExportGridToCsv.h for the rules).
#include "outputs/ExportGridToCsv.h"

#include <QDir>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "base/TextUtils.h"
#include "base/WorkerThreads.h"
#include "context/UserInterface.h"
#include "outputs/CodePage.h"
#include "outputs/DatasetRecordSource.h"

namespace tarno::outputs {
namespace {

// The column whose field names the record in the progress text (EMP_NO in the pivot grid).
constexpr int kProgressColumn = 6;
// Records handed to the second thread at a time (with two worker threads).
constexpr int kBatchRecords = 128;

bool NeedsQuotes(QStringView item) {
  for (const QChar ch : item) {
    const char16_t code = ch.unicode();
    if (code == u' ' || code == u'"' || code == u',' || (code >= 1 && code <= 31)) return true;
  }
  return false;
}

// Numbers in general format: up to 15 significant digits, no exponent below that, no trailing zeros.
QString GeneralNumberText(double value) {
  if (value == 0.0) return QStringLiteral("0");  // also turns -0 into 0
  return QString::number(value, 'g', 15);
}

// Currency held exactly: its four decimals without trailing zeros.
QString CurrencyText(const Currency& value) {
  QString text = value.ToString();
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  if (text == QStringLiteral("-0")) text = QStringLiteral("0");
  return text;
}

// Optional sign, digits with at most one decimal point (at least one digit), optional exponent.
bool IsPlainNumber(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  auto digits = [&] {
    const qsizetype start = i;
    while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9') ++i;
    return i - start;
  };
  if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
  qsizetype mantissa = digits();
  if (i < n && text.at(i) == u'.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
    ++i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
    if (digits() == 0) return false;
  }
  return i == n;
}

}  // namespace

QString JoinCsvItems(const QStringList& items) {
  if (items.size() == 1 && items.first().isEmpty()) return QStringLiteral("\"\"");
  QString line;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) line.append(u',');
    const QString& item = items.at(i);
    if (NeedsQuotes(item)) {
      QString quoted = item;
      quoted.replace(u'"', QStringLiteral("\"\""));
      line.append(u'"').append(quoted).append(u'"');
    } else {
      line.append(item);
    }
  }
  return line;
}

namespace {

// A text that a spreadsheet would run as a formula (see GuardedCsvText).
bool IsRiskyText(QStringView text) {
  if (text.isEmpty()) return false;
  const QChar first = text.front();
  const bool risky =
      first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
  return risky && !IsPlainNumber(text);
}

}  // namespace

QString GuardedCsvText(const QString& text) {
  return IsRiskyText(text) ? u'\'' + text : text;
}

QString CsvHeaderItem(const QString& title) {
  return SubText(title, 1, 6) == QStringLiteral("BLANKX") ? QString() : title;
}

namespace {

// One field of a record as the export reads it from the dataset: a text as its place in the texts
// of its batch (CsvBatch), any other value as it is and, for a currency column, the exact amount.
struct CsvFieldValue {
  QVariant value;
  Currency currency;
  qsizetype textStart = -1;  // a text: where it starts in the batch's texts
  qsizetype textSize = 0;
};

// Records read from the dataset, their texts copied out into one buffer: a batch holds no reference
// to the strings the dataset made, so that it can be read on another thread while those strings
// are released on the thread that made them. (Handing the strings themselves over cost more than
// the work the second thread took over: each one's release met the other processor's cache.)
struct CsvBatch {
  std::vector<CsvFieldValue> fields;  // record by record, column by column
  std::u16string texts;
  int records = 0;

  void Clear() {
    records = 0;
    texts.clear();
  }

  void ReadRecord(const db::Dataset& dataset, const std::vector<GridColumn>& columns,
                  const std::vector<int>& fieldIndexes) {
    const std::size_t first = static_cast<std::size_t>(records) * columns.size();
    if (fields.size() < first + columns.size()) fields.resize(first + columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      CsvFieldValue& field = fields[first + c];
      QVariant value = TypedFieldValueAt(dataset, fieldIndexes[c], columns[c].kind);
      field.textStart = -1;
      field.currency = Currency();
      if (value.typeId() == QMetaType::QString && columns[c].kind != db::FieldKind::Currency) {
        const QString& text = *static_cast<const QString*>(value.constData());
        field.textStart = static_cast<qsizetype>(texts.size());
        field.textSize = text.size();
        texts.append(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
        field.value = QVariant();
      } else {
        if (!value.isNull() && columns[c].kind == db::FieldKind::Currency)
          field.currency = dataset.FieldAsCurrencyAt(fieldIndexes[c]);
        field.value = std::move(value);
      }
    }
    ++records;
  }
};

// The text of a field read: it needs no dataset, so that another thread can make it.
QString CsvValueText(const CsvFieldValue& field, const GridColumn& column, const QString& dateFormat) {
  const QVariant& value = field.value;
  if (value.isNull()) return QString();
  if (column.kind == db::FieldKind::Currency) return CurrencyText(field.currency);
  switch (value.typeId()) {
    case QMetaType::Double:
      return GeneralNumberText(value.toDouble());
    case QMetaType::LongLong:
      return QString::number(value.toLongLong());
    case QMetaType::QDate:
      return value.toDate().toString(dateFormat);
    default:
      return value.toString();
  }
}

// Appends a field's text to a line as JoinCsvItems does its GuardedCsvText: the apostrophe before
// a text a spreadsheet would run, the quotes where the text needs them.
void AppendCsvItem(QString& line, QStringView text) {
  const bool guard = IsRiskyText(text);
  if (!NeedsQuotes(text)) {
    if (guard) line.append(u'\'');
    line.append(text);
    return;
  }
  line.append(u'"');
  if (guard) line.append(u'\'');
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'"') continue;
    line.append(text.mid(start, i + 1 - start)).append(u'"');
    start = i + 1;
  }
  line.append(text.mid(start)).append(u'"');
}

// A record's line (without its line end), as JoinCsvItems makes it of the fields' guarded texts.
void MakeCsvLine(QString& line, const CsvBatch& batch, int record, const std::vector<GridColumn>& columns,
                 const QString& dateFormat) {
  line.clear();
  QString made;  // the text made of a value that is no text
  const CsvFieldValue* fields = &batch.fields[static_cast<std::size_t>(record) * columns.size()];
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) line.append(u',');
    const CsvFieldValue& field = fields[c];
    QStringView text;
    if (field.textStart >= 0) {
      text = QStringView(batch.texts.data() + field.textStart, field.textSize);
    } else {
      made = CsvValueText(field, columns[c], dateFormat);
      text = made;
    }
    if (columns.size() == 1 && text.isEmpty())
      line.append(QStringLiteral("\"\""));
    else
      AppendCsvItem(line, text);
  }
}

}  // namespace

// fieldIndex is the column's field in the dataset (db::Dataset::FieldIndexOf).
QString CsvFieldText(const db::Dataset& dataset, const GridColumn& column, int fieldIndex,
                     const QString& dateFormat) {
  CsvFieldValue field{TypedFieldValueAt(dataset, fieldIndex, column.kind), Currency()};
  if (!field.value.isNull() && column.kind == db::FieldKind::Currency)
    field.currency = dataset.FieldAsCurrencyAt(fieldIndex);
  return CsvValueText(field, column, dateFormat);
}

namespace {

// Turns the records' field texts into encoded lines and writes them in blocks.
class CsvLineWriter {
 public:
  CsvLineWriter(files::ReplacingFile& file, const QString& path) : m_file(file), m_path(path) {}

  // The header line, as it stands (its titles are not guarded); before any record.
  void AddHeader(const QStringList& titles) {
    m_block.append(EncodeWindows1252(JoinCsvItems(titles), &m_unmappable)).append("\r\n");
  }
  // One record's line (MakeCsvLine).
  void AddLine(const QString& line) {
    m_block.append(EncodeWindows1252(line, &m_unmappable)).append("\r\n");
    if (m_block.size() >= kBlockBytes) WriteBlock();
  }
  // Writes what is left; returns the characters written as '?'.
  qint64 Finish() {
    WriteBlock();
    return m_unmappable;
  }

 private:
  static constexpr qsizetype kBlockBytes = 1 << 16;

  void WriteBlock() {
    if (!m_block.isEmpty() && m_file.Device().write(m_block) != m_block.size())
      throw OutputError(
          QStringLiteral("The CSV file '%1' cannot be written: %2.")
              .arg(QDir::toNativeSeparators(m_path), files::WriteFailureReason(m_file.Device())));
    m_block.clear();
  }

  files::ReplacingFile& m_file;
  QString m_path;
  QByteArray m_block;
  qint64 m_unmappable = 0;
};

// With two worker threads: the records' lines are made, encoded and written on a thread of their
// own while the calling thread reads the next records from the dataset. The records go over in
// batches (CsvBatch) and come back to the calling thread to be filled again.
class CsvFormatThread {
 public:
  using Batch = CsvBatch;

  CsvFormatThread(CsvLineWriter& lines, const std::vector<GridColumn>& columns, const QString& dateFormat)
      : m_lines(lines), m_columns(columns), m_dateFormat(dateFormat), m_thread([this] { Run(); }) {}

  ~CsvFormatThread() {
    if (m_thread.joinable()) {
      {
        std::lock_guard lock(m_mutex);
        m_abandon = true;
      }
      m_changed.notify_all();
      m_thread.join();
    }
  }
  CsvFormatThread(const CsvFormatThread&) = delete;
  CsvFormatThread& operator=(const CsvFormatThread&) = delete;

  // A batch to fill: one the thread has written, or a new one.
  Batch TakeEmpty() {
    std::lock_guard lock(m_mutex);
    if (m_written.empty()) return Batch{};
    Batch batch = std::move(m_written.back());
    m_written.pop_back();
    batch.Clear();
    return batch;
  }

  // Hands a filled batch over, waiting while enough are waiting; the thread's failure is thrown.
  void Add(Batch batch) {
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_waiting.size() < kWaitingBatches || m_failure; });
      if (m_failure) std::rethrow_exception(m_failure);
      m_waiting.push_back(std::move(batch));
    }
    m_changed.notify_all();
  }

  // Waits until every batch is written; the thread's failure is thrown.
  void Finish() {
    {
      std::lock_guard lock(m_mutex);
      m_finish = true;
    }
    m_changed.notify_all();
    m_thread.join();
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  static constexpr std::size_t kWaitingBatches = 2;

  void Run() {
    for (;;) {
      Batch batch;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_finish || m_abandon; });
        if (m_abandon || m_waiting.empty()) return;
        batch = std::move(m_waiting.front());
        m_waiting.pop_front();
      }
      m_changed.notify_all();
      try {
        for (int r = 0; r < batch.records; ++r) {
          MakeCsvLine(m_line, batch, r, m_columns, m_dateFormat);
          m_lines.AddLine(m_line);
        }
      } catch (...) {
        std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
        m_written.push_back(std::move(batch));
        m_changed.notify_all();
        return;
      }
      std::lock_guard lock(m_mutex);
      m_written.push_back(std::move(batch));
    }
  }

  CsvLineWriter& m_lines;
  const std::vector<GridColumn>& m_columns;
  const QString m_dateFormat;
  QString m_line;  // the thread's line buffer
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Batch> m_waiting;   // filled, not yet written
  std::vector<Batch> m_written;  // written, to be filled again
  bool m_finish = false;         // no more batches come
  bool m_abandon = false;        // the export ends without the batches waiting
  std::exception_ptr m_failure;
  std::thread m_thread;  // last: started once the members above exist
};

}  // namespace

void ExportGridToCsv(int headerFlag, const DataGrid* grid, const QString& path, const QString& dateFormat) {
  if (grid == nullptr) return;
  // Lines go to a file beside the target in blocks, so that memory stays flat whatever the number
  // of records; the file is renamed into place only once every line is written.
  files::ReplacingFile file(path, QStringLiteral("CSV file"));
  qint64 unmappable = 0;  // characters written as '?'
  {
    CsvLineWriter lines(file, path);
    QStringList items;
    if (headerFlag == 1) {
      for (const GridColumn& column : grid->columns) items.append(CsvHeaderItem(column.title));
      lines.AddHeader(items);
    }
    if (grid->dataset != nullptr) {
      db::Dataset& dataset = *grid->dataset;
      // A forward-only dataset is read to its end; any other for as many rows as it counts.
      const bool forwardOnly = dataset.IsForwardOnly();
      const int count = forwardOnly ? 0 : dataset.RecordCount();
      // The columns' fields by index, resolved at the first record (in the order they are read).
      std::vector<int> fieldIndexes;
      int progressField = -1;
      std::optional<CsvFormatThread> formatter;
      if (WorkerThreads() >= 2) formatter.emplace(lines, grid->columns, dateFormat);
      CsvBatch batch;
      QString line;  // one thread: the record's line
      for (int row = 0; forwardOnly ? !dataset.Eof() : row < count; ++row) {
        // A confirmed stop request ends the export; the partial file is dropped, never renamed.
        if (!StepProgress()) {
          CloseProgress();
          throw StoppedError(
              QStringLiteral("The CSV export to '%1' was stopped after %2 records; the file was "
                             "not written.")
                  .arg(path)
                  .arg(row));
        }
        // A grid of fewer than seven columns names no record in the progress text.
        const bool namesRecord = kProgressColumn < static_cast<int>(grid->columns.size());
        if (fieldIndexes.empty()) {
          if (namesRecord) progressField = dataset.FieldIndexOf(grid->columns.at(kProgressColumn).fieldName);
          for (const GridColumn& column : grid->columns)
            fieldIndexes.push_back(dataset.FieldIndexOf(column.fieldName));
        }
        const QString employee = namesRecord ? dataset.FieldAsStringAt(progressField) : QString();
        ShowProgress(1000, QStringLiteral("Export data in progress! Employee: ") + employee);
        batch.ReadRecord(dataset, grid->columns, fieldIndexes);
        if (!formatter) {
          MakeCsvLine(line, batch, 0, grid->columns, dateFormat);
          lines.AddLine(line);
          batch.Clear();
        } else if (batch.records == kBatchRecords) {
          formatter->Add(std::move(batch));
          batch = formatter->TakeEmpty();
        }
        dataset.Next();
      }
      if (formatter) {
        if (batch.records > 0) formatter->Add(std::move(batch));
        formatter->Finish();
      }
    }
    CloseProgress();
    unmappable = lines.Finish();
  }
  file.Commit();
  if (unmappable > 0) {
    ShowWarning(QStringLiteral("%1 of the CSV file %2 %3 not in the Windows-1252 code page and %4 written as "
                               "\"?\".")
                    .arg(unmappable == 1 ? QStringLiteral("1 character")
                                         : QString::number(unmappable) + QStringLiteral(" characters"),
                         QDir::toNativeSeparators(path),
                         unmappable == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                         unmappable == 1 ? QStringLiteral("was") : QStringLiteral("were")));
  }
}

}  // namespace tarno::outputs
