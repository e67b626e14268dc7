#include "xlsx/DeflatedPartFile.h"

#include <zlib.h>

#include <QDir>
#include <QFileInfo>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Errors.h"
#include "base/WorkerThreads.h"

namespace tarno::xlsx {
namespace {

// Small parts (styles, the pivot table, a summary sheet) take level 6, zlib's usual default:
// nearly the size of level 9 at a third of the time. The large parts, the data sheet and the pivot
// cache records of a whole year (hundreds of MB of repetitive XML), take level 2, zlib's fast
// matcher with a longer search than level 1: measured on the 1,000-employee year, it deflates them
// at 2.7 times the speed of level 6 (about 400 MB/s instead of 150 MB/s) for a file about 16%
// larger (53 MB instead of 46 MB); level 1 is no faster and larger still, and levels 3 to 5 cost
// up to 60% more time for no smaller file.
constexpr int kSmallPartLevel = 6;
constexpr int kLargePartLevel = 2;
constexpr qint64 kLargePartBytes = qint64(4) << 20;
constexpr std::size_t kOutputChunk = std::size_t(1) << 20;
// The blocks handed to the worker thread, and how many may wait: about a megabyte in flight.
constexpr qsizetype kBlockBytes = qsizetype(256) << 10;
constexpr std::size_t kWaitingBlocks = 3;

}  // namespace

int PartCompressionLevel(qint64 bytes) {
  return bytes > kLargePartBytes ? kLargePartLevel : kSmallPartLevel;
}

struct DeflatedPartFile::Stream {
  z_stream z{};
  std::vector<unsigned char> out = std::vector<unsigned char>(kOutputChunk);
  bool open = false;
  ~Stream() {
    if (open) deflateEnd(&z);
  }
};

// The thread that deflates a large part's blocks in the order they were handed over. It owns the
// stream, the work file's writes and the deflated size until it has been joined.
class DeflatedPartFile::Worker {
 public:
  explicit Worker(DeflatedPartFile& file) : m_file(file), m_thread([this] { Run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(m_mutex);
      m_abandoned = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  // Waits while the queue is full; false once deflating failed.
  bool Add(QByteArray block) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_failed || m_blocks.size() < kWaitingBlocks; });
    if (m_failed) return false;
    m_blocks.push_back(std::move(block));
    lock.unlock();
    m_changed.notify_all();
    return true;
  }
  // Ends the stream after the blocks handed over and waits for it; false when deflating failed.
  bool Finish() {
    {
      std::lock_guard lock(m_mutex);
      m_finishing = true;
    }
    m_changed.notify_all();
    m_thread.join();
    return !m_failed;
  }

 private:
  void Run() {
    bool ok = true;
    for (;;) {
      QByteArray block;
      bool finish = false;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_abandoned || m_finishing || !m_blocks.empty(); });
        if (m_abandoned) return;
        if (!m_blocks.empty()) {
          block = std::move(m_blocks.front());
          m_blocks.pop_front();
        } else {
          finish = true;
        }
      }
      m_changed.notify_all();
      if (finish) {
        ok = ok && m_file.Deflate(nullptr, 0, true) && m_file.m_file.Device().flush();
      } else if (ok) {
        ok = m_file.Deflate(block.constData(), static_cast<std::size_t>(block.size()), false);
      }
      if (!ok) {
        std::lock_guard lock(m_mutex);
        m_failed = true;
      }
      if (!ok) m_changed.notify_all();
      if (finish) return;
    }
  }

  DeflatedPartFile& m_file;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<QByteArray> m_blocks;
  bool m_finishing = false;
  bool m_abandoned = false;
  bool m_failed = false;
  std::thread m_thread;  // last: started once the members above exist
};

DeflatedPartFile::DeflatedPartFile(const QString& folder, const QString& purpose)
    : m_file(folder, purpose), m_purpose(purpose) {
  m_head.reserve(static_cast<qsizetype>(kLargePartBytes) + 1);
}

// A worker still running (the writer stopped on an error) is stopped before the stream and the
// file it uses go.
DeflatedPartFile::~DeflatedPartFile() {
  m_worker.reset();
}

bool DeflatedPartFile::StartLarge() {
  if (!Start(PartCompressionLevel(m_size))) return false;
  if (WorkerThreads() < 2) {
    const bool ok = Deflate(m_head.constData(), static_cast<std::size_t>(m_head.size()), false);
    m_head = QByteArray();
    return ok;
  }
  m_worker = std::make_unique<Worker>(*this);
  m_block = std::move(m_head);
  m_head = QByteArray();
  return HandOver();
}

bool DeflatedPartFile::HandOver() {
  QByteArray block = std::move(m_block);
  m_block = QByteArray();
  m_block.reserve(kBlockBytes);
  return m_worker->Add(std::move(block));
}

bool DeflatedPartFile::Start(int level) {
  m_stream = std::make_unique<Stream>();
  // Raw deflate (no zlib header), as a zip entry holds it; the window and memory of a zip writer.
  if (deflateInit2(&m_stream->z, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  m_stream->open = true;
  return true;
}

bool DeflatedPartFile::Deflate(const char* data, std::size_t size, bool finish) {
  z_stream& z = m_stream->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  for (;;) {
    z.next_out = m_stream->out.data();
    z.avail_out = static_cast<uInt>(m_stream->out.size());
    const int result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) return false;
    const qint64 produced = static_cast<qint64>(m_stream->out.size() - z.avail_out);
    if (produced > 0) {
      if (m_file.Device().write(reinterpret_cast<const char*>(m_stream->out.data()), produced) != produced)
        return false;
      m_deflatedSize += produced;
    }
    if (finish ? result == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return true;
  }
}

bool DeflatedPartFile::Write(const char* data, std::size_t size) {
  if (!m_ok || size == 0) return m_ok;
  m_crc = static_cast<quint32>(crc32(m_crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
  m_size += static_cast<qint64>(size);
  if (!m_stream) {
    if (m_size <= kLargePartBytes) {
      m_head.append(data, static_cast<qsizetype>(size));
      return true;
    }
    // The part is large: deflate what was kept and go on as the bytes come.
    m_head.append(data, static_cast<qsizetype>(size));
    m_ok = StartLarge();
    return m_ok;
  }
  if (m_worker) {
    m_block.append(data, static_cast<qsizetype>(size));
    if (m_block.size() >= kBlockBytes) m_ok = HandOver();
    return m_ok;
  }
  // zlib takes at most 4 GiB at a time; writers give far less.
  m_ok = Deflate(data, size, false);
  return m_ok;
}

void DeflatedPartFile::Finish() {
  if (m_finished) return;
  m_finished = true;
  if (m_ok && !m_stream) {
    m_ok = Start(PartCompressionLevel(m_size)) &&
           Deflate(m_head.constData(), static_cast<std::size_t>(m_head.size()), true);
    m_head = QByteArray();
  } else if (m_worker) {
    if (m_ok && !m_block.isEmpty()) m_ok = HandOver();
    m_ok = m_worker->Finish() && m_ok;
    m_worker.reset();
  } else if (m_ok) {
    m_ok = Deflate(nullptr, 0, true);
  }
  if (m_ok) m_ok = m_file.Device().flush();
  m_stream.reset();
  if (!m_ok)
    throw OutputError(QStringLiteral("%1 cannot be written to a temporary file in %2; is the disk full?")
                          .arg(m_purpose.left(1).toUpper() + m_purpose.mid(1),
                               QDir::toNativeSeparators(QFileInfo(m_file.Path()).absolutePath())));
}

}  // namespace tarno::xlsx
