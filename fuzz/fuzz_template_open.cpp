// Fuzz target: opening a workbook template and filling it, as a report run does with a template
// that an operator supplies. The input is either a zip file (it starts with "PK") or a list of
// parts that is packed into a zip here, so that the fuzzer can change the XML inside the parts
// without having to keep the zip's checksums right:
//
//   part name "\n" content, the parts separated by "\n@@@\n"
//
// fuzz/make_seeds.py turns the built templates into seeds of that form. A tarno::Error is a proper
// refusal; a crash, a sanitizer report, a time-out or a leak is a fault.
#include <unistd.h>
#include <zip.h>

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <vector>

#include "base/Errors.h"
#include "workbook/RecordSource.h"
#include "workbook/TemplateFiller.h"
#include "xlsx/Workbook.h"

namespace {

const QString& Folder() {
  static const QString folder = [] {
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QString path = base + QStringLiteral("/tarno-fuzz-") + QString::number(::getpid());
    QDir().mkpath(path + QStringLiteral("/out"));
    return path;
  }();
  return folder;
}

// Two records of three fields, of the kinds a report writes: text, number, date.
class Records final : public tarno::workbook::RecordSource {
 public:
  QStringList FieldNames() const override {
    return {QStringLiteral("EMP_NO"), QStringLiteral("AMOUNT"), QStringLiteral("PERIOD")};
  }
  bool Next() override { return ++m_row < 2; }
  QVariant Value(int field) const override {
    switch (field) {
      case 0:
        return m_row == 0 ? QStringLiteral("E0001") : QStringLiteral("=1+2 & <tag>");
      case 1:
        return m_row == 0 ? QVariant(1234.5) : QVariant(qint64(-7));
      default:
        return QVariant(QDate(2025, 3, 31));
    }
  }
  qint64 RecordCount() const override { return 2; }

 private:
  int m_row = -1;
};

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Packs "name\ncontent" parts into a stored (uncompressed) zip.
bool PackParts(const QString& path, const QByteArray& input) {
  int error = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  // Split on "\n@@@\n" by hand: QByteArray::split takes one character only.
  std::vector<QByteArray> keep;
  std::vector<QByteArray> pieces;
  qsizetype start = 0;
  for (;;) {
    const qsizetype at = input.indexOf("\n@@@\n", start);
    pieces.push_back(input.mid(start, at < 0 ? -1 : at - start));
    if (at < 0) break;
    start = at + 5;
  }
  keep.reserve(pieces.size());
  for (const QByteArray& piece : pieces) {
    const qsizetype newline = piece.indexOf('\n');
    const QByteArray line = newline < 0 ? piece : piece.left(newline);
    const QByteArray name(line.constData(), line.size());  // NUL-terminated for libzip
    keep.push_back(newline < 0 ? QByteArray() : piece.mid(newline + 1));
    zip_source_t* source = zip_source_buffer(zip, keep.back().constData(), keep.back().size(), 0);
    if (!source) continue;
    const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy, so that names cut from it end in a NUL byte as libzip expects.
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString templatePath = Folder() + QStringLiteral("/template.xlsx");
  QFile::remove(templatePath);
  if (!(input.startsWith("PK") ? WriteBytes(templatePath, input) : PackParts(templatePath, input))) return 0;

  try {
    tarno::xlsx::Workbook book = tarno::xlsx::Workbook::Open(templatePath);
    (void)book.DefinedNames();
    (void)book.ActiveSheet();
    for (int i = 0; i < book.SheetCount() && i < 8; ++i) {
      tarno::xlsx::Worksheet& sheet = book.Sheet(i);
      (void)sheet.LastRow();
      (void)sheet.LastColumn();
      (void)sheet.Value(QStringLiteral("A1"));
    }
  } catch (const tarno::Error&) {
    return 0;  // refused: nothing to fill
  }
  try {
    Records records;
    tarno::workbook::FillOptions options;
    options.parameters.insert(QStringLiteral("StartDate"), QStringLiteral("Payroll Register Report"));
    tarno::workbook::FillTemplate(templatePath, Folder() + QStringLiteral("/out/report.xlsx"), records,
                                  options);
  } catch (const tarno::Error&) {
  }
  return 0;
}
