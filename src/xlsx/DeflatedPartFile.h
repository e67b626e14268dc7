// A large part of a package (a streamed worksheet, the pivot cache records) written to a work file
// already deflated, as the package will hold it, so that building a workbook takes about as much
// room on disk as the workbook itself instead of many times it: the package then copies the
// deflated bytes into the zip without compressing them again.
//
// The first bytes are kept in memory: a part that stays small is deflated at the level of small
// parts when it is finished, a larger one at the level of large parts as it is written (the levels
// the package gives parts held in memory, see PartCompressionLevel).
//
// With two worker threads (base/WorkerThreads.h) a large part is deflated on a thread of its own
// while the writer goes on producing the next bytes: the writer fills blocks and hands them over,
// a few at most waiting (the memory stays bounded). The deflated bytes are the same either way:
// zlib's stream does not depend on how its input is cut into calls.
//
// Order of calls: DeflatedPartFile(folder, purpose), Write ..., Finish; then Package::SetDeflatedFile.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/OutputFiles.h"

namespace tarno::xlsx {

// The deflate level of a part of that many bytes.
int PartCompressionLevel(qint64 bytes);

class DeflatedPartFile {
 public:
  // The work file goes to folder (that of the output, so that a killed run's file is swept with
  // the output's own). purpose names it in error texts ("the worksheet Data"). Throws OutputError.
  DeflatedPartFile(const QString& folder, const QString& purpose);
  ~DeflatedPartFile();
  DeflatedPartFile(const DeflatedPartFile&) = delete;
  DeflatedPartFile& operator=(const DeflatedPartFile&) = delete;

  // Adds bytes of the part. False once a write to the work file failed (full disk); the writer
  // then stops and reports it (see Finish).
  bool Write(const char* data, std::size_t size);
  // Ends the deflated stream and flushes the file. Throws OutputError naming the purpose when a
  // write failed.
  void Finish();

  QString Path() const { return m_file.Path(); }
  qint64 Size() const { return m_size; }                  // the part's bytes
  qint64 DeflatedSize() const { return m_deflatedSize; }  // the work file's bytes
  quint32 Crc() const { return m_crc; }

 private:
  bool Deflate(const char* data, std::size_t size, bool finish);
  bool Start(int level);
  // The part has turned out large: starts deflating, here or on the worker thread.
  bool StartLarge();
  // Hands the filled block to the worker; false once the worker failed.
  bool HandOver();

  class Worker;

  files::ScratchFile m_file;
  QString m_purpose;
  struct Stream;
  std::unique_ptr<Stream> m_stream;  // null until deflating has started
  QByteArray m_head;                 // the first bytes, until the part is known to be large
  std::unique_ptr<Worker> m_worker;  // set when a large part is deflated on a thread of its own
  QByteArray m_block;                // bytes for the worker, handed over when full
  qint64 m_size = 0;
  qint64 m_deflatedSize = 0;  // with a worker: known after Finish
  quint32 m_crc = 0;
  bool m_ok = true;
  bool m_finished = false;
};

}  // namespace tarno::xlsx
