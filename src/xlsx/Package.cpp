// Reading and writing the zip container with libzip. Reading checks every part before keeping it:
// a safe name, a bounded inflated size (declared and counted), no document type declaration.
// Writing goes to a temporary file in the target's folder (so the final rename stays on one file
// system) and is renamed over the target only after libzip has closed the archive without error.
#include "xlsx/Package.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <memory>
#include <set>

#include "base/Errors.h"
#include "base/OutputFiles.h"

namespace tarno::xlsx {
namespace {
constexpr const char* kContentTypesPart = "[Content_Types].xml";

QString ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

struct ZipCloser {
  void operator()(zip_t* zip) const {
    if (zip) zip_discard(zip);
  }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// libzip deflates at its best (and slowest) level unless told otherwise: the level is chosen per
// part by its size (see PartCompressionLevel).
void SetCompression(zip_t* zip, zip_int64_t index, qint64 bytes) {
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                           static_cast<zip_uint32_t>(PartCompressionLevel(bytes)));
}

// Parts are read in pieces of this many bytes, so that the bytes are counted before they are kept.
constexpr qsizetype kReadChunk = 64 * 1024;

QString SizeText(qint64 bytes) {
  if (bytes >= (qint64(1) << 20)) return QStringLiteral("%1 MiB").arg(bytes >> 20);
  return QStringLiteral("%1 bytes").arg(bytes);
}

// A part name as it may be shown: control characters as "?", at most 200 characters.
QString PrintableName(const QString& name) {
  QString shown = name.left(200);
  for (QChar& ch : shown)
    if (ch.unicode() < 32 || ch.unicode() == 127) ch = u'?';
  return shown;
}

// Why a part name is no safe relative path inside the package, or empty when it is one. A name
// that climbs out ("../"), starts at a root ("/", "C:") or uses backslashes would point outside the
// folder of whatever unpacks the workbook, and no office suite writes such a name.
QString UnsafeNameReason(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("has an empty name");
  if (name.contains(u'\\')) return QStringLiteral("has a backslash in its name");
  if (name.startsWith(u'/')) return QStringLiteral("has an absolute name");
  if (name.size() >= 2 && name.at(1) == u':' && name.at(0).unicode() < 128 && name.at(0).isLetter())
    return QStringLiteral("has a name that starts with a drive letter");
  for (const QChar ch : name)
    if (ch.unicode() < 32 || ch.unicode() == 127)
      return QStringLiteral("has a control character in its name");
  const QStringList segments = name.split(u'/');
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const QString& segment = segments.at(i);
    if (segment == QLatin1String("..") || segment == QLatin1String("."))
      return QStringLiteral("has a name that leaves its folder (\"%1\")").arg(segment);
    // Only a folder entry ends in "/", which leaves one empty last segment.
    if (segment.isEmpty() && i + 1 < segments.size()) return QStringLiteral("has an empty folder name");
  }
  return QString();
}

// True when the data is XML whose prolog holds a document type declaration. The prolog is the text
// before the first element: a byte order mark, white space, the XML declaration, processing
// instructions and comments. UTF-16 is read through its low bytes, which is enough for markup.
bool HasDocumentTypeDeclaration(const QByteArray& data) {
  QByteArray text = data.left(1 << 20);
  if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
    text.remove(0, 2);
    text.removeIf([](char c) { return c == 0; });
  } else if (text.startsWith("\xEF\xBB\xBF")) {
    text.remove(0, 3);
  }
  qsizetype i = 0;
  const qsizetype n = text.size();
  for (;;) {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= n || text[i] != '<') return false;
    if (text.mid(i, 2) == "<?") {
      const qsizetype end = text.indexOf("?>", i + 2);
      if (end < 0) return false;
      i = end + 2;
    } else if (text.mid(i, 4) == "<!--") {
      const qsizetype end = text.indexOf("-->", i + 4);
      if (end < 0) return false;
      i = end + 3;
    } else {
      return text.mid(i, 9).toUpper() == "<!DOCTYPE";
    }
  }
}
}  // namespace

Package Package::Read(const QString& path, const ReadLimits& limits) {
  const QString nativePath = QDir::toNativeSeparators(path);
  if (!QFileInfo(path).isFile()) {
    throw OutputError(QStringLiteral("The workbook file %1 does not exist.").arg(nativePath));
  }
  int errorCode = 0;
  ZipHandle zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode));
  if (!zip) {
    throw OutputError(QStringLiteral("The file %1 is not a workbook that can be read (%2).")
                          .arg(nativePath, ZipErrorText(errorCode)));
  }
  auto refuse = [&](const QString& name, const QString& what) {
    return OutputError(QStringLiteral("The workbook %1 cannot be used: its part \"%2\" %3.")
                           .arg(nativePath, PrintableName(name), what));
  };
  Package package;
  bool hasTypes = false;
  qint64 total = 0;  // inflated bytes of the parts read so far
  std::set<QString> seen;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME))
      continue;
    const QString name = QString::fromUtf8(stat.name);
    if (const QString unsafe = UnsafeNameReason(name); !unsafe.isEmpty()) throw refuse(name, unsafe);
    if (name.endsWith(u'/')) continue;  // folder entries carry nothing
    // Part names are case-insensitive; a second part of one name could not be saved again.
    if (!seen.insert(name.toLower()).second) throw refuse(name, QStringLiteral("appears twice"));

    // What the headers declare is checked first, so that nothing is allocated for a part that
    // claims to be too large; what the part really inflates to is counted below.
    const qint64 declared =
        (stat.valid & ZIP_STAT_SIZE) && stat.size <= zip_uint64_t(INT64_MAX) ? qint64(stat.size) : -1;
    const qint64 compressed = (stat.valid & ZIP_STAT_COMP_SIZE) && stat.comp_size <= zip_uint64_t(INT64_MAX)
                                  ? qint64(stat.comp_size)
                                  : -1;
    auto checkSize = [&](qint64 size, const char* verb) {
      if (size > limits.maxPartBytes)
        throw refuse(name, QStringLiteral("%1 more than %2, the most a part may hold; the file is damaged "
                                          "or made to exhaust memory")
                               .arg(QLatin1String(verb), SizeText(limits.maxPartBytes)));
      if (total + size > limits.maxTotalBytes)
        throw refuse(name, QStringLiteral("%1 more than the %2 all parts together may hold")
                               .arg(QLatin1String(verb), SizeText(limits.maxTotalBytes)));
      if (limits.maxRatio > 0 && size > limits.ratioFloorBytes && compressed >= 0 &&
          size / qMax<qint64>(compressed, 1) > limits.maxRatio)
        throw refuse(name, QStringLiteral("%1 %2 from %3, more than %4 times its stored size; the file is "
                                          "damaged or made to exhaust memory")
                               .arg(QLatin1String(verb), SizeText(size), SizeText(compressed))
                               .arg(limits.maxRatio));
    };
    if (declared < 0) throw refuse(name, QStringLiteral("has no size; the file is damaged"));
    checkSize(declared, "declares");

    zip_file_t* file = zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!file) throw refuse(name, QStringLiteral("cannot be read; the file is damaged"));
    QByteArray data;
    data.reserve(static_cast<qsizetype>(qMin<qint64>(declared, kReadChunk * 64)));
    char chunk[kReadChunk];
    qint64 inflated = 0;
    bool damaged = false;
    try {
      for (;;) {
        const zip_int64_t read = zip_fread(file, chunk, sizeof chunk);
        if (read < 0) {
          damaged = true;
          break;
        }
        if (read == 0) break;
        inflated += read;
        // A header that understates the size is a damaged or crafted file; the declared size has
        // passed the checks, so stopping here bounds what is kept by it.
        if (inflated > declared)
          throw refuse(name, QStringLiteral("inflates to more than the %1 its header declares; the file is "
                                            "damaged")
                                 .arg(SizeText(declared)));
        checkSize(inflated, "inflates to");
        data.append(chunk, static_cast<qsizetype>(read));
      }
    } catch (...) {
      zip_fclose(file);
      throw;
    }
    zip_fclose(file);
    if (damaged || inflated != declared)
      throw refuse(name, QStringLiteral("cannot be read; the file is damaged"));
    total += inflated;
    if (HasDocumentTypeDeclaration(data))
      throw refuse(name, QStringLiteral("has a document type declaration (<!DOCTYPE>), which no workbook "
                                        "part may have"));
    if (name == QLatin1String(kContentTypesPart)) {
      package.m_types = ContentTypes(data);
      hasTypes = true;
    } else {
      package.m_parts.append({name, data, QString()});
    }
  }
  if (!hasTypes) {
    throw OutputError(
        QStringLiteral("The file %1 is not a workbook: it has no content type table.").arg(nativePath));
  }
  return package;
}

int Package::IndexOf(const QString& partName) const {
  for (int i = 0; i < m_parts.size(); ++i) {
    if (m_parts[i].name.compare(partName, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QStringList Package::PartNames() const {
  QStringList names;
  for (const Part& part : m_parts) names.append(part.name);
  return names;
}

bool Package::Contains(const QString& partName) const {
  return IndexOf(partName) >= 0;
}

QByteArray Package::Data(const QString& partName) const {
  const int i = IndexOf(partName);
  if (i < 0) throw OutputError(QStringLiteral("The workbook has no part %1.").arg(partName));
  if (!m_parts[i].filePath.isEmpty()) {
    QFile file(m_parts[i].filePath);
    if (!file.open(QIODevice::ReadOnly)) {
      throw OutputError(QStringLiteral("The file %1 that holds the workbook part %2 cannot be read.")
                            .arg(m_parts[i].filePath, partName));
    }
    return file.readAll();
  }
  return m_parts[i].data;
}

void Package::SetData(const QString& partName, const QByteArray& data, const QString& mediaType) {
  const int i = IndexOf(partName);
  if (i >= 0) {
    m_parts[i].data = data;
    m_parts[i].filePath.clear();
    m_parts[i].deflated = false;
  } else {
    m_parts.append({partName, data, QString()});
  }
  if (!mediaType.isEmpty()) m_types.SetOverride(partName, mediaType);
}

void Package::SetFile(const QString& partName, const QString& filePath) {
  const int i = IndexOf(partName);
  if (i >= 0) {
    m_parts[i].data.clear();
    m_parts[i].filePath = filePath;
    m_parts[i].deflated = false;
  } else {
    m_parts.append({partName, QByteArray(), filePath});
  }
}

void Package::SetDeflatedFile(const QString& partName, const DeflatedPartFile& file) {
  SetFile(partName, file.Path());
  Part& part = m_parts[IndexOf(partName)];
  part.deflated = true;
  part.size = file.Size();
  part.crc = file.Crc();
}

void Package::Remove(const QString& partName) {
  const int i = IndexOf(partName);
  if (i >= 0) m_parts.removeAt(i);
  const int r = IndexOf(Relationships::PartNameFor(partName));
  if (r >= 0) m_parts.removeAt(r);
  m_types.RemoveOverride(partName);
}

Relationships Package::RelationshipsOf(const QString& sourcePart) const {
  const QString relsName = Relationships::PartNameFor(sourcePart);
  if (!Contains(relsName)) return {};
  return Relationships(Data(relsName), relsName);
}

void Package::SetRelationshipsOf(const QString& sourcePart, const Relationships& rels) {
  const QString relsName = Relationships::PartNameFor(sourcePart);
  if (rels.IsEmpty()) {
    const int i = IndexOf(relsName);
    if (i >= 0) m_parts.removeAt(i);
  } else {
    SetData(relsName, rels.ToXml());
  }
}

namespace {

// libzip asks this while it compresses and writes the parts on closing; non-zero cancels.
int AskStop(zip_t*, void* context) {
  const auto* stopRequested = static_cast<const std::function<bool()>*>(context);
  return (*stopRequested)() ? 1 : 0;
}

// A part already deflated in a file: libzip is told its method, sizes and CRC, and copies the
// deflated bytes into the archive as they are.
struct DeflatedSource {
  QFile file;
  qint64 size = 0;
  qint64 deflatedSize = 0;
  quint32 crc = 0;
  zip_error_t error;
  DeflatedSource() { zip_error_init(&error); }
  ~DeflatedSource() { zip_error_fini(&error); }
};

zip_int64_t ReadDeflated(void* context, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<DeflatedSource*>(context);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      if (!source->file.open(QIODevice::ReadOnly)) {
        zip_error_set(&source->error, ZIP_ER_OPEN, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      const qint64 read = source->file.read(static_cast<char*>(data), static_cast<qint64>(length));
      if (read < 0) {
        zip_error_set(&source->error, ZIP_ER_READ, 0);
        return -1;
      }
      return read;
    }
    case ZIP_SOURCE_CLOSE:
      source->file.close();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      stat->size = static_cast<zip_uint64_t>(source->size);
      stat->comp_size = static_cast<zip_uint64_t>(source->deflatedSize);
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = source->crc;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

void Package::Write(const QString& path, const std::function<bool()>& stopRequested) const {
  const QString nativePath = QDir::toNativeSeparators(path);
  // libzip writes the archive itself (under a name of its own beside the one it is given, renamed
  // onto it when closed), so the temporary file only gives the name and is closed here.
  files::ReplacingFile output(path, QStringLiteral("workbook"));
  output.Device().close();
  const QString temporaryPath = output.TemporaryPath();

  // libzip reads the deflated files when the archive is closed or discarded: their sources live
  // until then (declared before the archive, so that they go after it).
  std::vector<std::unique_ptr<DeflatedSource>> deflatedSources;
  int errorCode = 0;
  ZipHandle zip(
      zip_open(QFile::encodeName(temporaryPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode));
  if (!zip) {
    throw OutputError(
        QStringLiteral("The workbook %1 cannot be saved (%2).").arg(nativePath, ZipErrorText(errorCode)));
  }
  // libzip reads the buffers when the archive is closed, so they must live until then.
  std::vector<QByteArray> keep;
  keep.reserve(static_cast<size_t>(m_parts.size()) + 1);
  auto fail = [&](const QString& what) {
    throw OutputError(QStringLiteral("The workbook %1 cannot be saved: %2 (%3).")
                          .arg(nativePath, what, QString::fromUtf8(zip_strerror(zip.get()))));
  };
  auto addBuffer = [&](const QString& name, const QByteArray& data) {
    keep.push_back(data);
    zip_source_t* source = zip_source_buffer(zip.get(), keep.back().constData(), keep.back().size(), 0);
    if (!source) fail(QStringLiteral("no memory for the part %1").arg(name));
    const zip_int64_t index = zip_file_add(zip.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail(QStringLiteral("the part %1 cannot be added").arg(name));
    }
    SetCompression(zip.get(), index, data.size());
  };
  auto addFile = [&](const QString& name, const QString& filePath) {
    zip_source_t* source = zip_source_file(zip.get(), QFile::encodeName(filePath).constData(), 0, -1);
    if (!source) fail(QStringLiteral("the file %1 for the part %2 cannot be read").arg(filePath, name));
    const zip_int64_t index = zip_file_add(zip.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail(QStringLiteral("the part %1 cannot be added").arg(name));
    }
    SetCompression(zip.get(), index, QFileInfo(filePath).size());
  };

  auto addDeflated = [&](const Part& part) {
    auto context = std::make_unique<DeflatedSource>();
    context->file.setFileName(part.filePath);
    context->size = part.size;
    context->deflatedSize = QFileInfo(part.filePath).size();
    context->crc = part.crc;
    zip_source_t* source = zip_source_function(zip.get(), &ReadDeflated, context.get());
    if (!source) fail(QStringLiteral("no memory for the part %1").arg(part.name));
    deflatedSources.push_back(std::move(context));
    const zip_int64_t index =
        zip_file_add(zip.get(), part.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail(QStringLiteral("the part %1 cannot be added").arg(part.name));
    }
    SetCompression(zip.get(), index, part.size);
  };

  addBuffer(QString::fromLatin1(kContentTypesPart), m_types.ToXml());
  const int packageRels = IndexOf(QStringLiteral("_rels/.rels"));
  if (packageRels >= 0) addBuffer(m_parts[packageRels].name, m_parts[packageRels].data);
  for (int i = 0; i < m_parts.size(); ++i) {
    if (i == packageRels) continue;
    if (m_parts[i].filePath.isEmpty()) {
      addBuffer(m_parts[i].name, m_parts[i].data);
    } else if (m_parts[i].deflated) {
      addDeflated(m_parts[i]);
    } else {
      addFile(m_parts[i].name, m_parts[i].filePath);
    }
  }
  if (stopRequested)
    zip_register_cancel_callback_with_state(zip.get(), &AskStop, nullptr,
                                            const_cast<std::function<bool()>*>(&stopRequested));
  zip_t* raw = zip.release();
  if (zip_close(raw) != 0) {
    const bool cancelled = zip_error_code_zip(zip_get_error(raw)) == ZIP_ER_CANCELLED;
    const QString reason = QString::fromUtf8(zip_strerror(raw));
    zip_discard(raw);
    if (cancelled)
      throw StoppedError(QStringLiteral("The workbook %1 was stopped on the operator's request while it was "
                                        "compressed; it was not written.")
                             .arg(nativePath));
    throw OutputError(QStringLiteral("The workbook %1 cannot be saved (%2).").arg(nativePath, reason));
  }
  output.Commit();
}

}  // namespace tarno::xlsx
