// A part written through DeflatedPartFile inflates back to the bytes written, with their size and
// CRC-32, whether it stays small (deflated at Finish) or turns large (deflated as written), and on
// one thread or with a worker thread: the deflated bytes are the same on both. A writer dropped
// before Finish (an error while the part was produced) leaves no thread behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "base/WorkerThreads.h"
#include "common/TestSupport.h"
#include "xlsx/DeflatedPartFile.h"

namespace tarno::xlsx {
namespace {
using tarno::test::ScratchFolder;

// Rows of a worksheet, repetitive as the real ones, with numbers that change row by row.
QByteArray SheetLikeBytes(qint64 bytes) {
  QByteArray out;
  out.reserve(bytes + 200);
  for (int row = 1; out.size() < bytes; ++row)
    out += QByteArrayLiteral("<row r=\"") + QByteArray::number(row) + QByteArrayLiteral("\"><c t=\"s\"><v>") +
           QByteArray::number(row % 97) + QByteArrayLiteral("</v></c><c><v>") +
           QByteArray::number(row * 7919 % 100003) + QByteArrayLiteral(".25</v></c></row>");
  out.truncate(bytes);
  return out;
}

QByteArray Inflate(const QByteArray& deflated, qint64 size) {
  QByteArray out(size, Qt::Uninitialized);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_out, 0u);
  inflateEnd(&z);
  return out;
}

// Writes the part in pieces of the given size; returns the work file's bytes.
QByteArray WriteAndRead(const QByteArray& part, int piece, int threads) {
  SetWorkerThreads(threads);
  DeflatedPartFile file(ScratchFolder(QStringLiteral("deflated-part")), QStringLiteral("the test part"));
  for (qsizetype at = 0; at < part.size(); at += piece)
    EXPECT_TRUE(file.Write(part.constData() + at,
                           static_cast<std::size_t>(qMin<qsizetype>(piece, part.size() - at))));
  file.Finish();
  EXPECT_EQ(file.Size(), part.size());
  EXPECT_EQ(file.Crc(),
            crc32(0, reinterpret_cast<const Bytef*>(part.constData()), static_cast<uInt>(part.size())));
  QFile work(file.Path());
  EXPECT_TRUE(work.open(QIODevice::ReadOnly));
  const QByteArray deflated = work.readAll();
  EXPECT_EQ(deflated.size(), file.DeflatedSize());
  return deflated;
}

struct PartCase {
  const char* name;
  qint64 bytes;
  int piece;  // the writer's pieces
};

class DeflatedPartFileTest : public ::testing::TestWithParam<PartCase> {
 protected:
  void TearDown() override { SetWorkerThreads(2); }
};

TEST_P(DeflatedPartFileTest, InflatesBackAndIsTheSameOnOneOrTwoThreads) {
  const PartCase& c = GetParam();
  const QByteArray part = SheetLikeBytes(c.bytes);
  const QByteArray oneThread = WriteAndRead(part, c.piece, 1);
  const QByteArray twoThreads = WriteAndRead(part, c.piece, 2);
  EXPECT_EQ(Inflate(oneThread, part.size()), part);
  EXPECT_TRUE(oneThread == twoThreads) << "the worker thread changed the deflated bytes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, DeflatedPartFileTest,
                         ::testing::Values(PartCase{"empty", 0, 100}, PartCase{"small", 5000, 333},
                                           PartCase{"just_large", (qint64(4) << 20) + 1, 4096},
                                           PartCase{"large_odd_pieces", qint64(11) << 20, 70001},
                                           PartCase{"large_one_piece", qint64(9) << 20, 9 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeflatedPartFileDropped, AWriterDroppedBeforeFinishStopsItsWorker) {
  SetWorkerThreads(2);
  const QByteArray part = SheetLikeBytes(qint64(8) << 20);
  QString path;
  {
    DeflatedPartFile file(ScratchFolder(QStringLiteral("deflated-dropped")), QStringLiteral("the test part"));
    path = file.Path();
    ASSERT_TRUE(file.Write(part.constData(), static_cast<std::size_t>(part.size())));
  }
  EXPECT_FALSE(QFile::exists(path)) << "the work file stayed behind";
}

}  // namespace
}  // namespace tarno::xlsx
