// The launcher's command-line contract: exit status 0 / 2 (usage) / 1 (error of the run), one line
// on standard error for an error, and every written file's path on standard output.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "common/LaunchProgram.h"
#include "common/TestSupport.h"

namespace {

using Outcome = tarno::test::LaunchOutcome;

Outcome RunLauncher(const QStringList& arguments, const QString& workingFolder = QString()) {
  return tarno::test::LaunchProgram(arguments, 120000, workingFolder);
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small demo company shared by the tests of this file.
const QString& DemoDatabase() {
  static const QString file = [] {
    const QString path =
        tarno::test::ScratchFolder(QStringLiteral("launcher")) + QStringLiteral("/company.db");
    const Outcome made = RunLauncher({"demo-db", path, "--employees", "12", "--year", "2025", "--seed", "7"});
    EXPECT_EQ(made.exitCode, 0) << qPrintable(made.err);
    return path;
  }();
  return file;
}

QStringList Context(const QString& reports) {
  return {"--db",      DemoDatabase(),          "--user",         "ADMIN", "--year", "2025", "--month", "3",
          "--company", "Launcher Test Pte Ltd", "--reports-root", reports};
}

TEST(Launcher, HelpPrintsTheUsage) {
  const Outcome help = RunLauncher({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("tarnotable run     CONTEXT RUN"));
}

// Each command's help names its own options (and no other command's); --version the version.
TEST(Launcher, EachCommandHasItsOwnHelpAndTheVersionIsShown) {
  struct Case {
    QStringList arguments;
    QStringList shown;
    QStringList notShown;
  };
  const QList<Case> cases = {
      {{"run", "--help"},
       {"Usage: tarnotable run CONTEXT RUN", "--db PATH", "--cond1 SQL", "--folder N", "--cycle C", "--csv",
        "AND EMPLOYEE.DEPARTMENT_CODE='PRD'"},
       {"--out FILE", "--employees"}},
      {{"help", "run"}, {"Usage: tarnotable run CONTEXT RUN", "--kind K"}, {"--out FILE"}},
      {{"report", "--help"}, {"Usage: tarnotable report", "--out FILE", "--cost-centre"}, {"--employees"}},
      // demo-db says its defaults and that FILE may be a server database.
      {{"demo-db", "--help"},
       {"Usage: tarnotable demo-db FILE", "--employees N", "--seed S", "(120)", "(2025)", "(1;",
        "postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME"},
       {"--db PATH"}},
      {{"demo", "-h"}, {"Usage: tarnotable demo", "--dir DIR", "--db URI", "postgresql://"}, {"--db PATH"}},
      {{"dialog", "--help"}, {"Usage: tarnotable dialog CONTEXT", "--user ID"}, {"--kind K"}},
      {{"mapping", "--help"}, {"Usage: tarnotable mapping CONTEXT", "--templates DIR"}, {"--kind K"}},
      {{"--version"}, {"tarnotable 0."}, {"Usage"}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunLauncher(c.arguments);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(c.arguments.join(' ')) << qPrintable(outcome.err);
    for (const QString& text : c.shown)
      EXPECT_TRUE(outcome.out.contains(text))
          << qPrintable(c.arguments.join(' ')) << " lacks " << qPrintable(text);
    for (const QString& text : c.notShown)
      EXPECT_FALSE(outcome.out.contains(text))
          << qPrintable(c.arguments.join(' ')) << " shows " << qPrintable(text);
    EXPECT_TRUE(outcome.err.isEmpty()) << qPrintable(outcome.err);
  }
}

TEST(Launcher, UsageErrorsExitWithTwo) {
  const QString db = DemoDatabase();
  const QStringList context = {"--db", db, "--user", "ADMIN", "--year", "2025", "--month", "3"};
  const QList<QStringList> cases = {
      {},
      {"frobnicate"},
      {"run", "--user", "ADMIN", "--year", "2025", "--month", "3"},  // no --db
      QStringList{"run"} + context + QStringList{"--kind", "12"},
      QStringList{"run"} + context + QStringList{"--kind", "two"},
      QStringList{"run"} + context + QStringList{"--cycle", "weekly"},
      QStringList{"run"} + context + QStringList{"--colour"},
      QStringList{"run"} + context + QStringList{"--from"},
      QStringList{"report"} + context,                                  // no --out
      QStringList{"report"} + context + QStringList{"--out", "x.doc"},  // no such device
      {"demo-db", "x.db", "--employees", "many"},
      {"demo-db"},
      {"run", "--db", db, "--user", "ADMIN", "--year", "2025", "--month", "0"},
      {"run", "--db", db, "--user", "ADMIN", "--year", "2025", "--month", "13"},
      {"run", "--db", db, "--user", "ADMIN", "--year", "2025", "--month", "-1"},
      {"run", "--db", db, "--user", "ADMIN", "--year", "20x5", "--month", "3"},
      {"run", "--db", db, "--user", "ADMIN", "--year", "25", "--month", "3"},
      {"run", "--db", db, "--user", "ADMIN", "--year", "99999", "--month", "3"},
      {"run", "--db", db, "--user", "ADMIN", "--year", "0000", "--month", "3"},
      {"report", "--db", db, "--user", "ADMIN", "--year", "2025", "--month", "13", "--out", "x.pdf"},
      QStringList{"run"} + context + QStringList{"--folder", "-1"},
      QStringList{"run"} + context + QStringList{"--kind", "8", "--variance-threshold", "10"},
      QStringList{"run"} + context + QStringList{"--kind", "8", "--variance-threshold", "-5,500"},
      QStringList{"run"} + context + QStringList{"--kind", "8", "--variance-threshold", "10,abc"},
      QStringList{"run"} + context + QStringList{"--kind", "0", "--variance-threshold", "10,500"},
      {"help", "frobnicate"},
  };
  for (const QStringList& arguments : cases) {
    const Outcome outcome = RunLauncher(arguments);
    EXPECT_EQ(outcome.exitCode, 2) << qPrintable(arguments.join(' '));
    EXPECT_TRUE(outcome.err.startsWith("tarnotable: ")) << qPrintable(outcome.err);
    EXPECT_EQ(outcome.err.trimmed().count('\n'), 0) << qPrintable(outcome.err);
    EXPECT_TRUE(outcome.out.isEmpty());
  }
}

// Periods that are no CCYYMM months, and a backwards range, are usage errors that name the value;
// the database is not touched (RPTRX keeps the rows of the demo run before).
TEST(Launcher, BadPeriodsAreUsageErrorsNamingTheValue) {
  const QString reports = tarno::test::ScratchFolder(QStringLiteral("launcher-periods"));
  struct Case {
    QStringList options;
    const char* named;
  };
  const QList<Case> cases = {
      {{"--from", "20241"}, "'20241'"},
      {{"--to", "202413"}, "'202413'"},
      {{"--from", "202400"}, "'202400'"},
      {{"--from", "2025-01"}, "'2025-01'"},
      {{"--from", ""}, "''"},
      {{"--to", "abc"}, "'abc'"},
      {{"--from", "202503", "--to", "202502"}, "--from 202503 is after --to 202502"},
  };
  const QByteArray before = FileBytes(DemoDatabase());
  for (const Case& c : cases) {
    const QStringList arguments = QStringList{"run"} + Context(reports) + c.options;
    const Outcome outcome = RunLauncher(arguments);
    EXPECT_EQ(outcome.exitCode, 2) << qPrintable(arguments.join(' '));
    EXPECT_TRUE(outcome.err.contains(QLatin1String(c.named))) << qPrintable(outcome.err);
    EXPECT_EQ(outcome.err.trimmed().count('\n'), 0) << qPrintable(outcome.err);
    EXPECT_TRUE(outcome.out.isEmpty());
  }
  EXPECT_EQ(FileBytes(DemoDatabase()), before);
  EXPECT_TRUE(QDir(reports).isEmpty());
}

TEST(Launcher, ErrorsOfTheRunExitWithOneAndOneLine) {
  const QString reports = tarno::test::ScratchFolder(QStringLiteral("launcher-errors"));
  struct Case {
    QStringList arguments;
    QString expected;
  };
  const QList<Case> cases = {
      {QStringList{"run", "--db", reports + "/missing.db", "--user", "ADMIN", "--year", "2025", "--month",
                   "3"},
       "missing.db"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunLauncher(c.arguments);
    EXPECT_EQ(outcome.exitCode, 1) << qPrintable(c.arguments.join(' '));
    EXPECT_TRUE(outcome.err.contains(c.expected)) << qPrintable(outcome.err);
    EXPECT_EQ(outcome.err.trimmed().count('\n'), 0) << qPrintable(outcome.err);
    EXPECT_TRUE(outcome.out.isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(reports + "/missing.db"));  // nothing created for a bad path
}

// A copy of the demo company to damage, in a scratch folder of its own.
QString DemoCopy(const QString& folderName) {
  const QString path = tarno::test::ScratchFolder(folderName) + QStringLiteral("/company.db");
  QFile::remove(path);
  EXPECT_TRUE(QFile::copy(DemoDatabase(), path));
  return path;
}

void ChangeDatabase(const QString& path, const QString& sql) {
  const QString name = QStringLiteral("launcher-change");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(sql)) << qPrintable(sql) << qPrintable(query.lastError().text());
  }
  QSqlDatabase::removeDatabase(name);
}

QStringList ContextFor(const QString& db, const QString& reports) {
  return {"--db", db, "--user", "ADMIN", "--year", "2025", "--month", "3", "--reports-root", reports};
}

// A run that cannot succeed is refused before the start-up empties RPTRX: the database file is
// byte for byte as it was, and the reports folder stays empty.
TEST(Launcher, RefusedRunsChangeNothing) {
  const QString db = DemoCopy(QStringLiteral("launcher-refused-db"));
  // Rows of an earlier run that a refused run must not empty.
  ASSERT_EQ(
      RunLauncher(QStringList{"run"} + ContextFor(db, tarno::test::ScratchFolder("launcher-refused-first")))
          .exitCode,
      0);
  const QString reports = tarno::test::ScratchFolder(QStringLiteral("launcher-refused"));
  const QString emptyTemplates = tarno::test::ScratchFolder(QStringLiteral("launcher-refused-templates"));
  struct Case {
    QStringList arguments;
    int exitCode;
    QString named;
  };
  const QList<Case> cases = {
      {QStringList{"run", "--db", db, "--user", "NOBODY", "--year", "2025", "--month", "3", "--reports-root",
                   reports},
       1, "'NOBODY'"},
      {QStringList{"report", "--db", db, "--user", "NOBODY", "--year", "2025", "--month", "3", "--out",
                   reports + "/cost.pdf"},
       1, "EMPSERV"},
      {QStringList{"run"} + ContextFor(db, reports) + QStringList{"--templates", emptyTemplates}, 1,
       emptyTemplates + "/HISTORY1.XLSX"},
      {QStringList{"run"} + ContextFor(db, reports) +
           QStringList{"--templates", emptyTemplates, "--kind", "8"},
       1, "HISTORY9.XLSX"},
      {QStringList{"run"} + ContextFor(db, reports) + QStringList{"--from", "202504", "--to", "202503"}, 2,
       "--from 202504"},
      {QStringList{"run", "--db", db, "--user", "ADMIN", "--year", "2025", "--month", "13"}, 2, "'13'"},
  };
  const QByteArray before = FileBytes(db);
  for (const Case& c : cases) {
    const Outcome outcome = RunLauncher(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << qPrintable(c.arguments.join(' ')) << qPrintable(outcome.err);
    EXPECT_TRUE(outcome.err.contains(c.named)) << qPrintable(outcome.err);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(FileBytes(db) == before) << qPrintable(c.arguments.join(' '));
    EXPECT_TRUE(QDir(reports).isEmpty()) << qPrintable(c.arguments.join(' '));
  }
}

// Damaged data is an error of the run that names what is wrong, never a report of wrong figures.
TEST(Launcher, DamagedDataIsAnErrorNamingIt) {
  const QString reports = tarno::test::ScratchFolder(QStringLiteral("launcher-damaged"));
  struct Case {
    const char* name;
    QString sql;  // run on a copy of the demo company; empty: the file is overwritten with text
    QStringList named;
  };
  const QList<Case> cases = {
      {"text in the gross wage",
       "UPDATE P_HTRX SET GROSS_WAGE='abc' WHERE PERIOD='202503' AND EMPCODE=(SELECT MIN(EMPCODE) FROM "
       "P_HTRX)",
       {"GROSS_WAGE", "P_HTRX", "'abc'", "E0", "202503"}},
      {"infinity in an allowance",
       "UPDATE P_DTRXAW SET AMOUNT=9e999 WHERE PERIOD='202503' AND rowid=(SELECT "
       "MIN(rowid) FROM P_DTRXAW WHERE PERIOD='202503')",
       {"AMOUNT", "P_DTRXAW", "'inf'", "202503", "finite"}},
      {"no database at all", QString(), {"not a SQLite database", "company.db"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString db = DemoCopy(QStringLiteral("launcher-damaged-db"));
    if (c.sql.isEmpty()) {
      QFile file(db);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QByteArray("EMPCODE,PERIOD,GROSS_WAGE\nE0001,202503,1000\n").repeated(200));
    } else {
      ChangeDatabase(db, c.sql);
    }
    const Outcome outcome = RunLauncher(QStringList{"run"} + ContextFor(db, reports));
    EXPECT_EQ(outcome.exitCode, 1) << qPrintable(outcome.err);
    for (const QString& text : c.named) EXPECT_TRUE(outcome.err.contains(text)) << qPrintable(outcome.err);
    EXPECT_EQ(outcome.err.trimmed().count('\n'), 0) << qPrintable(outcome.err);
    EXPECT_TRUE(outcome.out.isEmpty());
  }
}

// The company name comes from the database and names the company's folder: whatever it holds,
// the reports land one folder below the reports root, and every printed path is absolute and
// one line (a relative reports root included).
TEST(Launcher, TheCompanyNameNeverSteersOutputsOutOfTheReportsRoot) {
  const QString work = tarno::test::ScratchFolder(QStringLiteral("launcher-company"));
  struct Case {
    const char* name;
    QString company;
    QString folder;  // expected below the reports root
  };
  const QList<Case> cases = {
      {"parent", "..", "Company"},
      {"current", ".", "Company"},
      {"empty", "", "Company"},
      {"separators", "../../etc", "....etc"},
      {"newline", "Lion City\nPrecision", "Lion City Precision"},
      {"tab and carriage return", "\tLion\r\nCity ", "Lion City"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString db = DemoCopy(QStringLiteral("launcher-company-db"));
    ChangeDatabase(
        db, QStringLiteral("UPDATE PAYPARA1 SET COMPANY='%1'").arg(QString(c.company).replace("'", "''")));
    QDir(work).removeRecursively();
    QDir().mkpath(work + "/inside");
    // The reports root is given relative to the working folder.
    const Outcome outcome = RunLauncher(
        QStringList{"run"} + ContextFor(db, "inside/REPORTS") + QStringList{"--kind", "1", "--csv"}, work);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.err);
    const QString expected =
        work + "/inside/REPORTS/" + c.folder + "/0/Payroll Analysis Report (Departmart Code).csv";
    EXPECT_EQ(outcome.out, expected + "\n");
    EXPECT_TRUE(QFileInfo(expected).isFile()) << qPrintable(expected);
    // Nothing beside the reports root.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inside"});
    EXPECT_EQ(QDir(work + "/inside").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"REPORTS"});
    // The CSV messages are progress news: not in a log that is no terminal.
    EXPECT_FALSE(outcome.err.contains("Prepare CSV file!")) << qPrintable(outcome.err);
    EXPECT_FALSE(outcome.err.contains("EXPORTS CSV FORMAT COMPLETED")) << qPrintable(outcome.err);
  }
}

// RPTRX as text, in key order, read beside the program.
QString ReportRows(const QString& path) {
  const QString name = QStringLiteral("launcher-rows");
  QString rows;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (db.open()) {
      QSqlQuery query(db);
      query.exec(
          "SELECT EMPCODE,PAYCODE,PERIOD,COSTCENTRE_CODE,DEPT_CODE,AMOUNT,YTDAMOUNT,RATE,DESCRIPTION FROM "
          "RPTRX "
          "ORDER BY EMPCODE,PAYCODE,PERIOD,COSTCENTRE_CODE,DEPT_CODE");
      while (query.next()) {
        for (int i = 0; i < 9; ++i) rows += query.value(i).toString() + u'|';
        rows += u'\n';
      }
    }
  }
  QSqlDatabase::removeDatabase(name);
  return rows;
}

QString IntegrityCheck(const QString& path) {
  const QString name = QStringLiteral("launcher-integrity");
  QString result;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (db.open()) {
      QSqlQuery query(db);
      if (query.exec("PRAGMA integrity_check") && query.next()) result = query.value(0).toString();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return result;
}

// A run killed at any moment, its write-back included, leaves a database that is whole and RPTRX
// as a complete run left it: the rows of the run before it (which its start-up did not empty) or
// all of its own, never a part. The next run's rows and report are those of a run that was never
// interrupted.
TEST(Launcher, ARunKilledAtAnyMomentLeavesTheRowsOfAWholeRun) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("launcher-killed"));
  const QString original = folder + "/original.db";
  const Outcome made =
      RunLauncher({"demo-db", original, "--employees", "250", "--year", "2025", "--seed", "11"});
  ASSERT_EQ(made.exitCode, 0) << qPrintable(made.err);
  const QStringList range = {"--from", "202501", "--to", "202512", "--kind", "1", "--csv"};
  const QStringList earlierRange = {"--from", "202503", "--to", "202504", "--kind", "1", "--csv"};
  const QString csvName = "/0/Payroll Analysis Report (Departmart Code).csv";

  // The run before, and the run that nobody interrupts after it.
  const QString clean = folder + "/clean.db";
  ASSERT_TRUE(QFile::copy(original, clean));
  ASSERT_EQ(RunLauncher(QStringList{"run"} + ContextFor(clean, folder + "/clean") + earlierRange).exitCode,
            0);
  const QString earlierRows = ReportRows(clean);
  QElapsedTimer timer;
  timer.start();
  const Outcome reference = RunLauncher(QStringList{"run"} + ContextFor(clean, folder + "/clean") + range);
  const qint64 runMs = timer.elapsed();
  ASSERT_EQ(reference.exitCode, 0) << qPrintable(reference.err);
  const QString referenceRows = ReportRows(clean);
  ASSERT_GT(referenceRows.count(u'\n'), 10000) << "too few rows for a write-back in many units";
  ASSERT_NE(referenceRows, earlierRows);

  // The same run killed at moments spread over its time: in the extraction, in the write-back, and
  // near its end. Which of the two whole states a kill leaves depends on the moment; a mix never.
  const QString killed = folder + "/killed.db";
  for (const int percent : {20, 50, 70, 85, 95}) {
    SCOPED_TRACE(percent);
    QFile::remove(killed);
    ASSERT_TRUE(QFile::copy(original, killed));
    ASSERT_EQ(
        RunLauncher(QStringList{"run"} + ContextFor(killed, folder + "/killed") + earlierRange).exitCode, 0);
    QProcess process;
    process.setProgram(tarno::test::ProgramPath());
    process.setArguments(QStringList{"run"} + ContextFor(killed, folder + "/killed") + range);
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    if (!process.waitForFinished(static_cast<int>(runMs * percent / 100))) process.kill();
    process.waitForFinished(60000);
    EXPECT_EQ(IntegrityCheck(killed), "ok");
    const QString rows = ReportRows(killed);
    EXPECT_TRUE(rows == earlierRows || rows == referenceRows)
        << "a part: " << rows.count(u'\n') << " rows, the run before had " << earlierRows.count(u'\n')
        << ", the whole run " << referenceRows.count(u'\n');
  }

  // The next run: its rows and its report are the uninterrupted run's.
  const Outcome next = RunLauncher(QStringList{"run"} + ContextFor(killed, folder + "/killed") + range);
  ASSERT_EQ(next.exitCode, 0) << qPrintable(next.err);
  EXPECT_TRUE(ReportRows(killed) == referenceRows);
  ASSERT_TRUE(reference.out.trimmed().endsWith(csvName)) << qPrintable(reference.out);
  ASSERT_TRUE(next.out.trimmed().endsWith(csvName)) << qPrintable(next.out);
  EXPECT_FALSE(FileBytes(reference.out.trimmed()).isEmpty());
  EXPECT_TRUE(FileBytes(next.out.trimmed()) == FileBytes(reference.out.trimmed()));
}

TEST(Launcher, RunAndReportPrintEveryWrittenFile) {
  const QString reports = tarno::test::ScratchFolder(QStringLiteral("launcher-runs"));
  const QString folder = reports + "/Lion City Precision Engineering Pte Ltd/0/";
  struct Case {
    QStringList arguments;
    QStringList expectedFiles;
  };
  const QList<Case> cases = {
      {QStringList{"run"} + Context(reports) + QStringList{"--from", "202501", "--to", "202503"},
       {folder + "Payroll Analysis Report.xlsx"}},
      {QStringList{"run"} + Context(reports) + QStringList{"--kind", "1", "--csv"},
       {folder + "Payroll Analysis Report (Departmart Code).csv"}},
      {QStringList{"run"} + Context(reports) + QStringList{"--from", "202502", "--kind", "8"},
       {folder + "Payroll Variance Report.xlsx", folder + "Feb 25 Vs Mar 25 Variance Report.xlsx"}},
      {QStringList{"report"} + Context(reports) +
           QStringList{"--cost-centre", "--out", reports + "/cost.pdf", "--out", reports + "/cost.txt"},
       {reports + "/cost.pdf", reports + "/cost.txt"}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunLauncher(c.arguments);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(c.arguments.join(' ')) << qPrintable(outcome.err);
    const QStringList printed = outcome.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(printed, c.expectedFiles);
    for (const QString& file : printed) EXPECT_TRUE(QFileInfo(file).size() > 0) << qPrintable(file);
  }
}

// The variance report with --csv: the workbooks as always, the reconciliation as CSV beside them,
// and a warning that says so; a threshold of the operator's choice is taken.
TEST(Launcher, VarianceWithCsvAddsTheReconciliationCsvAndSaysSo) {
  const QString reports = tarno::test::ScratchFolder(QStringLiteral("launcher-reconciliation"));
  const QString folder = reports + "/Lion City Precision Engineering Pte Ltd/0/";
  const Outcome outcome =
      RunLauncher(QStringList{"run"} + Context(reports) +
                  QStringList{"--from", "202502", "--kind", "8", "--csv", "--variance-threshold", "5%,100"});
  EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.err);
  EXPECT_EQ(
      outcome.out.split('\n', Qt::SkipEmptyParts),
      QStringList({folder + "Payroll Variance Report.xlsx", folder + "Feb 25 Vs Mar 25 Variance Report.xlsx",
                   folder + "Feb 25 Vs Mar 25 Reconciliation.csv"}));
  EXPECT_TRUE(outcome.err.contains("The variance workbooks have no CSV form")) << qPrintable(outcome.err);
  const QByteArray csv = FileBytes(folder + "Feb 25 Vs Mar 25 Reconciliation.csv");
  EXPECT_TRUE(csv.startsWith("Record,Line,")) << csv.left(200).constData();
  EXPECT_TRUE(csv.contains("\r\nbridge,\"from total\","));
}

// The demo company's full report run: every file printed, and not one warning about its own set-up.
TEST(Launcher, DemoRunsWithoutAWarning) {
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("launcher-demo"));
  const Outcome outcome = RunLauncher({"demo", "--dir", folder});
  EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.err);
  EXPECT_FALSE(outcome.err.contains("warning", Qt::CaseInsensitive)) << qPrintable(outcome.err);
  const QStringList printed = outcome.out.split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(printed.size(), 5) << qPrintable(outcome.out);
  for (const QString& file : printed) EXPECT_TRUE(QFileInfo(file).size() > 0) << qPrintable(file);
}

}  // namespace
