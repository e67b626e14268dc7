// Operators of one database side by side, through the launcher as an office would run it: the
// same demo company on SQLite and on PostgreSQL gives the same files; four operators' runs at once
// each give what a run of their own alone gives (PostgreSQL: at the same time; SQLite: one after
// the other); bad connect paths and databases fail with a clear error and leave the next run
// working. The PostgreSQL cases need $TARNO_TEST_PG and skip without it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <memory>
#include <vector>

#include "common/PostgresScratch.h"
#include "common/TestSupport.h"
#include "xlsx/Package.h"

namespace tarno::test {
namespace {

struct Outcome {
  int exitCode = -1;
  QString out;
  QString err;
};

QProcess* StartLauncher(const QStringList& arguments, const QProcessEnvironment& environment = {}) {
  auto* process = new QProcess;
  process->setProgram(ProgramPath());
  process->setArguments(arguments);
  if (!environment.isEmpty()) process->setProcessEnvironment(environment);
  process->start();
  return process;
}

Outcome Finish(QProcess* process) {
  process->waitForFinished(300000);
  Outcome outcome{process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2,
                  QString::fromLocal8Bit(process->readAllStandardOutput()),
                  QString::fromLocal8Bit(process->readAllStandardError())};
  delete process;
  return outcome;
}

Outcome RunLauncher(const QStringList& arguments) {
  return Finish(StartLauncher(arguments));
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList kDemoOptions = {"--employees", "8", "--year", "2025", "--seed", "11"};

// One operator's run: who, which months, whether split by cost centre.
struct Operator {
  const char* user;
  const char* from;
  const char* to;
  bool breakdown;
};

// Two user ids, overlapping ranges, one with the breakdown.
const Operator kOperators[] = {
    {"ADMIN", "202501", "202512", false},
    {"ADMIN", "202506", "202512", true},
    {"HRCLERK", "202501", "202506", false},
    {"HRCLERK", "202503", "202509", false},
};

QStringList RunArguments(const QString& database, const Operator& op, const QString& root, int kind = 0,
                         bool csv = true) {
  QStringList arguments = {"run",
                           "--db",
                           database,
                           "--user",
                           op.user,
                           "--year",
                           "2025",
                           "--month",
                           "12",
                           "--from",
                           op.from,
                           "--to",
                           op.to,
                           "--kind",
                           QString::number(kind),
                           "--reports-root",
                           root};
  if (csv) arguments << "--csv";
  if (op.breakdown) arguments << "--cost-centre";
  return arguments;
}

// The one file with the extension among the printed paths.
QString Printed(const Outcome& outcome, const QString& extension) {
  for (const QString& line : outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (line.endsWith(extension, Qt::CaseInsensitive)) return line.trimmed();
  return QString();
}

// Every part of a workbook, by name.
QMap<QString, QByteArray> WorkbookParts(const QString& path) {
  QMap<QString, QByteArray> parts;
  const xlsx::Package package = xlsx::Package::Read(path);
  for (const QString& name : package.PartNames()) parts.insert(name, package.Data(name));
  return parts;
}

class DemoCompanies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_sqlite = ScratchFolder("operators-sqlite") + "/company.db";
    const Outcome made = RunLauncher(QStringList{"demo-db", s_sqlite} + kDemoOptions);
    ASSERT_EQ(made.exitCode, 0) << qPrintable(made.err);
    // The demo company's operators must be the ones the table above uses.
    for (const Operator& op : kOperators)
      ASSERT_TRUE(made.out.contains(QLatin1String(op.user))) << qPrintable(made.out);
    if (TestPostgresServer().isEmpty()) return;
    // Created with a collation that orders texts otherwise than SQLite, where the server has
    // one: the outputs must not depend on it.
    s_postgres = std::make_unique<ScratchPostgresDatabase>("tarno_operators",
                                                           ScratchPostgresDatabase::OtherCollationOptions());
    const Outcome madePg = RunLauncher(QStringList{"demo-db", s_postgres->ConnectPath()} + kDemoOptions);
    ASSERT_EQ(madePg.exitCode, 0) << qPrintable(madePg.err);
  }
  static void TearDownTestSuite() { s_postgres.reset(); }

  static QString Postgres() { return s_postgres ? s_postgres->ConnectPath() : QString(); }

  // The CSV of one run alone, per operator and database.
  static QByteArray SoloCsv(const QString& database, const Operator& op) {
    const QString key = database + op.user + op.from + op.to + (op.breakdown ? "B" : "");
    if (!s_solo.contains(key)) {
      const Outcome solo = RunLauncher(RunArguments(database, op, ScratchFolder("solo")));
      EXPECT_EQ(solo.exitCode, 0) << qPrintable(solo.err);
      s_solo.insert(key, FileBytes(Printed(solo, ".csv")));
    }
    return s_solo.value(key);
  }

  // Four operators at once, each with a reports root of its own; every CSV must equal its solo
  // run's, byte for byte.
  static void FourAtOnce(const QString& database, int round) {
    std::vector<QProcess*> running;
    for (const Operator& op : kOperators)
      running.push_back(StartLauncher(RunArguments(
          database, op, ScratchFolder(QStringLiteral("round-%1-%2").arg(round).arg(running.size())))));
    for (size_t i = 0; i < running.size(); ++i) {
      const Operator& op = kOperators[i];
      const Outcome outcome = Finish(running[i]);
      ASSERT_EQ(outcome.exitCode, 0) << "round " << round << ", operator " << i << ": "
                                     << qPrintable(outcome.err);
      const QByteArray csv = FileBytes(Printed(outcome, ".csv"));
      ASSERT_FALSE(csv.isEmpty()) << qPrintable(outcome.out);
      EXPECT_EQ(csv, SoloCsv(database, op)) << "round " << round << ", operator " << i << " (" << op.user
                                            << " " << op.from << "-" << op.to << ")";
    }
  }

  static inline QString s_sqlite;
  static inline std::unique_ptr<ScratchPostgresDatabase> s_postgres;
  static inline QHash<QString, QByteArray> s_solo;
};

TEST_F(DemoCompanies, TheSameRunGivesTheSameCsvAndWorkbookOnBothDatabases) {
  if (Postgres().isEmpty()) GTEST_SKIP() << test::kNoPostgresServer;
  for (const Operator& op : kOperators) {
    SCOPED_TRACE(QStringLiteral("%1 %2-%3").arg(op.user, op.from, op.to).toStdString());
    EXPECT_EQ(SoloCsv(s_sqlite, op), SoloCsv(Postgres(), op));
    EXPECT_FALSE(SoloCsv(s_sqlite, op).isEmpty());
  }
  // The year's analysis workbook (kind 0) and the departments kind with the breakdown, part by part.
  for (const int kind : {0, 1}) {
    const Operator& op = kOperators[kind == 0 ? 0 : 1];
    const Outcome onFile = RunLauncher(RunArguments(s_sqlite, op, ScratchFolder("book-sqlite"), kind, false));
    const Outcome onServer = RunLauncher(RunArguments(Postgres(), op, ScratchFolder("book-pg"), kind, false));
    ASSERT_EQ(onFile.exitCode, 0) << qPrintable(onFile.err);
    ASSERT_EQ(onServer.exitCode, 0) << qPrintable(onServer.err);
    const QMap<QString, QByteArray> fileParts = WorkbookParts(Printed(onFile, ".xlsx"));
    const QMap<QString, QByteArray> serverParts = WorkbookParts(Printed(onServer, ".xlsx"));
    EXPECT_EQ(fileParts.keys(), serverParts.keys());
    if (kind == 0) {
      // Later months of a pay item without a contribution of their own have no rate: the sum of
      // their rates (column AR) is empty, as SQL sums nothing but empty values, not 0.
      static const QRegularExpression emptyRate(QStringLiteral("<c r=\"AR\\d+\" s=\"\\d+\"/>"));
      EXPECT_TRUE(emptyRate.match(QString::fromUtf8(fileParts.value("xl/worksheets/sheet1.xml"))).hasMatch());
    }
    for (auto part = fileParts.cbegin(); part != fileParts.cend(); ++part) {
      const QByteArray onFileData = part.value();
      const QByteArray onServerData = serverParts.value(part.key());
      EXPECT_EQ(onFileData, onServerData) << "kind " << kind << ", part " << qPrintable(part.key());
    }
  }
}

TEST_F(DemoCompanies, FourOperatorsAtOnceOnPostgresEachGetTheirOwnRun) {
  if (Postgres().isEmpty()) GTEST_SKIP() << test::kNoPostgresServer;
  for (int round = 0; round < 20 && !HasFatalFailure(); ++round) FourAtOnce(Postgres(), round);
}

TEST_F(DemoCompanies, FourOperatorsAtOnceOnSqliteTakeTurnsAndEachGetTheirOwnRun) {
  for (int round = 0; round < 3 && !HasFatalFailure(); ++round) FourAtOnce(s_sqlite, round);
}

TEST_F(DemoCompanies, ASecondRunOnSqliteWaitsForTheFirstAndGivesUpAfterTheTimeOut) {
  // A run in progress holds the database's run turn; another run waits, then ends with a clear
  // error after the time-out, having changed nothing.
  // The turn is the lock file REPORT_RUN.lock beside the database, held here by flock(1).
  const QString lockFile = s_sqlite + ".locks/REPORT_RUN.lock";
  QDir().mkpath(s_sqlite + ".locks");
  QProcess flock;
  flock.setProgram("flock");
  flock.setArguments({"--exclusive", lockFile, "sleep", "4"});
  flock.start();
  ASSERT_TRUE(flock.waitForStarted());
  QThread::msleep(300);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TARNO_RUN_WAIT_SECONDS", "1");
  const Outcome refused =
      Finish(StartLauncher(RunArguments(s_sqlite, kOperators[0], ScratchFolder("refused")), environment));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains("Another operator's report run on the database " + s_sqlite +
                                   " did not finish within 1 s; nothing was changed."))
      << qPrintable(refused.err);
  // The lock folder tells whose run holds the turn.
  EXPECT_TRUE(refused.err.contains(
      QStringLiteral("The run in progress is process %1 (flock) of user ").arg(flock.processId())))
      << qPrintable(refused.err);
  EXPECT_TRUE(refused.out.trimmed().isEmpty()) << qPrintable(refused.out);
  // With the default time-out the run waits for the turn and then gives its own result.
  QProcess* waiting = StartLauncher(RunArguments(s_sqlite, kOperators[2], ScratchFolder("waiting")));
  EXPECT_FALSE(waiting->waitForFinished(1500)) << "the run must wait while the turn is held";
  flock.waitForFinished(10000);
  const Outcome waited = Finish(waiting);
  ASSERT_EQ(waited.exitCode, 0) << qPrintable(waited.err);
  EXPECT_EQ(FileBytes(Printed(waited, ".csv")), SoloCsv(s_sqlite, kOperators[2]));
}

struct BadDatabase {
  const char* what;
  QString path;
  QString expected;  // part of the error text
};

TEST_F(DemoCompanies, BadServerDatabasesFailClearlyAndTheNextRunWorks) {
  if (Postgres().isEmpty()) GTEST_SKIP() << test::kNoPostgresServer;
  ScratchPostgresDatabase empty("tarno_empty");
  ScratchPostgresDatabase::AdminSql("DROP ROLE IF EXISTS tarno_clerk");
  ASSERT_EQ(ScratchPostgresDatabase::AdminSql("CREATE ROLE tarno_clerk LOGIN PASSWORD 'Right-Pw-42'"), "");
  QUrl unreachable(Postgres());
  unreachable.setPort(1);
  const BadDatabase cases[] = {
      {"unreachable server", unreachable.toString(), "The database server 127.0.0.1:1 cannot be reached"},
      {"wrong password", s_postgres->ConnectPathAs("tarno_clerk", "Wrong-Pw-42"),
       "refused the user tarno_clerk: the password is wrong or missing"},
      // Reached with the right password, which the error must not show.
      {"no payroll tables", empty.ConnectPathAs("tarno_clerk", "Right-Pw-42"),
       "Table PAYPARA1 does not exist in the database"},
      {"no such database", QString(Postgres()).replace(s_postgres->Name(), "tarno_missing_db"),
       "has no database tarno_missing_db"},
  };
  for (const BadDatabase& bad : cases) {
    SCOPED_TRACE(bad.what);
    const QString root = ScratchFolder("bad");
    const Outcome outcome = RunLauncher(RunArguments(bad.path, kOperators[0], root));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(bad.expected)) << qPrintable(outcome.err);
    EXPECT_FALSE(outcome.err.contains("-Pw-42")) << "no password is shown: " << qPrintable(outcome.err);
    EXPECT_TRUE(QDir(root).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "nothing is written for a refused run";
  }
  ScratchPostgresDatabase::AdminSql("DROP ROLE IF EXISTS tarno_clerk");
  const Outcome next = RunLauncher(RunArguments(Postgres(), kOperators[0], ScratchFolder("next")));
  ASSERT_EQ(next.exitCode, 0) << qPrintable(next.err);
  EXPECT_EQ(FileBytes(Printed(next, ".csv")), SoloCsv(Postgres(), kOperators[0]));
}

}  // namespace
}  // namespace tarno::test
