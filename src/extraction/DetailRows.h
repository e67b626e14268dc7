// Detail rows as the sources read them: the result rows of one detail statement for one employee
// and pay run. A period-wide statement is read alongside the summary loop, one employee at a time:
// both are ordered by EMPCODE in the same database, and the summary's own order of employees
// (EmployeeOrder) tells how far to read, so the text comparison of this program never has to agree
// with the database's collation.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "extraction/CodeNumbers.h"

namespace tarno::db {
class Dataset;
}

namespace tarno::extraction {

class DetailRows {
 public:
  DetailRows() = default;
  // fields: the result's field names; source: for error texts ("the overtime statement").
  DetailRows(const QStringList& fields, const QString& source);

  // Values in the order of the field names; texts lose their trailing blanks.
  void Append(QVariantList values);
  int Size() const { return static_cast<int>(m_rows.size()); }
  bool IsEmpty() const { return m_rows.empty(); }

  // A field's value as text ("" for null) or as a number (0 for null); a field the result does
  // not have, or a text that is not a number, throws DatabaseError naming both.
  QString Text(int row, const QString& field) const;
  double Number(int row, const QString& field) const;

 private:
  int IndexOf(const QString& field) const;
  std::shared_ptr<const QHash<QString, int>> m_index;  // upper-cased field name -> position
  QString m_source;
  std::vector<QVariantList> m_rows;
};

// The employees of a period's summary in the order the summary gives them: each employee's
// position is where it first appears. Small (about 30 bytes per employee, see CodeNumbers).
class EmployeeOrder {
 public:
  void Clear() {
    m_positions.Clear();
    m_contiguous = true;
    m_last = -1;
  }
  // An employee already added keeps its first position.
  void Add(const QString& empCode);
  // The employee's position; -1 for an employee the summary does not have.
  int PositionOf(const QString& empCode) const { return m_positions.NumberOf(empCode); }
  int Size() const { return m_positions.Size(); }
  // True while every employee's rows were added one after another (no employee came back after
  // another one): what is kept per employee of the period can then be let go at the next one.
  bool Contiguous() const { return m_contiguous; }

 private:
  CodeNumbers m_positions;
  bool m_contiguous = true;
  int m_last = -1;  // the position of the employee added last
};

// Reads the records of an open result ordered by EMPCODE (as the summary is ordered) up to the end
// of the employee at `position` of `order`: `take` is called with each of that employee's records
// current. Records of employees the summary does not have, or of employees after `readUpTo` that
// the caller passes over, are skipped; the first record of a later employee stays current for the
// next call. A record of an employee at or before `readUpTo` (whose records were read already)
// means that the result's order is not the summary's: DatabaseError naming `source`, rather than
// rows silently left out. empCodeField: the result's index of EMPCODE.
void ReadEmployeeRecords(db::Dataset& result, int empCodeField, const EmployeeOrder& order, int readUpTo,
                         int position, const QString& source, const std::function<void()>& take);

// A period-wide detail statement read alongside the summary loop: it holds the rows of one employee
// (all of the employee's pay runs) at a time.
class PeriodDetailRows {
 public:
  // Starts on an open dataset that has EMPCODE and CYCLE fields and is ordered by EMPCODE as the
  // summary is; both must outlive the reading (until Finish or the next Start).
  void Start(db::Dataset& result, const QString& source, const EmployeeOrder& order);
  // Lets go of the dataset and the held rows.
  void Finish();
  bool IsStarted() const { return m_result != nullptr; }
  // The rows of one employee and pay run; an empty set when there are none. Employees are asked
  // for in the summary's order; the same employee may be asked again (another pay run), an
  // earlier one may not.
  const DetailRows& Of(const QString& empCode, const QString& cycle);

 private:
  db::Dataset* m_result = nullptr;
  const EmployeeOrder* m_order = nullptr;
  QString m_source;
  std::vector<int> m_indexes;  // each field's index in the dataset, in field order
  int m_empCodeField = -1;
  int m_cycleField = -1;
  int m_heldPosition = -1;            // the employee whose rows are held
  QHash<QString, DetailRows> m_held;  // that employee's rows by CYCLE
  DetailRows m_empty;
};

}  // namespace tarno::extraction
