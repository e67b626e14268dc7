// An SQL statement built from lines, with named parameters (":PERIOD") set as strings.
// Open runs a SELECT and keeps its rows; ExecSQL runs a statement that yields none and reuses the
// prepared statement while the text is unchanged, so that a loop that only changes parameters
// prepares once. A table password set on the query stays for every later text of the same object.
// A live query (RequestLive) over one table writes posted edits back to that table.
// A forward-only query (SetForwardOnly) holds no result: Open executes the statement and reads its
// first record, Next reads the following one, and only the current record is in memory; the
// statement's own ORDER BY gives the order (IndexFieldNames must stay empty).
// Parameters by index: ParamIndexOf resolves a parameter's name once and SetParamValueAt sets it
// by that index, for a loop that runs one statement many times; ExecSQL binds the statement it
// prepared once with names it formed once.
#pragma once

#include <QStringList>

#include "db/Dataset.h"

namespace tarno::db {

class Query : public Dataset {
 public:
  explicit Query(Connection& connection);
  ~Query() override;

  QString DisplayName() const override;

  QStringList& SQL();  // the statement's lines, joined with line breaks when run
  void SetSQL(const QStringList& lines);
  void ClearSQL();
  void AddLine(const QString& line);

  void SetParam(const QString& name, const QString& value);  // as a string
  void SetParamValue(const QString& name, const QVariant& value);
  // The index of a parameter (name with or without the colon, any case); the same index for the
  // same name for the life of the query, whatever its text.
  int ParamIndexOf(const QString& name);
  void SetParamValueAt(int index, const QVariant& value);

  void ExecSQL();
  // Rows changed by the last ExecSQL.
  int RowsAffected() const;

  // The password of one encrypted table for this statement, in place of the connection's.
  void SetTablePassword(const QString& table, const QString& password);
  void SetRequestLive(bool live);
  // Takes effect at the next Open; a live query cannot be forward only.
  void SetForwardOnly(bool forwardOnly);
  // A forward-only query read side by side with other forward-only statements of the connection:
  // where the engine's driver reads one forward statement at a time (PostgreSQL), it is read
  // through a cursor of the server, a batch of records at a time. Takes effect at the next Open.
  void SetReadAlongside(bool alongside);

 protected:
  void DoOpen() override;
  void DoPost() override;

 private:
  // Opens a forward-only query straight through the engine (see DirectStatement); false when
  // a parameter's value needs the driver's conversion.
  bool OpenDirect(const QString& text);
  // Opens a forward-only statement through a cursor of the server where the engine reads several
  // statements forward that way; false where it does not.
  bool OpenServerCursor(const QString& text);

  struct QueryPrivate;
  std::unique_ptr<QueryPrivate> q;
};

}  // namespace tarno::db
