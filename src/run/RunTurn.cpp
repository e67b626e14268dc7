// Private report tables and their sharing; the run turn of engines without them.
#include "run/RunTurn.h"

#include <QElapsedTimer>
#include <QThread>

#include "base/Errors.h"
#include "base/FileLockHolders.h"
#include "context/UserInterface.h"

namespace tarno {

namespace {

// The lock that stands for "a report run is in progress on this database".
const QString kRunTurn = QStringLiteral("REPORT_RUN");

// A report table that a session may copy privately, and whether the private copy starts with the
// shared table's rows.
struct PrivateTable {
  const char* name;
  bool withRows;  // RPTRX starts empty in every session; the others keep what other runs left
};
constexpr PrivateTable kPrivateTables[] = {
    {"RPTRX", false}, {"RP_HTRX", true}, {"P_HIST1", true}, {"EXCELMAP", true}};

}  // namespace

bool UsesPrivateReportTables(const db::Connection& connection) {
  return connection.Engine().HasPrivateTables();
}

void MakeReportTablesPrivate(db::Connection& connection) {
  if (!UsesPrivateReportTables(connection)) return;
  for (const PrivateTable& table : kPrivateTables) {
    const QString name = QLatin1String(table.name);
    // A table already private, or one this database lacks, is skipped, so a second call changes
    // nothing.
    if (!connection.IsPrivateTable(name) && connection.HasTable(name))
      connection.MakeTablePrivate(name, table.withRows);
  }
}

void ShareReportRows(db::Connection& connection, const QString& periodFrom, const QString& periodTo,
                     const QString& userId, bool mappedKind) {
  if (!UsesPrivateReportTables(connection)) return;
  // Only tables that are private in this session get a scope; a table still shared has nothing to
  // publish.
  QList<db::Connection::PublishScope> scopes;
  const auto add = [&](const char* table, const QString& condition, const QVariantList& parameters) {
    if (connection.IsPrivateTable(QLatin1String(table)))
      scopes.append({QLatin1String(table), condition, parameters});
  };
  // RPTRX is shared whole on every run; the other three only for mapped kinds, with RP_HTRX
  // limited to the range's periods and P_HIST1 to the operator's rows.
  add("RPTRX", QString(), {});
  if (mappedKind) {
    add("RP_HTRX", QStringLiteral("PERIOD>=? AND PERIOD<=?"), {periodFrom, periodTo});
    add("P_HIST1", QStringLiteral("USERID=?"), {userId});
    add("EXCELMAP", QString(), {});
  }
  // Every scope goes in one call.
  connection.PublishPrivateRows(scopes);
}

int RunWaitSeconds() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("TARNO_RUN_WAIT_SECONDS", &ok);
  // A value that is not a number or is negative falls back to 600; "abc" gives 600, while "0"
  // fails at the first refusal.
  return ok && seconds >= 0 ? seconds : 600;
}

void AwaitRunTurn(db::Connection& connection, db::TableLock& lock) {
  const int limit = RunWaitSeconds();
  QElapsedTimer waited;
  waited.start();
  bool shown = false;
  for (;;) {
    try {
      lock.Acquire(connection, kRunTurn, true);
      break;
    } catch (const db::TableInUseError&) {
      // The waiting text is shown once, at the first refusal, not on each retry.
      if (!shown) {
        ShowProgress(
            0, QStringLiteral("Waiting for another operator's report run on this database to finish..."));
        shown = true;
      }
      // The limit is in seconds and the timer in milliseconds: 600 s becomes 600000 ms.
      if (waited.elapsed() >= qint64(limit) * 1000) {
        CloseProgress();
        // The lock folder tells whose run it is, where the system lists the lock's holder.
        const QString turnFile = connection.LockDirectory().isEmpty()
                                     ? QString()
                                     : connection.LockDirectory() + u'/' + kRunTurn + QStringLiteral(".lock");
        // With no lock directory there are no holders, and the message ends without naming the run
        // in progress.
        const QStringList holders = turnFile.isEmpty() ? QStringList() : files::LockHolders(turnFile);
        throw DatabaseError(
            QStringLiteral("Another operator's report run on the database %1 did not finish "
                           "within %2 s; nothing was changed. Try again when it has finished.%3")
                .arg(connection.ShownConnectPath())
                .arg(limit)
                .arg(holders.isEmpty() ? QString()
                                       : QStringLiteral(" The run in progress is %1.")
                                             .arg(holders.join(QStringLiteral(", ")))));
      }
      // StepProgress returning false is taken as the operator stopping the wait; the progress
      // closes before the throw.
      if (!StepProgress()) {
        CloseProgress();
        throw Error(
            QStringLiteral("The report run was stopped while it waited for another operator's run to "
                           "finish; nothing was changed."));
      }
      // Retries every 100 ms, so the default limit allows about 6000 attempts.
      QThread::msleep(100);
    }
  }
  // The progress is closed only when it was opened by a refusal.
  if (shown) CloseProgress();
}

}  // namespace tarno
