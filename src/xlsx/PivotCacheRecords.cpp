// Streaming the records of a pivot cache and collecting the shared items of its fields.
#include "xlsx/PivotCacheRecords.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/Errors.h"
#include "xlsx/DeflatedPartFile.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {
// Written by Open as the start of the buffer; kRecordsEnd is appended by Finish.
constexpr const char* kRecordsStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<pivotCacheRecords xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
constexpr const char* kRecordsEnd = "</pivotCacheRecords>";
// The buffer is written to the file once it reaches 64 KiB. Open reserves 4096 bytes more because
// the last record can carry the buffer past the limit.
constexpr size_t kFlushSize = 1 << 16;
}  // namespace

// The statistics are updated for every field, shared or not. Min and max take the first value as
// it comes, thanks to the !m_number and !m_date checks, so the initial 0 never leaks in: numbers 5
// then 3 give min 3 and max 5.
int CacheField::Add(const CacheValue& value) {
  switch (value.kind) {
    case CacheValue::Kind::Blank:
      m_blank = true;
      break;
    case CacheValue::Kind::Text:
      m_text = true;
      break;
    case CacheValue::Kind::Boolean:
      m_boolean = true;
      break;
    case CacheValue::Kind::Number:
      if (!m_number || value.number < m_minNumber) m_minNumber = value.number;
      if (!m_number || value.number > m_maxNumber) m_maxNumber = value.number;
      // One fractional number, e.g. 2.5 against its truncation 2, makes AllNumbersWhole false for
      // good.
      if (value.number != std::trunc(value.number)) m_whole = false;
      m_number = true;
      break;
    case CacheValue::Kind::Date:
      // Dates are compared as their ISO texts, which sort like the dates they write.
      if (!m_date || value.text < m_minDate) m_minDate = value.text;
      if (!m_date || value.text > m_maxDate) m_maxDate = value.text;
      m_date = true;
      break;
  }
  if (!m_shared) return -1;

  // The key is a kind letter followed by the text or the double's 8 raw bytes. Text "1" ("s1") and
  // number 1 ("n" + bytes) are therefore separate items, and so are number 1 and boolean true.
  m_key.clear();
  switch (value.kind) {
    case CacheValue::Kind::Blank:
      m_key += 'm';
      break;
    case CacheValue::Kind::Text:
      m_key += 's';
      m_key += value.text;
      break;
    case CacheValue::Kind::Date:
      m_key += 'd';
      m_key += value.text;
      break;
    case CacheValue::Kind::Number:
    case CacheValue::Kind::Boolean: {
      m_key += value.kind == CacheValue::Kind::Number ? 'n' : 'b';
      // -0 and 0 compare equal but have different bytes; writing 0.0 for both makes them a single
      // item.
      const double number = value.number == 0 ? 0.0 : value.number;  // -0 is 0
      char bytes[sizeof number];
      std::memcpy(bytes, &number, sizeof number);
      m_key.append(bytes, sizeof bytes);
      break;
    }
  }
  const auto found = m_index.find(m_key);
  if (found != m_index.end()) return found->second;
  // A new item's index is its position in m_items, the order in which the definition later lists
  // it.
  const int index = static_cast<int>(m_items.size());
  m_items.push_back(value);
  m_index.emplace(m_key, index);
  return index;
}

// One CacheField per flag, in cache field order; Fields()[i] matches sharedFields[i].
PivotCacheRecordsWriter::PivotCacheRecordsWriter(const std::vector<bool>& sharedFields) {
  m_fields.reserve(sharedFields.size());
  for (bool shared : sharedFields) m_fields.emplace_back(shared);
}

PivotCacheRecordsWriter::~PivotCacheRecordsWriter() = default;

// The assignment replaces anything left in the buffer with the part's opening.
void PivotCacheRecordsWriter::Open(DeflatedPartFile& file) {
  m_file = &file;
  m_buffer.reserve(kFlushSize + 4096);
  m_buffer = kRecordsStart;
}

void PivotCacheRecordsWriter::AppendValueElement(std::string& out, const CacheValue& value) {
  switch (value.kind) {
    case CacheValue::Kind::Blank:
      out += "<m/>";
      break;
    case CacheValue::Kind::Number:
      out += "<n v=\"";
      AppendDouble(out, value.number);
      out += "\"/>";
      break;
    case CacheValue::Kind::Boolean:
      // Any nonzero number counts as true.
      out += value.number != 0 ? "<b v=\"1\"/>" : "<b v=\"0\"/>";
      break;
    case CacheValue::Kind::Date:
      out += "<d v=\"";
      // The date text is written as it stands, with no escaping; only Text values pass through
      // AppendEscaped.
      out += value.text;
      out += "\"/>";
      break;
    case CacheValue::Kind::Text:
      out += "<s v=\"";
      AppendEscaped(out, std::string_view(value.text));
      out += "\"/>";
      break;
  }
}

void PivotCacheRecordsWriter::AddRecord(const std::vector<const CacheValue*>& values,
                                        std::vector<int>& itemIndexes) {
  // A missing entry (values shorter than the field count) or a null pointer is written and counted
  // as a blank.
  static const CacheValue kBlank;
  // itemIndexes is resized on each call, so the caller can pass the same vector for every record.
  itemIndexes.resize(m_fields.size());
  m_buffer += "<r>";
  for (size_t i = 0; i < m_fields.size(); ++i) {
    const CacheValue& value = i < values.size() && values[i] ? *values[i] : kBlank;
    const int index = m_fields[i].Add(value);
    itemIndexes[i] = index;
    // A shared field writes a reference to its item; any other field writes the value element
    // itself.
    if (index >= 0) {
      m_buffer += "<x v=\"";
      AppendInteger(m_buffer, index);
      m_buffer += "\"/>";
    } else {
      AppendValueElement(m_buffer, value);
    }
  }
  m_buffer += "</r>";
  ++m_count;
  if (m_buffer.size() >= kFlushSize) Flush();
}

void PivotCacheRecordsWriter::Flush() {
  // After the first failed write, m_ok stays false and later writes are skipped. The buffer is
  // still cleared, so memory does not grow, and the failure is reported once, in Finish.
  if (m_ok && !m_buffer.empty() && !m_file->Write(m_buffer.data(), m_buffer.size())) m_ok = false;
  m_buffer.clear();
}

void PivotCacheRecordsWriter::Finish() {
  m_buffer += kRecordsEnd;
  Flush();
  // The writer drops its file pointer before any throw, so it no longer refers to the file either
  // way.
  DeflatedPartFile* file = std::exchange(m_file, nullptr);
  if (!m_ok) {
    throw OutputError(
        QStringLiteral(
            "The pivot cache records cannot be written to the temporary file %1; is the disk full?")
            .arg(file->Path()));
  }
  // The file is finished only when every write succeeded.
  file->Finish();
}

}  // namespace tarno::xlsx
