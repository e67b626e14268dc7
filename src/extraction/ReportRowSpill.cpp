// The spill store: packing, parking and reading back the report rows of one employee at a time.
#include "extraction/ReportRowSpill.h"

#include <unistd.h>
#include <QDataStream>
#include <QDir>
#include <algorithm>
#include <cstring>

#include "base/Errors.h"

namespace tarno::extraction {

// Packed form of one employee: the group count, then per group its PAYCODE and row count, then per
// row the numbers of its six texts, AMOUNT, YTDAMOUNT and RATE in units, a flag byte, and for a row
// with its own stored key that key as a QDataStream of five values.

namespace {
enum RowFlag : quint8 { kHasRate = 1, kStored = 2, kDirty = 4, kStoredKey = 8 };

bool ByPayCode(const WorkingGroup& a, const WorkingGroup& b) {
  return a.payCode < b.payCode;
}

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

ReportRowSpill::ReportRowSpill() = default;

ReportRowSpill::~ReportRowSpill() = default;

int ReportRowSpill::TextNumber(const QString& text) {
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

QString ReportRowSpill::TextOfNumber(int number) const {
  return number < 0 ? QString() : m_texts[static_cast<size_t>(number)];
}

QByteArray ReportRowSpill::Pack(const Groups& groups) {
  QByteArray out;
  qsizetype rows = 0;
  for (const WorkingGroup& group : groups) rows += static_cast<qsizetype>(group.rows.size());
  out.reserve(8 + groups.size() * 8 + rows * 50);
  Put<qint32>(out, static_cast<qint32>(groups.size()));
  for (const WorkingGroup& group : groups) {
    Put<qint32>(out, TextNumber(group.payCode));
    Put<qint32>(out, static_cast<qint32>(group.rows.size()));
    for (const WorkingRow& row : group.rows) {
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

void ReportRowSpill::Unpack(const QByteArray& bytes, const QString& empCode, Groups& groups) const {
  const char* at = bytes.constData();
  const qint32 groupCount = Take<qint32>(at);
  for (qint32 g = 0; g < groupCount; ++g) {
    const QString payCode = TextOfNumber(Take<qint32>(at));
    const qint32 rowCount = Take<qint32>(at);
    WorkingGroup& group = groups.insert(payCode, WorkingGroup{empCode, payCode, {}}).value();
    group.rows.resize(static_cast<size_t>(rowCount));
    for (WorkingRow& row : group.rows) {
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

QByteArray ReportRowSpill::ReadParked(const Parked& parked) const {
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

void ReportRowSpill::ParkLive() {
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
  WriteParked(parked, bytes);
}

void ReportRowSpill::WriteParked(const Parked& parked, const QByteArray& bytes) {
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

void ReportRowSpill::MakeLive(const QString& empCode) {
  ParkLive();
  // Numbered at once, so that an employee still live is among EmployeesInOrder.
  const auto number = static_cast<std::size_t>(m_employees.Add(empCode));
  if (number < m_parked.size() && m_parked[number].size > 0)
    Unpack(ReadParked(m_parked[number]), empCode, m_groups);
  m_liveEmployee = empCode;
  m_hasLive = true;
}

qint64 ReportRowSpill::ParkedEmployeeCount() const {
  return std::count_if(m_parked.begin(), m_parked.end(), [](const Parked& p) { return p.size > 0; });
}

std::vector<WorkingGroup> ReportRowSpill::GroupsOfEmployee(const QString& empCode) const {
  Groups unpacked;
  const Groups* groups = &m_groups;
  if (!m_hasLive || empCode != m_liveEmployee) {
    const int number = m_employees.NumberOf(empCode);
    if (number >= 0 && static_cast<std::size_t>(number) < m_parked.size() &&
        m_parked[static_cast<std::size_t>(number)].size > 0)
      Unpack(ReadParked(m_parked[static_cast<std::size_t>(number)]), empCode, unpacked);
    groups = &unpacked;
  }
  std::vector<WorkingGroup> result(groups->begin(), groups->end());
  std::sort(result.begin(), result.end(), ByPayCode);
  return result;
}

std::vector<WorkingGroup*> ReportRowSpill::LiveGroupsInPayCodeOrder() {
  std::vector<WorkingGroup*> groups;
  groups.reserve(static_cast<std::size_t>(m_groups.size()));
  for (WorkingGroup& group : m_groups) groups.push_back(&group);
  std::sort(groups.begin(), groups.end(),
            [](const WorkingGroup* a, const WorkingGroup* b) { return ByPayCode(*a, *b); });
  return groups;
}

}  // namespace tarno::extraction
