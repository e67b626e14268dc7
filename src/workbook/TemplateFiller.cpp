// The template filler. Order of work: open the template and check its range and active sheet; fill
// parameters; select the active sheet; plan the field row and the pivot caches over the range;
// stream the data sheet (the XML before the field row, one row per record, then the XML after it with
// its rows moved down) and, with each row, the record of each pivot cache and the sums of its
// tables; total the "SUM" cells; redefine the range and what covers the data (autofilter, print
// area); give each cache its records and show each table's cells; save beside the output and rename
// into place.
// Data rows and cache records never become a document in memory: they go straight to temporary files
// (beside the output, see base/OutputFiles.h) that the package copies into the zip, so memory stays
// flat whatever the number of records; only the distinct values of the cache fields and the sums per
// pivot cell are kept. A record set too large for a worksheet is refused before those files are
// started when its count is known, else as soon as it passes the limit; either way before the save.
#include "workbook/TemplateFiller.h"

#include <unistd.h>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "workbook/PivotLayout.h"
#include "workbook/PivotSheet.h"
#include "xlsx/CellReference.h"
#include "xlsx/Package.h"
#include "xlsx/PivotCacheDefinition.h"
#include "xlsx/PivotCacheRecords.h"
#include "xlsx/PivotTable.h"
#include "xlsx/Relationships.h"
#include "xlsx/SheetData.h"
#include "xlsx/Styles.h"
#include "xlsx/Workbook.h"
#include "xlsx/XmlText.h"

namespace tarno::workbook {

using namespace xlsx;

namespace {
// Stands in for the data rows in the serialised sheet; plain text, so the serialiser keeps it as is.
constexpr const char* kRowsMarker = "TARNO-DATA-ROWS-5f1c9e";
constexpr const char* kDateFormat = "dd/mm/yyyy";
constexpr std::int64_t kSumScale = 10000;  // SUM cached values are added in ten-thousandths, exactly

int RowNumber(const pugi::xml_node& row) {
  return row.attribute("r").as_int();
}

int CellColumn(const pugi::xml_node& cell) {
  return ParseCellAddress(QString::fromLatin1(cell.attribute("r").value())).column;
}

// Rows and cells without "r" get one, so that every later step can rely on addresses.
void NumberRowsAndCells(pugi::xml_node sheetData) {
  int row = 0;
  for (pugi::xml_node r = sheetData.first_child(); r; r = r.next_sibling()) {
    if (!IsElement(r, "row")) continue;
    row = SheetRowNumber(r, row);
    SetAttribute(r, "r", static_cast<long long>(row));
    int column = 0;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (!IsElement(c, "c")) continue;
      column = SheetCellColumn(c, column);
      SetAttribute(c, "r", CellAddress{row, column}.ToString());
    }
  }
}

// How one cell of the field row is written for each record.
struct ColumnPlan {
  int column = 0;
  std::string letters;
  std::string style;        // s attribute value, empty for none
  std::string dateStyle;    // style for dates: the cell's own when it shows dates, else one derived from it
  int fieldIndex = -1;      // index into the record's fields; -1 = empty cell (unknown field)
  bool isField = false;     // false: a constant cell copied as the template has it
  bool formatted = false;   // the cell shows numbers or dates in a format of its own
  std::string constantXml;  // the constant cell's XML after its address (attributes and content)
  std::int64_t sum = 0;     // its numbers so far, in ten-thousandths
};

// A pivot cache over the range whose records the filler writes, with the tables that show it.
struct PivotPlan {
  std::unique_ptr<PivotCacheDefinition> cache;
  std::vector<int> fieldPlan;  // cache field -> index into the column plans; -1: no cell, always blank
  std::unique_ptr<DeflatedPartFile> recordsFile;
  std::unique_ptr<PivotCacheRecordsWriter> records;
  struct Table {
    std::unique_ptr<PivotTableDefinition> definition;
    PivotShape shape;
    std::unique_ptr<PivotTotals> totals;
    int sheetIndex = -1;
    RangeAddress previousLocation;
    // The cache field whose items gather records of one kind (FigureFormats::itemField), when the
    // table has it on an axis; -1 otherwise. What its items' records were, by shared item index.
    int kindField = -1;
    struct ItemKind {
      QString kind;
      bool mixed = false;  // records of different kinds: the data field's format
      bool whole = true;   // every summed figure a whole number
    };
    std::map<int, ItemKind> itemKinds;
  };
  std::vector<Table> tables;
};

struct SumCell {
  pugi::xml_node cell;
  int column;
};

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The text a cell shows as written in the template: a formula's text with "=" (templates saved by an
// office suite keep "=qryAll_X" as a formula), else the string value.
QString TemplateText(const Worksheet& sheet, const pugi::xml_node& cell) {
  const pugi::xml_node f = Child(cell, "f");
  if (f && *f.text().get()) return u'=' + Text(f.text().get());
  const QVariant value = sheet.Value(Text(cell.attribute("r").value()));
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString DoubleQuoted(const QString& text) {
  return u'"' + text + u'"';
}

void AssignUtf8(std::string& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  out.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// A record's value as the cell and the pivot caches take it. An empty text is an empty cell.
void ToCacheValue(const QVariant& value, CacheValue& out) {
  if (value.isNull() || !value.isValid()) {
    out.kind = CacheValue::Kind::Blank;
    return;
  }
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long:
      out.number = value.toDouble();
      // No such number in a workbook: left empty.
      out.kind = std::isfinite(out.number) ? CacheValue::Kind::Number : CacheValue::Kind::Blank;
      return;
    case QMetaType::Bool:
      out.kind = CacheValue::Kind::Boolean;
      out.number = value.toBool() ? 1 : 0;
      return;
    case QMetaType::QDate: {
      // A date alone, the usual case, without a detour through local time and two formats.
      static const QDate epoch(1899, 12, 30);  // day 0 of the workbook date system
      const QDate date = *static_cast<const QDate*>(value.constData());
      if (date.isValid() && date.year() >= 1000 && date.year() <= 9999) {
        out.kind = CacheValue::Kind::Date;
        out.number = static_cast<double>(epoch.daysTo(date));
        char text[20];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00", date.year(), date.month(), date.day());
        out.text.assign(text);
        return;
      }
      [[fallthrough]];
    }
    case QMetaType::QDateTime: {
      static const QDate epoch(1899, 12, 30);  // day 0 of the workbook date system
      const QDateTime when = value.toDateTime();
      out.kind = CacheValue::Kind::Date;
      out.number = static_cast<double>(epoch.daysTo(when.date()));
      QTime time;
      if (value.typeId() == QMetaType::QDateTime) {
        time = when.time();
        out.number += time.msecsSinceStartOfDay() / 86400000.0;
      }
      AssignUtf8(out.text, when.date().toString(QStringLiteral("yyyy-MM-dd")) + u'T' +
                               (time.isValid() ? time : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss")));
      return;
    }
    default: {
      const QString text = value.toString();
      if (text.isEmpty()) {
        out.kind = CacheValue::Kind::Blank;
        return;
      }
      out.kind = CacheValue::Kind::Text;
      AssignUtf8(out.text, text);
    }
  }
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A range that covers the field row, grown or shrunk to end at the last written row.
bool CoversRow(const RangeAddress& range, int row) {
  return range.IsValid() && range.first.row <= row && range.last.row >= row;
}

// A count with thousands separators, as the operator reads it in an error: "2,678,477".
QString Grouped(qint64 value) {
  return QLocale(QLocale::English).toString(value);
}

// Header and footer texts take parameters like cells: "&=Name" becomes the value, whose own
// ampersands are doubled, since a single one starts a header code.
const char* const kHeaderFooterElements[] = {"oddHeader",  "oddFooter",   "evenHeader",
                                             "evenFooter", "firstHeader", "firstFooter"};

class Filler {
 public:
  Filler(const QString& templatePath, const QString& outputPath, RecordSource& records,
         const FillOptions& options)
      : m_templatePath(templatePath), m_outputPath(outputPath), m_records(records), m_options(options) {}

  FillResult Run();

 private:
  void OpenAndCheck();
  void FillParameters();
  void PlanFieldRow(pugi::xml_node fieldRow);
  void PlanPivotCaches();
  void StreamDataSheet();
  void ReadRecord();
  void WriteRecordRow(std::string& out, int row);
  void AddToPivotCaches();
  void MoveRowsBelow(pugi::xml_node sheetData, int shift);
  void ExtendDataCover(pugi::xml_node root);
  void WriteSums();
  void RedefineRange();
  void FinishPivotCaches();
  void EmptyPivotCache(PivotCacheDefinition& cache);
  int SheetShowing(const QString& tablePart);  // the sheet that shows a pivot table; -1 for none
  void DropCalculationChain();
  void CheckRowLimit(qint64 records, int lastTemplateRow) const;
  // Throws StoppedError when the operator's stop request waits (FillOptions::stopRequested).
  void StopPoint() const;
  void NoteTextCut(const QString& cell, const QString& sheetName) {
    if (m_textsCut++ == 0) m_firstCut = QStringLiteral("cell %1 of the worksheet %2").arg(cell, sheetName);
  }
  QString TemplateName() const { return QDir::toNativeSeparators(m_templatePath); }

  QString m_templatePath;
  QString m_outputPath;
  RecordSource& m_records;
  const FillOptions& m_options;
  FillResult m_result;

  Workbook m_workbook = Workbook::CreateNew();
  RangeAddress m_range;
  int m_sheetIndex = -1;
  int m_fieldRow = 0;
  std::vector<ColumnPlan> m_plan;
  std::string m_rowAttributes;       // the field row's attributes other than r and spans
  std::vector<CacheValue> m_values;  // the current record's value of each column plan
  std::vector<SumCell> m_sumCells;
  qint64 m_rows = 0;
  qint64 m_textsCut = 0;  // texts longer than a cell holds
  QString m_firstCut;     // where the first of them went: "cell H12 of the worksheet Data"
  std::optional<DeflatedPartFile> m_sheetFile;
  std::vector<PivotPlan> m_pivots;  // caches over the range that get records
  std::vector<std::unique_ptr<PivotCacheDefinition>> m_emptiedCaches;  // left to be rebuilt on open
  std::vector<const CacheValue*> m_cacheValues;
  std::vector<int> m_itemIndexes;
  QString m_recordKind;  // FigureFormats::kindOf of the current record
};

// The data rows start at the field row, and the template's rows below it move down with them, so
// the sheet needs its last template row plus records - 1 rows.
void Filler::CheckRowLimit(qint64 records, int lastTemplateRow) const {
  const qint64 needed = lastTemplateRow + qMax<qint64>(records, 1) - 1;
  if (needed <= m_options.maxSheetRows) return;
  const QString advice =
      m_options.rowLimitAdvice.isEmpty() ? QStringLiteral("Choose fewer records.") : m_options.rowLimitAdvice;
  throw OutputError(
      QStringLiteral("The report has %1 records; with the rows of the workbook template %2 "
                     "they need %3 worksheet rows, more than the %4 a worksheet holds. "
                     "Nothing was written. %5")
          .arg(Grouped(records), TemplateName(), Grouped(needed), Grouped(m_options.maxSheetRows), advice));
}

void Filler::OpenAndCheck() {
  if (!QFileInfo(m_templatePath).isFile()) {
    throw OutputError(QStringLiteral("The workbook template %1 does not exist.").arg(TemplateName()));
  }
  // Checked before the records are read, so that a long run does not end in this error.
  if (!QFileInfo(m_outputPath).absoluteDir().exists()) {
    throw OutputError(QStringLiteral("The workbook %1 cannot be saved: its folder does not exist.")
                          .arg(QDir::toNativeSeparators(m_outputPath)));
  }
  m_workbook = Workbook::Open(m_templatePath);
  const QString formula = m_workbook.DefinedName(m_options.rangeName);
  if (formula.isEmpty()) {
    throw OutputError(QStringLiteral("The workbook template %1 has no range named %2 to receive the records.")
                          .arg(TemplateName(), DoubleQuoted(m_options.rangeName)));
  }
  m_range = ParseRangeAddress(formula);
  m_sheetIndex = m_workbook.SheetIndex(m_range.sheet);
  if (!m_range.IsValid() || m_sheetIndex < 0) {
    throw OutputError(
        QStringLiteral("The range %1 of the workbook template %2 is \"%3\", which is no range of "
                       "one of its worksheets.")
            .arg(DoubleQuoted(m_options.rangeName), TemplateName(), formula));
  }
  if (m_workbook.SheetIndex(m_options.activeSheet) < 0) {
    throw OutputError(QStringLiteral("The workbook template %1 has no worksheet named %2.")
                          .arg(TemplateName(), DoubleQuoted(m_options.activeSheet)));
  }
}

// "=Name" as a cell's whole text becomes the parameter's value; "&=Name" inside a text is replaced.
void Filler::FillParameters() {
  if (m_options.parameters.isEmpty()) return;
  for (int s = 0; s < m_workbook.SheetCount(); ++s) {
    const QString part = m_workbook.SheetPartName(s);
    if (part.isEmpty() || !m_workbook.Parts().Contains(part)) continue;
    Worksheet& sheet = m_workbook.Sheet(s);
    pugi::xml_node sheetData = Child(sheet.Document().document_element(), "sheetData");
    NumberRowsAndCells(sheetData);
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
      for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
        if (!IsElement(cell, "c")) continue;
        const QString text = TemplateText(sheet, cell);
        if (!text.contains(u'=')) continue;
        QString filled = text;
        bool changed = false;
        for (auto p = m_options.parameters.constBegin(); p != m_options.parameters.constEnd(); ++p) {
          if (text.compare(u'=' + p.key(), Qt::CaseInsensitive) == 0) {
            filled = p.value();
            changed = true;
            break;
          }
          const QString token = QStringLiteral("&=") + p.key();
          if (filled.contains(token, Qt::CaseInsensitive)) {
            filled.replace(token, p.value(), Qt::CaseInsensitive);
            changed = true;
          }
        }
        if (!changed) continue;
        if (filled.size() > kMaxCellText) NoteTextCut(Text(cell.attribute("r").value()), sheet.Name());
        sheet.SetText(Text(cell.attribute("r").value()), filled);
      }
    }
    pugi::xml_node headerFooter = Child(sheet.Document().document_element(), "headerFooter");
    for (const char* name : kHeaderFooterElements) {
      pugi::xml_node element = Child(headerFooter, name);
      if (!element) continue;
      QString text = Text(element.text().get());
      bool changed = false;
      for (auto p = m_options.parameters.constBegin(); p != m_options.parameters.constEnd(); ++p) {
        const QString token = QStringLiteral("&=") + p.key();
        if (!text.contains(token, Qt::CaseInsensitive)) continue;
        text.replace(token, QString(p.value()).replace(u'&', QStringLiteral("&&")), Qt::CaseInsensitive);
        changed = true;
      }
      if (changed) {
        element.text().set(text.toUtf8().constData());
        sheet.MarkModified();
      }
    }
  }
}

void Filler::PlanFieldRow(pugi::xml_node fieldRow) {
  const QStringList names = m_records.FieldNames();
  const QString prefix = u'=' + m_options.alias + u'_';
  Worksheet& sheet = m_workbook.Sheet(m_sheetIndex);
  Styles& styles = m_workbook.CellStyles();
  QStringList warned;
  for (pugi::xml_node cell = fieldRow.first_child(); cell; cell = cell.next_sibling()) {
    if (!IsElement(cell, "c")) continue;
    ColumnPlan plan;
    plan.column = CellColumn(cell);
    plan.letters = Utf8(ColumnLetters(plan.column));
    const int style = cell.attribute("s").as_int();
    if (style != 0) plan.style = std::to_string(style);
    const int numberFormat = styles.NumberFormatIdOf(style);
    plan.formatted = numberFormat != 0 && numberFormat != 49;  // neither General nor text
    CacheValue value;
    const QString text = TemplateText(sheet, cell);
    if (text.startsWith(prefix, Qt::CaseInsensitive)) {
      plan.isField = true;
      const QString field = text.mid(prefix.size()).trimmed();
      for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(field, Qt::CaseInsensitive) == 0) plan.fieldIndex = i;
      }
      if (plan.fieldIndex < 0 && !warned.contains(field, Qt::CaseInsensitive)) {
        warned.append(field);
        m_result.warnings.append(
            QStringLiteral("The workbook template %1 refers to the field %2 in cell %3, which "
                           "the records do not have; its cells are left empty.")
                .arg(TemplateName(), field, CellAddress{m_fieldRow, plan.column}.ToString()));
      }
      const int dateStyle =
          styles.IsDateFormat(style) ? style : styles.WithNumberFormat(style, QLatin1String(kDateFormat));
      plan.dateStyle = std::to_string(dateStyle);
    } else {
      // A constant: its attributes other than the address, and its content, copied to every row.
      pugi::xml_document copy;
      pugi::xml_node c = copy.append_copy(cell);
      c.remove_attribute("r");
      struct StringWriter : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override {
          out.append(static_cast<const char*>(data), size);
        }
      } writer;
      c.print(writer, "", pugi::format_raw);
      plan.constantXml = writer.out.substr(2);  // after "<c"
      ToCacheValue(sheet.Value(Text(cell.attribute("r").value())), value);
    }
    m_plan.push_back(std::move(plan));
    m_values.push_back(std::move(value));
  }
  for (pugi::xml_attribute a = fieldRow.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name = a.name();
    if (name == "r" || name == "spans") continue;
    m_rowAttributes += ' ';
    m_rowAttributes += a.name();
    m_rowAttributes += "=\"";
    AppendEscaped(m_rowAttributes, Text(a.value()));
    m_rowAttributes += '"';
  }
}

// A figure in ten-thousandths without a fraction.
bool IsWhole(double number) {
  return std::llround(number * kSumScale) % kSumScale == 0;
}

void Filler::ReadRecord() {
  for (size_t i = 0; i < m_plan.size(); ++i) {
    const ColumnPlan& plan = m_plan[i];
    if (!plan.isField) continue;  // a constant's value was taken from the template
    QVariant value = plan.fieldIndex >= 0 ? m_records.Value(plan.fieldIndex) : QVariant();
    if (value.typeId() == QMetaType::QString && value.toString().size() > kMaxCellText) {
      NoteTextCut(CellAddress{m_fieldRow + static_cast<int>(m_rows), plan.column}.ToString(),
                  m_workbook.SheetName(m_sheetIndex));
      value = CutToCellText(value.toString());
    }
    ToCacheValue(value, m_values[i]);
  }
  if (m_options.figureFormats.kindOf) m_recordKind = m_options.figureFormats.kindOf(m_records);
}

void Filler::WriteRecordRow(std::string& out, int row) {
  out += "<row r=\"";
  AppendInteger(out, row);
  out += '"';
  out += m_rowAttributes;
  out += '>';
  for (size_t i = 0; i < m_plan.size(); ++i) {
    ColumnPlan& plan = m_plan[i];
    auto open = [&](const std::string& style, const char* type) {
      out += "<c r=\"";
      out += plan.letters;
      AppendInteger(out, row);
      out += '"';
      if (!style.empty()) {
        out += " s=\"";
        out += style;
        out += '"';
      }
      if (type) {
        out += " t=\"";
        out += type;
        out += '"';
      }
    };
    if (!plan.isField) {
      out += "<c r=\"";
      out += plan.letters;
      AppendInteger(out, row);
      out += '"';
      out += plan.constantXml;
      continue;
    }
    const CacheValue& value = m_values[i];
    switch (value.kind) {
      case CacheValue::Kind::Blank:
        if (!plan.style.empty()) {  // keeps the template's format on the empty cell
          open(plan.style, nullptr);
          out += "/>";
        }
        break;
      case CacheValue::Kind::Number:
        open(plan.style, nullptr);
        out += "><v>";
        AppendDouble(out, value.number);
        out += "</v></c>";
        plan.sum += std::llround(value.number * kSumScale);
        break;
      case CacheValue::Kind::Boolean:
        open(plan.style, "b");
        out += value.number != 0 ? "><v>1</v></c>" : "><v>0</v></c>";
        break;
      case CacheValue::Kind::Date:
        open(plan.dateStyle, nullptr);
        out += "><v>";
        AppendDouble(out, value.number);
        out += "</v></c>";
        break;
      case CacheValue::Kind::Text: {
        open(plan.style, "inlineStr");
        const bool keepSpaces = IsSpace(value.text.front()) || IsSpace(value.text.back());
        out += keepSpaces ? "><is><t xml:space=\"preserve\">" : "><is><t>";
        AppendEscaped(out, std::string_view(value.text));
        out += "</t></is></c>";
        break;
      }
    }
  }
  out += "</row>";
}

void Filler::AddToPivotCaches() {
  static const CacheValue kBlank;
  for (PivotPlan& pivot : m_pivots) {
    m_cacheValues.resize(pivot.fieldPlan.size());
    for (size_t f = 0; f < pivot.fieldPlan.size(); ++f) {
      const int plan = pivot.fieldPlan[f];
      m_cacheValues[f] = plan >= 0 ? &m_values[static_cast<size_t>(plan)] : &kBlank;
    }
    pivot.records->AddRecord(m_cacheValues, m_itemIndexes);
    for (PivotPlan::Table& table : pivot.tables) {
      const CacheValue& data = *m_cacheValues[static_cast<size_t>(table.shape.dataField)];
      table.totals->Add(m_itemIndexes, data);
      if (table.kindField < 0 || data.kind != CacheValue::Kind::Number) continue;
      const int item = m_itemIndexes[static_cast<size_t>(table.kindField)];
      auto [entry, added] = table.itemKinds.try_emplace(item);
      PivotPlan::Table::ItemKind& kind = entry->second;
      if (added) kind.kind = m_recordKind;
      if (kind.kind != m_recordKind) kind.mixed = true;
      if (!IsWhole(data.number)) kind.whole = false;
    }
  }
}

// Every pivot cache over the range gets the records written, unless one of its tables has a shape
// this layer cannot lay out (then the cache is emptied, to be rebuilt when the workbook opens).
void Filler::PlanPivotCaches() {
  Package& package = m_workbook.Parts();
  const int width = m_range.last.column - m_range.first.column + 1;
  for (const QString& part : PivotCacheDefinition::PartsOf(m_workbook)) {
    auto cache = std::make_unique<PivotCacheDefinition>(package, part);
    bool overRange = cache->SourceName().compare(m_options.rangeName, Qt::CaseInsensitive) == 0;
    if (!overRange && cache->SourceName().isEmpty()) {
      // A cache over the same cells by address is moved to the name, so that it follows the new rows.
      const RangeAddress ref = ParseRangeAddress(cache->SourceRef());
      overRange = ref.IsValid() && cache->SourceSheet().compare(m_range.sheet, Qt::CaseInsensitive) == 0 &&
                  ref.first.row == m_range.first.row && ref.first.column == m_range.first.column &&
                  ref.last.row == m_range.last.row && ref.last.column == m_range.last.column;
      if (overRange) cache->SetSourceName(m_options.rangeName);
    }
    if (!overRange) continue;

    QString reason;
    const QStringList fieldNames = cache->FieldNames();
    if (fieldNames.size() != width) {
      reason = QStringLiteral("its cache has %1 fields for the %2 columns of the range")
                   .arg(fieldNames.size())
                   .arg(width);
    } else if (!cache->HasOnlySourceFields()) {
      reason = QStringLiteral("its cache has calculated or grouped fields");
    }
    PivotPlan pivot;
    for (const QString& tablePart : PivotTableDefinition::PartsUsingCache(package, part)) {
      if (!reason.isEmpty()) break;
      PivotPlan::Table table;
      table.definition = std::make_unique<PivotTableDefinition>(package, tablePart);
      const std::optional<PivotShape> shape = table.definition->Shape(fieldNames, &reason);
      if (!shape) {
        reason = QStringLiteral("the pivot table %1: %2").arg(table.definition->Name(), reason);
        break;
      }
      table.shape = *shape;
      // The sheet that shows the table; the data sheet itself is written as a stream.
      table.sheetIndex = SheetShowing(tablePart);
      if (table.sheetIndex < 0 || table.sheetIndex == m_sheetIndex) {
        reason =
            QStringLiteral("the pivot table %1 is not on a sheet of its own").arg(table.definition->Name());
        break;
      }
      table.previousLocation = table.definition->Location();
      table.totals = std::make_unique<PivotTotals>(table.shape);
      if (m_options.figureFormats.kindOf) {
        int f = -1;
        for (int i = 0; i < fieldNames.size() && f < 0; ++i)
          if (fieldNames[i].compare(m_options.figureFormats.itemField, Qt::CaseInsensitive) == 0) f = i;
        if (f >= 0 && (table.shape.rowFields.contains(f) || table.shape.columnFields.contains(f)))
          table.kindField = f;
      }
      pivot.tables.push_back(std::move(table));
    }
    if (!reason.isEmpty()) {
      m_result.warnings.append(
          QStringLiteral("The workbook template %1 has a pivot table that is left to be built when the "
                         "workbook is opened, because %2.")
              .arg(TemplateName(), reason));
      m_emptiedCaches.push_back(std::move(cache));
      continue;
    }
    // Cache field i is column i of the range. Fields on an axis share their items, and so do texts;
    // numbers and dates (formatted cells) and the summed fields are kept in the records.
    std::vector<bool> shared(static_cast<size_t>(width), true);
    pivot.fieldPlan.assign(static_cast<size_t>(width), -1);
    for (size_t i = 0; i < m_plan.size(); ++i) {
      const int f = m_plan[i].column - m_range.first.column;
      if (f < 0 || f >= width) continue;
      pivot.fieldPlan[static_cast<size_t>(f)] = static_cast<int>(i);
      if (m_plan[i].isField && m_plan[i].formatted) shared[static_cast<size_t>(f)] = false;
    }
    for (const PivotPlan::Table& table : pivot.tables)
      shared[static_cast<size_t>(table.shape.dataField)] = false;
    for (const PivotPlan::Table& table : pivot.tables) {
      for (int f : table.shape.rowFields) shared[static_cast<size_t>(f)] = true;
      for (int f : table.shape.columnFields) shared[static_cast<size_t>(f)] = true;
    }
    pivot.cache = std::move(cache);
    pivot.recordsFile = std::make_unique<DeflatedPartFile>(QFileInfo(m_outputPath).absolutePath(),
                                                           QStringLiteral("the pivot cache records"));
    pivot.records = std::make_unique<PivotCacheRecordsWriter>(shared);
    pivot.records->Open(*pivot.recordsFile);
    m_pivots.push_back(std::move(pivot));
  }
}

// Rows below the field row move by shift (records - 1): their numbers, their cells' addresses and
// merged areas that lie below.
void Filler::MoveRowsBelow(pugi::xml_node sheetData, int shift) {
  if (shift == 0) return;
  for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
    if (!IsElement(row, "row") || RowNumber(row) <= m_fieldRow) continue;
    const int moved = RowNumber(row) + shift;
    SetAttribute(row, "r", static_cast<long long>(moved));
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (IsElement(cell, "c")) SetAttribute(cell, "r", CellAddress{moved, CellColumn(cell)}.ToString());
    }
  }
  pugi::xml_node merges = Child(sheetData.parent(), "mergeCells");
  for (pugi::xml_node merge = merges.first_child(); merge; merge = merge.next_sibling()) {
    RangeAddress area = ParseRangeAddress(AttributeText(merge, "ref"));
    if (!area.IsValid() || area.first.row <= m_fieldRow) continue;
    area.first.row += shift;
    area.last.row += shift;
    SetAttribute(merge, "ref", area.first.ToString() + u':' + area.last.ToString());
  }
}

void Filler::WriteSums() {
  for (const SumCell& sum : m_sumCells) {
    pugi::xml_node cell = sum.cell;
    cell.remove_attribute("t");
    for (pugi::xml_node child = cell.first_child(); child;) {
      pugi::xml_node next = child.next_sibling();
      cell.remove_child(child);
      child = next;
    }
    std::int64_t units = 0;
    for (const ColumnPlan& plan : m_plan) {
      if (plan.column == sum.column) units += plan.sum;
    }
    const double total = static_cast<double>(units) / kSumScale;
    if (m_rows > 0) {
      const QString letters = ColumnLetters(sum.column);
      const QString formula =
          QStringLiteral("SUM(%1%2:%1%3)").arg(letters).arg(m_fieldRow).arg(m_fieldRow + m_rows - 1);
      cell.append_child("f").text().set(formula.toUtf8().constData());
    }
    std::string number;
    AppendDouble(number, total);
    cell.append_child("v").text().set(number.c_str());
  }
}

void Filler::StreamDataSheet() {
  Worksheet& sheet = m_workbook.Sheet(m_sheetIndex);
  pugi::xml_node root = sheet.Document().document_element();
  pugi::xml_node sheetData = Child(root, "sheetData");
  NumberRowsAndCells(sheetData);

  // The field row: the first row of the range with a field reference.
  const QString prefix = u'=' + m_options.alias + u'_';
  pugi::xml_node fieldRow;
  for (pugi::xml_node row = sheetData.first_child(); row && !fieldRow; row = row.next_sibling()) {
    if (!IsElement(row, "row") || RowNumber(row) < m_range.first.row || RowNumber(row) > m_range.last.row)
      continue;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (!IsElement(cell, "c")) continue;
      const int column = CellColumn(cell);
      if (column < m_range.first.column || column > m_range.last.column) continue;
      if (TemplateText(sheet, cell).startsWith(prefix, Qt::CaseInsensitive)) {
        fieldRow = row;
        break;
      }
    }
  }
  if (!fieldRow) {
    throw OutputError(
        QStringLiteral("The range %1 of the workbook template %2 holds no field reference such as "
                       "\"%3FIELD\".")
            .arg(DoubleQuoted(m_options.rangeName), TemplateName(), prefix));
  }
  m_fieldRow = RowNumber(fieldRow);
  PlanFieldRow(fieldRow);
  int lastTemplateRow = m_fieldRow;
  for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling())
    if (IsElement(row, "row")) lastTemplateRow = qMax(lastTemplateRow, RowNumber(row));
  if (const qint64 known = m_records.RecordCount(); known >= 0) CheckRowLimit(known, lastTemplateRow);
  PlanPivotCaches();

  // "SUM" cells: below the field row, inside the range.
  for (pugi::xml_node row = fieldRow.next_sibling(); row; row = row.next_sibling()) {
    if (!IsElement(row, "row") || RowNumber(row) > m_range.last.row) continue;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (!IsElement(cell, "c")) continue;
      const int column = CellColumn(cell);
      if (column < m_range.first.column || column > m_range.last.column) continue;
      if (!Child(cell, "f") && TemplateText(sheet, cell) == QStringLiteral("SUM"))
        m_sumCells.push_back({cell, column});
    }
  }

  // The dimension would have to be known before the rows; it is optional, so it is left out.
  if (pugi::xml_node dimension = Child(root, "dimension")) root.remove_child(dimension);
  sheetData.insert_child_before(pugi::node_pcdata, fieldRow).set_value(kRowsMarker);
  sheetData.remove_child(fieldRow);

  QByteArray xml = sheet.ToXml();
  const qsizetype marker = xml.indexOf(kRowsMarker);
  Q_ASSERT(marker >= 0);
  // The sheet goes to its work file deflated, as the package will hold it.
  m_sheetFile.emplace(QFileInfo(m_outputPath).absolutePath(),
                      QStringLiteral("the worksheet ") + sheet.Name());
  DeflatedPartFile& out = *m_sheetFile;
  bool writeOk = out.Write(xml.constData(), static_cast<size_t>(marker));

  // Without a known count the limit is checked as the records come; the output is not touched yet.
  const qint64 rowsBelow = lastTemplateRow - m_fieldRow;
  std::string buffer;
  buffer.reserve(1 << 16);
  while (writeOk && m_records.Next()) {
    if (m_fieldRow + m_rows + rowsBelow > m_options.maxSheetRows) {
      qint64 records = m_rows + 1;
      while (m_records.Next()) ++records;
      CheckRowLimit(records, lastTemplateRow);
    }
    ReadRecord();
    WriteRecordRow(buffer, m_fieldRow + static_cast<int>(m_rows));
    AddToPivotCaches();
    ++m_rows;
    if (buffer.size() >= (1 << 16) - 4096 || buffer.size() > (1 << 16)) {
      writeOk = out.Write(buffer.data(), buffer.size());
      buffer.clear();
    }
  }
  if (writeOk && !buffer.empty()) writeOk = out.Write(buffer.data(), buffer.size());
  if (m_textsCut > 0) {
    m_result.warnings.append(
        QStringLiteral("%1 of the report were longer than the %2 characters a cell "
                       "holds and were cut to that length (the first in %3).")
            .arg(m_textsCut == 1 ? QStringLiteral("1 text") : Grouped(m_textsCut) + QStringLiteral(" texts"),
                 Grouped(kMaxCellText), m_firstCut));
  }

  MoveRowsBelow(sheetData, static_cast<int>(m_rows) - 1);
  ExtendDataCover(root);
  WriteSums();
  pugi::xml_node calc = Child(root, "sheetCalcPr");
  if (calc) SetAttribute(calc, "fullCalcOnLoad", QStringLiteral("1"));
  xml = sheet.ToXml();
  const qsizetype suffix = xml.indexOf(kRowsMarker) + static_cast<qsizetype>(std::strlen(kRowsMarker));
  const size_t suffixSize = static_cast<size_t>(xml.size() - suffix);
  if (writeOk) writeOk = out.Write(xml.constData() + suffix, suffixSize);
  if (!writeOk) {
    throw OutputError(
        QStringLiteral("The worksheet %1 cannot be written to a temporary file; is the disk full?")
            .arg(sheet.Name()));
  }
  out.Finish();
  m_workbook.ReplaceSheetXmlWithFile(m_sheetIndex, out);
  m_result.rowsWritten = m_rows;
}

// The range becomes the header row (the row above the field row) and the data rows, so that a pivot
// cache over it finds its field names in its first row. Totals below are not part of it.
void Filler::RedefineRange() {
  RangeAddress written = m_range;
  written.sheet = m_workbook.SheetName(m_sheetIndex);
  written.first.row = m_fieldRow > 1 ? m_fieldRow - 1 : m_fieldRow;
  written.last.row = qMax(written.first.row, m_fieldRow + static_cast<int>(m_rows) - 1);
  m_workbook.SetDefinedName(m_options.rangeName, written.ToAbsoluteString());
}

// The autofilter, the filter's hidden name and the print area of the data sheet that cover the
// field row are made to cover the written rows instead.
void Filler::ExtendDataCover(pugi::xml_node root) {
  auto extend = [&](RangeAddress range) {
    range.last.row = qMax(range.first.row, range.last.row + static_cast<int>(m_rows) - 1);
    return range;
  };
  pugi::xml_node filter = Child(root, "autoFilter");
  const RangeAddress filterRange = ParseRangeAddress(AttributeText(filter, "ref"));
  if (CoversRow(filterRange, m_fieldRow)) {
    const RangeAddress extended = extend(filterRange);
    SetAttribute(filter, "ref", extended.first.ToString() + u':' + extended.last.ToString());
  }
  for (const char* name : {"_xlnm._FilterDatabase", "_xlnm.Print_Area"}) {
    const RangeAddress range = ParseRangeAddress(m_workbook.SheetDefinedName(name, m_sheetIndex));
    if (!CoversRow(range, m_fieldRow)) continue;
    RangeAddress extended = extend(range);
    extended.sheet = m_workbook.SheetName(m_sheetIndex);
    m_workbook.SetSheetDefinedName(name, m_sheetIndex, extended.ToAbsoluteString());
  }
}

// The cache loses its records and its tables their items; their stored cells, which would show
// figures that are no longer true, are cleared until the workbook is opened and the tables built.
void Filler::EmptyPivotCache(PivotCacheDefinition& cache) {
  Package& package = m_workbook.Parts();
  cache.MakeEmptyAndRefreshOnLoad();
  cache.Save();
  for (const QString& tablePart : PivotTableDefinition::PartsUsingCache(package, cache.PartName())) {
    PivotTableDefinition table(package, tablePart);
    const RangeAddress location = table.Location();
    table.ClearItems();
    table.Save();
    const int sheet = SheetShowing(tablePart);
    if (sheet >= 0 && sheet != m_sheetIndex && location.IsValid())
      m_workbook.Sheet(sheet).ClearRange(location.first, location.last);
  }
}

int Filler::SheetShowing(const QString& tablePart) {
  Package& package = m_workbook.Parts();
  for (int s = 0; s < m_workbook.SheetCount(); ++s) {
    const QString sheetPart = m_workbook.SheetPartName(s);
    for (const Relationship& r : package.RelationshipsOf(sheetPart).OfType(reltype::kPivotTable)) {
      if (Relationships::ResolveTarget(sheetPart, r.target).compare(tablePart, Qt::CaseInsensitive) == 0)
        return s;
    }
  }
  return -1;
}

// Each planned cache gets its records and shared items, and each of its tables its items and cells.
// Without records there is nothing to show: the caches are emptied to be built on open.
void Filler::FinishPivotCaches() {
  for (auto& cache : m_emptiedCaches) EmptyPivotCache(*cache);
  // Each step below takes long for a large company: the stop request is asked between them.
  for (PivotPlan& pivot : m_pivots) {
    pivot.records->Finish();
    if (m_rows == 0) {
      EmptyPivotCache(*pivot.cache);
      continue;
    }
    StopPoint();
    pivot.cache->SetRecords(*pivot.recordsFile, pivot.records->Fields(), pivot.records->RecordCount());
    pivot.cache->Save();
    for (PivotPlan::Table& table : pivot.tables) {
      StopPoint();
      // Items whose records are all of one kind with a format of its own show their values in it.
      std::map<int, int> dxfOfItem;
      if (table.kindField >= 0) {
        Styles& styles = m_workbook.CellStyles();
        table.shape.formatField = table.kindField;
        for (const auto& [item, kind] : table.itemKinds) {
          if (kind.mixed || kind.kind.isEmpty() || item < 0) continue;
          const QString code = m_options.figureFormats.formatOf(kind.kind, kind.whole);
          const int id = styles.NumberFormatId(code);
          if (id == table.shape.dataNumberFormatId) continue;
          table.shape.itemNumberFormats[item] = id;
          dxfOfItem[item] = styles.DifferentialNumberFormat(code);
        }
      }
      const PivotRendering layout = LayOutPivot(table.shape, pivot.records->Fields(), *table.totals);
      StopPoint();
      table.definition->ApplyLayout(table.shape, layout);
      if (table.kindField >= 0) table.definition->SetItemFormats(table.kindField, layout, dxfOfItem);
      table.definition->Save();
      StopPoint();
      ShowPivotOnSheet(m_workbook, table.sheetIndex, layout, table.previousLocation,
                       table.shape.dataNumberFormatId);
      RangeAddress shown = layout.location;
      shown.sheet = m_workbook.SheetName(table.sheetIndex);
      m_result.pivotLocations.append(shown);
    }
  }
}

// The calculation chain lists formula cells by address; rows have moved, so it is dropped and the
// workbook asks to be fully recalculated when opened.
void Filler::DropCalculationChain() {
  Relationships& rels = m_workbook.WorkbookRelationships();
  for (const Relationship& r : rels.All()) {
    if (!r.type.endsWith(QStringLiteral("/calcChain"))) continue;
    m_workbook.Parts().Remove(Relationships::ResolveTarget(m_workbook.WorkbookPartName(), r.target));
    rels.Remove(r.id);
    break;
  }
  SetAttribute(m_workbook.WorkbookElement("calcPr"), "fullCalcOnLoad", QStringLiteral("1"));
}

void Filler::StopPoint() const {
  if (m_options.stopRequested && m_options.stopRequested())
    throw StoppedError(
        QStringLiteral(
            "The workbook %1 was stopped on the operator's request before it was saved; it was not written.")
            .arg(QDir::toNativeSeparators(m_outputPath)));
}

FillResult Filler::Run() {
  OpenAndCheck();
  FillParameters();
  m_workbook.SetActiveSheet(m_options.activeSheet);
  StreamDataSheet();
  StopPoint();
  RedefineRange();
  FinishPivotCaches();
  StopPoint();
  DropCalculationChain();
  m_workbook.SaveAs(m_outputPath, m_options.stopRequested);
  return m_result;
}
}  // namespace

void CheckTemplate(const QString& templatePath, const QString& rangeName, const QString& activeSheet) {
  const QString name = QDir::toNativeSeparators(templatePath);
  Workbook workbook = Workbook::Open(templatePath);
  const QString formula = workbook.DefinedName(rangeName);
  if (formula.isEmpty())
    throw OutputError(QStringLiteral("The workbook template %1 has no range named %2 to receive the records.")
                          .arg(name, DoubleQuoted(rangeName)));
  const RangeAddress range = ParseRangeAddress(formula);
  if (!range.IsValid() || workbook.SheetIndex(range.sheet) < 0)
    throw OutputError(
        QStringLiteral("The range %1 of the workbook template %2 is \"%3\", which is no range of "
                       "one of its worksheets.")
            .arg(DoubleQuoted(rangeName), name, formula));
  if (workbook.SheetIndex(activeSheet) < 0)
    throw OutputError(QStringLiteral("The workbook template %1 has no worksheet named %2.")
                          .arg(name, DoubleQuoted(activeSheet)));
  const QStringList caches = PivotCacheDefinition::PartsOf(workbook);
  if (caches.isEmpty()) return;
  QStringList sources;
  for (const QString& part : caches) {
    const PivotCacheDefinition cache(workbook.Parts(), part);
    if (cache.SourceName().compare(rangeName, Qt::CaseInsensitive) == 0) return;
    const RangeAddress ref = ParseRangeAddress(cache.SourceRef());
    if (cache.SourceName().isEmpty() && ref.IsValid() &&
        cache.SourceSheet().compare(range.sheet, Qt::CaseInsensitive) == 0 &&
        ref.first.row == range.first.row && ref.first.column == range.first.column &&
        ref.last.row == range.last.row && ref.last.column == range.last.column)
      return;
    sources << (cache.SourceName().isEmpty() ? cache.SourceSheet() + u'!' + cache.SourceRef()
                                             : DoubleQuoted(cache.SourceName()));
  }
  throw OutputError(QStringLiteral("The workbook template %1 has no pivot cache over the range %2 (its pivot "
                                   "caches read %3), so its pivot tables would not show the report.")
                        .arg(name, DoubleQuoted(rangeName), sources.join(QStringLiteral(", "))));
}

FillResult FillTemplate(const QString& templatePath, const QString& outputPath, RecordSource& records,
                        const FillOptions& options) {
  Filler filler(templatePath, outputPath, records, options);
  return filler.Run();
}

}  // namespace tarno::workbook
