// The spill store's temporary file and its two buffers.
#include "extraction/SpillFile.h"

#include <unistd.h>
#include <QDir>
#include <algorithm>
#include <cstring>

#include "base/Errors.h"

namespace tarno::extraction {

SpillFile::SpillFile() = default;

SpillFile::~SpillFile() = default;

void SpillFile::Buffer::MarkDirty(qint64 from, qint64 to) {
  if (dirtyFrom == dirtyTo) {
    dirtyFrom = from;
    dirtyTo = to;
  } else {
    dirtyFrom = std::min(dirtyFrom, from);
    dirtyTo = std::max(dirtyTo, to);
  }
}

int SpillFile::Handle() {
  if (!m_file) {
    // Only its handle is used, so its name goes at once: a run that is killed leaves nothing in the
    // temporary folder (and where a name must stay, the next run's sweep removes it).
    m_file = std::make_unique<files::ScratchFile>(QDir::tempPath(), QStringLiteral("the report rows"));
    m_file->Unlink();
  }
  return m_file->Device().handle();
}

void SpillFile::WriteThrough(qint64 offset, const char* data, qint64 size) {
  const int handle = Handle();
  qint64 done = 0;
  while (done < size) {
    const ssize_t n =
        ::pwrite(handle, data + done, static_cast<size_t>(size - done), static_cast<off_t>(offset + done));
    if (n <= 0)
      throw Error(QStringLiteral("The report rows cannot be parked in the temporary file '%1'; is the disk "
                                 "full?")
                      .arg(m_file->Path()));
    done += n;
  }
  m_fileEnd = std::max(m_fileEnd, offset + size);
}

Error SpillFile::ReadFailure() const {
  return Error(QStringLiteral("The report rows parked in the temporary file '%1' cannot be read back.")
                   .arg(m_file ? m_file->Path() : QString()));
}

void SpillFile::ReadThrough(qint64 offset, char* data, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = m_file ? ::pread(m_file->Device().handle(), data + done,
                                       static_cast<size_t>(size - done), static_cast<off_t>(offset + done))
                             : 0;
    if (n <= 0) throw ReadFailure();
    done += n;
  }
}

void SpillFile::Flush(Buffer& buffer) {
  if (buffer.dirtyFrom == buffer.dirtyTo) return;
  WriteThrough(buffer.start + buffer.dirtyFrom, buffer.bytes.constData() + buffer.dirtyFrom,
               buffer.dirtyTo - buffer.dirtyFrom);
  buffer.dirtyFrom = buffer.dirtyTo = 0;
}

void SpillFile::Drop(Buffer& buffer) {
  Flush(buffer);
  buffer.size = 0;
}

void SpillFile::Write(qint64 offset, const char* data, qint64 size) {
  if (size <= 0) return;
  if (m_window.Holds(offset, size)) {
    // An employee parked again in the place it was read from.
    const qint64 at = offset - m_window.start;
    std::memcpy(m_window.bytes.data() + at, data, static_cast<size_t>(size));
    m_window.MarkDirty(at, at + size);
    return;
  }
  if (m_window.Overlaps(offset, size)) Drop(m_window);
  if (m_append.size > 0) {
    if (offset >= m_append.start && offset + size <= m_append.start + kBufferBytes) {
      // A new place after the ones before it; the room left free in theirs stays zeros.
      const qint64 at = offset - m_append.start;
      char* bytes = m_append.bytes.data();
      if (at > m_append.size) std::memset(bytes + m_append.size, 0, static_cast<size_t>(at - m_append.size));
      std::memcpy(bytes + at, data, static_cast<size_t>(size));
      m_append.size = std::max(m_append.size, at + size);
      m_append.MarkDirty(0, m_append.size);
      return;
    }
    if (offset + size <= m_append.start) {
      // Before the buffered bytes, which stay the last ones.
      WriteThrough(offset, data, size);
      return;
    }
    Drop(m_append);
  }
  // The buffer is empty here.
  if (offset >= m_fileEnd && size <= kBufferBytes) {
    if (m_append.bytes.size() < kBufferBytes) m_append.bytes.resize(kBufferBytes);
    std::memcpy(m_append.bytes.data(), data, static_cast<size_t>(size));
    m_append.start = offset;
    m_append.size = size;
    m_append.MarkDirty(0, size);
    return;
  }
  WriteThrough(offset, data, size);
}

void SpillFile::LoadWindow(qint64 offset) {
  Drop(m_window);
  const qint64 length = std::min(kBufferBytes, m_fileEnd - offset);
  if (length <= 0) return;
  if (m_window.bytes.size() < kBufferBytes) m_window.bytes.resize(kBufferBytes);
  ReadThrough(offset, m_window.bytes.data(), length);
  m_window.start = offset;
  m_window.size = length;
}

void SpillFile::Read(qint64 offset, char* data, qint64 size) {
  if (size <= 0) return;
  const Buffer* from = m_window.Holds(offset, size)   ? &m_window
                       : m_append.Holds(offset, size) ? &m_append
                                                      : nullptr;
  if (!from) {
    // Whatever is still buffered of those bytes goes to the file first.
    if (m_append.Overlaps(offset, size) || offset + size > m_fileEnd) Drop(m_append);
    if (size > kBufferBytes) {
      if (m_window.Overlaps(offset, size)) Drop(m_window);
      ReadThrough(offset, data, size);
      return;
    }
    LoadWindow(offset);
    if (!m_window.Holds(offset, size)) throw ReadFailure();
    from = &m_window;
  }
  std::memcpy(data, from->bytes.constData() + (offset - from->start), static_cast<size_t>(size));
}

}  // namespace tarno::extraction
