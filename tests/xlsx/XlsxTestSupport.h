// Helpers for the tests of the package and of what fills it: reading a part of a saved package,
// and running the checkers (openpyxl, LibreOffice) when they are installed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <pugixml.hpp>

#include "xlsx/PivotCacheRecords.h"

namespace tarno::xlsx::test {

// The bytes of one part of a saved package; empty when absent.
QByteArray ReadPart(const QString& packagePath, const QString& partName);
bool HasPart(const QString& packagePath, const QString& partName);
QStringList PartNames(const QString& packagePath);
void LoadPart(pugi::xml_document& doc, const QString& packagePath, const QString& partName);

// Runs /usr/bin/python3 with openpyxl on the file; empty when it loads, else the error output.
// Sets *available to false when openpyxl is not installed.
QString OpenpyxlLoadError(const QString& path, bool* available);
// Why a test skips after its other checks when openpyxl is missing.
inline const char* kNoOpenpyxl =
    "python3-openpyxl is not installed: the workbook was not loaded with openpyxl (its other checks "
    "ran); install it (.ci/install-packages.sh) to run this check";

// The workbook's sheet sheetIndex (1-based) as CSV through LibreOffice; empty when soffice is missing
// or the conversion wrote nothing.
QString SofficeSheetCsv(const QString& path, int sheetIndex, const QString& workFolder);
bool SofficeAvailable();

// The built template folder, bin/RPT of the build tree.
QString TemplatePath(const QString& fileName);

// A cache value from a variant: a text, a number, or empty for null.
inline CacheValue ToCacheValue(const QVariant& v) {
  CacheValue value;
  if (v.isNull()) return value;
  if (v.typeId() == QMetaType::QString) {
    value.kind = CacheValue::Kind::Text;
    value.text = v.toString().toStdString();
  } else {
    value.kind = CacheValue::Kind::Number;
    value.number = v.toDouble();
  }
  return value;
}

}  // namespace tarno::xlsx::test
