// Helpers for the template filler's tests: records held in memory, and the package helpers of the
// part tests (tests/xlsx/XlsxTestSupport.h) under this room's test namespace.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "workbook/RecordSource.h"
#include "xlsx/XlsxTestSupport.h"

namespace tarno::workbook::test {

using xlsx::test::HasPart;
using xlsx::test::kNoOpenpyxl;
using xlsx::test::LoadPart;
using xlsx::test::OpenpyxlLoadError;
using xlsx::test::PartNames;
using xlsx::test::ReadPart;
using xlsx::test::SofficeAvailable;
using xlsx::test::SofficeSheetCsv;
using xlsx::test::TemplatePath;

class VectorRecords : public RecordSource {
 public:
  VectorRecords(QStringList fields, QList<QVariantList> rows)
      : m_fields(std::move(fields)), m_rows(std::move(rows)) {}
  QStringList FieldNames() const override { return m_fields; }
  bool Next() override { return ++m_current < m_rows.size(); }
  QVariant Value(int fieldIndex) const override { return m_rows.at(m_current).value(fieldIndex); }
  qint64 RecordCount() const override { return m_countKnown ? m_rows.size() : -1; }
  // Whether the count is told before the records are read (as a dataset tells it); not by default.
  void SetCountKnown(bool known) { m_countKnown = known; }

 private:
  QStringList m_fields;
  QList<QVariantList> m_rows;
  qsizetype m_current = -1;
  bool m_countKnown = false;
};

}  // namespace tarno::workbook::test
