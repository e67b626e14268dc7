// The records part of a pivot cache ("xl/pivotCache/pivotCacheRecords1.xml") and the shared items of
// its fields. The records are written to a file as the source rows are written, one <r> per row, so
// the record set is never held in memory: only each shared field's distinct values are.
// Order of calls: construct with the fields' sharing, Open, AddRecord for every source row, Finish;
// then Fields() holds what the cache definition states about each field (items, types, ranges).
#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarno::xlsx {

class DeflatedPartFile;

// One value of a source cell as the pivot cache sees it.
struct CacheValue {
  enum class Kind : std::uint8_t { Blank, Number, Text, Date, Boolean };
  Kind kind = Kind::Blank;
  double number = 0;  // Number; Boolean as 0 or 1; Date as the day serial (1899-12-30 = 0)
  std::string text;   // Text in UTF-8; Date as "YYYY-MM-DDThh:mm:ss"
};

// What the records hold in one cache field.
class CacheField {
 public:
  explicit CacheField(bool shared = false) : m_shared(shared) {}

  // Shared fields list each distinct value once and refer to it from the records by index; the
  // others hold their values in the records themselves.
  bool IsShared() const { return m_shared; }
  const std::vector<CacheValue>& Items() const { return m_items; }  // in order of first occurrence

  // Notes the value for the field's statistics; for a shared field, returns its item index (adding
  // the item when new), else -1.
  int Add(const CacheValue& value);

  bool HasBlank() const { return m_blank; }
  bool HasText() const { return m_text; }
  bool HasNumber() const { return m_number; }
  bool HasDate() const { return m_date; }
  bool HasBoolean() const { return m_boolean; }
  bool AllNumbersWhole() const { return m_whole; }
  double MinNumber() const { return m_minNumber; }
  double MaxNumber() const { return m_maxNumber; }
  const std::string& MinDate() const { return m_minDate; }  // ISO texts compare as dates
  const std::string& MaxDate() const { return m_maxDate; }

 private:
  bool m_shared = false;
  std::vector<CacheValue> m_items;
  std::unordered_map<std::string, int> m_index;  // kind letter + text or number -> item index
  std::string m_key;                             // reused for lookups
  bool m_blank = false, m_text = false, m_number = false, m_date = false, m_boolean = false;
  bool m_whole = true;
  double m_minNumber = 0, m_maxNumber = 0;
  std::string m_minDate, m_maxDate;
};

class PivotCacheRecordsWriter {
 public:
  // sharedFields[i]: whether cache field i shares its items.
  explicit PivotCacheRecordsWriter(const std::vector<bool>& sharedFields);
  ~PivotCacheRecordsWriter();
  PivotCacheRecordsWriter(const PivotCacheRecordsWriter&) = delete;
  PivotCacheRecordsWriter& operator=(const PivotCacheRecordsWriter&) = delete;

  // Starts the part in file, which must outlive the writer's Finish.
  void Open(DeflatedPartFile& file);
  // One record: values[i] is cache field i's value. itemIndexes receives each field's shared item
  // index (-1 for fields that do not share), for the pivot tables' totals.
  void AddRecord(const std::vector<const CacheValue*>& values, std::vector<int>& itemIndexes);
  // Ends the part and finishes the file. Throws tarno::OutputError when the file could not be written.
  void Finish();

  std::int64_t RecordCount() const { return m_count; }
  const std::vector<CacheField>& Fields() const { return m_fields; }

  // The XML element of a value as both the records and the shared items write it ("<n v="2"/>").
  static void AppendValueElement(std::string& out, const CacheValue& value);

 private:
  void Flush();

  std::vector<CacheField> m_fields;
  DeflatedPartFile* m_file = nullptr;
  std::string m_buffer;
  bool m_ok = true;
  std::int64_t m_count = 0;
};

}  // namespace tarno::xlsx
