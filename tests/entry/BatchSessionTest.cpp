// The batch session's start-up and teardown: the same steps as the entry without a screen (the
// context block handed over with texts that stay alive, RPTRX emptied, the settings of the context
// in force), standard-error messages installed only for the session, and start-up errors thrown
// to the caller with nothing written.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include "common/PostgresScratch.h"
#include "context/BatchUserInterface.h"
#include "context/DataModule.h"
#include "context/ScopedInstallation.h"
#include "context/Settings.h"
#include "demo/DemoCompany.h"
#include "entry/BatchSession.h"
#include "entry/CompanyFixture.h"
#include "entry/RecordingUserInterface.h"
#include "mapping/AllowanceGridModel.h"
#include "mapping/TFormAW.h"

using namespace tarno;
using namespace tarno::test;

namespace {

BatchContext ContextFor(const QString& path) {
  BatchContext context;
  context.databasePath = path;
  context.userId = QStringLiteral("OPERATOR9");
  context.payYear = 2024;
  context.payMonth = 6;
  context.reportFolderNo = 3;
  context.companyTitle = QStringLiteral("Acme Title");
  context.condition1 = QStringLiteral("AND H.EMPCODE <> 'X'");
  context.condition2 = QStringLiteral("AND H.CYCLE <> 'Z'");
  context.reportsRoot = ScratchFolder(QStringLiteral("batch-reports"));
  context.templates = ScratchFolder(QStringLiteral("batch-templates"));
  return context;
}

}  // namespace

TEST(BatchSession, StartsUpLikeTheEntryAndTearsDownCompletely) {
  const QString path = MakeCompanyDatabase("batch-startup");
  const BatchContext context = ContextFor(path);
  {
    BatchSession session(context);
    ASSERT_NE(DataModule1, nullptr);
    const HostContextBlock& block = DataModule1->Context;
    EXPECT_EQ(block.UserId(), context.userId);
    EXPECT_EQ(block.CompanyTitle(), context.companyTitle);
    EXPECT_EQ(block.HistoryCondition1(), context.condition1);
    EXPECT_EQ(block.HistoryCondition2(), context.condition2);
    EXPECT_EQ(block.PayYear(), 2024);
    EXPECT_EQ(block.PayMonth(), 6);
    EXPECT_EQ(block.ReportFolderNo(), 3);
    EXPECT_EQ(DataModule1->Company(), QStringLiteral("Acme Payroll Pte Ltd"));
    // A session of one run leaves the emptying of RPTRX to its run's transaction, so that the
    // rows of the run before stay until its own are complete.
    EXPECT_EQ(CountRows(path, "RPTRX"), 1);
    EXPECT_EQ(ReportsRoot(), context.reportsRoot);
    EXPECT_EQ(TemplatesFolder(), context.templates);
    EXPECT_NE(dynamic_cast<BatchUserInterface*>(InstalledUserInterface()), nullptr);
    EXPECT_NE(InstalledProgressSink(), nullptr);
  }
  EXPECT_EQ(DataModule1, nullptr);
  EXPECT_EQ(InstalledUserInterface(), nullptr);
  EXPECT_EQ(InstalledProgressSink(), nullptr);
  EXPECT_NE(ReportsRoot(), context.reportsRoot);
  // A session that runs no report (the mapping form) empties RPTRX at its start, as the dialog does.
  BatchContext form = context;
  form.holdRunTurn = false;
  { BatchSession session(form); }
  EXPECT_EQ(CountRows(path, "RPTRX"), 0);
}

TEST(BatchSession, KeepsTheMessagesTheCallerInstalled) {
  const QString path = MakeCompanyDatabase("batch-recorder");
  InstalledRecorder recorder;
  {
    BatchSession session(ContextFor(path));
    EXPECT_EQ(InstalledUserInterface(), &recorder.ui);
  }
  EXPECT_EQ(InstalledUserInterface(), &recorder.ui);
}

TEST(BatchSession, StartUpErrorsAreThrownAndWriteNothing) {
  struct Case {
    const char* name;
    QStringList dropTables;
    const char* path;  // nullptr: the fixture's
    int payMonth;
    const char* expectedInError;
  };
  const Case cases[] = {
      {"month 13", {}, nullptr, 13, "13"},
      {"database missing", {}, "/nonexistent/company.db", 6, "/nonexistent/company.db"},
      {"history table missing", {"P_HTRX"}, nullptr, 6, "P_HTRX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompanyOptions options;
    options.dropTables = c.dropTables;
    const QString path = MakeCompanyDatabase("batch-errors", options);
    BatchContext context = ContextFor(c.path == nullptr ? path : QString::fromLatin1(c.path));
    context.payMonth = c.payMonth;
    try {
      BatchSession session(context);
      ADD_FAILURE() << "the start-up did not fail";
    } catch (const Error& e) {
      EXPECT_TRUE(e.Text().contains(QString::fromLatin1(c.expectedInError))) << qPrintable(e.Text());
    }
    EXPECT_EQ(CountRows(path, "RPTRX"), 1);
    EXPECT_EQ(DataModule1, nullptr);
    EXPECT_EQ(InstalledUserInterface(), nullptr);
    EXPECT_EQ(InstalledProgressSink(), nullptr);
    EXPECT_NE(ReportsRoot(), context.reportsRoot);
  }
}

// The mapping job (the `mapping` command) on a PostgreSQL database: the session starts up there,
// the form shows the year's allowance codes, and a group chosen in it is stored in ALLOWNCE.
// Needs $TARNO_TEST_PG; skips without it.
TEST(BatchSession, MappingJobOnAPostgresDatabaseStoresTheChosenGroup) {
  if (TestPostgresServer().isEmpty()) GTEST_SKIP() << test::kNoPostgresServer;
  ScratchPostgresDatabase database(QStringLiteral("tarno_mapping_job"));
  demo::CreateDemoCompany(database.ConnectPath(), {4, 2025, 5});
  BatchContext context;
  context.databasePath = database.ConnectPath();
  context.userId = QStringLiteral("ADMIN");
  context.payYear = 2025;
  context.payMonth = 6;
  context.reportsRoot = ScratchFolder(QStringLiteral("mapping-job"));
  RecordingUserInterface ui;
  ScopedUserInterface installed(ui);
  QString firstCode;
  int rows = -1;
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<mapping::TFormAW*>(widget);
      if (form == nullptr || !form->isVisible()) continue;
      QAbstractItemModel* model = form->wwDBGrid1()->model();
      rows = model->rowCount();
      if (rows > 0) {
        firstCode = model->index(0, mapping::AllowanceGridModel::kAllowCode).data().toString();
        model->setData(model->index(0, mapping::AllowanceGridModel::kPayCode2), QStringLiteral("BONUS"));
      }
      form->close();
    }
  });
  {
    BatchSession session(context);
    session.Mapping();
  }
  EXPECT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));
  ASSERT_GT(rows, 0) << "the form showed no allowance codes of 2025";
  db::Connection reader;
  reader.SetConnectPath(database.ConnectPath());
  reader.SetConnected(true);
  QSqlQuery query(reader.Database());
  query.prepare(
      reader.StatementText("SELECT PAYCODE2 FROM ALLOWNCE WHERE ALLOW_CODE = ? AND \"YEAR\" = 2025"));
  query.addBindValue(firstCode);
  ASSERT_TRUE(query.exec() && query.next()) << qPrintable(firstCode);
  EXPECT_EQ(query.value(0).toString().trimmed(), QStringLiteral("BONUS"));
}
