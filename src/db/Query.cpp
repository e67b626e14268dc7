// Statements run through Qt SQL: Open fetches every row of a SELECT into memory, ExecSQL runs a
// statement without rows and keeps it prepared while its text stays the same. Before either
// runs, every encrypted table the text names must have its password (free-table connections).
#include "db/Query.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "base/Errors.h"
#include "db/Connection.h"
#include "db/DatasetPrivate.h"
#include "db/DirectStatement.h"
#include "db/FieldValues.h"
#include "db/SqlNames.h"
#include "db/StoredRowWriter.h"

namespace tarno::db {

namespace {

// The hidden column that carries the row identity of a live query.
const QString kRowIdColumn = QStringLiteral("TARNO_ROW_ID_");

QString ShortText(const QString& sql) {
  return detail::ShortStatementText(sql);
}

}  // namespace

struct Query::QueryPrivate {
  QStringList sql;
  // Parameter values by index; paramIndex gives a name's index (upper case, without colon).
  QHash<QString, int> paramIndex;
  std::vector<QVariant> paramValues;
  std::vector<char> paramSet;         // 1 once the parameter of that index was given a value
  QHash<QString, QString> passwords;  // upper-case table -> table password
  QSqlQuery statement;                // the prepared statement of ExecSQL
  QString preparedText;               // its text; empty == none prepared
  QStringList preparedLines;          // the lines it was joined from
  int rowsAffected = 0;
  bool live = false;
  bool forwardOnly = false;
  bool alongside = false;                   // read forward beside other statements (SetReadAlongside)
  std::unique_ptr<StoredRowWriter> writer;  // while a live query is open over one table

  // What was learnt of the last text run, so that a loop that only changes parameters does not
  // scan the text again: its tables, its placeholders, and whether its passwords were checked.
  QString analysedText;
  QStringList tables;
  QStringList placeholders;
  std::vector<int> placeholderParams;  // per placeholder, the index of its value
  QStringList boundNames;              // per placeholder, its name as bound (":NAME")
  int passwordsVersion = 0;            // bumped by every SetTablePassword
  int checkedPasswordsVersion = -1;    // -1 == the passwords of analysedText not checked yet

  QString Text() const { return sql.join(QLatin1Char('\n')); }

  void Analyse(const QString& text) {
    if (text == analysedText && !analysedText.isEmpty()) return;
    analysedText = text;
    tables = detail::TablesNamedInStatement(text);
    placeholders = detail::PlaceholdersInStatement(text);
    placeholderParams.clear();
    boundNames.clear();
    for (const QString& name : placeholders) {
      placeholderParams.push_back(ParamIndexOf(name));
      boundNames << QLatin1Char(':') + name;
    }
    checkedPasswordsVersion = -1;
  }

  int ParamIndexOf(const QString& name) {
    QString key = name.trimmed().toUpper();
    if (key.startsWith(QLatin1Char(':'))) key.remove(0, 1);
    const auto found = paramIndex.constFind(key);
    if (found != paramIndex.constEnd()) return found.value();
    const int index = static_cast<int>(paramValues.size());
    paramIndex.insert(key, index);
    paramValues.emplace_back();
    paramSet.push_back(0);
    return index;
  }
};

Query::Query(Connection& connection) : Dataset(connection), q(std::make_unique<QueryPrivate>()) {}

Query::~Query() {
  try {
    Close();
  } catch (...) {
    // Closing only drops memory; nothing worth reporting from a destructor.
  }
}

QString Query::DisplayName() const {
  return QStringLiteral("the statement '%1'").arg(ShortText(q->Text()));
}

QStringList& Query::SQL() {
  return q->sql;
}
void Query::SetSQL(const QStringList& lines) {
  q->sql = lines;
}
void Query::ClearSQL() {
  q->sql.clear();
}
void Query::AddLine(const QString& line) {
  q->sql << line;
}

void Query::SetParam(const QString& name, const QString& value) {
  SetParamValue(name, QVariant(value));
}

void Query::SetParamValue(const QString& name, const QVariant& value) {
  SetParamValueAt(q->ParamIndexOf(name), value);
}

int Query::ParamIndexOf(const QString& name) {
  return q->ParamIndexOf(name);
}

void Query::SetParamValueAt(int index, const QVariant& value) {
  if (index < 0 || index >= static_cast<int>(q->paramValues.size()))
    throw DatabaseError(QStringLiteral("The statement '%1' has no parameter number %2: it has %3.")
                            .arg(ShortText(q->Text()))
                            .arg(index)
                            .arg(q->paramValues.size()));
  q->paramValues[static_cast<size_t>(index)] = value;
  q->paramSet[static_cast<size_t>(index)] = 1;
}

int Query::RowsAffected() const {
  return q->rowsAffected;
}

void Query::SetTablePassword(const QString& table, const QString& password) {
  q->passwords.insert(TableNameWithoutExtension(table).toUpper(), password);
  ++q->passwordsVersion;
}

void Query::SetRequestLive(bool live) {
  q->live = live;
}

void Query::SetForwardOnly(bool forwardOnly) {
  q->forwardOnly = forwardOnly;
}

void Query::SetReadAlongside(bool alongside) {
  q->alongside = alongside;
}

namespace {

void RequireReady(Connection& connection, const QString& text) {
  if (text.trimmed().isEmpty())
    throw DatabaseError(QStringLiteral("A statement without SQL text cannot be run."));
  if (!connection.IsConnected())
    throw DatabaseError(QStringLiteral("The statement '%1' cannot run: the database connection is not open.")
                            .arg(ShortText(text)));
}

void Prepare(QSqlQuery& query, const QString& text) {
  if (!query.prepare(text))
    throw DatabaseError(QStringLiteral("The statement '%1' is not valid: %2.")
                            .arg(ShortText(text), query.lastError().text()));
}

// Every placeholder of the text must have a value.
void RequireParameters(const QString& text, const QStringList& placeholders,
                       const std::vector<int>& placeholderParams, const std::vector<char>& set) {
  for (size_t i = 0; i < placeholderParams.size(); ++i)
    if (!set[static_cast<size_t>(placeholderParams[i])])
      throw DatabaseError(QStringLiteral("Parameter :%1 of the statement '%2' has no value.")
                              .arg(placeholders[static_cast<qsizetype>(i)], ShortText(text)));
}

// Binds every placeholder by its name, which the driver maps to each of its positions. By name
// rather than by position on purpose: Qt 6.4's positional bindValue formats a placeholder name for
// every call (about 6% of a whole report run in the write-back), the named one only looks it up.
void BindParameters(QSqlQuery& query, const QStringList& boundNames,
                    const std::vector<int>& placeholderParams, const std::vector<QVariant>& values) {
  for (size_t i = 0; i < placeholderParams.size(); ++i)
    query.bindValue(boundNames[static_cast<qsizetype>(i)], values[static_cast<size_t>(placeholderParams[i])]);
}

// The database is named with the cause: "database or disk is full" must say which file.
void Execute(QSqlQuery& query, const QString& text, const Connection& connection,
             const Connection::StoppableRead* read = nullptr) {
  if (query.exec()) return;
  if (read && read->Stopped())
    throw StoppedError(QStringLiteral("The statement '%1' was stopped on the operator's request before it "
                                      "returned its first record.")
                           .arg(ShortText(text)));
  throw DatabaseError(
      QStringLiteral("The statement '%1' failed on the database %2: %3.")
          .arg(ShortText(text), connection.ShownConnectPath(), connection.ErrorCause(query.lastError())));
}

// A forward-only result read straight through the engine: no cache of the driver's between the
// engine and the record, which on a large report cost about as much as the engine's own reading.
class DirectCursor final : public RecordCursor {
 public:
  DirectCursor(std::unique_ptr<DirectStatement> statement, std::vector<QVariant> boundValues,
               const QString& text)
      : m_statement(std::move(statement)), m_boundValues(std::move(boundValues)), m_text(text) {}

  bool Next(const Connection::StoppableRead& read) override {
    try {
      const bool more = m_statement->Step();
      m_started = true;
      return more;
    } catch (const DatabaseError&) {
      if (!read.Stopped()) throw;
      throw StoppedError(m_started
                             ? QStringLiteral("The statement '%1' was stopped on the operator's request "
                                              "before it was read to its end.")
                                   .arg(ShortText(m_text))
                             : QStringLiteral("The statement '%1' was stopped on the operator's request "
                                              "before it returned its first record.")
                                   .arg(ShortText(m_text)));
    }
  }
  QVariant Value(int column) const override { return m_statement->Value(column); }
  void Finish() override { m_statement->Reset(); }

 private:
  std::unique_ptr<DirectStatement> m_statement;
  std::vector<QVariant> m_boundValues;  // the texts bound, kept for as long as the statement runs
  QString m_text;
  bool m_started = false;
};

}  // namespace

bool Query::OpenDirect(const QString& text) {
  Connection& db = connection();
  for (const int param : q->placeholderParams)
    if (!DirectStatement::CanBind(q->paramValues[static_cast<size_t>(param)])) return false;
  std::unique_ptr<DirectStatement> statement =
      db.Engine().PrepareDirect(db.Database(), db.StatementText(text), db.ShownConnectPath());
  RequireParameters(text, q->placeholders, q->placeholderParams, q->paramSet);
  // Opening must never change data: a statement without a result is refused before it runs.
  if (statement->ColumnCount() == 0)
    throw DatabaseError(
        QStringLiteral("The statement '%1' returns no records: run it with ExecSQL.").arg(ShortText(text)));
  std::vector<QVariant> bound;
  bound.reserve(q->placeholderParams.size());
  for (size_t i = 0; i < q->placeholderParams.size(); ++i) {
    bound.push_back(q->paramValues[static_cast<size_t>(q->placeholderParams[i])]);
    int position = -1;
    try {
      position = statement->ParameterPosition(q->placeholders[static_cast<qsizetype>(i)]);
    } catch (const DatabaseError&) {
      continue;  // a name the engine does not take as a parameter, as the driver ignores it
    }
    statement->BindValue(position, bound.back());
  }
  const int count = statement->ColumnCount();
  std::vector<FieldInfo> fields(count);
  for (int i = 0; i < count; ++i) fields[i].name = db.Engine().ResultFieldName(statement->ColumnName(i));
  d->SetDataFields(std::move(fields));
  d->cursor = std::make_unique<DirectCursor>(std::move(statement), std::move(bound), text);
  d->cursorFirst = 0;
  return true;
}

bool Query::OpenServerCursor(const QString& text) {
  Connection& db = connection();
  if (!db.Engine().ReadsSeveralForward() || db.Engine().HasDirectStatements()) return false;
  RequireParameters(text, q->placeholders, q->placeholderParams, q->paramSet);
  // The parameters as the driver gives them to the server when it binds them (literals).
  QSqlDriver* driver = db.Database().driver();
  QHash<QString, QString> literals;
  for (size_t i = 0; i < q->placeholderParams.size(); ++i) {
    const QVariant& value = q->paramValues[static_cast<size_t>(q->placeholderParams[i])];
    QSqlField field(QString(), value.metaType());
    field.setValue(value);
    literals.insert(q->placeholders[static_cast<qsizetype>(i)], driver->formatValue(field));
  }
  const QString sql = detail::WithParameterTexts(db.StatementText(text), [&](const QString& name) {
    return literals.value(name, QStringLiteral("NULL"));
  });
  QStringList names;
  std::unique_ptr<RecordCursor> cursor =
      db.Engine().OpenServerCursor(db.Database(), sql, db.ShownConnectPath(), &names);
  if (!cursor) return false;
  std::vector<FieldInfo> fields(static_cast<size_t>(names.size()));
  for (qsizetype i = 0; i < names.size(); ++i)
    fields[static_cast<size_t>(i)].name = db.Engine().ResultFieldName(names[i]);
  d->SetDataFields(std::move(fields));
  d->cursor = std::move(cursor);
  d->cursorFirst = 0;
  return true;
}

void Query::DoOpen() {
  const QString text = q->Text();
  Connection& db = connection();
  RequireReady(db, text);
  // Opening must never change data: a statement without rows is refused before it runs.
  if (!detail::YieldsRows(text))
    throw DatabaseError(
        QStringLiteral("The statement '%1' returns no records: run it with ExecSQL.").arg(ShortText(text)));
  q->Analyse(text);
  detail::CheckStatementPasswords(db, text, q->tables, q->passwords);
  if (q->forwardOnly && q->live)
    throw DatabaseError(
        QStringLiteral("The statement '%1' cannot be both live and read forward only.").arg(ShortText(text)));
  if (q->forwardOnly && !IndexFieldNames().trimmed().isEmpty())
    throw DatabaseError(QStringLiteral("The statement '%1' is read forward only: it cannot be ordered by "
                                       "\"%2\"; order it in the statement.")
                            .arg(ShortText(text), IndexFieldNames()));

  // A live query over one table carries that table's row identity in a hidden first column.
  QString runText = text;
  QString liveTable;
  if (q->live && detail::IsSingleTableSelect(text)) {
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = select.match(text);
    if (match.hasMatch()) {
      runText = text.left(match.capturedEnd()) + db.Engine().RowIdentityColumn() + QStringLiteral(" AS ") +
                kRowIdColumn + QStringLiteral(", ") + text.mid(match.capturedEnd());
      liveTable = q->tables.constFirst();
    }
  }
  const int first = liveTable.isEmpty() ? 0 : 1;

  // A forward-only query reads its first record now; numbers are told from its values, as no key
  // or write needs more.
  const auto readFirstRecord = [this] {
    if (!d->FetchNextRecord()) return;
    for (int i = 0; i < d->dataCount; ++i) {
      FieldInfo& field = d->fields[i];
      const QVariant& value = d->Cell(0, i);
      field.numeric = !value.isNull() && detail::IsNumberValue(value);
      if (field.numeric)
        field.kind = value.typeId() == QMetaType::Double ? FieldKind::Float : FieldKind::Integer;
    }
  };
  if (q->forwardOnly && db.Engine().HasDirectStatements() && OpenDirect(text)) {
    readFirstRecord();
    return;
  }

  if (q->forwardOnly && q->alongside && OpenServerCursor(runText)) {
    readFirstRecord();
    return;
  }

  QSqlQuery query(db.Database());
  query.setForwardOnly(true);
  Prepare(query, db.StatementText(runText));
  RequireParameters(text, q->placeholders, q->placeholderParams, q->paramSet);
  BindParameters(query, q->boundNames, q->placeholderParams, q->paramValues);
  {
    // Opening reads (a statement that orders or groups does most of its work before its first
    // record): the operator's stop request may end it.
    Connection::StoppableRead read(db);
    Execute(query, text, db, &read);
  }
  if (!query.isSelect())
    throw DatabaseError(
        QStringLiteral("The statement '%1' returns no records: run it with ExecSQL.").arg(ShortText(text)));

  const QSqlRecord record = query.record();
  const int count = record.count() - first;
  std::vector<FieldInfo> fields(count);
  QStringList columns;
  for (int i = 0; i < count; ++i) {
    fields[i].name = db.Engine().ResultFieldName(record.fieldName(i + first));
    columns << fields[i].name;
  }
  d->SetDataFields(std::move(fields));

  if (q->forwardOnly) {
    d->cursor = std::make_unique<SqlQueryCursor>(std::move(query), db);
    d->cursorFirst = first;
    readFirstRecord();
    return;
  }

  const std::vector<char> seen = d->FetchRows(query, first);
  for (int i = 0; i < count; ++i) {
    FieldInfo& field = d->fields[i];
    field.numeric = seen[i] == 1;
    if (field.numeric) {
      const int row = [&] {
        for (int r = 0; r < d->RowCount(); ++r)
          if (!d->Cell(r, i).isNull()) return r;
        return -1;
      }();
      const int type = row >= 0 ? d->Cell(row, i).typeId() : QMetaType::Double;
      field.kind = type == QMetaType::Double ? FieldKind::Float : FieldKind::Integer;
    }
  }
  if (!liveTable.isEmpty()) {
    q->writer = std::make_unique<StoredRowWriter>(db, liveTable, columns);
    d->onClose = [this] { q->writer.reset(); };
  }
}

void Query::DoPost() {
  if (!q->writer)
    throw DatabaseError(
        QStringLiteral("The records of %1 cannot be changed: it is not a live query over one table.")
            .arg(DisplayName()));
  d->PostThrough(*q->writer);
}

void Query::ExecSQL() {
  Connection& db = connection();
  // The common case of a loop: the same lines as last time, only the parameters changed, and no
  // other text analysed (by an Open) in between.
  const bool samePrepared = !q->preparedText.isEmpty() && q->sql == q->preparedLines &&
                            q->analysedText.isSharedWith(q->preparedText) && db.IsConnected();
  const QString text = samePrepared ? q->preparedText : q->Text();
  if (!samePrepared) {
    RequireReady(db, text);
    q->Analyse(text);
  }
  if (q->checkedPasswordsVersion != q->passwordsVersion) {
    detail::CheckStatementPasswords(db, text, q->tables, q->passwords);
    q->checkedPasswordsVersion = q->passwordsVersion;
  }
  if (!samePrepared) {
    q->statement = QSqlQuery(db.Database());
    q->preparedText.clear();
    q->preparedLines.clear();
    Prepare(q->statement, db.StatementText(text));
    q->preparedText = text;
    q->preparedLines = q->sql;
  }
  RequireParameters(text, q->placeholders, q->placeholderParams, q->paramSet);
  BindParameters(q->statement, q->boundNames, q->placeholderParams, q->paramValues);
  Execute(q->statement, text, db);
  q->rowsAffected = q->statement.numRowsAffected();
  q->statement.finish();
}

}  // namespace tarno::db
