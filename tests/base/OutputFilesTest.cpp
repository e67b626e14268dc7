// Output files built beside their targets: the target changes only on commit, a failed or
// abandoned write leaves it as it was and no temporary file behind, and the files of a killed
// writer are swept by the next writer into the folder while those of live writers stay.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "common/TestSupport.h"

namespace tarno::test {
namespace {

using files::ReplacingFile;
using files::ScratchFile;

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Every file of the folder, hidden ones included.
QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// How a write ends, and what the target must hold afterwards.
enum class Ending { Commit, Discard, Destroy, InjectedFailure };

TEST(ReplacingFileTest, TheTargetChangesOnlyWhenTheNewFileIsCommitted) {
  const struct {
    const char* name;
    bool oldFileExists;
    Ending ending;
    bool expectNew;
  } cases[] = {
      {"commit over an old file", true, Ending::Commit, true},
      {"commit of a new file", false, Ending::Commit, true},
      {"discarded: the old file stays", true, Ending::Discard, false},
      {"destroyed by an exception: the old file stays", true, Ending::Destroy, false},
      {"failed commit (disk full, rename refused): the old file stays", true, Ending::InjectedFailure, false},
      {"failed commit without an old file: nothing appears", false, Ending::InjectedFailure, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = ScratchFolder(QStringLiteral("replace"));
    const QString target = folder + QStringLiteral("/Report.xlsx");
    if (c.oldFileExists) WriteFile(target, "last good report");
    try {
      ReplacingFile file(target, QStringLiteral("workbook"));
      EXPECT_TRUE(QFileInfo(file.TemporaryPath()).fileName().startsWith(files::OwnTemporaryPrefix()));
      EXPECT_EQ(QFileInfo(file.TemporaryPath()).absolutePath(), QFileInfo(folder).absoluteFilePath());
      file.Device().write("new report");
      // Until the commit, the target holds the old content.
      EXPECT_EQ(ReadAll(target), c.oldFileExists ? QByteArray("last good report") : QByteArray("<missing>"));
      switch (c.ending) {
        case Ending::Commit:
          file.Commit();
          break;
        case Ending::Discard:
          file.Discard();
          break;
        case Ending::Destroy:
          throw std::runtime_error("the writer failed");
        case Ending::InjectedFailure:
          files::SetCommitFailureForTesting([](const QString&) { return QStringLiteral("no space left"); });
          try {
            file.Commit();
            ADD_FAILURE() << "the commit did not fail";
          } catch (const OutputError& e) {
            EXPECT_TRUE(e.Text().contains(QDir::toNativeSeparators(target))) << e.Text().toStdString();
            EXPECT_TRUE(e.Text().contains(QStringLiteral("no space left"))) << e.Text().toStdString();
          }
          files::SetCommitFailureForTesting({});
          break;
      }
    } catch (const std::runtime_error&) {
    }
    const QByteArray expected = c.expectNew       ? QByteArray("new report")
                                : c.oldFileExists ? QByteArray("last good report")
                                                  : QByteArray("<missing>");
    EXPECT_EQ(ReadAll(target), expected);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(FilesIn(folder),
              c.expectNew || c.oldFileExists ? QStringList{QStringLiteral("Report.xlsx")} : QStringList());
  }
}

TEST(ReplacingFileTest, ACommittedFileKeepsTheOldFilesPermissions) {
  const QString folder = ScratchFolder(QStringLiteral("permissions"));
  const QString target = folder + QStringLiteral("/Report.csv");
  WriteFile(target, "old");
  const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadUser | QFileDevice::WriteUser |
                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup;
  ASSERT_TRUE(QFile::setPermissions(target, shared));
  ReplacingFile file(target, QStringLiteral("CSV file"));
  file.Device().write("new");
  file.Commit();
  EXPECT_EQ(QFile::permissions(target), shared);
}

// A new report gets 0666 minus the umask; a replaced one keeps its own mode; a symbolic link at the
// report's name is replaced by the report, and its target keeps its mode and content.
TEST(ReplacingFileTest, NewFilesFollowTheUmaskAndALinkAtTheNameLendsNothing) {
  const QString folder = ScratchFolder(QStringLiteral("umask"));
  const auto modeOf = [](const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0777777u;
  };
  const auto write = [](const QString& target) {
    ReplacingFile file(target, QStringLiteral("CSV file"));
    file.Device().write("new");
    file.Commit();
  };
  struct Case {
    mode_t umask;
    unsigned newMode;
  };
  for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}, Case{027, 0640}}) {
    SCOPED_TRACE(c.umask);
    const QString target = folder + QStringLiteral("/New %1.csv").arg(c.umask, 0, 8);
    const mode_t old = ::umask(c.umask);
    EXPECT_EQ(files::NewFileMode(), c.newMode);
    write(target);
    ::umask(old);
    EXPECT_EQ(modeOf(target), c.newMode);
  }
  // Replaced: its own old mode, whatever the umask.
  const QString kept = folder + QStringLiteral("/Kept.csv");
  WriteFile(kept, "old");
  ::chmod(QFile::encodeName(kept).constData(), 0604);
  const mode_t old = ::umask(077);
  write(kept);
  // A link to another user's file: replaced by a new file of 0666 minus the umask.
  const QString victim = folder + QStringLiteral("/victim");
  WriteFile(victim, "theirs");
  ::chmod(QFile::encodeName(victim).constData(), 0644);
  const QString linked = folder + QStringLiteral("/Linked.csv");
  ASSERT_TRUE(QFile::link(victim, linked));
  write(linked);
  ::umask(old);
  EXPECT_EQ(modeOf(kept), 0604u);
  EXPECT_FALSE(QFileInfo(linked).isSymLink());
  EXPECT_EQ(modeOf(linked), 0600u);
  EXPECT_EQ(ReadAll(linked), "new");
  EXPECT_EQ(ReadAll(victim), "theirs");
  EXPECT_EQ(modeOf(victim), 0644u);
}

// A write onto a full disk names the cause and the folder, not "Unknown error" (a tmpfs of a few
// KiB stands for the full disk; mounting one needs root).
TEST(ReplacingFileTest, AFullDiskIsNamedAsSuch) {
  const QString mountPoint = ScratchFolder(QStringLiteral("full-disk"));
  QProcess mount;
  mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=16k", "tmpfs", mountPoint});
  if (!mount.waitForFinished() || mount.exitCode() != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): "
                 << mount.readAllStandardError().trimmed().constData();
  const QString target = mountPoint + QStringLiteral("/Report.csv");
  QString error;
  try {
    ReplacingFile file(target, QStringLiteral("CSV file"));
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 64; ++i) file.Device().write(block);
    file.Commit();
  } catch (const OutputError& e) {
    error = e.Text();
  }
  EXPECT_TRUE(error.contains(QStringLiteral("the disk holding %1 is full").arg(mountPoint)))
      << qPrintable(error);
  EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << qPrintable(error);
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_TRUE(FilesIn(mountPoint).isEmpty()) << qPrintable(FilesIn(mountPoint).join(' '));
  QProcess::execute(QStringLiteral("umount"), {mountPoint});
}

TEST(ReplacingFileTest, AMissingFolderIsNamedInTheError) {
  const QString target = ScratchFolder(QStringLiteral("no-folder")) + QStringLiteral("/gone/Report.xlsx");
  try {
    ReplacingFile file(target, QStringLiteral("workbook"));
    ADD_FAILURE() << "no error";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.Text(), QStringLiteral("The workbook %1 cannot be saved: its folder does not exist.")
                            .arg(QDir::toNativeSeparators(target)));
  }
}

// A process id that no process has: one of a child that has finished.
qint64 DeadProcessId() {
  QProcess child;
  child.start(QStringLiteral("/bin/true"), {});
  child.waitForFinished();
  return child.processId() > 0 ? child.processId() : 999999;
}

TEST(SweepLeftoversTest, FilesOfWritersThatNoLongerRunAreRemovedAndNoOthers) {
  const QString own = files::OwnTemporaryPrefix();  // ".tarno-<pid>-<host>-"
  const QString host = own.section(u'-', 2, -2);
  const QString dead = QString::number(DeadProcessId());
  const QString live = QStringLiteral("1");  // process 1 runs as long as the system does
  const struct {
    QString name;
    bool removed;
  } cases[] = {
      {QStringLiteral(".tarno-%1-%2-abcd1234.tmp").arg(dead, host), true},
      {QStringLiteral(".tarno-%1-%2-abcd1234.tmp.Xy12Zq").arg(dead, host), true},  // libzip's own name
      {QStringLiteral(".tarno-%1-%2-abcd1234.tmp").arg(live, host), false},
      {own + QStringLiteral("ownfile.tmp"), false},
      {QStringLiteral(".tarno-%1-otherhost%2-abcd1234.tmp").arg(dead, host), false},  // another machine
      {QStringLiteral(".tarno-x%1-%2-abcd1234.tmp").arg(dead, host), false},          // not our pattern
      {QStringLiteral("Report.xlsx"), false},
      {QStringLiteral("tarno-%1-%2-abcd1234.tmp").arg(dead, host), false},  // not hidden: not ours
  };
  const QString folder = ScratchFolder(QStringLiteral("sweep"));
  for (const auto& c : cases) WriteFile(folder + u'/' + c.name, "x");
  int expectedRemoved = 0;
  for (const auto& c : cases) expectedRemoved += c.removed ? 1 : 0;
  EXPECT_EQ(files::SweepLeftovers(folder), expectedRemoved);
  for (const auto& c : cases)
    EXPECT_EQ(QFileInfo::exists(folder + u'/' + c.name), !c.removed) << c.name.toStdString();
}

TEST(SweepLeftoversTest, TheNextWriterRemovesWhatAKilledWriterLeft) {
  const QString folder = ScratchFolder(QStringLiteral("killed"));
  const QString target = folder + QStringLiteral("/Report.xlsx");
  WriteFile(target, "last good report");
  // The killed writer had a report and a work file (a streamed sheet) half written.
  RunAndKillChild([&] {
    static ReplacingFile* report = new ReplacingFile(target, QStringLiteral("workbook"));
    static ScratchFile* sheet = new ScratchFile(folder, QStringLiteral("the worksheet Data"));
    report->Device().write(QByteArray(100000, 'r'));
    sheet->Device().write(QByteArray(100000, 's'));
    report->Device().flush();
    sheet->Device().flush();
  });
  ASSERT_EQ(FilesIn(folder).size(), 3) << FilesIn(folder).join(u' ').toStdString();
  EXPECT_EQ(ReadAll(target), QByteArray("last good report"));

  ReplacingFile next(target, QStringLiteral("workbook"));
  EXPECT_EQ(FilesIn(folder).size(), 2) << "the killed writer's files were not swept";
  next.Device().write("new report");
  next.Commit();
  EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("Report.xlsx")});
  EXPECT_EQ(ReadAll(target), QByteArray("new report"));
}

TEST(ScratchFileTest, AnUnlinkedWorkFileIsUsableAndAKilledWriterLeavesNothing) {
  const QString folder = ScratchFolder(QStringLiteral("unlinked"));
  {
    ScratchFile file(folder, QStringLiteral("the report rows"));
    ASSERT_TRUE(file.Unlink());
    EXPECT_TRUE(FilesIn(folder).isEmpty());
    // Still written and read through its handle.
    ASSERT_EQ(file.Device().write("parked rows"), 11);
    ASSERT_TRUE(file.Device().seek(0));
    EXPECT_EQ(file.Device().readAll(), QByteArray("parked rows"));
  }
  RunAndKillChild([&] {
    auto* file = new ScratchFile(folder, QStringLiteral("the report rows"));
    file->Unlink();
    file->Device().write(QByteArray(1 << 20, 'p'));
    file->Device().flush();
  });
  EXPECT_TRUE(FilesIn(folder).isEmpty()) << FilesIn(folder).join(u' ').toStdString();
}

}  // namespace
}  // namespace tarno::test
