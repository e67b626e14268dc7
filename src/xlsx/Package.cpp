// Reading and writing the zip container with libzip. Reading checks every part before keeping it:
// a safe name, a bounded inflated size (declared and counted), no document type declaration.
// Writing goes to a temporary file in the target's folder (so the final rename stays on one file
// system) and is renamed over the target only after libzip has closed the archive without error.
#include "xlsx/Package.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <set>

#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "base/WorkerThreads.h"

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

// libzip deflates at its best (and slowest) level unless told otherwise. The level is chosen per
// part by its size. Small parts (styles, the pivot table, a summary sheet) take level 6, zlib's
// usual default: nearly the size of level 9 at a third of the time. The large parts, the data sheet
// and the pivot cache records of a whole year (hundreds of MB of repetitive XML), take level 2,
// zlib's fast matcher with a longer search than level 1: measured on the 1,000-employee year, it
// deflates them at 2.7 times the speed of level 6 (about 400 MB/s instead of 150 MB/s) for a file
// about 16% larger (53 MB instead of 46 MB); level 1 is no faster and larger still, and levels 3
// to 5 cost up to 60% more time for no smaller file.
constexpr zip_uint32_t kSmallPartLevel = 6;
constexpr zip_uint32_t kLargePartLevel = 2;
constexpr qint64 kLargePartBytes = qint64(4) << 20;

void SetCompression(zip_t* zip, zip_int64_t index, qint64 bytes) {
  const zip_uint32_t level = bytes > kLargePartBytes ? kLargePartLevel : kSmallPartLevel;
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level);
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
  } else {
    m_parts.append({partName, QByteArray(), filePath});
  }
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

// The worker's archive asks only this flag: the stop request itself (the progress window) belongs
// to the calling thread, which sets the flag.
int AskStopFlag(zip_t*, void* context) {
  return static_cast<const std::atomic<bool>*>(context)->load() ? 1 : 0;
}

// With two threads, parts of at least this size are deflated side by side, each thread into an
// archive of its own, whose deflated data the workbook then takes as it is (libzip copies an entry
// whose compression is the one asked for without inflating it). Smaller parts are not worth a
// second copy.
constexpr qint64 kSideBySideBytes = qint64(1) << 20;

// One part as the archive takes it: bytes in memory or a file.
struct Entry {
  QString name;
  const QByteArray* data = nullptr;
  QString filePath;
  qint64 bytes = 0;
  int group = -1;               // deflated beforehand in archive 0 or 1; -1: by the workbook's own
  zip_uint64_t groupIndex = 0;  // its index there
};

// Adds an entry's bytes to an archive with the compression of its size; false on failure.
bool AddEntry(zip_t* zip, const Entry& entry) {
  zip_source_t* source =
      entry.data
          ? zip_source_buffer(zip, entry.data->constData(), static_cast<zip_uint64_t>(entry.data->size()), 0)
          : zip_source_file(zip, QFile::encodeName(entry.filePath).constData(), 0, -1);
  if (!source) return false;
  const zip_int64_t index = zip_file_add(zip, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  SetCompression(zip, index, entry.bytes);
  return true;
}

// An archive of some of the parts, deflated beforehand (see kSideBySideBytes); removed with it.
class DeflatedGroup {
 public:
  explicit DeflatedGroup(QString path) : m_path(std::move(path)) {}
  ~DeflatedGroup() {
    if (m_reader) zip_discard(m_reader);
    QFile::remove(m_path);
  }
  // Deflates the entries of the group into the archive; an empty text on success, else why not.
  // cancel is asked by libzip as it goes (non-zero: stop).
  QString Write(std::vector<Entry*>& entries, zip_cancel_callback cancel, void* state) {
    int errorCode = 0;
    zip_t* zip = zip_open(QFile::encodeName(m_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!zip) return ZipErrorText(errorCode);
    zip_uint64_t index = 0;
    for (Entry* entry : entries) {
      if (!AddEntry(zip, *entry)) {
        const QString reason = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        return reason;
      }
      entry->groupIndex = index++;
    }
    zip_register_cancel_callback_with_state(zip, cancel, nullptr, state);
    if (zip_close(zip) != 0) {
      const QString reason = QString::fromUtf8(zip_strerror(zip));
      zip_discard(zip);
      return reason;
    }
    return QString();
  }
  // The archive open for reading, for the workbook's raw copies.
  zip_t* Reader() {
    if (!m_reader) {
      int errorCode = 0;
      m_reader = zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &errorCode);
      if (!m_reader)
        throw OutputError(QStringLiteral("The deflated parts in '%1' cannot be read back (%2).")
                              .arg(QDir::toNativeSeparators(m_path), ZipErrorText(errorCode)));
    }
    return m_reader;
  }

 private:
  QString m_path;
  zip_t* m_reader = nullptr;
};

}  // namespace

void Package::Write(const QString& path, const std::function<bool()>& stopRequested) const {
  const QString nativePath = QDir::toNativeSeparators(path);
  // libzip writes the archive itself (under a name of its own beside the one it is given, renamed
  // onto it when closed), so the temporary file only gives the name and is closed here.
  files::ReplacingFile output(path, QStringLiteral("workbook"));
  output.Device().close();
  const QString temporaryPath = output.TemporaryPath();

  // The parts in the order of the archive: content types, the package's relationships, the rest.
  const QByteArray types = m_types.ToXml();
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(m_parts.size()) + 1);
  entries.push_back(Entry{QString::fromLatin1(kContentTypesPart), &types, QString(), types.size()});
  const int packageRels = IndexOf(QStringLiteral("_rels/.rels"));
  const auto addPart = [&](const Part& part) {
    if (part.filePath.isEmpty())
      entries.push_back(Entry{part.name, &part.data, QString(), part.data.size()});
    else
      entries.push_back(Entry{part.name, nullptr, part.filePath, QFileInfo(part.filePath).size()});
  };
  if (packageRels >= 0) addPart(m_parts[packageRels]);
  for (int i = 0; i < m_parts.size(); ++i)
    if (i != packageRels) addPart(m_parts[i]);

  // Two threads: the large parts shared out by size (the largest first, each to the group with
  // fewer bytes so far) and deflated side by side before the workbook is put together.
  std::vector<std::unique_ptr<DeflatedGroup>> groups;
  std::vector<Entry*> large;
  for (Entry& entry : entries)
    if (entry.bytes >= kSideBySideBytes) large.push_back(&entry);
  if (WorkerThreads() >= 2 && large.size() >= 2) {
    std::stable_sort(large.begin(), large.end(),
                     [](const Entry* a, const Entry* b) { return a->bytes > b->bytes; });
    std::vector<Entry*> members[2];
    qint64 bytes[2] = {0, 0};
    for (Entry* entry : large) {
      const int group = bytes[0] <= bytes[1] ? 0 : 1;
      entry->group = group;
      members[group].push_back(entry);
      bytes[group] += entry->bytes;
    }
    // Each group's entries in the archive's order.
    for (auto& group : members)
      std::sort(group.begin(), group.end(), [](const Entry* a, const Entry* b) { return a < b; });
    for (int g = 0; g < 2; ++g)
      groups.push_back(std::make_unique<DeflatedGroup>(temporaryPath + QStringLiteral(".deflate%1").arg(g)));
    std::atomic<bool> stop{false};  // ends both groups' deflating
    bool asked = false;             // the operator's stop request was seen
    std::function<bool()> askAndShare = [&] {
      if (!asked && stopRequested && stopRequested()) {
        asked = true;
        stop = true;
      }
      return stop.load();
    };
    QString workerFailure;
    std::future<void> worker = std::async(
        std::launch::async, [&] { workerFailure = groups[1]->Write(members[1], &AskStopFlag, &stop); });
    QString failure = groups[0]->Write(members[0], &AskStop, &askAndShare);
    if (!failure.isEmpty()) stop = true;
    // The stop request stays prompt while the worker finishes its group.
    while (worker.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) askAndShare();
    worker.get();
    if (asked)
      throw StoppedError(QStringLiteral("The workbook %1 was stopped on the operator's request while it was "
                                        "compressed; it was not written.")
                             .arg(nativePath));
    if (failure.isEmpty()) failure = workerFailure;
    if (!failure.isEmpty())
      throw OutputError(QStringLiteral("The workbook %1 cannot be saved (%2).").arg(nativePath, failure));
  }

  int errorCode = 0;
  ZipHandle zip(
      zip_open(QFile::encodeName(temporaryPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode));
  if (!zip) {
    throw OutputError(
        QStringLiteral("The workbook %1 cannot be saved (%2).").arg(nativePath, ZipErrorText(errorCode)));
  }
  auto fail = [&](const QString& what) {
    throw OutputError(QStringLiteral("The workbook %1 cannot be saved: %2 (%3).")
                          .arg(nativePath, what, QString::fromUtf8(zip_strerror(zip.get()))));
  };
  for (const Entry& entry : entries) {
    if (entry.group < 0) {
      if (!AddEntry(zip.get(), entry)) fail(QStringLiteral("the part %1 cannot be added").arg(entry.name));
      continue;
    }
    // Deflated already: its compressed bytes as they are.
    zip_source_t* source = zip_source_zip(zip.get(), groups[static_cast<size_t>(entry.group)]->Reader(),
                                          entry.groupIndex, ZIP_FL_COMPRESSED, 0, -1);
    if (!source) fail(QStringLiteral("the deflated part %1 cannot be read").arg(entry.name));
    const zip_int64_t index =
        zip_file_add(zip.get(), entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail(QStringLiteral("the part %1 cannot be added").arg(entry.name));
    }
    SetCompression(zip.get(), index, entry.bytes);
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
