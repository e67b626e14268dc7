// A table read whole into memory at open, ordered by IndexFieldNames, with keyed search and
// ranges on that order; posts write through to the database at once by row identity.
//
// Open: the table must exist; its lock is taken (shared, or exclusive without waiting); its
// columns and rows are read; an encrypted table on a free-table connection is readable with the
// connection's table password, else only once EnableEncryption gets its password.
#include "db/Table.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "base/Errors.h"
#include "db/Connection.h"
#include "db/DatasetPrivate.h"
#include "db/FieldValues.h"
#include "db/SqlNames.h"
#include "db/StoredRowWriter.h"
#include "db/TableLock.h"

namespace tarno::db {

struct Table::TablePrivate {
  QString name;  // without extension, as given
  bool exclusive = false;
  TableLock lock;
  std::unique_ptr<StoredRowWriter> writer;  // while open
};

Table::Table(Connection& connection, const QString& tableName)
    : Dataset(connection), t(std::make_unique<TablePrivate>()) {
  t->name = TableNameWithoutExtension(tableName);
}

Table::~Table() {
  try {
    Close();
  } catch (...) {
    // Closing only drops memory and the lock; nothing worth reporting from a destructor.
  }
}

QString Table::DisplayName() const {
  return QStringLiteral("table ") + t->name.toUpper();
}

void Table::SetTableName(const QString& name) {
  if (IsOpen())
    throw DatabaseError(
        QStringLiteral("Table %1 is open: close it before naming it %2.").arg(t->name.toUpper(), name));
  t->name = TableNameWithoutExtension(name);
}

QString Table::TableName() const {
  return t->name;
}
void Table::SetExclusive(bool exclusive) {
  t->exclusive = exclusive;
}
bool Table::Exclusive() const {
  return t->exclusive;
}

void Table::DoOpen() {
  Connection& db = connection();
  const QString name = t->name.toUpper();
  if (name.isEmpty())
    throw DatabaseError(QStringLiteral("A table cannot be opened before it is given a name."));
  if (!db.IsConnected())
    throw DatabaseError(
        QStringLiteral("Table %1 cannot be opened: the database connection is not open.").arg(name));
  if (!db.HasTable(name))
    throw DatabaseError(
        QStringLiteral("Table %1 does not exist in the database %2.").arg(name, db.ShownConnectPath()));

  // A session-private table is seen by this connection alone: there is nobody to lock out.
  if (!db.IsPrivateTable(name)) t->lock.Acquire(db, name, t->exclusive);
  d->onClose = [this] {
    t->writer.reset();
    t->lock.Release();
  };

  std::vector<FieldInfo> fields = db.Engine().ReadColumns(db.Database(), t->name);
  QStringList columns;
  QStringList quoted;
  for (const FieldInfo& field : fields) {
    columns << field.name;
    quoted << db.Identifier(field.name);
  }
  d->SetDataFields(std::move(fields));

  // The rows are read on first use (see Dataset::Private::fetchRows).
  const QString selectSql =
      QStringLiteral("SELECT %1, %2 FROM %3")
          .arg(db.Engine().RowIdentityColumn(), quoted.join(QStringLiteral(", ")), db.Identifier(t->name));
  d->fetchRows = [this, selectSql, name] {
    QSqlQuery query(connection().Database());
    query.setForwardOnly(true);
    {
      Connection::StoppableRead read(connection());
      if (!query.exec(selectSql)) {
        if (read.Stopped())
          throw StoppedError(
              QStringLiteral("Reading table %1 was stopped on the operator's request.").arg(name));
        throw DatabaseError(
            QStringLiteral("Table %1 cannot be read: %2.").arg(name, query.lastError().text()));
      }
    }
    // A column declared without a numeric type that holds only numbers (a column without a
    // declared type) compares as numbers too.
    const std::vector<char> seen = d->FetchRows(query, 1);
    for (int i = 0; i < d->dataCount; ++i)
      if (seen[i] == 1) d->fields[i].numeric = true;
  };
  t->writer = std::make_unique<StoredRowWriter>(db, t->name, columns);

  if (!db.IsDictionary() && db.IsEncryptedTable(name)) {
    if (db.TablePassword().isEmpty()) {
      d->lockedMessage =
          QStringLiteral("Table %1 is encrypted: give the table password before reading it.").arg(name);
    } else {
      // The connection's password; a wrong one keeps the records closed, saying so.
      try {
        db.CheckTablePassword(name, db.TablePassword());
      } catch (const DatabaseError& error) {
        d->lockedMessage = error.Text();
      }
    }
  }
}

void Table::EnableEncryption(const QString& password) {
  if (!IsOpen())
    throw DatabaseError(
        QStringLiteral("Table %1 is not open: encryption can only be enabled on an open table.")
            .arg(t->name.toUpper()));
  if (connection().IsDictionary() || d->lockedMessage.isEmpty()) return;
  connection().CheckTablePassword(t->name, password);
  d->lockedMessage.clear();
}

bool Table::FindKey(const QVariantList& values) {
  d->EnsureFetched();
  d->RequireKeyed(t->name.toUpper(), "FindKey");
  if (InEditState()) Post();
  if (values.isEmpty()) return false;
  const int candidate = std::max(d->lo, d->LowerBound(values));
  if (candidate >= d->hi || d->CompareRowToKey(d->order[candidate], values) != 0) return false;
  d->pos = candidate;
  return true;
}

void Table::FindNearest(const QVariantList& values) {
  d->EnsureFetched();
  d->RequireKeyed(t->name.toUpper(), "FindNearest");
  if (InEditState()) Post();
  d->pos = std::clamp(d->LowerBound(values), d->lo, d->hi);
}

void Table::SetRange(const QVariantList& startKey, const QVariantList& endKey) {
  d->EnsureFetched();
  d->RequireKeyed(t->name.toUpper(), "SetRange");
  if (InEditState()) Post();
  d->hasRange = true;
  d->rangeStart = startKey;
  d->rangeEnd = endKey;
  d->ApplyRange();
  d->pos = d->lo;
}

void Table::CancelRange() {
  if (!IsOpen() || !d->hasRange) return;
  d->EnsureFetched();
  if (InEditState()) Post();
  const int row = d->pos < d->hi ? d->order[d->pos] : -1;
  d->hasRange = false;
  d->ApplyRange();
  const int position = row >= 0 ? d->PositionOfRow(row) : -1;
  d->pos = position >= 0 ? position : d->lo;
}

void Table::EmptyTable() {
  const QString name = t->name.toUpper();
  if (!IsOpen() || !t->exclusive)
    throw DatabaseError(
        QStringLiteral("Table %1 must be open for exclusive use before it is emptied.").arg(name));
  if (!d->lockedMessage.isEmpty()) throw DatabaseError(d->lockedMessage);
  Cancel();
  d->fetchRows = nullptr;  // emptied: rows never read need not be read now
  QSqlQuery query(connection().Database());
  if (!query.exec(QStringLiteral("DELETE FROM %1").arg(connection().Identifier(t->name))))
    throw DatabaseError(
        QStringLiteral("Table %1 cannot be emptied: %2.").arg(name, query.lastError().text()));
  std::vector<QVariant>().swap(d->cells);
  d->rowIds.clear();
  d->order.clear();
  d->ApplyRange();
  d->pos = 0;
  d->calcRow = -2;
}

void Table::PackTable() {
  // Deleted records take no room that a pack would give back here: both engines reuse free space.
  if (!IsOpen() || !t->exclusive)
    throw DatabaseError(QStringLiteral("Table %1 must be open for exclusive use before it is packed.")
                            .arg(t->name.toUpper()));
}

void Table::DoPost() {
  if (!t->writer)
    throw DatabaseError(
        QStringLiteral("Table %1 is not open: nothing can be posted.").arg(t->name.toUpper()));
  d->PostThrough(*t->writer);
}

}  // namespace tarno::db
