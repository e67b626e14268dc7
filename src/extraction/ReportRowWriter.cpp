// The report row writer over the run's in-memory working set of RPTRX rows.
#include "extraction/ReportRowWriter.h"

#include <unistd.h>
#include <QDataStream>
#include <QDir>
#include <QLocale>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <tuple>

#include "base/Errors.h"
#include "base/TextUtils.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DirectStatement.h"
#include "db/FieldValues.h"
#include "db/Query.h"
#include "db/Savepoint.h"

namespace tarno::extraction {
namespace {

// Key texts compare without their trailing blanks, as the table's keys do.
QString KeyText(const QString& text) {
  return db::detail::WithoutTrailingBlanks(text);
}

// Empty key texts are stored as '' rather than NULL, so that keyed statements find them.
QVariant KeyValue(const QString& text) {
  return text.isNull() ? QVariant(QString("")) : QVariant(text);
}
QVariant KeyValue(const QVariant& stored) {
  return stored.isNull() ? QVariant(QString("")) : stored;
}

// The month in characters 5 and 6 of a period; a period without one ends the write here, after
// the period's own row, before any later month.
int MonthOfPeriod(const QString& period) {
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

ReportRowWriter::ReportRowWriter(std::function<bool()> costCentreBreakdown)
    : m_costCentreBreakdown(std::move(costCentreBreakdown)) {}

ReportRowWriter::~ReportRowWriter() = default;

ReportRowWriter::Group& ReportRowWriter::GroupOf(const QString& empCode, const QString& payCode) {
  if (!m_hasLive || empCode != m_liveEmployee) MakeLive(empCode);
  auto it = m_groups.find(payCode);
  if (it == m_groups.end()) it = m_groups.insert(payCode, Group{empCode, payCode, {}});
  return it.value();
}

// --- Parking ------------------------------------------------------------------------------------
//
// Packed form of one employee: the group count, then per group its PAYCODE and row count, then per
// row the numbers of its six texts, AMOUNT, YTDAMOUNT and RATE in units, a flag byte, and for a row
// with its own stored key that key as a QDataStream of five values.

namespace {

enum RowFlag : quint8 { kHasRate = 1, kStored = 2, kDirty = 4, kStoredKey = 8 };

template <typename T>
void Put(QByteArray& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T Take(const char*& at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

}  // namespace

int ReportRowWriter::TextNumber(const QString& text) {
  // A null text stays null (it is written as NULL, an empty one as '').
  if (text.isNull()) return -1;
  // Texts of unpacked rows share the buffers of m_texts, which live as long as the writer: their
  // number is found by the buffer's address, without hashing the text.
  const auto shared = m_textBuffers.constFind(text.constData());
  if (shared != m_textBuffers.constEnd()) return shared.value();
  const auto found = m_textNumbers.constFind(text);
  if (found != m_textNumbers.constEnd()) return found.value();
  const int number = static_cast<int>(m_texts.size());
  m_texts.push_back(text);
  m_textNumbers.insert(text, number);
  m_textBuffers.insert(m_texts.back().constData(), number);
  return number;
}

QString ReportRowWriter::TextOfNumber(int number) const {
  return number < 0 ? QString() : m_texts[static_cast<size_t>(number)];
}

QByteArray ReportRowWriter::Pack(const QHash<QString, Group>& groups) {
  QByteArray out;
  qsizetype rows = 0;
  for (const Group& group : groups) rows += static_cast<qsizetype>(group.rows.size());
  out.reserve(8 + groups.size() * 8 + rows * 50);
  Put<qint32>(out, static_cast<qint32>(groups.size()));
  for (const Group& group : groups) {
    Put<qint32>(out, TextNumber(group.payCode));
    Put<qint32>(out, static_cast<qint32>(group.rows.size()));
    for (const Row& row : group.rows) {
      for (const QString* text :
           {&row.period, &row.costCentre, &row.department, &row.description, &row.trxType, &row.wageType})
        Put<qint32>(out, TextNumber(*text));
      Put<qint64>(out, row.amount.Units());
      Put<qint64>(out, row.ytdAmount.Units());
      Put<qint64>(out, row.rate.Units());
      const quint8 flags = (row.hasRate ? kHasRate : 0) | (row.stored ? kStored : 0) |
                           (row.dirty ? kDirty : 0) | (row.storedKey ? kStoredKey : 0);
      Put<quint8>(out, flags);
      if (row.storedKey) {
        QByteArray key;
        QDataStream stream(&key, QIODevice::WriteOnly);
        const StoredKey& k = *row.storedKey;
        stream << k.empCode << k.payCode << k.period << k.costCentre << k.department;
        Put<qint32>(out, static_cast<qint32>(key.size()));
        out.append(key);
      }
    }
  }
  return out;
}

void ReportRowWriter::Unpack(const QByteArray& bytes, const QString& empCode,
                             QHash<QString, Group>& groups) const {
  const char* at = bytes.constData();
  const qint32 groupCount = Take<qint32>(at);
  for (qint32 g = 0; g < groupCount; ++g) {
    const QString payCode = TextOfNumber(Take<qint32>(at));
    const qint32 rowCount = Take<qint32>(at);
    Group& group = groups.insert(payCode, Group{empCode, payCode, {}}).value();
    group.rows.resize(static_cast<size_t>(rowCount));
    for (Row& row : group.rows) {
      for (QString* text :
           {&row.period, &row.costCentre, &row.department, &row.description, &row.trxType, &row.wageType})
        *text = TextOfNumber(Take<qint32>(at));
      row.amount = Currency::FromUnits(Take<qint64>(at));
      row.ytdAmount = Currency::FromUnits(Take<qint64>(at));
      row.rate = Currency::FromUnits(Take<qint64>(at));
      const quint8 flags = Take<quint8>(at);
      row.hasRate = flags & kHasRate;
      row.stored = flags & kStored;
      row.dirty = flags & kDirty;
      if (flags & kStoredKey) {
        const qint32 size = Take<qint32>(at);
        QDataStream stream(QByteArray::fromRawData(at, size));
        auto key = std::make_shared<StoredKey>();
        stream >> key->empCode >> key->payCode >> key->period >> key->costCentre >> key->department;
        row.storedKey = std::move(key);
        at += size;
      }
    }
  }
}

QByteArray ReportRowWriter::ReadParked(const Parked& parked) const {
  QByteArray bytes(parked.size, Qt::Uninitialized);
  qint64 done = 0;
  while (done < parked.size) {
    const ssize_t n =
        ::pread(m_spill->Device().handle(), bytes.data() + done, static_cast<size_t>(parked.size - done),
                static_cast<off_t>(parked.offset + done));
    if (n <= 0)
      throw Error(QStringLiteral("The report rows parked in the temporary file '%1' cannot be read back.")
                      .arg(m_spill->Path()));
    done += n;
  }
  return bytes;
}

void ReportRowWriter::ParkLive() {
  if (!m_hasLive) return;
  const QByteArray bytes = Pack(m_groups);
  m_groups.clear();
  m_hasLive = false;
  if (!m_spill) {
    // Only its handle is used, so its name goes at once: a run that is killed leaves nothing in the
    // temporary folder (and where a name must stay, the next run's sweep removes it).
    m_spill = std::make_unique<files::ScratchFile>(QDir::tempPath(), QStringLiteral("the report rows"));
    m_spill->Unlink();
  }
  if (bytes.size() > 0x3FFFFFFF)
    throw Error(QStringLiteral("The report rows of the employee %1 are too many to park (%2 bytes).")
                    .arg(m_liveEmployee)
                    .arg(bytes.size()));
  const auto number = static_cast<std::size_t>(m_employees.Add(m_liveEmployee));
  if (number >= m_parked.size()) m_parked.resize(number + 1);
  Parked& parked = m_parked[number];
  if (bytes.size() > parked.capacity) {
    // A new place at the end, with room to grow; the old place is left unused.
    parked.offset = m_spillEnd;
    parked.capacity = static_cast<qint32>(bytes.size() + bytes.size() / 2);
    m_spillEnd += parked.capacity;
  }
  parked.size = static_cast<qint32>(bytes.size());
  qint64 done = 0;
  while (done < parked.size) {
    const ssize_t n =
        ::pwrite(m_spill->Device().handle(), bytes.constData() + done,
                 static_cast<size_t>(parked.size - done), static_cast<off_t>(parked.offset + done));
    if (n <= 0)
      throw Error(QStringLiteral("The report rows cannot be parked in the temporary file '%1'; is the disk "
                                 "full?")
                      .arg(m_spill->Path()));
    done += n;
  }
}

void ReportRowWriter::MakeLive(const QString& empCode) {
  ParkLive();
  // Numbered at once, so that an employee still live is among EmployeesInOrder.
  const auto number = static_cast<std::size_t>(m_employees.Add(empCode));
  if (number < m_parked.size() && m_parked[number].size > 0)
    Unpack(ReadParked(m_parked[number]), empCode, m_groups);
  m_liveEmployee = empCode;
  m_hasLive = true;
}

qint64 ReportRowWriter::ParkedEmployeeCount() const {
  return std::count_if(m_parked.begin(), m_parked.end(), [](const Parked& p) { return p.size > 0; });
}

std::vector<ReportRowWriter::Group> ReportRowWriter::GroupsOfEmployee(const QString& empCode) const {
  QHash<QString, Group> unpacked;
  const QHash<QString, Group>* groups = &m_groups;
  if (!m_hasLive || empCode != m_liveEmployee) {
    const int number = m_employees.NumberOf(empCode);
    if (number >= 0 && static_cast<std::size_t>(number) < m_parked.size() &&
        m_parked[static_cast<std::size_t>(number)].size > 0)
      Unpack(ReadParked(m_parked[static_cast<std::size_t>(number)]), empCode, unpacked);
    groups = &unpacked;
  }
  std::vector<Group> result(groups->begin(), groups->end());
  std::sort(result.begin(), result.end(),
            [](const Group& a, const Group& b) { return a.payCode < b.payCode; });
  return result;
}

void ReportRowWriter::Load(db::Dataset& rptrx, const QString& lowPeriod, const QString& highPeriod) {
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
      row.hasRate = !rptrx.FieldIsNullAt(rateField);
      row.rate = rptrx.FieldAsCurrencyAt(rateField);
      row.stored = true;
      StoredKey key{rptrx.FieldValueAt(empCodeField), rptrx.FieldValueAt(payCodeField),
                    rptrx.FieldValueAt(periodField), rptrx.FieldValueAt(costCentreField),
                    rptrx.FieldValueAt(departmentField)};
      // The update finds the row by its stored key; most rows store exactly their own texts, and
      // those keep no copy of it.
      const auto sameText = [](const QVariant& stored, const QString& own) {
        return stored.typeId() == QMetaType::QString && stored.toString() == own && !own.isNull();
      };
      const auto sameCode = [](const QVariant& stored, const QString& own) {
        return KeyValue(stored).typeId() == QMetaType::QString && KeyValue(stored).toString() == own;
      };
      if (!sameText(key.empCode, group.empCode) || !sameText(key.payCode, group.payCode) ||
          !sameText(key.period, row.period) || !sameCode(key.costCentre, row.costCentre) ||
          !sameCode(key.department, row.department))
        row.storedKey = std::make_shared<StoredKey>(std::move(key));
      const auto keyOf = [](const Row& r) { return std::tie(r.period, r.costCentre, r.department); };
      auto at = std::upper_bound(group.rows.begin(), group.rows.end(), row,
                                 [&](const Row& a, const Row& b) { return keyOf(a) < keyOf(b); });
      group.rows.insert(at, std::move(row));
      ++m_rowCount;
    }
    rptrx.Next();
  }
}

void ReportRowWriter::SetCostCentres(std::vector<CostCentreShare> records, HomeCostCentre home) {
  m_costCentres = std::move(records);
  m_home = std::move(home);
}

void ReportRowWriter::AddReportAmount(const ReportAmount& contribution) {
  if (!std::isfinite(contribution.amount) || !std::isfinite(contribution.rate))
    throw DatabaseError(
        QStringLiteral("The %1 of pay item %2 (%3) for employee %4 in period %5 is %6, which "
                       "is not a finite number.")
            .arg(std::isfinite(contribution.amount) ? QStringLiteral("rate") : QStringLiteral("amount"),
                 contribution.payCode, contribution.description.trimmed(), contribution.empCode,
                 contribution.period)
            .arg(std::isfinite(contribution.amount) ? contribution.rate : contribution.amount));
  // Amounts are stored to four decimals: one that rounds to zero is a zero amount.
  if (Currency::FromDouble(contribution.amount).IsZero()) return;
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
      const long double exact = static_cast<long double>(amount.Units()) / Currency::kScale *
                                (static_cast<long double>(record.percent.Units()) / Currency::kScale) /
                                100.0L;
      share = Currency::FromDouble(RoundDecimals(2, exact));
    }
    allocated += share;
    ++splitIndex;
    ReportAmount part = contribution;
    part.amount = share.ToDouble();
    AddToCostCentreRow(part, record.costCentre, record.department);
  }
}

void ReportRowWriter::AddToCostCentreRow(const ReportAmount& contribution, const QString& costCentre,
                                         const QString& department) {
  if (Currency::FromDouble(contribution.amount).IsZero()) return;
  const QString cc = KeyText(costCentre);
  const QString dept = KeyText(department);
  WriteRow(contribution, &cc, &dept);
}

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
  return *group.rows.insert(it, std::move(row));
}

void ReportRowWriter::WriteRow(const ReportAmount& c, const QString* costCentre, const QString* department) {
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
  row.rate = Currency::FromDouble(c.rate);
  row.hasRate = true;
  row.dirty = true;

  for (int month = MonthOfPeriod(c.period) + 1; month <= 12; ++month) {
    const QString& later = periods[static_cast<size_t>(month)];
    Row& laterRow = FindOrAppend(group, c, later, costCentre, department, &appended);
    laterRow.ytdAmount = ytd;
    laterRow.dirty = true;
  }
}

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

qint64 ReportRowWriter::DirtyRowCount() const {
  qint64 count = 0;
  for (const int employee : EmployeesInOrder())
    for (const Group& group : GroupsOfEmployee(EmployeeOf(employee)))
      for (const Row& row : group.rows)
        if (row.dirty) ++count;
  return count;
}

std::vector<ReportRowValues> ReportRowWriter::Rows() const {
  std::vector<ReportRowValues> result;
  result.reserve(static_cast<std::size_t>(m_rowCount));
  for (const int employee : EmployeesInOrder())
    for (const Group& group : GroupsOfEmployee(EmployeeOf(employee)))
      for (const Row& row : group.rows)
        result.push_back(ReportRowValues{group.empCode, group.payCode, row.period, row.costCentre,
                                         row.department, row.description, row.trxType, row.wageType,
                                         row.amount, row.ytdAmount, row.rate, row.hasRate});
  return result;
}

// --- Write-back --------------------------------------------------------------------------------
//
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
// PostgreSQL gets eleven arrays whatever their length.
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

// A PostgreSQL array literal of the values: texts quoted, numbers as the shortest text that reads
// back as the same double, null values (a null text too) as NULL.
QString ArrayLiteral(const std::vector<const QVariant*>& values, bool numbers) {
  QString out;
  out.reserve(static_cast<qsizetype>(values.size()) * (numbers ? 10 : 14) + 2);
  out += QLatin1Char('{');
  bool first = true;
  for (const QVariant* value : values) {
    if (!first) out += QLatin1Char(',');
    first = false;
    const bool nullText = value->typeId() == QMetaType::QString && value->toString().isNull();
    if (value->isNull() || nullText || !value->isValid()) {
      out += QLatin1String("NULL");
    } else if (numbers) {
      out += QString::number(value->toDouble(), 'g', QLocale::FloatingPointShortest);
    } else {
      out += QLatin1Char('"');
      for (const QChar c : value->toString()) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
      }
      out += QLatin1Char('"');
    }
  }
  out += QLatin1Char('}');
  return out;
}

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

struct ReportRowWriter::PendingRow {
  QString empCode, payCode;
  int index = 0;        // in the group's rows
  bool insert = false;  // appended (else updated)
  QVariant values[kInsertValues];
};

class ReportRowWriter::RowStatements {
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
      db::Query& query = ArrayInsert();
      std::vector<const QVariant*> column(rows.size());
      for (int v = 0; v < kInsertValues; ++v) {
        for (std::size_t r = 0; r < rows.size(); ++r) column[r] = &rows[r]->values[v];
        query.SetParamValue(QStringLiteral("A%1").arg(v), ArrayLiteral(column, v >= kFirstNumberValue));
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
    QStringList columns, values, arrays, names;
    for (int v = 0; v < kInsertValues; ++v) {
      columns << QLatin1String(kInsertColumns[v]);
      values << QStringLiteral("U.C%1").arg(v);
      arrays << QStringLiteral("CAST(:A%1 AS %2[])")
                    .arg(v)
                    .arg(v >= kFirstNumberValue ? QStringLiteral("numeric") : QStringLiteral("text"));
      names << QStringLiteral("C%1").arg(v);
      if (v == 2) {
        columns << QStringLiteral("CYCLE");
        values << QStringLiteral("'E'");
      }
    }
    m_arrayInsert = std::make_unique<db::Query>(m_connection);
    m_arrayInsert->SetSQL({QStringLiteral("INSERT INTO RPTRX (%1)").arg(columns.join(QLatin1Char(','))),
                           QStringLiteral("SELECT %1").arg(values.join(QLatin1Char(','))),
                           QStringLiteral("FROM unnest(%1) AS U(%2)")
                               .arg(arrays.join(QLatin1Char(',')), names.join(QLatin1Char(',')))});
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

void ReportRowWriter::MarkUnwritten(const PendingRow& row) {
  MakeLive(row.empCode);
  Row& stored = m_groups[row.payCode].rows[static_cast<std::size_t>(row.index)];
  stored.dirty = true;
  if (row.insert) stored.stored = false;
}

int ReportRowWriter::WriteUnit(db::Connection& connection, RowStatements& statements,
                               std::vector<PendingRow>& unit) {
  {
    db::Savepoint savepoint(connection, QStringLiteral("report_rows"));
    try {
      std::vector<const PendingRow*> inserts;
      for (const PendingRow& row : unit) {
        if (row.insert)
          inserts.push_back(&row);
        else
          statements.Update(row);
      }
      statements.Insert(inserts);
      savepoint.Release();
      return static_cast<int>(unit.size());
    } catch (const DatabaseError&) {
      RollBackAfterFailure(savepoint, std::current_exception());
    }
  }
  // Row by row, to keep the rows before the one that fails.
  for (std::size_t i = 0; i < unit.size(); ++i) {
    db::Savepoint savepoint(connection, QStringLiteral("report_rows"));
    try {
      statements.Write(unit[i]);
      savepoint.Release();
    } catch (const DatabaseError&) {
      RollBackAfterFailure(savepoint, std::current_exception());
      // The rows left in the unit are the unwritten ones.
      unit.erase(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(i));
      throw;
    }
  }
  return static_cast<int>(unit.size());
}

int ReportRowWriter::Flush(db::Connection& connection, int chunkRows, const FlushProgress& progress) {
  RowStatements statements(connection);
  const QVariant nullNumber(QMetaType::fromType<double>());

  int written = 0;
  int inChunk = 0;
  bool open = false;
  std::vector<PendingRow> unit;
  const int rowsPerUnit = statements.RowsPerUnit();
  unit.reserve(static_cast<std::size_t>(rowsPerUnit));
  const auto commit = [&] {
    if (open) {
      open = false;
      connection.CommitTransaction();
    }
  };
  const auto writeUnit = [&] {
    if (unit.empty()) return;
    if (!open) {
      connection.BeginTransaction();
      open = true;
    }
    const int rows = WriteUnit(connection, statements, unit);
    unit.clear();
    written += rows;
    inChunk += rows;
    if (inChunk >= chunkRows) {
      inChunk = 0;
      commit();
    }
  };
  const std::vector<int> employees = EmployeesInOrder();
  const auto employeeCount = static_cast<qint64>(employees.size());
  qsizetype stoppedAt = -1;  // the employee before which the operator's stop request ended the write
  try {
    // Employee by employee, each made live in turn, so that only one employee's rows are in memory.
    // A row counts as written when it joins a unit; the rows of a unit that fails are marked
    // unwritten again. A stop request is asked between employees: the unit in hand then holds
    // only whole employees, so the write ends with no employee half-written.
    for (qint64 e = 0; e < employeeCount; ++e) {
      if (progress && !progress(e, employeeCount)) {
        stoppedAt = e;
        break;
      }
      MakeLive(EmployeeOf(employees[static_cast<std::size_t>(e)]));
      for (Group& group : m_groups) {
        for (std::size_t index = 0; index < group.rows.size(); ++index) {
          Row& row = group.rows[index];
          if (!row.dirty) continue;
          PendingRow pending;
          pending.empCode = group.empCode;
          pending.payCode = group.payCode;
          pending.index = static_cast<int>(index);
          pending.insert = !row.stored;
          const QVariant rate = row.hasRate ? QVariant(row.rate.ToDouble()) : nullNumber;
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
          row.stored = true;
          row.dirty = false;
          unit.push_back(std::move(pending));
          if (static_cast<int>(unit.size()) >= rowsPerUnit) writeUnit();
        }
      }
    }
    writeUnit();
  } catch (...) {
    // What was written before the failing statement stays written; the rows not written stay
    // dirty, for a later Flush.
    for (const PendingRow& row : unit) {
      try {
        MarkUnwritten(row);
      } catch (...) {
      }
    }
    try {
      commit();
    } catch (...) {
    }
    throw;
  }
  commit();
  if (stoppedAt >= 0)
    throw StoppedError(
        QStringLiteral("Writing the report rows to RPTRX was stopped on the operator's request "
                       "after %1 of %2 employees (%3 rows written).")
            .arg(stoppedAt)
            .arg(employeeCount)
            .arg(written));
  return written;
}

}  // namespace tarno::extraction
