// Reading packages that are not what they claim: parts that inflate far beyond their stored size
// (declared honestly or not), parts over the size limits, unsafe part names and document type
// declarations are refused with the file and the part named, and memory stays bounded.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "common/TestSupport.h"
#include "xlsx/Package.h"
#include "xlsx/Workbook.h"

namespace tarno::xlsx {
namespace {
using tarno::test::PeakMemoryGrowthKiB;
using tarno::test::ScratchFolder;

using Entries = std::vector<std::pair<QByteArray, QByteArray>>;  // name, content

// A content type table holding only a default for .xml, enough for Package::Read to accept the
// zip.
const QByteArray kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// A zip holding the entries as given (libzip stores any name it is handed), deflated.
void WriteZip(const QString& path, const Entries& entries) {
  // zip_open reports its error code through this variable when it returns null.
  int error = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, data] : entries) {
    zip_source_t* source =
        zip_source_buffer(zip, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    // ZIP_FL_ENC_RAW stores the name bytes untouched, so names with backslashes, control
    // characters or "..", and duplicates differing only in case, reach the reader as written.
    const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0) << name.constData();
    // Every entry is deflated at level 9, so runs of zeros are stored far smaller than their
    // content.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// Rewrites the uncompressed size that the local header and the central directory declare for the
// entry, as a damaged or crafted file would have it.
void PatchDeclaredSize(const QString& path, const QByteArray& name, quint32 declared) {
  // The whole file is read, patched in memory and written back over the same bytes. The length
  // never changes, so no truncation is needed.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  auto put32 = [&](qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  int patched = 0;
  // In the zip format the name follows a 30-byte local header, whose uncompressed size sits at
  // offset 22, and a 46-byte central directory header, whose size sits at offset 24. A match
  // counts only when the matching signature sits at that distance before the name.
  for (qsizetype at = 0; (at = bytes.indexOf(name, at)) >= 0; at += name.size()) {
    if (at >= 30 && bytes.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4)) {
      put32(at - 30 + 22, declared);
      ++patched;
    } else if (at >= 46 && bytes.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4)) {
      put32(at - 46 + 24, declared);
      ++patched;
    }
  }
  // Both headers must be patched, or the reader could take the honest size from the one left
  // alone.
  ASSERT_EQ(patched, 2) << "local header and central directory entry";
  file.seek(0);
  file.write(bytes);
}

// Text that deflate cannot shrink much: random letters.
QByteArray RandomText(qsizetype size) {
  // Each byte is one of 26 letters, about 4.7 bits of information, so deflate saves little and the
  // stored size stays close to the real size.
  QByteArray text(size, Qt::Uninitialized);
  for (char& c : text) c = static_cast<char>('a' + QRandomGenerator::global()->bounded(26));
  return text;
}

const QByteArray kBombPart = "xl/worksheets/sheet1.xml";

QString MakeBomb(const QString& folder, qsizetype zeros, qint64 declared) {
  const QString path = folder + QStringLiteral("/bomb.xlsx");
  WriteZip(path, {{"[Content_Types].xml", kContentTypes}, {kBombPart, QByteArray(zeros, '\0')}});
  // A negative declared size leaves the honest sizes libzip wrote.
  if (declared >= 0) PatchDeclaredSize(path, kBombPart, static_cast<quint32>(declared));
  return path;
}

ReadLimits SmallLimits() {
  ReadLimits limits;
  limits.maxPartBytes = 1 << 20;
  limits.maxTotalBytes = 3 << 19;  // 1.5 MiB
  return limits;
}

TEST(PackageLimitsTest, PartsBeyondTheLimitsAreRefusedNamingFileAndPart) {
  const QString folder = ScratchFolder(QStringLiteral("limits"));
  const QByteArray partA = "xl/worksheets/sheet1.xml";
  const QByteArray partB = "xl/worksheets/sheet2.xml";
  const struct {
    const char* name;
    Entries entries;
    // The error must name the file, in native separators, and the sheet part, and contain the
    // reason text.
    qint64 declared;  // >= 0: the size partA's headers are made to declare
    ReadLimits limits;
    const char* reason;  // part of the error text
  } cases[] = {
      {"zeros declared honestly: refused by their ratio before anything is inflated",
       {{"[Content_Types].xml", kContentTypes}, {partA, QByteArray(48 << 20, '\0')}},
       -1,
       ReadLimits(),
       "more than 200 times its stored size"},
      {"zeros declared as a few bytes: refused once more comes than declared",
       {{"[Content_Types].xml", kContentTypes}, {partA, QByteArray(48 << 20, '\0')}},
       1000,
       ReadLimits(),
       "damaged"},
      {"a header declaring 2 GiB: refused before allocating",
       {{"[Content_Types].xml", kContentTypes}, {partA, QByteArray("<a/>")}},
       0x7fffffff,
       ReadLimits(),
       "declares more than 256 MiB"},
      {"a part larger than the part limit",
       {{"[Content_Types].xml", kContentTypes}, {partA, RandomText(1100000)}},
       -1,
       SmallLimits(),
       "declares more than 1 MiB"},
      {"parts larger together than the total limit",
       {{"[Content_Types].xml", kContentTypes}, {partA, RandomText(900000)}, {partB, RandomText(900000)}},
       -1,
       SmallLimits(),
       "all parts together"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file, since WriteZip truncates it first.
    const QString path = folder + QStringLiteral("/limits.xlsx");
    WriteZip(path, c.entries);
    // A 48 MiB run of zeros stores far smaller than 1/200 of its size. 0x7fffffff is about 2 GiB,
    // above the default 256 MiB limit. 1100000 random bytes exceed the 1048576 limit. Two parts of
    // 900000 bytes each pass the part limit but together reach 1800000, above 1572864.
    if (c.declared >= 0) PatchDeclaredSize(path, partA, static_cast<quint32>(c.declared));
    try {
      Package::Read(path, c.limits);
      ADD_FAILURE() << "no error";
    } catch (const OutputError& e) {
      EXPECT_TRUE(e.Text().contains(QDir::toNativeSeparators(path))) << e.Text().toStdString();
      EXPECT_TRUE(e.Text().contains(QStringLiteral("xl/worksheets/sheet"))) << e.Text().toStdString();
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.reason))) << e.Text().toStdString();
    }
  }
}

TEST(PackageLimitsTest, PartsWithinTheLimitsAreReadWhole) {
  const QString folder = ScratchFolder(QStringLiteral("within"));
  const QString path = folder + QStringLiteral("/fine.xlsx");
  const QByteArray text = RandomText(900000);
  // 900000 random bytes are under the default limits, and the zeros show that the ratio check
  // ignores parts this small.
  const QByteArray zeros(3 << 20, '\0');  // a high ratio, but below the size from which it counts
  WriteZip(path, {{"[Content_Types].xml", kContentTypes}, {"xl/a.bin", text}, {"xl/b.bin", zeros}});
  const Package package = Package::Read(path);
  EXPECT_EQ(package.Data(QStringLiteral("xl/a.bin")), text);
  EXPECT_EQ(package.Data(QStringLiteral("xl/b.bin")), zeros);
}

TEST(PackageLimitsTest, AnInflationBombIsRefusedWithBoundedMemory) {
  const QString folder = ScratchFolder(QStringLiteral("bomb"));
  const struct {
    const char* name;
    qint64 declared;
  } cases[] = {
      {"declared honestly", -1},
      {"declared as 1,000 bytes", 1000},
      {"declared as 3 MiB, below the size from which the ratio counts", 3 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 160 MiB of zeros stored in about 160 KiB.
    const QString path = MakeBomb(folder, qsizetype(160) << 20, c.declared);
    bool refused = false;
    try {
      Package::Read(path);
    } catch (const OutputError&) {
      refused = true;
    }
    EXPECT_TRUE(refused);
    // The read is repeated under measurement. Peak growth must stay under 16 MiB, a tenth of the
    // 160 MiB the part would inflate to, so the part is never inflated whole.
    const long growth = PeakMemoryGrowthKiB([&] { Package::Read(path); });
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 16 * 1024) << "peak memory grew by " << growth << " KiB";
    std::printf("%s: peak memory grew by %ld KiB\n", c.name, growth);
  }
}

TEST(PackageLimitsTest, UnsafePartNamesAndDocumentTypesAreRefused) {
  const QString folder = ScratchFolder(QStringLiteral("unsafe"));
  const QByteArray xml = "<?xml version=\"1.0\"?><a/>";
  const struct {
    const char* name;
    QByteArray part;
    QByteArray content;
    const char* reason;
  } cases[] = {
      {"climbs out of the package", "../evil.xml", xml, "leaves its folder"},
      {"climbs out from a folder", "xl/../../evil.xml", xml, "leaves its folder"},
      {"absolute", "/etc/evil.xml", xml, "absolute"},
      {"backslashes", "xl\\worksheets\\sheet9.xml", xml, "backslash"},
      {"drive letter", "C:evil.xml", xml, "drive letter"},
      {"control character", "xl/evil\n.xml", xml, "control character"},
      {"empty folder name", "xl//evil.xml", xml, "empty folder name"},
      {"document type declaration", "xl/evil.xml",
       "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "document type declaration"},
      {"document type after a comment and a BOM", "xl/evil.xml",
       "\xEF\xBB\xBF<!-- made by hand --><!doctype a SYSTEM \"file:///etc/passwd\"><a/>",
       "document type declaration"},
      {"a second part of the same name", "XL/Workbook.xml", xml, "appears twice"},
      {"document type in the content type table", "[Content_Types].xml",
       "<!DOCTYPE Types [<!ENTITY a \"b\">]>" + kContentTypes.mid(kContentTypes.indexOf("<Types")),
       "document type declaration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder + QStringLiteral("/unsafe.xlsx");
    // A xl/workbook.xml entry is always present, so the "XL/Workbook.xml" case must be refused as
    // a second part of that name even though the two names differ in case.
    Entries entries{{"xl/workbook.xml", xml}, {c.part, c.content}};
    // The default content type table is added only when the case does not bring its own, so no
    // name in the zip appears twice unless the case intends it.
    if (c.part != "[Content_Types].xml")
      entries.insert(entries.begin(), {"[Content_Types].xml", kContentTypes});
    WriteZip(path, entries);
    try {
      Package::Read(path);
      ADD_FAILURE() << "no error";
    } catch (const OutputError& e) {
      EXPECT_TRUE(e.Text().contains(QDir::toNativeSeparators(path))) << e.Text().toStdString();
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.reason))) << e.Text().toStdString();
    }
  }
}

// DOCTYPE appears only inside a comment and as escaped text, a name may hold ".." inside a
// segment, and the "docProps/" folder entry with no data adds no part. The expected list shows
// that the content type table is not reported as a part either.
TEST(PackageLimitsTest, SafeNamesAndXmlWithoutDocumentTypeAreKept) {
  const QString folder = ScratchFolder(QStringLiteral("safe"));
  const QString path = folder + QStringLiteral("/safe.xlsx");
  const Entries entries{
      {"[Content_Types].xml", kContentTypes},
      {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><!-- DOCTYPE in a comment --><a>&lt;!DOCTYPE</a>"},
      {"xl/media/image..1.png", QByteArray("\x89PNG", 4)},  // dots inside a name are no folder step
      {"docProps/", QByteArray()},
  };
  WriteZip(path, entries);
  const Package package = Package::Read(path);
  EXPECT_EQ(package.PartNames(), QStringList({QStringLiteral("xl/worksheets/sheet1.xml"),
                                              QStringLiteral("xl/media/image..1.png")}));
}

}  // namespace
}  // namespace tarno::xlsx
