// The zip container of a workbook: its parts by name, the media-type table, and the only place that
// reads and writes the zip file. Parts keep their order; "[Content_Types].xml" and "_rels/.rels" are
// written first, as office suites expect. A part's content is bytes in memory or, for large streamed
// parts, a file on disk that is copied into the zip when the package is written.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "xlsx/ContentTypes.h"
#include "xlsx/DeflatedPartFile.h"
#include "xlsx/Relationships.h"

namespace tarno::xlsx {

// What a package read may inflate to. A workbook's parts are read whole into memory, so a part that
// inflates without bound (a "zip bomb": gigabytes of zeros in a few kilobytes) must be refused before
// it is, and a header that declares a size is not believed: the inflated bytes are counted as they
// come.
struct ReadLimits {
  qint64 maxPartBytes = qint64(256) << 20;    // inflated size of one part
  qint64 maxTotalBytes = qint64(1024) << 20;  // inflated size of all parts together
  // Inflated size / compressed size above this is refused once a part has passed ratioFloorBytes;
  // office suites' parts stay far below it (worksheet XML about 5 to 30). 0 == no ratio limit.
  qint64 maxRatio = 200;
  qint64 ratioFloorBytes = qint64(4) << 20;

  // For a package this program wrote itself a moment ago (the variance workbook reads the output
  // workbook back): the same checks with room for the largest sheet it writes.
  static ReadLimits OwnOutput() {
    ReadLimits limits;
    limits.maxPartBytes = qint64(4096) << 20;
    limits.maxTotalBytes = qint64(8192) << 20;
    limits.maxRatio = 0;
    return limits;
  }
};

class Package {
 public:
  Package() = default;
  // Throws tarno::OutputError naming path when it is missing or no zip package, and naming path and
  // the part when a part is over the limits, has a name that is no safe relative path ("../x",
  // "/x", "C:x", "a\\b"), or is XML with a document type declaration (which no workbook part
  // has, and which this program would otherwise copy into its outputs).
  static Package Read(const QString& path, const ReadLimits& limits = ReadLimits());

  QStringList PartNames() const;
  bool Contains(const QString& partName) const;
  // Throws tarno::OutputError naming the part when it is absent or stored in a file.
  QByteArray Data(const QString& partName) const;
  // Adds or replaces a part; mediaType, when given, becomes its override in the media-type table.
  void SetData(const QString& partName, const QByteArray& data, const QString& mediaType = QString());
  // The part's content is the file's at the time the package is written; the file must stay until then.
  void SetFile(const QString& partName, const QString& filePath);
  // The same for a part written deflated (DeflatedPartFile, finished): its bytes go into the zip as
  // they are, without being compressed again.
  void SetDeflatedFile(const QString& partName, const DeflatedPartFile& file);
  // Removes the part, its own relationships part and its media-type override.
  void Remove(const QString& partName);

  // The relationships of a part ("" = the package's own); empty when it has none.
  Relationships RelationshipsOf(const QString& sourcePart) const;
  // Stores them, or removes the relationships part when rels is empty.
  void SetRelationshipsOf(const QString& sourcePart, const Relationships& rels);

  ContentTypes& Types() { return m_types; }
  const ContentTypes& Types() const { return m_types; }

  // Writes the zip to a temporary file beside path (see base/OutputFiles.h) and renames it over
  // path. Throws tarno::OutputError naming path when that fails; an existing file at path is then
  // untouched. stopRequested, when given, is asked again and again while the parts are compressed
  // (a large worksheet takes seconds); when it answers true the write ends with
  // tarno::StoppedError, the temporary files are removed and path is left as it was.
  void Write(const QString& path, const std::function<bool()>& stopRequested = {}) const;

 private:
  struct Part {
    QString name;
    QByteArray data;
    QString filePath;  // non-empty: content comes from this file
    // A deflated file: the part's size and CRC-32 (its deflated size is the file's).
    bool deflated = false;
    qint64 size = 0;
    quint32 crc = 0;
  };
  int IndexOf(const QString& partName) const;

  QVector<Part> m_parts;  // without "[Content_Types].xml", which m_types holds
  ContentTypes m_types;
};

}  // namespace tarno::xlsx
