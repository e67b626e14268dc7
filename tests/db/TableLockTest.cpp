// Table locks: a table open anywhere, by another connection of this process or by another
// process, refuses exclusive use; a table open for exclusive use refuses every other open.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>

#include "DatabaseFixture.h"
#include "base/Errors.h"
#include "db/Table.h"

namespace tarno::test {
namespace {

using db::Table;

// Compared in full, so any change to the refusal wording must be matched here. The name reads
// RPTRX even while the shared holder opened the table as RPTRX.ADT, so the suffix does not give it
// a separate lock.
const QString kExclusiveRefused = "Table RPTRX cannot be opened for exclusive use: it is open elsewhere.";

class TableLockTest : public DatabaseTest {
 protected:
  // m_other is a second connection to the same database path. It is connected only after the base
  // fixture's connection has created the report table, so lock conflicts between two connections
  // of one process can be tested.
  void SetUp() override {
    DatabaseTest::SetUp();
    CreateReportTable();
    m_other.SetConnectPath(m_path);
    m_other.SetConnected(true);
  }
  // Returns the error text of a failed open, or an empty string when the open succeeds. A table
  // that opens stays open, so callers close it later.
  static QString OpenError(Table& table) {
    try {
      table.Open();
    } catch (const DatabaseError& error) {
      return error.Text();
    }
    return QString();
  }
  db::Connection m_other;
};

TEST_F(TableLockTest, ExclusiveUseIsRefusedWhileAnotherConnectionHasTheTableOpen) {
  Table shared(m_connection, "RPTRX.ADT");
  shared.Open();
  Table exclusive(m_other, "RPTRX");
  exclusive.SetExclusive(true);
  EXPECT_EQ(OpenError(exclusive), kExclusiveRefused);
  EXPECT_FALSE(exclusive.IsOpen());
  Table alsoShared(m_other, "RPTRX");
  EXPECT_EQ(OpenError(alsoShared), "") << "shared opens live side by side";
  alsoShared.Close();
  shared.Close();
  // With both shared opens closed, the exclusive open that was refused above now succeeds.
  EXPECT_EQ(OpenError(exclusive), "");
  // Now every other open is refused, until the exclusive holder closes.
  EXPECT_TRUE(OpenError(shared).contains("RPTRX"));
  EXPECT_FALSE(shared.IsOpen());
  Table otherTable(m_connection, "RPTRX");
  otherTable.SetExclusive(true);
  // Even an exclusive request from the first connection is refused with the same text while the
  // exclusive holder has the table.
  EXPECT_EQ(OpenError(otherTable), kExclusiveRefused);
  exclusive.Close();
  EXPECT_EQ(OpenError(shared), "");
  // The lock is kept as a file named after the table in the connection's lock directory. It exists
  // here while shared is open again.
  EXPECT_TRUE(QFileInfo::exists(m_connection.LockDirectory() + "/RPTRX.lock"));
}

TEST_F(TableLockTest, ExclusiveUseIsRefusedWhileAnotherProcessHasTheTableOpen) {
  // ready carries one byte from the child once its table is open. The parent closes its write end
  // of release to tell the child to stop, and the child's read then returns 0.
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other process: its own connection holds the table open until told to stop.
    close(ready[0]);
    close(release[1]);
    // Exit status 0 means the table opened and both pipe steps worked, 1 means a pipe step failed,
    // and 2 means anything threw.
    int status = 1;
    try {
      db::Connection connection;
      connection.SetConnectPath(m_path);
      connection.SetConnected(true);
      Table table(connection, "RPTRX");
      table.Open();
      status = write(ready[1], "o", 1) == 1 ? 0 : 1;
      char byte;
      if (read(release[0], &byte, 1) < 0) status = 1;
    } catch (...) {
      status = 2;
    }
    // The try block has ended, so the child's table and connection are already destroyed. _exit
    // skips atexit handlers and static destructors, so the forked copy of the test process does
    // not tear anything down a second time.
    _exit(status);
  }
  // Each side closes the pipe ends it does not use. The child's read on release reaches end of
  // file only when every write end is closed, including the child's own copy closed above.
  close(ready[1]);
  close(release[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other process did not open the table";
  Table exclusive(m_connection, "RPTRX");
  exclusive.SetExclusive(true);
  EXPECT_EQ(OpenError(exclusive), kExclusiveRefused);
  close(release[1]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // After the other process exits, its hold on the table is gone and the exclusive open succeeds.
  EXPECT_EQ(OpenError(exclusive), "") << "the lock outlived the other process's table";
  close(ready[0]);
}

TEST_F(TableLockTest, EmptyAndPackNeedExclusiveUse) {
  Table table(m_connection, "RPTRX");
  table.SetIndexFieldNames("EMPCODE");
  table.Open();
  EXPECT_THROW(table.EmptyTable(), DatabaseError);
  EXPECT_THROW(table.PackTable(), DatabaseError);
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 5);
  table.Close();
  table.SetExclusive(true);
  table.Open();
  table.EmptyTable();
  table.PackTable();
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(SqlValue(m_connection, "SELECT COUNT(*) FROM RPTRX").toInt(), 0);
  // The emptied table takes new records as usual.
  table.Append();
  table.SetFieldString("EMPCODE", "E100");
  table.Post();
  EXPECT_EQ(table.RecordCount(), 1);
}

}  // namespace
}  // namespace tarno::test
