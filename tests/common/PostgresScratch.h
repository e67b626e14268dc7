// Scratch databases on the test PostgreSQL server named by $TARNO_TEST_PG (a connect path such as
// postgresql://postgres@127.0.0.1:55432/postgres, whose user may create databases). Tests that
// need one skip when the variable is unset. Each scratch database is dropped when its object goes.
#pragma once

#include <QString>
#include <QUrl>

namespace tarno::test {

// The server's connect path from the environment, or empty.
QString TestPostgresServer();

// Why a test that needs the server is skipped without one.
inline const char* kNoPostgresServer =
    "TARNO_TEST_PG is not set: tools/run-tests.sh starts a PostgreSQL server for these tests, or set it "
    "to a server URI whose user may create databases (postgresql://postgres@127.0.0.1:55432/postgres)";

class ScratchPostgresDatabase {
 public:
  // Creates an empty database with a name of its own (prefix, process id and a counter);
  // options are added to CREATE DATABASE (for example a collation).
  explicit ScratchPostgresDatabase(const QString& prefix, const QString& options = QString());
  ~ScratchPostgresDatabase();
  ScratchPostgresDatabase(const ScratchPostgresDatabase&) = delete;
  ScratchPostgresDatabase& operator=(const ScratchPostgresDatabase&) = delete;

  QString Name() const { return m_name; }
  // The connect path of the scratch database (the server's user and host).
  QString ConnectPath() const;
  // The same with another user and password.
  QString ConnectPathAs(const QString& user, const QString& password) const;
  // Runs a statement on the server's maintenance database; empty on success, else the error.
  static QString AdminSql(const QString& sql);
  // The CREATE DATABASE options of a collation that does not order texts by their characters'
  // codes (an ICU locale), or empty when the server has none.
  static QString OtherCollationOptions();

 private:
  QString m_name;
};

}  // namespace tarno::test
