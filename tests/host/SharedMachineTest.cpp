// The launcher on a machine that several Unix users share: no password in the process list, a
// shared SQLite file that every user who may write it may lock, no file written through a link
// the run did not make, reports that follow the umask, messages that say what happened, and
// options that refuse numbers out of range. Each case runs the launcher as an operator would.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "common/PostgresScratch.h"
#include "common/TestSupport.h"
#include "host/ArgumentSecrets.h"
#include "run/ReportKinds.h"

namespace tarno::test {
namespace {

struct Outcome {
  int exitCode = -1;
  QString out;
  QByteArray err;  // as written, control characters included
};

Outcome Finish(QProcess& process) {
  process.waitForFinished(120000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardOutput()), process.readAllStandardError()};
}

Outcome RunLauncher(const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(ProgramPath(), arguments);
  return Finish(process);
}

// The launcher as another Unix user (the tests run as root here and in CI).
Outcome RunLauncherAs(const QString& user, const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("runuser"), QStringList{"-u", user, "--", ProgramPath()} + arguments);
  return Finish(process);
}

// Why the launcher cannot run as nobody here, or "" when it can.
QString WhyNotAsNobody() {
  if (::geteuid() != 0) return QStringLiteral("the tests do not run as root, so they cannot become nobody");
  const Outcome version = RunLauncherAs(QStringLiteral("nobody"), {"--version"});
  if (version.exitCode != 0)
    return QStringLiteral("runuser -u nobody cannot run the launcher: ") +
           QString::fromLocal8Bit(version.err);
  return QString();
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned ModeOf(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0777777u;
}

// A folder every user may enter and write (the scratch root is private to root).
QString SharedFolder(const QString& name) {
  static const QString root = [] {
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/tarno-shared-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    ::chmod(made, 0777);
    return QString::fromLocal8Bit(made);
  }();
  const QString path = root + u'/' + name;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  ::chmod(QFile::encodeName(path).constData(), 0777);
  return path;
}

// The demo company of these tests (12 employees, 2025), copied per test.
QString DemoCopy(const QString& folder, const QString& name = QStringLiteral("company.db")) {
  static const QString original = [] {
    const QString path = ScratchFolder(QStringLiteral("shared-machine-demo")) + QStringLiteral("/company.db");
    const Outcome made = RunLauncher({"demo-db", path, "--employees", "12", "--year", "2025", "--seed", "7"});
    EXPECT_EQ(made.exitCode, 0) << made.err.constData();
    return path;
  }();
  const QString copy = folder + u'/' + name;
  QFile::remove(copy);
  EXPECT_TRUE(QFile::copy(original, copy));
  return copy;
}

QStringList RunArguments(const QString& database, const QString& reports, const QStringList& more = {}) {
  return QStringList{"run",  "--db",    database, "--user", "ADMIN",          "--year",
                     "2025", "--month", "3",      "--csv",  "--reports-root", reports} +
         more;
}

// The paths the launcher printed.
QStringList Printed(const Outcome& outcome) {
  return outcome.out.split(u'\n', Qt::SkipEmptyParts);
}

// Runs statements on a SQLite file through a connection of its own.
void Sql(const QString& database, const QStringList& statements) {
  {
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shared-machine-sql"));
    db.setDatabaseName(database);
    ASSERT_TRUE(db.open());
    for (const QString& statement : statements) {
      QSqlQuery query(db);
      ASSERT_TRUE(query.exec(statement))
          << qPrintable(statement) << ": " << qPrintable(query.lastError().text());
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("shared-machine-sql"));
}

// --- Passwords ---------------------------------------------------------------------------------

// The argument memory loses ":PASSWORD" of every postgresql:// path and nothing else.
TEST(SharedMachine, PasswordsAreCutFromConnectPathsOnly) {
  const struct {
    const char* argument;
    const char* shown;
    bool hidden;
  } cases[] = {
      {"postgresql://pwuser:S3cretPW!x@127.0.0.1:55499/k_pw", "postgresql://pwuser@127.0.0.1:55499/k_pw",
       true},
      {"POSTGRES://u:p@h/d?service=x", "POSTGRES://u@h/d?service=x", true},
      {"postgresql://u:a@b@host/db", "postgresql://u@host/db", true},  // an '@' in the password
      {"postgresql://u@host:5432/db", "postgresql://u@host:5432/db", false},
      {"postgresql://host:5432/db", "postgresql://host:5432/db", false},  // a port is no password
      {"postgresql:///db?service=acme", "postgresql:///db?service=acme", false},
      {"/data/user:pw@x.db", "/data/user:pw@x.db", false},
      {"--db", "--db", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    QByteArray memory(c.argument);
    const qsizetype size = memory.size();
    char program[] = "tarnotable";
    char* argv[] = {program, memory.data(), nullptr};
    EXPECT_EQ(host::HidePasswordsInArguments(2, argv), c.hidden ? 1 : 0);
    EXPECT_STREQ(memory.constData(), c.shown);
    EXPECT_EQ(memory.size(), size);
    // What was cut off is zeros, so that nothing of the password stays in the memory.
    for (qsizetype i = qstrlen(c.shown); i < size; ++i) EXPECT_EQ(memory.at(i), '\0') << i;
  }
}

// A server that accepts connections and never answers: the launcher waits in its connect (up to
// its 5 s time-out) with its arguments in the process list.
class SilentServer {
 public:
  SilentServer() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_socket, 4) == 0 &&
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(m_socket); }
  int Port() const { return m_port; }

 private:
  int m_socket = -1;
  int m_port = 0;
};

TEST(SharedMachine, APasswordInTheConnectPathLeavesTheProcessListAtStartUp) {
  SilentServer server;
  ASSERT_GT(server.Port(), 0);
  const QString path = QStringLiteral("postgresql://pwuser:S3cretPW!x@127.0.0.1:%1/k_pw").arg(server.Port());
  QProcess process;
  process.start(ProgramPath(), RunArguments(path, ScratchFolder(QStringLiteral("pw-reports"))));
  ASSERT_TRUE(process.waitForStarted());
  const QString cmdline = QStringLiteral("/proc/%1/cmdline").arg(process.processId());
  QByteArray shown;
  QElapsedTimer waited;
  waited.start();
  // From the start-up on, the process list shows the path without the password.
  while (waited.elapsed() < 4000) {
    shown = FileBytes(cmdline);
    if (shown.contains("postgresql://pwuser@127.0.0.1")) break;
    QThread::msleep(20);
  }
  EXPECT_EQ(process.state(), QProcess::Running) << "the launcher is still connecting";
  EXPECT_TRUE(shown.contains("postgresql://pwuser@127.0.0.1")) << shown.replace('\0', ' ').constData();
  EXPECT_FALSE(shown.contains("S3cretPW")) << shown.replace('\0', ' ').constData();
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  const Outcome outcome = Finish(process);
  EXPECT_EQ(outcome.err.count("was visible to every user of this machine in the process list"), 1)
      << outcome.err.constData();
  EXPECT_FALSE(outcome.err.contains("S3cretPW")) << outcome.err.constData();
}

// Where a PostgreSQL user keeps the password instead: each is honoured (the test server asks every
// user but its superuser for one). Reaching the empty database's missing payroll tables shows that
// the server let the user in.
TEST(SharedMachine, PasswordsComeFromTheUsualPlacesOfPostgresUsers) {
  if (TestPostgresServer().isEmpty()) GTEST_SKIP() << "TARNO_TEST_PG is not set";
  ScratchPostgresDatabase database(QStringLiteral("tarno_pw"));
  ScratchPostgresDatabase::AdminSql(QStringLiteral("DROP ROLE IF EXISTS tarno_pwuser"));
  ASSERT_EQ(ScratchPostgresDatabase::AdminSql(
                QStringLiteral("CREATE ROLE tarno_pwuser LOGIN PASSWORD 'S3cretPW!x'")),
            "");
  const QUrl server(TestPostgresServer());
  const QString host = server.host();
  const QString port = QString::number(server.port(5432));
  const QString withoutPassword =
      QStringLiteral("postgresql://tarno_pwuser@%1:%2/%3").arg(host, port, database.Name());
  const QString folder = ScratchFolder(QStringLiteral("pg-secrets"));
  const auto writePrivate = [&](const QString& name, const QByteArray& text) {
    const QString path = folder + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);  // libpq ignores a password file others may read
    return path;
  };
  const QByteArray passLine =
      QStringLiteral("%1:%2:%3:tarno_pwuser:S3cretPW!x\n").arg(host, port, database.Name()).toUtf8();
  const QString passFile = writePrivate(QStringLiteral("passwords"), passLine);
  QDir().mkpath(folder + QStringLiteral("/home"));
  writePrivate(QStringLiteral("home/.pgpass"), passLine);
  const QString serviceFile = writePrivate(
      QStringLiteral("pg_service.conf"),
      QStringLiteral("[payroll]\nhost=%1\nport=%2\ndbname=%3\nuser=tarno_pwuser\npassword=S3cretPW!x\n")
          .arg(host, port, database.Name())
          .toUtf8());
  struct Case {
    const char* what;
    QString path;
    QStringList environment;
    bool admitted;
  };
  const Case cases[] = {
      {"no password anywhere", withoutPassword, {}, false},
      {"PGPASSWORD", withoutPassword, {"PGPASSWORD=S3cretPW!x"}, true},
      {"PGPASSFILE", withoutPassword, {"PGPASSFILE=" + passFile}, true},
      {"~/.pgpass", withoutPassword, {"HOME=" + folder + "/home"}, true},
      {"PGSERVICE", "postgresql://", {"PGSERVICEFILE=" + serviceFile, "PGSERVICE=payroll"}, true},
      {"?service=", "postgresql:///?service=payroll", {"PGSERVICEFILE=" + serviceFile}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
      if (name.startsWith(QLatin1String("PG"))) environment.remove(name);
    environment.insert(QStringLiteral("HOME"), folder);  // no .pgpass there
    for (const QString& setting : c.environment)
      environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    const Outcome outcome =
        RunLauncher(RunArguments(c.path, ScratchFolder(QStringLiteral("pg-reports"))), environment);
    EXPECT_EQ(outcome.exitCode, 1);
    const QString err = QString::fromUtf8(outcome.err);
    if (c.admitted) {
      EXPECT_TRUE(err.contains("Table PAYPARA1 does not exist")) << qPrintable(err);
    } else {
      EXPECT_TRUE(err.contains("refused the user tarno_pwuser: the password is wrong or missing"))
          << qPrintable(err);
      EXPECT_TRUE(err.contains("~/.pgpass")) << "the refusal says where a password goes: " << qPrintable(err);
    }
    EXPECT_FALSE(err.contains("process list")) << "no password was in the arguments";
  }
  ScratchPostgresDatabase::AdminSql(QStringLiteral("DROP ROLE IF EXISTS tarno_pwuser"));
}

// --- A shared SQLite file ------------------------------------------------------------------------

// x.db of mode 666 in a folder of mode 777: after root's run made the lock folder, nobody's run
// locks the tables too; the folder and its files follow the database's permissions and group.
TEST(SharedMachine, EveryUserWhoMayWriteTheDatabaseMayLockIt) {
  const QString why = WhyNotAsNobody();
  if (!why.isEmpty()) GTEST_SKIP() << qPrintable(why);
  const QString folder = SharedFolder(QStringLiteral("shared-db"));
  const QString database = DemoCopy(folder, QStringLiteral("x.db"));
  ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), 0666), 0);
  const Outcome first = RunLauncher(RunArguments(database, SharedFolder(QStringLiteral("reports-root"))));
  ASSERT_EQ(first.exitCode, 0) << first.err.constData();
  const QString locks = database + QStringLiteral(".locks");
  EXPECT_EQ(ModeOf(locks), 0777u);
  const QStringList lockFiles = QDir(locks).entryList(QDir::Files);
  ASSERT_FALSE(lockFiles.isEmpty());
  for (const QString& name : lockFiles) EXPECT_EQ(ModeOf(locks + u'/' + name), 0666u) << qPrintable(name);

  const Outcome second = RunLauncherAs(
      QStringLiteral("nobody"), RunArguments(database, SharedFolder(QStringLiteral("reports-nobody"))));
  EXPECT_EQ(second.exitCode, 0) << second.err.constData();
  EXPECT_FALSE(second.err.contains("Permission denied")) << second.err.constData();
  EXPECT_EQ(Printed(second).size(), 1) << qPrintable(second.out);

  // A database only its owner and group may write: so are its locks.
  const QString groupDatabase = DemoCopy(folder, QStringLiteral("group.db"));
  ASSERT_EQ(::chmod(QFile::encodeName(groupDatabase).constData(), 0660), 0);
  ASSERT_EQ(RunLauncher(RunArguments(groupDatabase, SharedFolder(QStringLiteral("reports-group")))).exitCode,
            0);
  EXPECT_EQ(ModeOf(groupDatabase + QStringLiteral(".locks")), 0770u);
  for (const QString& name : QDir(groupDatabase + QStringLiteral(".locks")).entryList(QDir::Files))
    EXPECT_EQ(ModeOf(groupDatabase + QStringLiteral(".locks/") + name), 0660u) << qPrintable(name);
}

// --- Symbolic links --------------------------------------------------------------------------------

// Links planted under the names of the run's lock files, of the database's lock folder and of the
// company folder: each run is refused with a sentence that names the link, and nothing is created
// where a link points.
TEST(SharedMachine, NoFileIsCreatedThroughALinkTheRunDidNotMake) {
  const QString folder = SharedFolder(QStringLiteral("links"));
  const QString victim = SharedFolder(QStringLiteral("victim"));
  // A normal run first, for the names of the lock files and of the company folder.
  const QString normalRoot = folder + QStringLiteral("/normal");
  const QString normalDatabase = DemoCopy(folder, QStringLiteral("normal.db"));
  const Outcome normal = RunLauncher(RunArguments(normalDatabase, normalRoot));
  ASSERT_EQ(normal.exitCode, 0) << normal.err.constData();
  const QString company = QFileInfo(QFileInfo(Printed(normal).value(0)).absolutePath()).dir().dirName();
  const QStringList lockNames = QDir(normalDatabase + QStringLiteral(".locks")).entryList(QDir::Files);
  ASSERT_FALSE(lockNames.isEmpty());

  struct Case {
    const char* what;
    std::function<QStringList(const QString& database, const QString& root)>
        plant;  // the run's extra options
    QString expected;
  };
  const Case cases[] = {
      {"the working template's lock file",
       [&](const QString&, const QString& root) {
         QDir().mkpath(root);
         QFile::link(victim + QStringLiteral("/x"), root + QStringLiteral("/Variance.xlsx.lock"));
         return QStringList{"--kind", "8"};
       },
       "Variance.xlsx.lock is a symbolic link; it is refused"},
      {"a table's lock file",
       [&](const QString& database, const QString&) {
         QDir().mkpath(database + QStringLiteral(".locks"));
         for (const QString& name : lockNames)
           QFile::link(victim + u'/' + name, database + QStringLiteral(".locks/") + name);
         return QStringList{};
       },
       ".lock of table"},
      {"the lock folder",
       [&](const QString& database, const QString&) {
         QFile::link(victim, database + QStringLiteral(".locks"));
         return QStringList{};
       },
       ".locks for table"},
      {"the company folder",
       [&](const QString&, const QString& root) {
         QDir().mkpath(root);
         QFile::link(victim, root + u'/' + company);
         return QStringList{};
       },
       "is a symbolic link (to '" + victim + "'); it is refused"},
      {"the report folder",
       [&](const QString&, const QString& root) {
         QDir().mkpath(root + u'/' + company);
         QFile::link(victim, root + u'/' + company + QStringLiteral("/0"));
         return QStringList{};
       },
       "is a symbolic link (to '" + victim + "'); it is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString database = DemoCopy(folder);
    QDir(database + QStringLiteral(".locks")).removeRecursively();
    QFile::remove(database + QStringLiteral(".locks"));
    const QString root = folder + QStringLiteral("/R");
    QDir(root).removeRecursively();
    const QStringList extra = c.plant(database, root);
    const Outcome outcome = RunLauncher(RunArguments(database, root, extra));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(outcome.err).contains(c.expected)) << outcome.err.constData();
    EXPECT_TRUE(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << qPrintable(
               QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' '));
  }

  // A reports root that is itself a link is the operator's choice, and is used.
  const QString linkedRoot = folder + QStringLiteral("/linked-root");
  const QString realRoot = SharedFolder(QStringLiteral("real-root"));
  ASSERT_TRUE(QFile::link(realRoot, linkedRoot));
  const Outcome viaLink = RunLauncher(RunArguments(DemoCopy(folder), linkedRoot));
  EXPECT_EQ(viaLink.exitCode, 0) << viaLink.err.constData();
  EXPECT_TRUE(QFileInfo::exists(realRoot + u'/' + company + QStringLiteral("/0")));
}

// --- Modes of the reports --------------------------------------------------------------------------

TEST(SharedMachine, ReportsFollowTheUmaskAndAReplacedReportKeepsItsMode) {
  const QString folder = ScratchFolder(QStringLiteral("umask"));
  const QString database = DemoCopy(folder);
  const QString root = folder + QStringLiteral("/R");
  const auto runWithUmask = [&](mode_t mask) {
    const mode_t old = ::umask(mask);
    const Outcome outcome = RunLauncher(RunArguments(database, root));
    ::umask(old);
    return outcome;
  };
  const Outcome first = runWithUmask(077);
  ASSERT_EQ(first.exitCode, 0) << first.err.constData();
  const QString report = Printed(first).value(0);
  EXPECT_EQ(ModeOf(report), 0600u);
  EXPECT_EQ(ModeOf(QFileInfo(report).absolutePath()), 0700u);
  EXPECT_EQ(ModeOf(QFileInfo(QFileInfo(report).absolutePath()).absolutePath()), 0700u);
  // Replaced: its own mode stays, whatever the umask of the run.
  ::chmod(QFile::encodeName(report).constData(), 0640);
  ASSERT_EQ(runWithUmask(022).exitCode, 0);
  EXPECT_EQ(ModeOf(report), 0640u);
  // A link in the report's place: replaced by a new report; its target keeps mode and content.
  const QString other = folder + QStringLiteral("/other.txt");
  QFile file(other);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("someone else's");
  file.close();
  ::chmod(QFile::encodeName(other).constData(), 0604);
  QFile::remove(report);
  ASSERT_TRUE(QFile::link(other, report));
  ASSERT_EQ(runWithUmask(027).exitCode, 0);
  EXPECT_FALSE(QFileInfo(report).isSymLink());
  EXPECT_EQ(ModeOf(report), 0640u);
  EXPECT_EQ(ModeOf(other), 0604u);
  EXPECT_EQ(FileBytes(other), "someone else's");
}

// --- Messages --------------------------------------------------------------------------------------

// --csv onto a full disk names the cause and the file (a tmpfs of a few KiB; mounting needs root).
TEST(SharedMachine, ACsvOntoAFullDiskSaysSo) {
  const QString root = ScratchFolder(QStringLiteral("full"));
  QProcess mount;
  mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=8k", "tmpfs", root});
  if (!mount.waitForFinished() || mount.exitCode() != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): "
                 << mount.readAllStandardError().trimmed().constData();
  const Outcome outcome = RunLauncher(RunArguments(DemoCopy(ScratchFolder(QStringLiteral("full-db"))), root,
                                                   {"--from", "202501", "--to", "202512"}));
  QProcess::execute(QStringLiteral("umount"), {root});
  EXPECT_EQ(outcome.exitCode, 1);
  const QString err = QString::fromUtf8(outcome.err);
  EXPECT_TRUE(err.contains("Payroll Analysis Report.csv")) << qPrintable(err);
  EXPECT_TRUE(err.contains("is full (No space left on device)")) << qPrintable(err);
  EXPECT_FALSE(err.contains("Unknown error")) << qPrintable(err);
}

// A database held by another writer's BEGIN EXCLUSIVE: busy, held by this test's process, and
// given up after the busy time-out; not "damaged".
TEST(SharedMachine, ABusyDatabaseIsNamedBusyWithItsHolder) {
  const QString database = DemoCopy(ScratchFolder(QStringLiteral("busy")));
  QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busy-holder"));
  holder.setDatabaseName(database);
  ASSERT_TRUE(holder.open());
  {
    QSqlQuery exclusive(holder);
    ASSERT_TRUE(exclusive.exec(QStringLiteral("BEGIN EXCLUSIVE")));
  }
  const Outcome outcome = RunLauncher(RunArguments(database, ScratchFolder(QStringLiteral("busy-reports"))));
  {
    QSqlQuery end(holder);
    end.exec(QStringLiteral("ROLLBACK"));
  }
  holder.close();
  holder = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("busy-holder"));
  EXPECT_EQ(outcome.exitCode, 1);
  const QString err = QString::fromUtf8(outcome.err);
  EXPECT_TRUE(err.contains(
      QStringLiteral("The database %1 is busy: it is held by process %2 (").arg(database).arg(::getpid())))
      << qPrintable(err);
  EXPECT_TRUE(err.contains("this run gave up after waiting 10 s for it")) << qPrintable(err);
  EXPECT_FALSE(err.contains("damaged")) << qPrintable(err);
}

// Values the extraction cannot use are named with table, column, employee and period; a binary
// value by its size; control characters of the database never reach the terminal.
TEST(SharedMachine, BadValuesAreNamedWhereTheyAreAndPrintedSafely) {
  const struct {
    const char* what;
    const char* value;  // SQL for the new BASIC of one pay run of March
    QString expected;
    QString problem;
  } cases[] = {
      {"too large", "9e18", "holds '9000000000000000000' for employee ",
       "which is too large for an amount (at most 461168601842738)"},
      {"binary", "x'00414243'", "holds '<4 bytes of binary data>' for employee ", "which is not a number"},
      {"control characters", "'12' || char(27) || '[2J' || char(7)", "holds '12\\x1B[2J\\x07' for employee ",
       "which is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString database = DemoCopy(ScratchFolder(QStringLiteral("values")));
    Sql(database, {QStringLiteral("UPDATE P_HTRX SET BASIC=%1 WHERE rowid=(SELECT MIN(rowid) FROM P_HTRX "
                                  "WHERE PERIOD='202503')")
                       .arg(QLatin1String(c.value))});
    const Outcome outcome =
        RunLauncher(RunArguments(database, ScratchFolder(QStringLiteral("values-reports"))));
    EXPECT_EQ(outcome.exitCode, 1);
    const QString err = QString::fromUtf8(outcome.err);
    EXPECT_TRUE(err.contains("Column BASIC of table P_HTRX " + c.expected)) << qPrintable(err);
    EXPECT_TRUE(err.contains(" in period 202503, " + c.problem)) << qPrintable(err);
    for (const char control : {'\x1b', '\x07', '\0'})
      EXPECT_FALSE(outcome.err.contains(control)) << int(control);
  }
  // The largest amount is still taken.
  const QString database = DemoCopy(ScratchFolder(QStringLiteral("values")));
  Sql(database, {QStringLiteral("UPDATE P_HTRX SET BASIC=461168601842738 WHERE rowid=(SELECT MIN(rowid) FROM "
                                "P_HTRX WHERE PERIOD='202503')")});
  const Outcome largest =
      RunLauncher(RunArguments(database, ScratchFolder(QStringLiteral("values-reports"))));
  EXPECT_EQ(largest.exitCode, 0) << largest.err.constData();
}

// --- Bounded options -----------------------------------------------------------------------------

TEST(SharedMachine, NumbersOutOfRangeAreUsageErrors) {
  const QString database = DemoCopy(ScratchFolder(QStringLiteral("bounds")));
  const QString root = ScratchFolder(QStringLiteral("bounds-reports"));
  const QString kinds = QStringLiteral("--kind takes a report kind from 0 to %1").arg(kLastReportKind);
  const struct {
    QStringList options;
    QString expected;
  } cases[] = {
      {{"--kind", "9999999999"}, kinds + ", not '9999999999'."},
      {{"--kind", "4294967296"}, kinds + ", not '4294967296'."},
      {{"--kind", "-1"}, kinds + ", not '-1'."},
      {{"--kind", "99999999999999999999999"}, kinds},
      {{"--folder", "99999999999"}, "--folder '99999999999' is out of range."},
      {{"--from", "000101", "--to", "999912"}, "is outside the years 1900 to 2199 a report covers"},
      {{"--from", "189912", "--to", "190001"}, "the period 189912 is outside the years 1900 to 2199"},
      {{"--from", "219912", "--to", "220001"}, "the period 220001 is outside the years 1900 to 2199"},
      {{"--from", "201501", "--to", "202501"},
       "has 121 months, more than the 120 (10 years) a report covers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.options.join(' ')));
    const Outcome outcome = RunLauncher(RunArguments(database, root, c.options));
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(QString::fromUtf8(outcome.err).contains(c.expected)) << outcome.err.constData();
  }
  for (const QString& year : {QStringLiteral("1899"), QStringLiteral("2200")}) {
    QStringList arguments = RunArguments(database, root);
    arguments[arguments.indexOf("--year") + 1] = year;
    const Outcome outcome = RunLauncher(arguments);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains("--year takes a year from 1900 to 2199, not '" + year.toUtf8() + "'."))
        << outcome.err.constData();
  }
  // The longest range is taken.
  const Outcome longest = RunLauncher(RunArguments(database, root, {"--from", "201504", "--to", "202503"}));
  EXPECT_EQ(longest.exitCode, 0) << longest.err.constData();
  EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1);
}

}  // namespace
}  // namespace tarno::test
