// The write-back of the changed report rows to RPTRX: employee by employee in EMPCODE order, in
// units of rows after a savepoint, in transactions of some thousand rows. With two worker threads
// (base/WorkerThreads.h) the employees' rows are taken out of the spill store on a thread of their
// own while the calling thread writes the rows taken before them; the statements, and so the
// table, are the same either way.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include "extraction/ReportRowSpill.h"

namespace tarno::db {
class Connection;
}  // namespace tarno::db

namespace tarno::extraction {

class ReportRowWriteBack {
 public:
  // Asked before each employee's rows, with the employees written so far and the number of
  // employees: false (the operator's stop request) ends the write before that employee.
  using FlushProgress = std::function<bool(qint64 employeesWritten, qint64 employees)>;

  ReportRowWriteBack(db::Connection& connection, ReportRowSpill& rows);
  ~ReportRowWriteBack();
  ReportRowWriteBack(const ReportRowWriteBack&) = delete;
  ReportRowWriteBack& operator=(const ReportRowWriteBack&) = delete;

  // See ReportRowWriter::Flush.
  int Flush(int chunkRows, const FlushProgress& progress);

 private:
  struct PendingRow;
  class RowStatements;
  class EmployeeFeed;
  // Takes the live employee's changed rows, marking them written, onto the end of rows.
  static void TakeLiveRows(ReportRowSpill& spill, std::vector<PendingRow>& rows);
  static PendingRow PendingOf(const WorkingGroup& group, const WorkingRow& row, std::size_t index);
  // Adds one employee's taken rows to the unit, writing each unit that fills up; on a failure the
  // rows not yet in the unit stay in rows, from *next on.
  void AddToUnit(std::vector<PendingRow>& rows, std::size_t* next);
  // Writes the unit in the open transaction (opening one), committing every chunk of rows.
  void WriteUnit();
  // Writes the unit after a savepoint; on a failure, the unit's rows before the failing one stay
  // written and leave the unit (which keeps the unwritten ones), and the error goes on.
  int WriteUnitRows();
  void Commit();
  void MarkUnwritten(const PendingRow& row);

  db::Connection& m_connection;
  ReportRowSpill& m_rows;
  std::unique_ptr<RowStatements> m_statements;
  std::vector<PendingRow> m_unit;
  int m_rowsPerUnit = 0;
  int m_chunkRows = 0;
  int m_written = 0;
  int m_inChunk = 0;
  bool m_open = false;  // a transaction is open
};

}  // namespace tarno::extraction
