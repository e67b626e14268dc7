// Scratch databases through a plain Qt SQL connection to the server's maintenance database.
#include "common/PostgresScratch.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <stdexcept>

namespace tarno::test {

QString TestPostgresServer() {
  return qEnvironmentVariable("TARNO_TEST_PG");
}

// Each call opens its own named connection, and a counter makes every name unique, so calls never
// share one. The inner scope ends the QSqlDatabase handle before removeDatabase, as Qt requires
// before a connection is removed.
QString ScratchPostgresDatabase::AdminSql(const QString& sql) {
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("tarno_test_admin_%1").arg(++counter);
  QString failure;
  {
    const QUrl url(TestPostgresServer());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    // The URL path without its leading slash is the database name: /postgres gives postgres. The
    // port falls back to 5432 when the URL has none.
    db.setDatabaseName(url.path().mid(1));
    db.setUserName(url.userName());
    db.setPassword(url.password());
    if (!db.open()) {
      failure = db.lastError().text();
    } else {
      QSqlQuery query(db);
      if (!query.exec(sql)) failure = query.lastError().text();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return failure;
}

QString ScratchPostgresDatabase::OtherCollationOptions() {
  // Probed once per process: a throwaway database is created with the ICU options and dropped
  // again. The options are returned only when that creation succeeded.
  static const QString options = [] {
    const QString candidate =
        QStringLiteral("TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'en-US' LOCALE 'C.UTF-8'");
    const QString name = QStringLiteral("tarno_collation_probe_%1").arg(QCoreApplication::applicationPid());
    // The probe database is dropped before and after, so one left behind by a run with the same
    // process id cannot make the creation fail.
    AdminSql(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    const bool made = AdminSql(QStringLiteral("CREATE DATABASE %1 %2").arg(name, candidate)).isEmpty();
    AdminSql(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    return made ? candidate : QString();
  }();
  return options;
}

ScratchPostgresDatabase::ScratchPostgresDatabase(const QString& prefix, const QString& options) {
  static std::atomic<int> counter{0};
  // The name is the lowercased prefix, the process id and a counter: prefix Costing in process
  // 4321 gives costing_4321_1 for the first database.
  m_name =
      QStringLiteral("%1_%2_%3").arg(prefix.toLower()).arg(QCoreApplication::applicationPid()).arg(++counter);
  // WITH (FORCE) drops the database even while sessions are still connected to it.
  AdminSql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
  const QString failure = AdminSql(QStringLiteral("CREATE DATABASE %1 %2").arg(m_name, options));
  if (!failure.isEmpty())
    throw std::runtime_error(QStringLiteral("scratch database %1: %2").arg(m_name, failure).toStdString());
}

ScratchPostgresDatabase::~ScratchPostgresDatabase() {
  AdminSql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
}

QString ScratchPostgresDatabase::ConnectPath() const {
  QUrl url(TestPostgresServer());
  // Only the path changes; the user, password, host and port stay those of $TARNO_TEST_PG.
  url.setPath(QLatin1Char('/') + m_name);
  return url.toString();
}

QString ScratchPostgresDatabase::ConnectPathAs(const QString& user, const QString& password) const {
  QUrl url(TestPostgresServer());
  url.setPath(QLatin1Char('/') + m_name);
  url.setUserName(user);
  url.setPassword(password);
  return url.toString();
}

}  // namespace tarno::test
