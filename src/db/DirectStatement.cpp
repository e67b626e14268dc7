// The engine-independent part of direct statements: the checks before one is prepared, and
// binding by a value's type.
#include "db/DirectStatement.h"

#include "base/Errors.h"
#include "db/Connection.h"
#include "db/SqlNames.h"

namespace tarno::db {

namespace {

// How a value binds: the one list of the types a direct statement takes.
enum class BoundAs { Null, Text, Real, Integer, Refused };

// The one classification that both BindValue and CanBind consult, so CanBind is true exactly when
// BindValue will not throw. isNull is tested before the type, so a null value of any type binds
// NULL. Types not listed, among them unsigned 64-bit, long, ulong, dates and byte arrays, come out
// Refused.
BoundAs BoundAsOf(const QVariant& value) {
  if (value.isNull()) return BoundAs::Null;
  switch (value.typeId()) {
    case QMetaType::QString:
      return BoundAs::Text;
    case QMetaType::Double:
    case QMetaType::Float:
      return BoundAs::Real;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return BoundAs::Integer;
    default:
      return BoundAs::Refused;
  }
}

}  // namespace

// Dispatches on BoundAsOf. Bool takes the Integer case, so true binds 1 and false 0. A Refused
// value leaves the switch and reaches the throw below.
void DirectStatement::BindValue(int position, const QVariant& value) {
  switch (BoundAsOf(value)) {
    case BoundAs::Null:
      BindNull(position);
      return;
    case BoundAs::Text:
      // Passes the QString held inside the variant, not a converted copy, because BindText keeps
      // no copy. The caller's variant must therefore stay alive and unchanged until Execute
      // returns.
      BindText(position, *static_cast<const QString*>(value.constData()));
      return;
    case BoundAs::Real:
      BindDouble(position, value.toDouble());
      return;
    case BoundAs::Integer:
      BindInteger(position, value.toLongLong());
      return;
    case BoundAs::Refused:
      break;
  }
  // The message names the variant's type so that the caller can see which value was refused.
  throw DatabaseError(
      QStringLiteral("A value of type %1 cannot be bound to a statement directly; give it as a text or "
                     "a number.")
          .arg(QString::fromLatin1(value.typeName())));
}

// Lets a caller test a value before binding it, for example to choose another path, with no
// exception thrown.
bool DirectStatement::CanBind(const QVariant& value) {
  return BoundAsOf(value) != BoundAs::Refused;
}

std::unique_ptr<DirectStatement> PrepareDirectStatement(Connection& connection, const QString& sql,
                                                        const QHash<QString, QString>& tablePasswords) {
  // The checks run in a fixed order: text that is empty or only whitespace, then the open
  // connection, then table passwords. The engine is reached only when all of them pass.
  if (sql.trimmed().isEmpty())
    throw DatabaseError(QStringLiteral("A statement without SQL text cannot be run."));
  if (!connection.IsConnected())
    throw DatabaseError(QStringLiteral("The statement '%1' cannot run: the database connection is not open.")
                            .arg(detail::ShortStatementText(sql)));
  detail::CheckStatementPasswords(connection, sql, detail::TablesNamedInStatement(sql), tablePasswords);
  // The password check reads the tables from sql as written, but the engine is given the
  // connection's StatementText of it.
  return connection.Engine().PrepareDirect(connection.Database(), connection.StatementText(sql),
                                           connection.ShownConnectPath());
}

bool CopyRowsDirect(Connection& connection, const QString& table, const QStringList& columns,
                    const std::vector<const QVariant*>& values,
                    const QHash<QString, QString>& tablePasswords) {
  if (!connection.IsConnected())
    throw DatabaseError(
        QStringLiteral("The rows of table %1 cannot be written: the database connection is not open.")
            .arg(table));
  // This INSERT text is never run. It only gives the password check and its error message a
  // statement to show.
  const QString text = QStringLiteral("INSERT INTO %1 (%2)").arg(table, columns.join(QLatin1Char(',')));
  // The name is upper-cased because that is the form the password map's keys take.
  detail::CheckStatementPasswords(connection, text, {table.toUpper()}, tablePasswords);
  return connection.Engine().CopyRows(connection.Database(), table, columns, values,
                                      connection.ShownConnectPath());
}

namespace detail {

void CheckStatementPasswords(const Connection& connection, const QString& text, const QStringList& tables,
                             const QHash<QString, QString>& passwords) {
  // Connections that report IsDictionary skip every check.
  if (connection.IsDictionary()) return;
  for (const QString& table : tables) {
    if (!connection.IsEncryptedTable(table)) continue;
    // The statement's own password for the table, else the connection's.
    const auto own = passwords.constFind(table);
    // A statement password found in the map is used even when the connection has one. The check
    // throws only when both are absent.
    if (own == passwords.constEnd() && connection.TablePassword().isEmpty())
      throw DatabaseError(
          QStringLiteral("The statement '%1' uses table %2, which is encrypted: give the table "
                         "password before running it.")
              .arg(ShortStatementText(text), table));
    connection.CheckTablePassword(table,
                                  own != passwords.constEnd() ? own.value() : connection.TablePassword());
  }
}

QString ShortStatementText(const QString& sql) {
  const QString text = sql.simplified();
  // simplified joins the lines and collapses runs of whitespace. A 250-character result becomes
  // its first 197 characters plus "...", 200 in all.
  return text.size() > 200 ? text.left(197) + QStringLiteral("...") : text;
}

}  // namespace detail

}  // namespace tarno::db
