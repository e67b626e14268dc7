// The spill file's buffers: whatever order places are written, rewritten and read back in, a read
// gives the bytes last written there.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <vector>

#include "base/Errors.h"
#include "extraction/SpillFile.h"

using namespace tarno;
using namespace tarno::extraction;

namespace {

constexpr qint64 kBuffer = SpillFile::kBufferBytes;

QByteArray Filled(qint64 size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator random(seed);
  for (char& c : bytes) c = static_cast<char>(random.bounded(256));
  return bytes;
}

// The file as it must read: the bytes written, zeros where nothing was.
class FileModel {
 public:
  void Write(qint64 offset, const QByteArray& bytes) {
    if (m_bytes.size() < offset + bytes.size()) m_bytes.resize(offset + bytes.size(), '\0');
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + offset);
  }
  QByteArray Read(qint64 offset, qint64 size) const { return m_bytes.mid(offset, size); }
  qint64 Size() const { return m_bytes.size(); }

 private:
  QByteArray m_bytes;
};

}  // namespace

// Places as the spill store gives them: each with room to grow, moved to the end when it
// outgrows it; read back and parked again in turns, in the places' order and out of it.
TEST(SpillFileTest, ReadsGiveWhatWasWrittenLast) {
  struct Case {
    const char* name;
    int places;
    qint64 largest;  // bytes of a place at most
    bool inOrder;    // turns in the places' order (else at random)
  };
  const Case cases[] = {{"small places in order", 200, 20'000, true},
                        {"small places at random", 200, 20'000, false},
                        {"places larger than a buffer", 12, 3 * kBuffer, true},
                        {"mixed sizes at random", 60, kBuffer + 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRandomGenerator random(7);
    SpillFile file;
    FileModel model;
    struct Place {
      qint64 offset = 0, capacity = 0, size = 0;
    };
    std::vector<Place> places(static_cast<size_t>(c.places));
    qint64 end = 0;
    quint32 seed = 1;
    for (int turn = 0; turn < 6 * c.places; ++turn) {
      const size_t p = c.inOrder ? static_cast<size_t>(turn % c.places) : random.bounded(c.places);
      Place& place = places[p];
      if (place.size > 0) {
        QByteArray read(place.size, Qt::Uninitialized);
        file.Read(place.offset, read.data(), place.size);
        ASSERT_EQ(read, model.Read(place.offset, place.size)) << "turn " << turn << " place " << p;
      }
      const qint64 size = 1 + random.bounded(static_cast<quint64>(c.largest));
      if (size > place.capacity) {
        place.offset = end;
        place.capacity = size + size / 2;
        end += place.capacity;
      }
      place.size = size;
      const QByteArray bytes = Filled(size, seed++);
      file.Write(place.offset, bytes.constData(), size);
      model.Write(place.offset, bytes);
    }
    // Every byte of the file, in stretches that start and end anywhere.
    for (qint64 offset = 0; offset < model.Size();) {
      const qint64 size = std::min<qint64>(1 + random.bounded(quint64(2 * kBuffer)), model.Size() - offset);
      QByteArray read(size, Qt::Uninitialized);
      file.Read(offset, read.data(), size);
      ASSERT_EQ(read, model.Read(offset, size)) << "offset " << offset;
      offset += size;
    }
  }
}

// Writes at the file's end, before the buffered ones and over their start, and reads across the
// boundary of what is buffered and what is in the file.
TEST(SpillFileTest, WritesAroundTheBufferedEndKeepEveryByte) {
  SpillFile file;
  FileModel model;
  const auto write = [&](qint64 offset, qint64 size, quint32 seed) {
    const QByteArray bytes = Filled(size, seed);
    file.Write(offset, bytes.constData(), size);
    model.Write(offset, bytes);
  };
  write(0, kBuffer + 10, 1);         // past a buffer's size: straight to the file
  write(kBuffer + 100, 500, 2);      // buffered, after a gap
  write(kBuffer + 50, 20, 3);        // in the gap before the buffered bytes
  write(kBuffer + 90, 40, 4);        // over the buffered bytes' start
  write(3 * kBuffer, 100, 5);        // far past the end
  write(3 * kBuffer + 200, 100, 6);  // buffered after it
  write(10, 100, 7);                 // back at the start
  const auto read = [&](qint64 offset, qint64 length) {
    QByteArray bytes(length, Qt::Uninitialized);
    file.Read(offset, bytes.data(), length);
    EXPECT_EQ(bytes, model.Read(offset, length)) << "offset " << offset << " length " << length;
  };
  read(0, 100);                 // the read window from the start
  write(kBuffer - 50, 100, 8);  // over the window's end
  read(kBuffer - 100, 60);      // in the window
  read(0, 100);
  write(20, 30, 9);        // in the window, not yet in the file
  read(0, kBuffer + 200);  // more than a buffer: from the file
  const qint64 size = model.Size();
  for (qint64 offset : {qint64(0), kBuffer - 5, kBuffer + 60, 3 * kBuffer + 150, qint64(5)}) {
    const qint64 length = std::min<qint64>(kBuffer / 2, size - offset);
    QByteArray read(length, Qt::Uninitialized);
    file.Read(offset, read.data(), length);
    EXPECT_EQ(read, model.Read(offset, length)) << "offset " << offset;
  }
  // Bytes never written past the end are no bytes to read.
  char byte;
  EXPECT_THROW(file.Read(size, &byte, 1), Error);
  SpillFile empty;
  EXPECT_THROW(empty.Read(0, &byte, 1), Error);
}
