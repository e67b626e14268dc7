// Creating the demo company file: written beside its final name ("<file>.partial") in one
// transaction and renamed when complete, so a failure never leaves a half-written company under
// the requested name. Summarizing reads counts and totals back from any company file.
#include "demo/DemoCompany.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include "base/Errors.h"
#include "db/Connection.h"
#include "demo/DemoCompanyWriter.h"
#include "schema/TableDescriptions.h"

namespace tarno::demo {

namespace {

// Removes a file and the folder named after it with ".locks" appended; both calls ignore failure,
// so cleaning up a file that was never made is harmless.
void RemoveFileAndLocks(const QString& file) {
  QFile::remove(file);
  QDir(file + QStringLiteral(".locks")).removeRecursively();
}

// Passes the text through StatementText before running it and returns the query positioned before
// its first row; a failure throws DatabaseError quoting the sql as the caller gave it together
// with the driver's error text.
QSqlQuery Run(db::Connection& connection, const QString& sql) {
  QSqlQuery query(connection.Database());
  query.setForwardOnly(true);
  if (!query.exec(connection.StatementText(sql)))
    throw DatabaseError(QStringLiteral("The company %1 cannot be summarized: \"%2\" failed: %3.")
                            .arg(connection.ShownConnectPath(), sql, query.lastError().text()));
  return query;
}

// Gives the first column of the first row, or a null QVariant when no row comes back; callers
// convert that null with toInt or toString, so an empty result reads as 0 or an empty string.
QVariant Single(db::Connection& connection, const QString& sql) {
  QSqlQuery query = Run(connection, sql);
  return query.next() ? query.value(0) : QVariant();
}

// Fixed notation with exactly two decimals, so 1234.5 prints as "1234.50" and never in exponent
// form.
QString Amount(const Currency& value) {
  // Two decimals: the stored figures are whole cents.
  return QString::number(value.ToDouble(), 'f', 2);
}

}  // namespace

namespace {

// A server database: the demo company goes in only when none of the payroll tables is there, in
// one transaction, so that a failure leaves the database as empty as it was.
void WriteIntoServerDatabase(const QString& path, const DemoOptions& options) {
  db::Connection connection;
  connection.SetConnectPath(path);
  connection.SetConnected(true);
  // A single payroll table already present refuses the whole write, and the check runs before the
  // transaction opens, so nothing is created in that database.
  for (const schema::TableDescription& table : schema::AllTables())
    if (connection.HasTable(table.name))
      throw Error(QStringLiteral("The database %1 already holds the payroll table %2; the demo company is "
                                 "written only into a database without payroll tables.")
                      .arg(db::DisplayedConnectPath(path), table.name));
  // Commit is the last step, so an exception from table creation or from the writer leaves the
  // scope without reaching it.
  db::TransactionScope transaction(connection);
  schema::CreateAllTables(connection, kDemoTablePassword);
  WriteDemoCompany(connection, options);
  transaction.Commit();
}

}  // namespace

DemoSummary CreateDemoCompany(const QString& sqliteFile, const DemoOptions& options) {
  // Both option checks come before any file or database is touched; the bounds are inclusive, so 1
  // and 100000 employees pass while 0 or 100001 throw.
  if (options.employees < 1 || options.employees > 100000)
    throw Error(QStringLiteral("The demo company needs 1 to 100,000 employees; %1 was asked for.")
                    .arg(options.employees));
  if (options.year < 2000 || options.year > 2099)
    throw Error(
        QStringLiteral("The demo company's payroll year must lie from 2000 to 2099; %1 was asked for.")
            .arg(options.year));
  // A path that is not a file database is treated as a server connect path: no partial file or
  // rename is used there, and the existing-table check in WriteIntoServerDatabase stands in for
  // the existence test below.
  if (!db::IsFileDatabasePath(sqliteFile)) {
    WriteIntoServerDatabase(sqliteFile, options);
    return SummarizeDemoCompany(sqliteFile);
  }
  const QFileInfo target(sqliteFile);
  if (target.exists())
    throw Error(QStringLiteral("The file %1 already exists; the demo company is written only to a new file.")
                    .arg(sqliteFile));
  if (!target.absoluteDir().exists())
    throw Error(
        QStringLiteral("The folder %1 for the demo company does not exist.").arg(target.absolutePath()));

  // For "company.db" the work goes into "company.db.partial" in the same folder, so the final
  // rename stays within one directory.
  const QString partial = target.absoluteFilePath() + QStringLiteral(".partial");
  // Leftovers of an earlier failed run are removed first, so the new company never starts from an
  // old partial file or its locks folder.
  RemoveFileAndLocks(partial);
  {
    // An empty file is created and closed before the connection opens it, so a folder that cannot
    // be written fails here with the file system's own reason.
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly))
      throw Error(
          QStringLiteral("The demo company file %1 cannot be created: %2.").arg(partial, file.errorString()));
  }
  try {
    db::Connection connection;
    connection.SetConnectPath(partial);
    connection.SetConnected(true);
    {
      db::TransactionScope transaction(connection);
      schema::CreateAllTables(connection, kDemoTablePassword);
      WriteDemoCompany(connection, options);
      transaction.Commit();
    }
    // Disconnecting happens inside the try, so a failure while closing the connection also removes
    // the partial file.
    connection.SetConnected(false);
  } catch (...) {
    RemoveFileAndLocks(partial);
    throw;
  }
  // The locks folder belongs to the ".partial" name; it is removed now because after the rename
  // nothing would refer to that name again.
  QDir(partial + QStringLiteral(".locks")).removeRecursively();
  // QFile::rename does not overwrite an existing file, so a target that appeared during the write
  // makes this fail and the partial file is discarded.
  if (!QFile::rename(partial, target.absoluteFilePath())) {
    RemoveFileAndLocks(partial);
    throw Error(QStringLiteral("The demo company could not be moved into place as %1.").arg(sqliteFile));
  }
  // The finished file is reopened under its final name, so the summary reports the path that was
  // asked for.
  return SummarizeDemoCompany(sqliteFile);
}

DemoSummary SummarizeDemoCompany(const QString& sqliteFile) {
  DemoSummary s;
  s.file = sqliteFile;
  s.shownFile = db::DisplayedConnectPath(sqliteFile);
  db::Connection connection;
  connection.SetConnectPath(sqliteFile);
  connection.SetConnected(true);

  // Only tables that exist get an entry in rows; DescribeDemo reads missing entries through
  // QMap::value and shows them as 0.
  for (const schema::TableDescription& table : schema::AllTables())
    if (connection.HasTable(table.name))
      s.rows.insert(
          table.name,
          Single(connection, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table.name)).toLongLong());

  {
    // Rows are ordered newest year first and only the first is read; both values are trimmed, so
    // padded text still parses, and a non-numeric year becomes 0 through toInt.
    QSqlQuery para = Run(connection, "SELECT \"YEAR\", COMPANY FROM PAYPARA1 ORDER BY \"YEAR\" DESC");
    if (para.next()) {
      s.year = para.value(0).toString().trimmed().toInt();
      s.company = para.value(1).toString().trimmed();
    }
  }
  s.employees = Single(connection, "SELECT COUNT(*) FROM EMPLOYEE").toInt();
  s.workPermits = Single(connection, "SELECT COUNT(*) FROM EMPLOYEE WHERE CATEGORY_CODE = 'WP'").toInt();
  // Relies on s.year being read above; dates are compared as ISO text, so for 2025 a hire on
  // "2025-03-14" counts while "2024-12-31" does not.
  s.joiners =
      Single(connection,
             QStringLiteral("SELECT COUNT(*) FROM EMPLOYEE WHERE HIRED_DATE >= '%1-01-01'").arg(s.year))
          .toInt();
  // The writer stores a missing termination date as NULL rather than empty text, which is what
  // makes this count only real leavers.
  s.leavers = Single(connection, "SELECT COUNT(*) FROM EMPLOYEE WHERE TERMINATION_DATE IS NOT NULL").toInt();
  // DISTINCT counts an employee once however many cost centres or periods their split spans.
  s.costCentreSplits = Single(connection, "SELECT COUNT(DISTINCT EMPCODE) FROM COSTCTR").toInt();
  {
    QSqlQuery users = Run(connection, "SELECT DISTINCT USERID FROM EMPSERV ORDER BY USERID");
    while (users.next()) s.users.append(users.value(0).toString().trimmed());
  }
  // Periods are CCYYMM text, so text order is date order; with no pay runs both come back null and
  // end up as empty strings.
  s.firstPeriod = Single(connection, "SELECT MIN(PERIOD) FROM P_HTRX").toString();
  s.lastPeriod = Single(connection, "SELECT MAX(PERIOD) FROM P_HTRX").toString();
  // Row by row into fixed point, so the totals are exact whatever the database's sum does.
  QSqlQuery runs = Run(connection, "SELECT GROSS_WAGE, NETT_WAGE, CPFEMPEE, CPFEMPER, SDF, FWL FROM P_HTRX");
  while (runs.next()) {
    s.gross += Currency::FromDouble(runs.value(0).toDouble());
    s.nett += Currency::FromDouble(runs.value(1).toDouble());
    s.cpfEmployee += Currency::FromDouble(runs.value(2).toDouble());
    s.cpfEmployer += Currency::FromDouble(runs.value(3).toDouble());
    s.sdl += Currency::FromDouble(runs.value(4).toDouble());
    s.fwl += Currency::FromDouble(runs.value(5).toDouble());
  }
  return s;
}

QString DemoCompanyFile(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("company.db"));
}

DemoSummary EnsureDemoCompany(const QString& folder, bool* created) {
  // mkpath also succeeds when the folder already exists, so only a folder that cannot be created
  // throws here.
  if (!QDir().mkpath(folder))
    throw Error(QStringLiteral("The demo folder %1 cannot be created.").arg(folder));
  const QString file = DemoCompanyFile(folder);
  const bool missing = !QFileInfo::exists(file);
  // The flag is set before CreateDemoCompany runs, so if creation throws a caller's flag already
  // reads true.
  if (created) *created = missing;
  return missing ? CreateDemoCompany(file, DemoOptions()) : SummarizeDemoCompany(file);
}

DemoSummary EnsureDemoCompanyIn(const QString& connectPath, bool* created) {
  // Only the folder of a file path is used: a path ending in other.db still leads to company.db
  // beside it.
  if (db::IsFileDatabasePath(connectPath))
    return EnsureDemoCompany(QFileInfo(connectPath).absolutePath(), created);
  bool missing = true;
  {
    db::Connection connection;
    connection.SetConnectPath(connectPath);
    connection.SetConnected(true);
    // Presence is judged by PAYPARA1 alone, and this connection closes at the end of the block
    // before CreateDemoCompany opens its own.
    missing = !connection.HasTable(QStringLiteral("PAYPARA1"));
  }
  if (created) *created = missing;
  return missing ? CreateDemoCompany(connectPath, DemoOptions()) : SummarizeDemoCompany(connectPath);
}

QString DescribeDemo(const DemoSummary& s) {
  // Counts are formatted in the C locale, so the text does not depend on the machine's locale
  // settings.
  const auto rows = [&](const char* table) { return QLocale::c().toString(s.rows.value(table)); };
  QString text;
  text += QStringLiteral("Demo company: %1\n").arg(s.company);
  // A summary without a shown path falls back to the raw connect path.
  text += QStringLiteral("Database: %1\n").arg(s.shownFile.isEmpty() ? s.file : s.shownFile);
  text += QStringLiteral("Payroll year %1, pay runs from period %2 to %3\n")
              .arg(s.year)
              .arg(s.firstPeriod, s.lastPeriod);
  // Each arg call fills the lowest remaining placeholder, so s.year is passed again for %4 in the
  // middle of the chain.
  text += QStringLiteral(
              "Employees: %1 (%2 on work permits, %3 joined in %4, %5 left, %6 split across cost centres)\n")
              .arg(s.employees)
              .arg(s.workPermits)
              .arg(s.joiners)
              .arg(s.year)
              .arg(s.leavers)
              .arg(s.costCentreSplits);
  text += QStringLiteral("Host users: %1\n").arg(s.users.join(QStringLiteral(", ")));
  // Nine strings in one arg call fill %1 to %9 in the order listed.
  text += QStringLiteral(
              "Pay runs: %1; allowance and deduction lines: %2; overtime: %3; shift: %4; no-pay leave: %5 "
              "by days, %6 by hours; absence: %7; rest day: %8; wage records: %9\n")
              .arg(rows("P_HTRX"), rows("P_DTRXAW"), rows("P_DTRXOT"), rows("P_DTRXSF"), rows("P_DTRXND"),
                   rows("P_DTRXNH"), rows("P_DTRXAS"), rows("P_DTRXRD"), rows("YTDEMPL"));
  text += QStringLiteral("Gross wages %1, nett wages %2, CPF employee %3, employer %4, SDL %5, FWL %6\n")
              .arg(Amount(s.gross), Amount(s.nett), Amount(s.cpfEmployee), Amount(s.cpfEmployer),
                   Amount(s.sdl), Amount(s.fwl));
  text += QStringLiteral("Report tables: RPTRX %1 rows, RP_HTRX %2 rows, P_HIST1 %3 rows\n")
              .arg(rows("RPTRX"), rows("RP_HTRX"), rows("P_HIST1"));
  return text;
}

}  // namespace tarno::demo
