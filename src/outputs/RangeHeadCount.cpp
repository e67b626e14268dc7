// The range's people for the pivot workbooks: read from the report table, applied to the records
// on their way to the workbook, and shown beside the company summary's pivot.
#include "outputs/RangeHeadCount.h"

#include "db/Query.h"
#include "xlsx/Worksheet.h"

namespace tarno::outputs {

RangePeople ReadRangePeople(db::Connection& connection, const QString& userId, const QString& periodFrom,
                            const QString& periodTo) {
  db::Query query(connection);
  // The pivot query's scope: an employee of RPTRX counts where EMPLOYEE and the operator's EMPSERV
  // rows hold them. One row per person and period, however many cost-centre shares it has. A row
  // of no amount is no payment: it only carries the year-to-date figure into a later month (after
  // a leaver's last pay, for example).
  query.SetSQL(
      {QStringLiteral("SELECT RPTRX.EMPCODE,RPTRX.PERIOD FROM EMPLOYEE,RPTRX,EMPSERV"),
       QStringLiteral("WHERE EMPLOYEE.EMP_NO=RPTRX.EMPCODE AND RPTRX.PAYCODE=:PAYCODE AND RPTRX.AMOUNT<>0"),
       QStringLiteral("AND RPTRX.PERIOD>=:PERIOD1 AND RPTRX.PERIOD <=:PERIOD2"),
       QStringLiteral("AND EMPSERV.EMP_NO=EMPLOYEE.EMP_NO AND EMPSERV.USERID=:USERID"),
       QStringLiteral("GROUP BY RPTRX.EMPCODE,RPTRX.PERIOD")});
  query.SetParam(QStringLiteral("PAYCODE"), QString::fromLatin1(kHeadCountPayCode));
  query.SetParam(QStringLiteral("PERIOD1"), periodFrom);
  query.SetParam(QStringLiteral("PERIOD2"), periodTo);
  query.SetParam(QStringLiteral("USERID"), userId);
  query.SetForwardOnly(true);
  query.Open();
  RangePeople people;
  for (query.First(); !query.Eof(); query.Next()) {
    const QString employee = query.FieldAsString(QStringLiteral("EMPCODE"));
    const QString period = query.FieldAsString(QStringLiteral("PERIOD")).trimmed();
    ++people.perPeriod[period];
    QString& last = people.lastPaidPeriod[employee];
    if (period > last) last = period;
  }
  query.Close();
  return people;
}

HeadCountRecords::HeadCountRecords(workbook::RecordSource& records, const RangePeople& people,
                                   bool keepHeadCount)
    : m_records(records), m_people(people), m_keepHeadCount(keepHeadCount) {
  const QStringList names = records.FieldNames();
  for (int i = 0; i < names.size(); ++i) {
    const QString name = names[i].toUpper();
    if (name == QLatin1String("EMP_NO")) m_empNo = i;
    if (name == QLatin1String("PAYCODE")) m_payCode = i;
    if (name == QLatin1String("PERIOD")) m_period = i;
  }
}

bool HeadCountRecords::Passes() const {
  if (m_empNo < 0 || m_payCode < 0 || m_period < 0) return true;
  if (m_records.Value(m_payCode).toString().trimmed() != QLatin1String(kHeadCountPayCode)) return true;
  if (!m_keepHeadCount) return false;
  const auto last = m_people.lastPaidPeriod.constFind(m_records.Value(m_empNo).toString());
  return last != m_people.lastPaidPeriod.constEnd() &&
         m_records.Value(m_period).toString().trimmed() == last.value();
}

bool HeadCountRecords::Next() {
  while (m_records.Next()) {
    if (Passes()) return true;
  }
  return false;
}

void AddPeoplePaidLine(xlsx::Workbook& workbook, const xlsx::RangeAddress& pivotLocation,
                       const RangePeople& people) {
  if (people.lastPaidPeriod.isEmpty() || !pivotLocation.IsValid()) return;
  xlsx::Worksheet& sheet = workbook.Sheet(pivotLocation.sheet);
  const int headerRow = pivotLocation.first.row + 1;  // the column items below the column field's name
  const int row = pivotLocation.last.row + 2;
  const int labelColumn = pivotLocation.first.column;
  const QString label = xlsx::CellAddress{row, labelColumn}.ToString();
  sheet.SetText(label, QStringLiteral("People paid (head count)"));
  sheet.SetFont(label, true);
  const QString numberFormat = QStringLiteral("#,##0");
  for (int column = labelColumn + 1; column <= pivotLocation.last.column; ++column) {
    const QString cell = xlsx::CellAddress{row, column}.ToString();
    const QString header = sheet.Value(xlsx::CellAddress{headerRow, column}.ToString()).toString().trimmed();
    if (column == pivotLocation.last.column && !people.perPeriod.contains(header)) {
      // The grand total column: each person once, not a sum of the months.
      sheet.SetNumber(cell, people.InRange(), numberFormat);
      sheet.SetFont(cell, true);
    } else if (people.perPeriod.contains(header)) {
      sheet.SetNumber(cell, people.perPeriod.value(header), numberFormat);
    }
    sheet.AddBorders(cell, true, false, xlsx::BorderStyle::Thin);
  }
  sheet.AddBorders(label, true, false, xlsx::BorderStyle::Thin);
  sheet.SetText(
      xlsx::CellAddress{row + 1, labelColumn}.ToString(),
      QStringLiteral("Each month counts the people paid in it; the range counts each person once."));
}

}  // namespace tarno::outputs
