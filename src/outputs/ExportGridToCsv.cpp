// Writes a grid's header and rows as comma-separated text (see ExportGridToCsv.h for the rules).
#include "outputs/ExportGridToCsv.h"

#include <QDir>
#include <vector>

#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "base/TextUtils.h"
#include "context/UserInterface.h"
#include "outputs/CodePage.h"
#include "outputs/DatasetRecordSource.h"

namespace tarno::outputs {
namespace {

// The column whose field names the record in the progress text (EMP_NO in the pivot grid).
constexpr int kProgressColumn = 6;

bool NeedsQuotes(const QString& item) {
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
bool IsPlainNumber(const QString& text) {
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

QString GuardedCsvText(const QString& text) {
  if (text.isEmpty()) return text;
  const QChar first = text.front();
  const bool risky =
      first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
  return risky && !IsPlainNumber(text) ? u'\'' + text : text;
}

QString CsvHeaderItem(const QString& title) {
  return SubText(title, 1, 6) == QStringLiteral("BLANKX") ? QString() : title;
}

// fieldIndex is the column's field in the dataset (db::Dataset::FieldIndexOf).
QString CsvFieldText(const db::Dataset& dataset, const GridColumn& column, int fieldIndex,
                     const QString& dateFormat) {
  const QVariant value = TypedFieldValueAt(dataset, fieldIndex, column.kind);
  if (value.isNull()) return QString();
  if (column.kind == db::FieldKind::Currency) return CurrencyText(dataset.FieldAsCurrencyAt(fieldIndex));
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

namespace {

// Turns the records' field texts into encoded lines and writes them in blocks. It stays on the
// calling thread: handing the records' texts to a second thread cost more processor time than the
// encoding it took over (each field allocated on one thread and freed on the other), and made the
// CSV job a third slower on two free cores.
class CsvLineWriter {
 public:
  CsvLineWriter(files::ReplacingFile& file, const QString& path) : m_file(file), m_path(path) {}

  // The header line, as it stands (its titles are not guarded); before any record.
  void AddHeader(const QStringList& titles) {
    m_block.append(EncodeWindows1252(JoinCsvItems(titles), &m_unmappable)).append("\r\n");
  }
  // One record's field texts, unguarded.
  void Add(QStringList fields) {
    for (QString& field : fields) field = GuardedCsvText(field);
    m_block.append(EncodeWindows1252(JoinCsvItems(fields), &m_unmappable)).append("\r\n");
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
        QStringList fields;
        fields.reserve(static_cast<qsizetype>(grid->columns.size()));
        for (size_t i = 0; i < grid->columns.size(); ++i)
          fields.append(CsvFieldText(dataset, grid->columns[i], fieldIndexes[i], dateFormat));
        lines.Add(std::move(fields));
        dataset.Next();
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
