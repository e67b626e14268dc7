// The write-back of the report rows to RPTRX.
#include "extraction/ReportRowWriteBack.h"

#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <exception>
#include <map>

#include "base/Errors.h"
#include "db/Connection.h"
#include "db/DirectStatement.h"
#include "db/Query.h"
#include "db/Savepoint.h"

namespace tarno::extraction {

// Rows go to RPTRX in units of rows: the unit's appended rows in one INSERT, its updated rows one
// UPDATE each, all after a savepoint. One statement per row cost a round trip to a database server
// per row; a unit costs one. The INSERT lists the rows as VALUES on SQLite; on PostgreSQL it gives
// one array per column, which the server unnests into rows: parsing eleven array literals costs
// about half of parsing thousands of VALUES expressions (bench/bench_postgres). A statement that fails
// ends the whole transaction on some engines (PostgreSQL) but only itself on others (SQLite):
// rolled back to its savepoint, the unit is written again row by row, each row after a savepoint
// of its own, so that on every engine exactly the rows before the failing one stay written.

namespace {

// Rows per unit: SQLite binds every value as a parameter (at most 32766 of them to a statement);
// PostgreSQL gets a copy stream or one array per column whatever their length.
constexpr int kRowsPerValuesUnit = 250;
constexpr int kRowsPerArrayUnit = 2000;
// The values of an appended row, in this order; CYCLE is always 'E'. The last three are numbers.
constexpr int kInsertValues = 11;
constexpr int kFirstNumberValue = 8;
const char* const kInsertColumns[kInsertValues] = {"DESCRIPTION",     "EMPCODE",   "PERIOD",  "DEPT_CODE",
                                                   "COSTCENTRE_CODE", "WAGE_TYPE", "PAYCODE", "TRX_TYPE",
                                                   "AMOUNT",          "YTDAMOUNT", "RATE"};
// The values of an updated row: the three figures, then the stored key.
constexpr int kUpdateValues = 8;
const char* const kUpdateParameters[kUpdateValues] = {
    "AMOUNT", "YTDAMOUNT", "RATE", "EMPCODE", "PAYCODE", "PERIOD", "COSTCENTRE_CODE", "DEPT_CODE"};

// Goes back to the savepoint after a failed statement. A failure that ended the whole transaction
// (SQLite rolls it back when the disk is full) leaves no savepoint to go back to: the failure's own
// cause is then the error to report, not the missing savepoint.
void RollBackAfterFailure(db::Savepoint& savepoint, const std::exception_ptr& failure) {
  try {
    savepoint.RollBack();
  } catch (const DatabaseError&) {
    std::rethrow_exception(failure);
  }
}

}  // namespace

struct ReportRowWriteBack::PendingRow {
  QString empCode, payCode;
  int index = 0;        // in the group's rows
  bool insert = false;  // appended (else updated)
  QVariant values[kInsertValues];
};

class ReportRowWriteBack::RowStatements {
 public:
  explicit RowStatements(db::Connection& connection) : m_connection(connection) {
    // Engines with direct statements (SQLite) take the values straight through their own
    // interface: binding them through the driver, by name into a list of variants, cost as much as
    // the engine's own work. The others (PostgreSQL) run the layer's statements, with one array
    // per column for the appended rows.
    m_direct = connection.Engine().HasDirectStatements();
    // TARNO_COPY_ROWS=0 writes the appended rows by INSERT where a copy stream would be used (for
    // the benchmark's comparison of the two).
    m_copy = !m_direct && qEnvironmentVariable("TARNO_COPY_ROWS") != QLatin1String("0");
  }

  int RowsPerUnit() const { return m_direct ? kRowsPerValuesUnit : kRowsPerArrayUnit; }

  // One INSERT for the appended rows among them, in their order.
  void Insert(const std::vector<const PendingRow*>& rows) {
    if (rows.empty()) return;
    if (!m_direct && m_copy) {
      // Through the engine's copy stream where it has one: the values as they are, no statement
      // to parse. CYCLE is always 'E'.
      static const QVariant cycle(QStringLiteral("E"));
      std::vector<const QVariant*> values;
      values.reserve(rows.size() * (kInsertValues + 1));
      for (const PendingRow* row : rows) {
        for (int v = 0; v < kInsertValues; ++v) {
          values.push_back(&row->values[v]);
          if (v == 2) values.push_back(&cycle);
        }
      }
      if (db::CopyRowsDirect(m_connection, QStringLiteral("RPTRX"), CopyColumns(), values)) return;
      m_copy = false;  // the engine has no copy stream: INSERTs from here on
    }
    if (!m_direct) {
      // One array per column of CopyColumns(), CYCLE's all 'E'.
      static const QVariant cycle(QStringLiteral("E"));
      db::Query& query = ArrayInsert();
      const db::DatabaseBackend& engine = m_connection.Engine();
      std::vector<const QVariant*> column(rows.size());
      int parameter = 0;
      for (int v = 0; v < kInsertValues; ++v) {
        for (std::size_t r = 0; r < rows.size(); ++r) column[r] = &rows[r]->values[v];
        query.SetParamValue(QStringLiteral("A%1").arg(parameter++),
                            engine.ArrayParameter(column, v >= kFirstNumberValue));
        if (v == 2) {
          std::fill(column.begin(), column.end(), &cycle);
          query.SetParamValue(QStringLiteral("A%1").arg(parameter++), engine.ArrayParameter(column, false));
        }
      }
      query.ExecSQL();
      return;
    }
    db::DirectStatement& insert = InsertOf(static_cast<int>(rows.size()));
    // The values are bound in the order of the text's parameters: row by row, column by column.
    int position = 0;
    for (const PendingRow* row : rows)
      for (int v = 0; v < kInsertValues; ++v) insert.BindValue(position++, row->values[v]);
    insert.Execute();
  }

  void Update(const PendingRow& row) {
    if (!m_direct) {
      db::Query& update = QueryUpdate();
      for (int v = 0; v < kUpdateValues; ++v) update.SetParamValueAt(m_updateParams[v], row.values[v]);
      update.ExecSQL();
      return;
    }
    db::DirectStatement& update = DirectUpdate();
    for (int v = 0; v < kUpdateValues; ++v) update.BindValue(m_updateParams[v], row.values[v]);
    update.Execute();
  }

  void Write(const PendingRow& row) {
    if (row.insert)
      Insert({&row});
    else
      Update(row);
  }

 private:
  static QStringList UpdateText() {
    return {QStringLiteral("UPDATE RPTRX SET AMOUNT=:AMOUNT,YTDAMOUNT=:YTDAMOUNT,RATE=:RATE"),
            QStringLiteral("WHERE EMPCODE=:EMPCODE AND PAYCODE=:PAYCODE AND PERIOD=:PERIOD "
                           "AND COALESCE(COSTCENTRE_CODE,'')=:COSTCENTRE_CODE AND "
                           "COALESCE(DEPT_CODE,'')=:DEPT_CODE")};
  }

  // The statements are prepared on first use: a write-back without updated rows prepares no
  // UPDATE.
  db::Query& QueryUpdate() {
    if (m_queryUpdate) return *m_queryUpdate;
    m_queryUpdate = std::make_unique<db::Query>(m_connection);
    // Parameters are set by index, resolved once per statement.
    for (int v = 0; v < kUpdateValues; ++v)
      m_updateParams.push_back(m_queryUpdate->ParamIndexOf(QLatin1String(kUpdateParameters[v])));
    m_queryUpdate->SetSQL(UpdateText());
    return *m_queryUpdate;
  }

  db::DirectStatement& DirectUpdate() {
    if (m_directUpdate) return *m_directUpdate;
    m_directUpdate = Prepared(UpdateText().join(QLatin1Char('\n')));
    for (int v = 0; v < kUpdateValues; ++v)
      m_updateParams.push_back(m_directUpdate->ParameterPosition(QLatin1String(kUpdateParameters[v])));
    return *m_directUpdate;
  }

  std::unique_ptr<db::DirectStatement> Prepared(const QString& sql) {
    return db::PrepareDirectStatement(m_connection, sql);
  }

  static const QStringList& CopyColumns() {
    static const QStringList columns = [] {
      QStringList list;
      for (int v = 0; v < kInsertValues; ++v) {
        list << QLatin1String(kInsertColumns[v]);
        if (v == 2) list << QStringLiteral("CYCLE");
      }
      return list;
    }();
    return columns;
  }

  db::Query& ArrayInsert() {
    if (m_arrayInsert) return *m_arrayInsert;
    std::vector<bool> numbers;
    for (int v = 0; v < kInsertValues; ++v) {
      numbers.push_back(v >= kFirstNumberValue);
      if (v == 2) numbers.push_back(false);  // CYCLE
    }
    const QString text =
        m_connection.Engine().ArrayInsertText(QStringLiteral("RPTRX"), CopyColumns(), numbers);
    if (text.isEmpty())
      throw DatabaseError(
          QStringLiteral("The report rows cannot be written to the database %1: its engine has "
                         "neither direct statements nor an array insert.")
              .arg(m_connection.ShownConnectPath()));
    m_arrayInsert = std::make_unique<db::Query>(m_connection);
    m_arrayInsert->SetSQL({text});
    return *m_arrayInsert;
  }

  // The INSERT of that many rows as VALUES, with one parameter per value.
  db::DirectStatement& InsertOf(int rows) {
    auto found = m_inserts.find(rows);
    if (found != m_inserts.end()) return *found->second;
    QStringList columns;
    for (int v = 0; v < kInsertValues; ++v) {
      columns << QLatin1String(kInsertColumns[v]);
      if (v == 2) columns << QStringLiteral("CYCLE");
    }
    QString marks;
    for (int v = 0; v < kInsertValues; ++v)
      marks += v == 3 ? QStringLiteral(",'E',?") : v ? QStringLiteral(",?") : QStringLiteral("?");
    QString text = QStringLiteral("INSERT INTO RPTRX (%1) VALUES\n").arg(columns.join(QLatin1Char(',')));
    text.reserve(text.size() + rows * (marks.size() + 4));
    for (int r = 0; r < rows; ++r) {
      text += QLatin1Char('(') + marks + QLatin1Char(')');
      if (r + 1 < rows) text += QStringLiteral(",\n");
    }
    return *m_inserts.emplace(rows, Prepared(text)).first->second;
  }

  db::Connection& m_connection;
  bool m_direct = false;
  bool m_copy = false;  // appended rows through the engine's copy stream (see Insert)
  std::unique_ptr<db::Query> m_queryUpdate;
  std::unique_ptr<db::Query> m_arrayInsert;
  std::unique_ptr<db::DirectStatement> m_directUpdate;
  std::map<int, std::unique_ptr<db::DirectStatement>> m_inserts;  // by number of rows
  std::vector<int> m_updateParams;                                // per update value, its index (or position)
};

ReportRowWriteBack::ReportRowWriteBack(db::Connection& connection, ReportRowSpill& rows)
    : m_connection(connection), m_rows(rows), m_statements(std::make_unique<RowStatements>(connection)) {
  m_rowsPerUnit = m_statements->RowsPerUnit();
  m_unit.reserve(static_cast<std::size_t>(m_rowsPerUnit));
}

ReportRowWriteBack::~ReportRowWriteBack() = default;

ReportRowWriteBack::PendingRow ReportRowWriteBack::PendingOf(const WorkingGroup& group, const WorkingRow& row,
                                                             std::size_t index) {
  PendingRow pending;
  pending.empCode = group.empCode;
  pending.payCode = group.payCode;
  pending.index = static_cast<int>(index);
  pending.insert = !row.stored;
  const QVariant rate = row.hasRate ? QVariant(row.rate.ToDouble()) : QVariant(QMetaType::fromType<double>());
  QVariant* v = pending.values;
  if (pending.insert) {
    v[0] = row.description;
    v[1] = group.empCode;
    v[2] = row.period;
    v[3] = KeyValue(row.department);
    v[4] = KeyValue(row.costCentre);
    v[5] = row.wageType;
    v[6] = group.payCode;
    v[7] = row.trxType;
    v[8] = row.amount.ToDouble();
    v[9] = row.ytdAmount.ToDouble();
    v[10] = rate;
  } else {
    const StoredKey* key = row.storedKey.get();
    v[0] = row.amount.ToDouble();
    v[1] = row.ytdAmount.ToDouble();
    v[2] = rate;
    v[3] = key ? key->empCode : QVariant(group.empCode);
    v[4] = key ? key->payCode : QVariant(group.payCode);
    v[5] = key ? key->period : QVariant(row.period);
    v[6] = key ? KeyValue(key->costCentre) : KeyValue(row.costCentre);
    v[7] = key ? KeyValue(key->department) : KeyValue(row.department);
  }
  return pending;
}

void ReportRowWriteBack::TakeLiveRows() {
  // A row counts as written when it joins a unit; the rows of a unit that fails are marked
  // unwritten again.
  for (WorkingGroup& group : m_rows.LiveGroups()) {
    for (std::size_t index = 0; index < group.rows.size(); ++index) {
      WorkingRow& row = group.rows[index];
      if (!row.dirty) continue;
      PendingRow pending = PendingOf(group, row, index);
      row.stored = true;
      row.dirty = false;
      m_unit.push_back(std::move(pending));
      if (static_cast<int>(m_unit.size()) >= m_rowsPerUnit) WriteUnit();
    }
  }
}

void ReportRowWriteBack::Commit() {
  if (m_open) {
    m_open = false;
    m_connection.CommitTransaction();
  }
}

void ReportRowWriteBack::WriteUnit() {
  if (m_unit.empty()) return;
  if (!m_open) {
    m_connection.BeginTransaction();
    m_open = true;
  }
  const int rows = WriteUnitRows();
  m_unit.clear();
  m_written += rows;
  m_inChunk += rows;
  if (m_inChunk >= m_chunkRows) {
    m_inChunk = 0;
    Commit();
  }
}

int ReportRowWriteBack::WriteUnitRows() {
  {
    db::Savepoint savepoint(m_connection, QStringLiteral("report_rows"));
    try {
      std::vector<const PendingRow*> inserts;
      for (const PendingRow& row : m_unit) {
        if (row.insert)
          inserts.push_back(&row);
        else
          m_statements->Update(row);
      }
      m_statements->Insert(inserts);
      savepoint.Release();
      return static_cast<int>(m_unit.size());
    } catch (const DatabaseError&) {
      RollBackAfterFailure(savepoint, std::current_exception());
    }
  }
  // Row by row, to keep the rows before the one that fails.
  for (std::size_t i = 0; i < m_unit.size(); ++i) {
    db::Savepoint savepoint(m_connection, QStringLiteral("report_rows"));
    try {
      m_statements->Write(m_unit[i]);
      savepoint.Release();
    } catch (const DatabaseError&) {
      RollBackAfterFailure(savepoint, std::current_exception());
      // The rows left in the unit are the unwritten ones.
      m_unit.erase(m_unit.begin(), m_unit.begin() + static_cast<std::ptrdiff_t>(i));
      throw;
    }
  }
  return static_cast<int>(m_unit.size());
}

void ReportRowWriteBack::MarkUnwritten(const PendingRow& row) {
  m_rows.MakeLive(row.empCode);
  WorkingRow& stored = m_rows.LiveGroups()[row.payCode].rows[static_cast<std::size_t>(row.index)];
  stored.dirty = true;
  if (row.insert) stored.stored = false;
}

int ReportRowWriteBack::Flush(int chunkRows, const FlushProgress& progress) {
  m_chunkRows = chunkRows;
  const std::vector<int> employees = m_rows.EmployeesInOrder();
  const auto employeeCount = static_cast<qint64>(employees.size());
  qsizetype stoppedAt = -1;  // the employee before which the operator's stop request ended the write
  try {
    // Employee by employee, each made live in turn, so that only one employee's rows are in memory.
    // A stop request is asked between employees: the unit in hand then holds only whole
    // employees, so the write ends with no employee half-written.
    for (qint64 e = 0; e < employeeCount; ++e) {
      if (progress && !progress(e, employeeCount)) {
        stoppedAt = e;
        break;
      }
      m_rows.MakeLive(m_rows.EmployeeOf(employees[static_cast<std::size_t>(e)]));
      TakeLiveRows();
    }
    WriteUnit();
  } catch (...) {
    // What was written before the failing statement stays written; the rows not written stay
    // dirty, for a later Flush.
    for (const PendingRow& row : m_unit) {
      try {
        MarkUnwritten(row);
      } catch (...) {
      }
    }
    try {
      Commit();
    } catch (...) {
    }
    throw;
  }
  Commit();
  if (stoppedAt >= 0)
    throw StoppedError(
        QStringLiteral("Writing the report rows to RPTRX was stopped on the operator's request "
                       "after %1 of %2 employees (%3 rows written).")
            .arg(stoppedAt)
            .arg(employeeCount)
            .arg(m_written));
  return m_written;
}

}  // namespace tarno::extraction
