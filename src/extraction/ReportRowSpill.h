// The spill store of the report rows: only one employee's rows are live in memory at a time.
// Contributions come employee by employee, and when another employee's turn comes the live rows
// are packed (texts as numbers of a shared table of distinct texts) into a temporary spill file and
// the next employee's rows are read back from it. Memory grows with the largest employee, not
// with the company.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "extraction/CodeNumbers.h"
#include "extraction/SpillFile.h"
#include "extraction/WorkingRows.h"

namespace tarno::extraction {

class ReportRowSpill {
 public:
  using Groups = QHash<QString, WorkingGroup>;  // key: PAYCODE

  ReportRowSpill();
  ~ReportRowSpill();
  ReportRowSpill(const ReportRowSpill&) = delete;
  ReportRowSpill& operator=(const ReportRowSpill&) = delete;

  // empCode's rows, made live first when another employee's are.
  Groups& LiveGroupsOf(const QString& empCode) {
    if (!m_hasLive || empCode != m_liveEmployee) MakeLive(empCode);
    return m_groups;
  }
  // Makes empCode's rows the live ones, parking the live employee's (even when that is empCode).
  void MakeLive(const QString& empCode);
  void ParkLive();
  Groups& LiveGroups() { return m_groups; }
  // The live employee's groups in PAYCODE order (the hash's own order changes with its seed, which
  // is drawn anew for every process).
  std::vector<WorkingGroup*> LiveGroupsInPayCodeOrder();

  // The groups of one employee (live or parked), in PAYCODE order.
  std::vector<WorkingGroup> GroupsOfEmployee(const QString& empCode) const;
  // The numbers of every employee with rows, in EMPCODE order, and the code of a number.
  std::vector<int> EmployeesInOrder() const { return m_employees.NumbersInCodeOrder(); }
  QString EmployeeOf(int number) const { return m_employees.CodeOf(number).toString(); }

  qint64 ParkedEmployeeCount() const;
  qint64 SpillBytes() const { return m_spillEnd; }

 private:
  // Where an employee's packed rows are in the spill file; size 0: never parked.
  struct Parked {
    qint64 offset = 0;
    qint32 size = 0;
    qint32 capacity = 0;
  };
  // The numbers of the texts met lately, by their buffers' addresses: a few hundred texts (pay
  // codes, periods, descriptions) make most of an employee's rows, and a slot is found without
  // hashing the text. The slot holds the text, so that its buffer is not freed and its address
  // given to another text while it is remembered.
  struct TextMemo {
    QString text;
    int number = -1;
  };
  static constexpr std::size_t kTextMemos = 512;  // a power of two

  // Packs groups into m_packed; returns the packed size.
  qsizetype Pack(const Groups& groups);
  void Unpack(const char* bytes, const QString& empCode, Groups& groups) const;
  void ReadParked(const Parked& parked, QByteArray& bytes) const;
  int TextNumber(const QString& text);  // -1 for a null text
  const QString& TextOfNumber(int number) const;

  QString m_liveEmployee;  // whose rows are in m_groups
  bool m_hasLive = false;
  Groups m_groups;  // the live employee's rows
  // Every employee the store has had rows of, numbered, and where each one's rows are parked (by
  // that number): some 50 bytes per employee, the only part of the store that grows with them.
  CodeNumbers m_employees;
  std::vector<Parked> m_parked;
  mutable SpillFile m_spill;  // reading it back moves its read window
  qint64 m_spillEnd = 0;
  QByteArray m_packed;    // the last employee packed
  QByteArray m_unpacked;  // the last employee read back
  // The distinct texts of the packed rows (codes, periods, descriptions), numbered. A QString keeps
  // its buffer when it moves, so the buffers' addresses key m_textBuffers while m_texts grows.
  QHash<QString, int> m_textNumbers;
  std::vector<QString> m_texts;
  QHash<const void*, int> m_textBuffers;
  std::array<TextMemo, kTextMemos> m_textMemos;
};

}  // namespace tarno::extraction
