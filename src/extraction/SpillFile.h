// The spill store's temporary file, written and read through two buffers of its bytes. The rows of
// the employees are parked and read back one employee after another, mostly in the order of their
// places in the file, a few kilobytes each: a read window (a stretch of the file read in one go,
// which the parking of the employees in it also writes to) and an append buffer (the new places at
// the file's end) make one system call of some twenty.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "base/Errors.h"
#include "base/OutputFiles.h"

namespace tarno::extraction {

class SpillFile {
 public:
  SpillFile();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // The bytes at offset: written there (a write past the end leaves a gap of zeros before it), or
  // read from there, all of them (throws where the file has fewer). A write that the system
  // refuses (a full disk) is thrown by the call that hands its buffer to the system, which may be
  // a later one.
  void Write(qint64 offset, const char* data, qint64 size);
  void Read(qint64 offset, char* data, qint64 size);

  // Bytes of each buffer.
  static constexpr qint64 kBufferBytes = 256 * 1024;

 private:
  struct Buffer {
    QByteArray bytes;                   // kBufferBytes, once used
    qint64 start = 0;                   // the file offset of bytes[0]
    qint64 size = 0;                    // bytes in use; 0: the buffer holds nothing
    qint64 dirtyFrom = 0, dirtyTo = 0;  // buffer-relative, not yet in the file; empty when equal

    qint64 End() const { return start + size; }
    bool Holds(qint64 offset, qint64 length) const {
      return size > 0 && offset >= start && offset + length <= start + size;
    }
    bool Overlaps(qint64 offset, qint64 length) const {
      return size > 0 && offset < start + size && offset + length > start;
    }
    void MarkDirty(qint64 from, qint64 to);
  };

  void Flush(Buffer& buffer);  // its dirty bytes to the file
  void Drop(Buffer& buffer);   // flushed, then empty
  void WriteThrough(qint64 offset, const char* data, qint64 size);
  void ReadThrough(qint64 offset, char* data, qint64 size);
  void LoadWindow(qint64 offset);  // the read window from offset on
  int Handle();
  Error ReadFailure() const;

  std::unique_ptr<files::ScratchFile> m_file;  // made at the first write
  qint64 m_fileEnd = 0;                        // the end of the bytes the file itself holds
  Buffer m_window;                             // a stretch of the file's bytes up to m_fileEnd
  Buffer m_append;                             // bytes at or past m_fileEnd
};

}  // namespace tarno::extraction
