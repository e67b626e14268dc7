// The Process button of the dialog and the launcher's run job are two ways to one run: on the same
// company and with the same choices they leave the same report table and write the same workbook.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <string>

#include "common/PostgresScratch.h"
#include "common/TestSupport.h"
#include "context/DataModule.h"
#include "context/Settings.h"
#include "db/Connection.h"
#include "demo/DemoCompany.h"
#include "dialog/TmyEndUserSolution.h"
#include "entry/BatchSession.h"
#include "entry/EntryStartUp.h"
#include "entry/RecordingUserInterface.h"

using namespace tarno;

namespace {

// RPTRX as sorted text lines, every column, as another session sees it.
QStringList ReportTable(const QString& path) {
  // Opens a connection of its own, so the rows read are those the run left in the database and not
  // anything held inside the module.
  QStringList lines;
  db::Connection connection;
  connection.SetConnectPath(path);
  connection.SetConnected(true);
  QSqlQuery query(connection.Database());
  // EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
  // returns a value; a failed query leaves the list empty.
  EXPECT_TRUE(query.exec(QStringLiteral("SELECT * FROM RPTRX")));
  while (query.next()) {
    QStringList cells;
    // Every cell becomes text and the row becomes one line joined with '|', so a difference in any
    // column shows as a different line; a NULL cell becomes an empty string.
    for (int i = 0; i < query.record().count(); ++i) cells << query.value(i).toString();
    lines << cells.join(u'|');
  }
  // A SELECT without ORDER BY leaves the row order to the engine, so sorting makes the two ways'
  // lists comparable line by line.
  lines.sort();
  return lines;
}

// What one way of running left behind: the RPTRX lines read after it and the file paths it offered
// or returned.
struct Way {
  QStringList table;
  QStringList files;
};

constexpr int kYear = 2025;
// Byte arrays with static lifetime, so the addresses put into the context block stay valid for the
// whole run.
const QByteArray kUser = "ADMIN";
const QByteArray kTitle = "Agreement Test Pte Ltd";

Way ThroughTheDialog(const QString& file, const QString& reports) {
  test::InstalledRecorder recorder;
  SetReportsRoot(reports);
  HostContextBlock context;
  // The slots filled are the zero-based argument positions at which DLLFmPayForm receives the user
  // id, year, month and title (see HostCall::Call in the entry test); texts go in as addresses.
  context.values[10] = reinterpret_cast<std::intptr_t>(kUser.constData());
  context.values[11] = kYear;
  context.values[12] = 3;
  context.values[19] = reinterpret_cast<std::intptr_t>(kTitle.constData());
  Way way;
  {
    // The module and dialog live only in this block, so both are gone before RPTRX is read from
    // outside.
    TDataModule1 dm;
    ConnectDataModule(dm, context, file);
    TmyEndUserSolution dialog(dm);
    dialog.FormShow();
    // Periods 202501 to 202503 with the cost-centre box checked are the same choices the batch way
    // passes in RunChoices.
    dialog.findChild<QComboBox*>("wwDBLookupComboPrd1")->setCurrentText(QStringLiteral("202501"));
    dialog.findChild<QComboBox*>("wwDBLookupComboPrd2")->setCurrentText(QStringLiteral("202503"));
    dialog.findChild<QCheckBox*>("CheckBoxCTR")->setChecked(true);
    // The offered files are read right after the click returns, so the run has finished by then.
    dialog.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_TRUE(recorder.ui.errors.isEmpty()) << qPrintable(recorder.ui.errors.join('\n'));
    way.files = recorder.ui.offered;
  }
  // Cleared so the batch way that follows does not inherit this folder as its reports root.
  SetReportsRoot(QString());
  way.table = ReportTable(file);
  return way;
}

Way ThroughTheBatchSession(const QString& file, const QString& reports) {
  test::InstalledRecorder recorder;
  BatchContext context;
  context.databasePath = file;
  context.userId = QString::fromLatin1(kUser);
  context.payYear = kYear;
  context.payMonth = 3;
  context.companyTitle = QString::fromLatin1(kTitle);
  context.reportsRoot = reports;
  RunChoices choices;
  choices.periodFrom = QStringLiteral("202501");
  choices.periodTo = QStringLiteral("202503");
  choices.costCentreBreakdown = true;
  Way way;
  {
    // The session ends with this block, so its teardown is done before RPTRX is read.
    BatchSession session(context);
    way.files = session.Process(session.Request(RunMode::Workbook, choices));
  }
  SetReportsRoot(QString());
  way.table = ReportTable(file);
  return way;
}

// On SQLite and on PostgreSQL (which needs $TARNO_TEST_PG and is skipped, saying so, without it).
// The parameter: false for SQLite, true for PostgreSQL.
class DialogAndBatch : public testing::TestWithParam<bool> {};

TEST_P(DialogAndBatch, ProcessLeavesTheSameReportTableAndWorkbook) {
  {
    const bool postgres = GetParam();
    if (postgres && test::TestPostgresServer().isEmpty()) GTEST_SKIP() << test::kNoPostgresServer;
    const QString folder =
        test::ScratchFolder(postgres ? QStringLiteral("agree-pg") : QStringLiteral("agree"));
    std::unique_ptr<test::ScratchPostgresDatabase> server;
    if (postgres) server = std::make_unique<test::ScratchPostgresDatabase>(QStringLiteral("tarno_agree"));
    const QString file = postgres ? server->ConnectPath() : folder + QStringLiteral("/company.db");
    // Both ways run on this one company, the batch after the dialog, so equal tables mean the
    // second run left the same rows as the first and not the first's plus its own.
    demo::CreateDemoCompany(file, {14, kYear, 3});

    const Way dialog = ThroughTheDialog(file, folder + QStringLiteral("/dialog"));
    const Way batch = ThroughTheBatchSession(file, folder + QStringLiteral("/batch"));

    // Stops two empty tables from counting as agreement.
    ASSERT_FALSE(dialog.table.isEmpty());
    EXPECT_EQ(dialog.table, batch.table);
    ASSERT_EQ(dialog.files.size(), 1);
    ASSERT_EQ(batch.files.size(), 1);
    // Only file names are compared, since each way writes into its own folder.
    EXPECT_EQ(QFileInfo(dialog.files[0]).fileName(), QStringLiteral("Payroll Analysis Report.xlsx"));
    EXPECT_EQ(QFileInfo(dialog.files[0]).fileName(), QFileInfo(batch.files[0]).fileName());
    EXPECT_GT(QFileInfo(dialog.files[0]).size(), 0);
  }
}

// Names the instances after the engine instead of the parameter's index.
INSTANTIATE_TEST_SUITE_P(Engines, DialogAndBatch, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PostgreSQL" : "SQLite");
                         });

}  // namespace
