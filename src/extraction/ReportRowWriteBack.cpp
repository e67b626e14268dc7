// The write-back of the report rows to RPTRX.
#include "extraction/ReportRowWriteBack.h"

#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "base/Errors.h"
#include "base/WorkerThreads.h"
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

// Hands out the employees' changed rows in the write's order, one employee per call. Inline, an
// employee is taken when asked for. On a thread of its own, the feed takes the employees ahead of
// the writer, a bounded number of rows at most; the spill store is then the feed's alone until
// Stop. Unpacking and re-parking an employee's rows and making their values is about a fifth of
// the write-back's time; the rest is the engine's, on the calling thread's connection.
class ReportRowWriteBack::EmployeeFeed {
 public:
  EmployeeFeed(ReportRowSpill& spill, std::vector<int> employees, bool ownThread)
      : m_spill(spill), m_employees(std::move(employees)) {
    if (ownThread) m_thread = std::thread([this] { Run(); });
  }
  ~EmployeeFeed() { Stop(); }
  EmployeeFeed(const EmployeeFeed&) = delete;
  EmployeeFeed& operator=(const EmployeeFeed&) = delete;

  // The next employee's rows (the employees in order, each once); a failure of the feed's thread
  // is thrown here, once the employees taken before it have been handed out.
  std::vector<PendingRow> Next() {
    if (!m_thread.joinable()) return Take(m_next++);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
    if (m_ready.empty()) {
      if (m_failure) std::rethrow_exception(m_failure);
      throw Error(QStringLiteral("The report rows' write-back asked for more employees than it has."));
    }
    std::vector<PendingRow> rows = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyRows -= rows.size();
    m_changed.notify_all();
    return rows;
  }

  // Ends the feed's thread; returns the rows it took but did not hand out, in their order.
  std::vector<PendingRow> Stop() {
    if (m_thread.joinable()) {
      {
        std::lock_guard lock(m_mutex);
        m_stop = true;
      }
      m_changed.notify_all();
      m_thread.join();
      // The helper threads' arena (the launcher allows one beside the calling thread's) kept the
      // thread's 2 MB of unpacking for the rest of a 20,000-employee run without this.
      ReleaseFreeMemory();
    }
    std::vector<PendingRow> rest;
    for (std::vector<PendingRow>& rows : m_ready)
      for (PendingRow& row : rows) rest.push_back(std::move(row));
    m_ready.clear();
    m_readyRows = 0;
    return rest;
  }

 private:
  // About a megabyte of rows, and enough employees without changed rows to cover a unit's writing.
  static constexpr std::size_t kMostRows = 2000;
  static constexpr std::size_t kMostEmployees = 512;

  std::vector<PendingRow> Take(std::size_t position) {
    m_spill.MakeLive(m_spill.EmployeeOf(m_employees.at(position)));
    std::vector<PendingRow> rows;
    TakeLiveRows(m_spill, rows);
    return rows;
  }

  void Run() {
    try {
      for (std::size_t position = 0; position < m_employees.size(); ++position) {
        {
          std::unique_lock lock(m_mutex);
          m_changed.wait(lock, [this] {
            return m_stop || (m_readyRows < kMostRows && m_ready.size() < kMostEmployees);
          });
          if (m_stop) break;
        }
        std::vector<PendingRow> rows = Take(position);
        {
          // Taken rows are always queued, so that Stop hands back every one of them.
          std::lock_guard lock(m_mutex);
          m_readyRows += rows.size();
          m_ready.push_back(std::move(rows));
        }
        m_changed.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(m_mutex);
      m_failure = std::current_exception();
    }
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_changed.notify_all();
  }

  ReportRowSpill& m_spill;
  const std::vector<int> m_employees;
  std::size_t m_next = 0;  // inline: the next employee to take
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::vector<PendingRow>> m_ready;  // taken, not yet handed out
  std::size_t m_readyRows = 0;
  bool m_stop = false;
  bool m_done = false;
  std::exception_ptr m_failure;
  std::thread m_thread;  // last: started once the members above exist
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

void ReportRowWriteBack::TakeLiveRows(ReportRowSpill& spill, std::vector<PendingRow>& rows) {
  // A row counts as written once taken; the rows that a failure or a stop leaves unwritten are
  // marked so again (MarkUnwritten). The pay items go in PAYCODE order, so that the table's rows
  // come in the same order on every run.
  for (WorkingGroup* group : spill.LiveGroupsInPayCodeOrder()) {
    for (std::size_t index = 0; index < group->rows.size(); ++index) {
      WorkingRow& row = group->rows[index];
      if (!row.dirty) continue;
      rows.push_back(PendingOf(*group, row, index));
      row.stored = true;
      row.dirty = false;
    }
  }
}

void ReportRowWriteBack::AddToUnit(std::vector<PendingRow>& rows, std::size_t* next) {
  while (*next < rows.size()) {
    m_unit.push_back(std::move(rows[(*next)++]));
    if (static_cast<int>(m_unit.size()) >= m_rowsPerUnit) WriteUnit();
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
  WorkingRow& stored =
      m_rows.LiveGroupsOf(row.empCode)[row.payCode].rows[static_cast<std::size_t>(row.index)];
  stored.dirty = true;
  if (row.insert) stored.stored = false;
}

int ReportRowWriteBack::Flush(int chunkRows, const FlushProgress& progress) {
  m_chunkRows = chunkRows;
  std::vector<int> employees = m_rows.EmployeesInOrder();
  const auto employeeCount = static_cast<qint64>(employees.size());
  EmployeeFeed feed(m_rows, std::move(employees), WorkerThreads() >= 2 && employeeCount > 1);
  std::vector<PendingRow> current;  // the employee whose rows are going into units
  std::size_t next = 0;             // the first of them not yet in a unit
  qsizetype stoppedAt = -1;         // the employee before which the operator's stop request ended the write
  try {
    // Employee by employee, each made live in turn, so that only one employee's rows are in memory.
    // A stop request is asked between employees: the unit in hand then holds only whole
    // employees, so the write ends with no employee half-written.
    for (qint64 e = 0; e < employeeCount; ++e) {
      if (progress && !progress(e, employeeCount)) {
        stoppedAt = e;
        break;
      }
      current = feed.Next();
      next = 0;
      AddToUnit(current, &next);
    }
    // The rows the feed took beyond a stop are not written.
    for (const PendingRow& row : feed.Stop()) MarkUnwritten(row);
    WriteUnit();
  } catch (...) {
    // What was written before the failing statement stays written; the rows not written stay
    // dirty, for a later Flush.
    std::vector<PendingRow> unwritten = feed.Stop();
    for (std::size_t i = next; i < current.size(); ++i) unwritten.push_back(std::move(current[i]));
    for (PendingRow& row : m_unit) unwritten.push_back(std::move(row));
    for (const PendingRow& row : unwritten) {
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
