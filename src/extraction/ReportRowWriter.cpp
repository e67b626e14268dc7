// The report row writer: the sums of the run's working set of RPTRX rows.
#include "extraction/ReportRowWriter.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/Errors.h"
#include "base/TextUtils.h"
#include "db/Dataset.h"
#include "db/FieldValues.h"
#include "extraction/ContributionPipe.h"

namespace tarno::extraction {
namespace {

// Key texts compare without their trailing blanks, as the table's keys do.
QString KeyText(const QString& text) {
  return db::detail::WithoutTrailingBlanks(text);
}

// The month in characters 5 and 6 of a period; a period without one ends the write here, after
// the period's own row, before any later month.
int MonthOfPeriod(const QString& period) {
  // SubText counts characters from 1, as the year taken from characters 1 to 4 in WriteRow shows.
  // Period "202403" gives "03", so month 3.
  bool ok = false;
  const int month = SubText(period, 5, 2).toInt(&ok);
  if (!ok)
    throw DatabaseError(
        QStringLiteral("The period '%1' of a report row has no month number in its characters 5 and 6, so "
                       "its later months cannot be written.")
            .arg(period));
  return month;
}

}  // namespace

// The breakdown setting is asked once for each applied amount, so its answer may differ from one
// contribution to the next.
ReportRowWriter::ReportRowWriter(std::function<bool()> costCentreBreakdown)
    : m_costCentreBreakdown(std::move(costCentreBreakdown)) {}

ReportRowWriter::~ReportRowWriter() = default;

// From here on SetCostCentres and AddReportAmount hand their work to the pipe as steps, and the
// pipe calls Apply for each. A second call keeps the pipe that already exists.
void ReportRowWriter::ApplyOnOwnThread() {
  if (!m_pipe) m_pipe = std::make_unique<ContributionPipe>([this](const WriterStep& step) { Apply(step); });
}

// Every reader drains the pipe first, so counts and rows include every step queued before the
// call.
void ReportRowWriter::Settle() const {
  if (m_pipe) m_pipe->Drain();
}

// A step carries either a new set of cost-centre records or one amount. The records it sets are
// the ones that later amount steps are split by.
void ReportRowWriter::Apply(const WriterStep& step) {
  if (step.costCentres) {
    m_costCentres = step.records;
    m_home = step.home;
  } else {
    ApplyReportAmount(step.amount);
  }
}

qint64 ReportRowWriter::RowCount() const {
  Settle();
  return m_rowCount;
}

qint64 ReportRowWriter::ParkedEmployeeCount() const {
  Settle();
  return m_spill.ParkedEmployeeCount();
}

qint64 ReportRowWriter::SpillBytes() const {
  Settle();
  return m_spill.SpillBytes();
}

// A pay item that is not yet in the employee's live groups gets an empty group, keyed by its pay
// code.
ReportRowWriter::Group& ReportRowWriter::GroupOf(const QString& empCode, const QString& payCode) {
  ReportRowSpill::Groups& groups = m_spill.LiveGroupsOf(empCode);
  auto it = groups.find(payCode);
  if (it == groups.end()) it = groups.insert(payCode, Group{empCode, payCode, {}});
  return it.value();
}

// Only rows whose period lies in [lowPeriod, highPeriod) are kept, compared as text; an empty
// bound leaves that side open. With "202401" and "202501", "202412" is kept and "202501" is not.
void ReportRowWriter::Load(db::Dataset& rptrx, const QString& lowPeriod, const QString& highPeriod) {
  Settle();
  rptrx.First();
  if (rptrx.Eof()) return;
  // The fields by index, resolved once for all the rows.
  const int empCodeField = rptrx.FieldIndexOf(QStringLiteral("EMPCODE"));
  const int payCodeField = rptrx.FieldIndexOf(QStringLiteral("PAYCODE"));
  const int periodField = rptrx.FieldIndexOf(QStringLiteral("PERIOD"));
  const int costCentreField = rptrx.FieldIndexOf(QStringLiteral("COSTCENTRE_CODE"));
  const int departmentField = rptrx.FieldIndexOf(QStringLiteral("DEPT_CODE"));
  const int descriptionField = rptrx.FieldIndexOf(QStringLiteral("DESCRIPTION"));
  const int trxTypeField = rptrx.FieldIndexOf(QStringLiteral("TRX_TYPE"));
  const int wageTypeField = rptrx.FieldIndexOf(QStringLiteral("WAGE_TYPE"));
  const int amountField = rptrx.FieldIndexOf(QStringLiteral("AMOUNT"));
  const int ytdAmountField = rptrx.FieldIndexOf(QStringLiteral("YTDAMOUNT"));
  const int rateField = rptrx.FieldIndexOf(QStringLiteral("RATE"));
  while (!rptrx.Eof()) {
    const QString period = rptrx.FieldAsStringAt(periodField);
    if ((lowPeriod.isEmpty() || period >= lowPeriod) && (highPeriod.isEmpty() || period < highPeriod)) {
      Group& group = GroupOf(rptrx.FieldAsStringAt(empCodeField), rptrx.FieldAsStringAt(payCodeField));
      Row row;
      row.period = period;
      row.costCentre = rptrx.FieldAsStringAt(costCentreField);
      row.department = rptrx.FieldAsStringAt(departmentField);
      row.description = rptrx.FieldAsStringAt(descriptionField);
      row.trxType = rptrx.FieldAsStringAt(trxTypeField);
      row.wageType = rptrx.FieldAsStringAt(wageTypeField);
      row.amount = rptrx.FieldAsCurrencyAt(amountField);
      row.ytdAmount = rptrx.FieldAsCurrencyAt(ytdAmountField);
      // The rate is read even when it is null; hasRate alone tells the write-back to bind a null
      // double instead.
      row.hasRate = !rptrx.FieldIsNullAt(rateField);
      row.rate = rptrx.FieldAsCurrencyAt(rateField);
      // A loaded row counts as stored, so if it later changes the write-back updates it rather
      // than inserting it.
      row.stored = true;
      StoredKey key{rptrx.FieldValueAt(empCodeField), rptrx.FieldValueAt(payCodeField),
                    rptrx.FieldValueAt(periodField), rptrx.FieldValueAt(costCentreField),
                    rptrx.FieldValueAt(departmentField)};
      // The update finds the row by its stored key; most rows store exactly their own texts, and
      // those keep no copy of it.
      const auto sameText = [](const QVariant& stored, const QString& own) {
        // A stored value that is not a string, or an own text that is null, never counts as the
        // same. Either case makes the row keep its stored key.
        return stored.typeId() == QMetaType::QString && stored.toString() == own && !own.isNull();
      };
      const auto sameCode = [](const QVariant& stored, const QString& own) {
        // Cost centre and department are compared through KeyValue, the same mapping the
        // write-back applies when it binds them.
        return KeyValue(stored).typeId() == QMetaType::QString && KeyValue(stored).toString() == own;
      };
      // When any part differs, PendingOf binds the stored key's values in the UPDATE's WHERE.
      // Otherwise it binds the group's codes and the row's own texts.
      if (!sameText(key.empCode, group.empCode) || !sameText(key.payCode, group.payCode) ||
          !sameText(key.period, row.period) || !sameCode(key.costCentre, row.costCentre) ||
          !sameCode(key.department, row.department))
        row.storedKey = std::make_shared<StoredKey>(std::move(key));
      const auto keyOf = [](const Row& r) { return std::tie(r.period, r.costCentre, r.department); };
      // upper_bound keeps the rows sorted by period, cost centre and department, and puts equal
      // keys after the earlier ones. EarlierPeriodsTotal and FindOrAppend depend on this order.
      auto at = std::upper_bound(group.rows.begin(), group.rows.end(), row,
                                 [&](const Row& a, const Row& b) { return keyOf(a) < keyOf(b); });
      group.rows.insert(at, std::move(row));
      ++m_rowCount;
    }
    rptrx.Next();
  }
}

// With a pipe the records are queued as a step; without one they replace the current records at
// once.
void ReportRowWriter::SetCostCentres(std::vector<CostCentreShare> records, HomeCostCentre home) {
  if (m_pipe) {
    WriterStep step;
    step.costCentres = true;
    step.records = std::move(records);
    step.home = std::move(home);
    m_pipe->Add(std::move(step));
    return;
  }
  m_costCentres = std::move(records);
  m_home = std::move(home);
}

void ReportRowWriter::AddReportAmount(const ReportAmount& contribution) {
  // Finiteness is checked before anything is queued, so the error reaches the caller rather than
  // the pipe. The message names the amount when it is not finite, otherwise the rate. An amount of
  // NaN is reported as "amount … is nan".
  if (!std::isfinite(contribution.amount) || !std::isfinite(contribution.rate))
    throw DatabaseError(
        QStringLiteral("The %1 of pay item %2 (%3) for employee %4 in period %5 is %6, which "
                       "is not a finite number.")
            .arg(std::isfinite(contribution.amount) ? QStringLiteral("rate") : QStringLiteral("amount"),
                 contribution.payCode, contribution.description.trimmed(), contribution.empCode,
                 contribution.period)
            .arg(std::isfinite(contribution.amount) ? contribution.rate : contribution.amount));
  if (m_pipe) {
    WriterStep step;
    step.amount = contribution;
    m_pipe->Add(std::move(step));
    return;
  }
  ApplyReportAmount(contribution);
}

void ReportRowWriter::ApplyReportAmount(const ReportAmount& contribution) {
  // Amounts are stored to four decimals: one that rounds to zero is a zero amount.
  if (Currency::FromDouble(contribution.amount).IsZero()) return;
  // Each contribution either goes whole to the row with the three-field key or is split over the
  // current cost-centre records.
  if (m_costCentreBreakdown())
    SplitByCostCentre(contribution);
  else
    AddToReportRow(contribution);
}

void ReportRowWriter::AddToReportRow(const ReportAmount& contribution) {
  WriteRow(contribution, nullptr, nullptr);
}

void ReportRowWriter::SplitByCostCentre(const ReportAmount& contribution) {
  if (m_costCentres.empty()) {
    // No COSTCTR record for the period: the whole amount stays with the employee's own cost
    // centre and department, so that the breakdown still adds up to the report without it.
    AddToCostCentreRow(contribution, m_home.costCentre, m_home.department);
    return;
  }
  // Every share but the last is amount × percent / 100, rounded to two decimals. For example,
  // 100.00 over three records of 33.33 percent gives 33.33, 33.33 and then the remainder, 33.34.
  const Currency amount = Currency::FromDouble(contribution.amount);
  const std::size_t splitCount = m_costCentres.size();
  Currency allocated;
  std::size_t splitIndex = 1;
  for (const CostCentreShare& record : m_costCentres) {
    Currency share;
    if (splitIndex == splitCount) {
      // The last cost centre takes the exact remainder, so the shares add up to the amount
      // whatever the percentages and the rounding did.
      share = amount - allocated;
    } else {
      // The figures come from the currency units divided by kScale in long double, so only
      // RoundDecimals rounds them.
      const long double exact = static_cast<long double>(amount.Units()) / Currency::kScale *
                                (static_cast<long double>(record.percent.Units()) / Currency::kScale) /
                                100.0L;
      share = Currency::FromDouble(RoundDecimals(2, exact));
    }
    allocated += share;
    ++splitIndex;
    // Each part keeps the contribution's codes, period, texts and rate, and carries only its share
    // as the amount.
    ReportAmount part = contribution;
    part.amount = share.ToDouble();
    AddToCostCentreRow(part, record.costCentre, record.department);
  }
}

void ReportRowWriter::AddToCostCentreRow(const ReportAmount& contribution, const QString& costCentre,
                                         const QString& department) {
  // A share that rounds to zero, such as one at 0 percent, creates no row.
  if (Currency::FromDouble(contribution.amount).IsZero()) return;
  const QString cc = KeyText(costCentre);
  const QString dept = KeyText(department);
  WriteRow(contribution, &cc, &dept);
}

// Sums the amounts of rows from yearStart up to the period itself, not including it. With no cost
// centre, rows of every cost centre count. For period "202403" and yearStart "202401", rows 202401
// and 202402 count, 202312 is skipped, and the loop stops at the first 202403.
Currency ReportRowWriter::EarlierPeriodsTotal(const Group& group, const QString& yearStart,
                                              const QString& period, const QString* costCentre,
                                              const QString* department) {
  Currency total;
  for (const Row& row : group.rows) {
    if (row.period < yearStart) continue;
    if (!(row.period < period)) break;  // rows are in period order
    if (costCentre != nullptr && (row.costCentre != *costCentre || row.department != *department)) continue;
    total += row.amount;
  }
  return total;
}

// The full-key lower_bound gives both the match for a cost-centre key and the insertion point that
// keeps the rows sorted. A new row starts with the contribution's texts and default figures.
ReportRowWriter::Row& ReportRowWriter::FindOrAppend(Group& group, const ReportAmount& c,
                                                    const QString& period, const QString* costCentre,
                                                    const QString* department, bool* appended) {
  const QString emptyText;
  const QString& cc = costCentre != nullptr ? *costCentre : emptyText;
  const QString& dept = department != nullptr ? *department : emptyText;
  const auto key = std::tie(period, cc, dept);
  auto it = std::lower_bound(group.rows.begin(), group.rows.end(), key, [](const Row& r, const auto& k) {
    return std::tie(r.period, r.costCentre, r.department) < k;
  });
  // A three-field key matches the first row of the period, whatever its cost centre. If the period
  // has no row, one is appended with an empty cost centre and department.
  if (costCentre == nullptr) {
    // Three-field key: the first row of the period, whatever its cost centre.
    auto first = std::lower_bound(group.rows.begin(), group.rows.end(), period,
                                  [](const Row& r, const QString& p) { return r.period < p; });
    if (first != group.rows.end() && first->period == period) {
      *appended = false;
      return *first;
    }
  } else if (it != group.rows.end() && it->period == period && it->costCentre == cc &&
             it->department == dept) {
    *appended = false;
    return *it;
  }
  Row row;
  row.period = period;
  row.costCentre = cc;
  row.department = dept;
  row.description = c.description;
  row.trxType = c.trxType;
  row.wageType = c.wageType;
  *appended = true;
  ++m_rowCount;
  // Inserting into the vector can move its rows, so a reference returned earlier must not be used
  // after a later call.
  return *group.rows.insert(it, std::move(row));
}

void ReportRowWriter::WriteRow(const ReportAmount& c, const QString* costCentre, const QString* department) {
  // The codes lose their trailing blanks so that contributions and loaded rows meet in the same
  // group.
  const QString empCode = KeyText(c.empCode);
  const QString payCode = KeyText(c.payCode);
  const QString year = SubText(c.period, 1, 4);
  const std::array<QString, 13>& periods = PeriodsOfYear(year);
  const QString& yearStart = periods[1];
  Group& group = GroupOf(empCode, payCode);

  // The year-to-date is the stored AMOUNT of the key's earlier periods of the year plus the
  // period's full AMOUNT after this contribution, so several pay runs of a period all count.
  const Currency earlier = EarlierPeriodsTotal(group, yearStart, c.period, costCentre, department);
  bool appended = false;
  Row& row = FindOrAppend(group, c, c.period, costCentre, department, &appended);
  // AMOUNT is a currency column written from a floating-point sum: stored to four decimals.
  row.amount = Currency::FromDouble(row.amount.ToDouble() + c.amount);
  const Currency ytd = earlier + row.amount;
  row.ytdAmount = ytd;
  // The rate is the last contribution's rate, not a sum.
  row.rate = Currency::FromDouble(c.rate);
  row.hasRate = true;
  row.dirty = true;

  // Every later month of the year takes the new year-to-date, and a row is created for a month
  // that has none. From "202410" this gives "202411" and "202412". The row reference above is not
  // used past this point, because these appends may move it.
  for (int month = MonthOfPeriod(c.period) + 1; month <= 12; ++month) {
    const QString& later = periods[static_cast<size_t>(month)];
    Row& laterRow = FindOrAppend(group, c, later, costCentre, department, &appended);
    laterRow.ytdAmount = ytd;
    laterRow.dirty = true;
  }
}

// Builds the periods of a year once and keeps them by year. Index 0 stays empty so that a month
// number indexes directly: "2024" gives periods[3] = "202403".
const std::array<QString, 13>& ReportRowWriter::PeriodsOfYear(const QString& year) {
  auto found = m_periodsOfYear.find(year);
  if (found == m_periodsOfYear.end()) {
    std::array<QString, 13> periods;
    for (int month = 1; month <= 12; ++month)
      periods[static_cast<size_t>(month)] = year + QStringLiteral("%1").arg(month, 2, 10, QChar(u'0'));
    found = m_periodsOfYear.insert(year, std::move(periods));
  }
  return found.value();
}

// Walks every employee, live or parked, and counts the rows changed since they were loaded or last
// taken by a flush.
qint64 ReportRowWriter::DirtyRowCount() const {
  Settle();
  qint64 count = 0;
  for (const int employee : m_spill.EmployeesInOrder())
    for (const Group& group : m_spill.GroupsOfEmployee(m_spill.EmployeeOf(employee)))
      for (const Row& row : group.rows)
        if (row.dirty) ++count;
  return count;
}

// The rows come employee by employee, each group's rows in their sorted key order.
std::vector<ReportRowValues> ReportRowWriter::Rows() const {
  Settle();
  std::vector<ReportRowValues> result;
  result.reserve(static_cast<std::size_t>(m_rowCount));
  for (const int employee : m_spill.EmployeesInOrder())
    for (const Group& group : m_spill.GroupsOfEmployee(m_spill.EmployeeOf(employee)))
      for (const Row& row : group.rows)
        result.push_back(ReportRowValues{group.empCode, group.payCode, row.period, row.costCentre,
                                         row.department, row.description, row.trxType, row.wageType,
                                         row.amount, row.ytdAmount, row.rate, row.hasRate});
  return result;
}

// With the pipe reset, amounts added after the flush are applied directly, until ApplyOnOwnThread
// is called again.
int ReportRowWriter::Flush(db::Connection& connection, int chunkRows, const FlushProgress& progress) {
  if (m_pipe) {
    // The write-back takes the spill store (and may take a thread of its own) once every step is
    // applied.
    m_pipe->Drain();
    m_pipe.reset();
  }
  // The write-back's stop or failure passes on to the caller, and the rows it did not write stay
  // dirty for a later Flush.
  return ReportRowWriteBack(connection, m_spill).Flush(chunkRows, progress);
}

}  // namespace tarno::extraction
