// The head count of a pivot workbook over more than one period. RPTRX holds one head-count row
// (pay code HCOUNT, amount 1, or its cost-centre shares) per employee and paid period; a pivot sums
// its data field, so those rows added over a range would count a person once per month. Over a
// range the workbook's records therefore carry the head count as the range's people:
// - where no axis is the period (the pay items by employee, department, division, occupation ...),
//   each person's head-count rows of the last period of the range that paid them, and no others:
//   every cell then counts each person once, where that period puts them;
// - where the periods are columns (the company summary), no head-count rows at all: a line of
//   people paid per period and in the range stands below the pivot (AddPeoplePaidLine), since one
//   summed field cannot give both the month's people and the range's.
// Order of use: ReadRangePeople, then HeadCountRecords over the form's records for the fill, then
// AddPeoplePaidLine on the saved workbook where the head count was left out.
#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include "db/Connection.h"
#include "workbook/RecordSource.h"
#include "xlsx/CellReference.h"
#include "xlsx/Workbook.h"

namespace tarno::outputs {

// The pay code of the head-count rows of the report table.
inline constexpr const char* kHeadCountPayCode = "HCOUNT";

// The people the operator's head-count rows count in a range, in the pivot query's scope (RPTRX
// joined with EMPLOYEE and the operator's EMPSERV rows).
struct RangePeople {
  QHash<QString, QString> lastPaidPeriod;  // EMP_NO -> the last period (CCYYMM) of the range that paid them
  QMap<QString, int> perPeriod;            // CCYYMM -> the people paid in that period
  int InRange() const { return static_cast<int>(lastPaidPeriod.size()); }
};

// Reads RPTRX's head-count rows of periodFrom..periodTo (inclusive) for userId's employees.
RangePeople ReadRangePeople(db::Connection& connection, const QString& userId, const QString& periodFrom,
                            const QString& periodTo);

// The records of a pivot workbook with the head count as the range's people: head-count records of
// another period than the employee's last paid one are passed over (keepHeadCount true), or every
// head-count record is (keepHeadCount false). Records are matched by the fields EMP_NO, PAYCODE
// and PERIOD; a source without them is passed through whole.
class HeadCountRecords final : public workbook::RecordSource {
 public:
  HeadCountRecords(workbook::RecordSource& records, const RangePeople& people, bool keepHeadCount);
  QStringList FieldNames() const override { return m_records.FieldNames(); }
  bool Next() override;
  QVariant Value(int fieldIndex) const override { return m_records.Value(fieldIndex); }
  // Unknown: how many records are passed over is known only at the end.
  qint64 RecordCount() const override { return -1; }

 private:
  bool Passes() const;
  workbook::RecordSource& m_records;
  const RangePeople& m_people;
  const bool m_keepHeadCount;
  int m_empNo = -1, m_payCode = -1, m_period = -1;  // 0-based field indexes; -1: not a field
};

// Writes, two rows below the pivot at pivotLocation on its sheet, the line "People paid (head
// count)" with the people of each period under the pivot's period columns (read from its header
// row) and the range's people under its grand total column, and a note on how the range counts.
void AddPeoplePaidLine(xlsx::Workbook& workbook, const xlsx::RangeAddress& pivotLocation,
                       const RangePeople& people);

}  // namespace tarno::outputs
