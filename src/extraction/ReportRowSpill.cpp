// The spill store: packing, parking and reading back the report rows of one employee at a time.
#include "extraction/ReportRowSpill.h"

#include <QDataStream>
#include <algorithm>
#include <cstring>

#include "base/Errors.h"

namespace tarno::extraction {

// Packed form of one employee: the group count, then per group its PAYCODE and row count, then per
// row the numbers of its six texts, AMOUNT, YTDAMOUNT and RATE in units, a flag byte, and for a row
// with its own stored key that key as a QDataStream of five values.

namespace {
// Each bit stands for one bool of a WorkingRow; kStoredKey also tells Unpack that a
// length-prefixed key follows the flag byte.
enum RowFlag : quint8 { kHasRate = 1, kStored = 2, kDirty = 4, kStoredKey = 8 };

// Orders groups by PAYCODE, because the order of the Groups hash differs from process to process.
bool ByPayCode(const WorkingGroup& a, const WorkingGroup& b) {
  return a.payCode < b.payCode;
}

// Writes the packed form into a buffer that is reused from employee to employee.
class PackedBytes {
 public:
  // The buffer is only ever grown, never shrunk, so after packing Size(), not bytes.size(), is the
  // length of the packed form.
  explicit PackedBytes(QByteArray& bytes, qsizetype expected) : m_bytes(bytes) {
    if (m_bytes.size() < expected) m_bytes.resize(expected);
    m_at = m_bytes.data();
    m_end = m_at + m_bytes.size();
  }
  template <typename T>
  void Put(T value) {
    // Copies the value's raw bytes in the host's byte order; only this process reads them back,
    // through Take.
    Put(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void Put(const char* data, qsizetype size) {
    // Grows only when the bytes left before m_end cannot hold size.
    if (m_end - m_at < size) Grow(size);
    std::memcpy(m_at, data, static_cast<size_t>(size));
    m_at += size;
  }
  qsizetype Size() const { return m_at - m_bytes.constData(); }

 private:
  void Grow(qsizetype size) {
    const qsizetype used = Size();
    // Doubles the buffer or grows it just enough, whichever is larger. The resize may move the
    // data, so both cursors are set again from the new buffer.
    m_bytes.resize(std::max(m_bytes.size() * 2, used + size));
    m_at = m_bytes.data() + used;
    m_end = m_bytes.data() + m_bytes.size();
  }
  QByteArray& m_bytes;
  char* m_at;
  char* m_end;
};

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
  // The memo slot comes from the buffer's address: 0x1230 >> 4 is 0x123, and masking with 511
  // gives slot 291. A hit needs the same buffer, the same size and a non-null remembered text.
  TextMemo& memo = m_textMemos[(reinterpret_cast<quintptr>(text.constData()) >> 4) & (kTextMemos - 1)];
  if (text.constData() == memo.text.constData() && text.size() == memo.text.size() && !memo.text.isNull())
    return memo.number;
  // Texts of unpacked rows share the buffers of m_texts, which live as long as the writer: their
  // number is found by the buffer's address, without hashing the text.
  int number = -1;
  // The size is checked too, because a text can point at a shared buffer yet be shorter than it.
  const auto shared = m_textBuffers.constFind(text.constData());
  if (shared != m_textBuffers.constEnd() &&
      m_texts[static_cast<size_t>(shared.value())].size() == text.size()) {
    number = shared.value();
  } else {
    const auto found = m_textNumbers.constFind(text);
    if (found != m_textNumbers.constEnd()) {
      number = found.value();
    } else {
      // A new text is numbered in the order it is met. Its copy in m_texts is the one whose buffer
      // address keys m_textBuffers.
      number = static_cast<int>(m_texts.size());
      m_texts.push_back(text);
      m_textNumbers.insert(text, number);
      m_textBuffers.insert(m_texts.back().constData(), number);
    }
  }
  // Holding the text in the slot keeps its buffer alive, so that address cannot be reused by
  // another text while the slot remembers it.
  memo = {text, number};
  return number;
}

const QString& ReportRowSpill::TextOfNumber(int number) const {
  static const QString null;
  // A number of -1 gives back a null QString, so a null text stays null through a pack and an
  // unpack.
  return number < 0 ? null : m_texts[static_cast<size_t>(number)];
}

qsizetype ReportRowSpill::Pack(const Groups& groups) {
  qsizetype rows = 0;
  for (const WorkingGroup& group : groups) rows += static_cast<qsizetype>(group.rows.size());
  // The estimate assumes 8 bytes per group (code and count) and 49 per row: six 4-byte texts,
  // three 8-byte amounts and one flag byte.
  PackedBytes out(m_packed, 8 + groups.size() * 8 + rows * 49);
  out.Put<qint32>(static_cast<qint32>(groups.size()));
  for (const WorkingGroup& group : groups) {
    out.Put<qint32>(TextNumber(group.payCode));
    out.Put<qint32>(static_cast<qint32>(group.rows.size()));
    for (const WorkingRow& row : group.rows) {
      out.Put<qint32>(TextNumber(row.period));
      out.Put<qint32>(TextNumber(row.costCentre));
      out.Put<qint32>(TextNumber(row.department));
      out.Put<qint32>(TextNumber(row.description));
      out.Put<qint32>(TextNumber(row.trxType));
      out.Put<qint32>(TextNumber(row.wageType));
      out.Put<qint64>(row.amount.Units());
      out.Put<qint64>(row.ytdAmount.Units());
      out.Put<qint64>(row.rate.Units());
      const quint8 flags = (row.hasRate ? kHasRate : 0) | (row.stored ? kStored : 0) |
                           (row.dirty ? kDirty : 0) | (row.storedKey ? kStoredKey : 0);
      out.Put<quint8>(flags);
      // Only rows with their own stored key carry it, as a QDataStream preceded by its byte count.
      if (row.storedKey) {
        QByteArray key;
        QDataStream stream(&key, QIODevice::WriteOnly);
        const StoredKey& k = *row.storedKey;
        stream << k.empCode << k.payCode << k.period << k.costCentre << k.department;
        out.Put<qint32>(static_cast<qint32>(key.size()));
        out.Put(key.constData(), key.size());
      }
    }
  }
  return out.Size();
}

void ReportRowSpill::Unpack(const char* at, const QString& empCode, Groups& groups) const {
  const qint32 groupCount = Take<qint32>(at);
  groups.reserve(groupCount);
  for (qint32 g = 0; g < groupCount; ++g) {
    const QString& payCode = TextOfNumber(Take<qint32>(at));
    const qint32 rowCount = Take<qint32>(at);
    // Each group is rebuilt under its PAYCODE, with the empCode the caller passes, since the
    // packed form holds no employee code.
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
        // fromRawData wraps the bytes without copying them, and the cursor is moved past the key
        // by hand.
        QDataStream stream(QByteArray::fromRawData(at, size));
        auto key = std::make_shared<StoredKey>();
        stream >> key->empCode >> key->payCode >> key->period >> key->costCentre >> key->department;
        row.storedKey = std::move(key);
        at += size;
      }
    }
  }
}

void ReportRowSpill::ReadParked(const Parked& parked, QByteArray& bytes) const {
  // The read buffer only grows, so bytes may be longer than the packed form that was read into it.
  if (bytes.size() < parked.size) bytes.resize(parked.size);
  m_spill.Read(parked.offset, bytes.data(), parked.size);
}

void ReportRowSpill::ParkLive() {
  if (!m_hasLive) return;
  const qsizetype size = Pack(m_groups);
  m_groups.clear();
  m_hasLive = false;
  // The cap keeps capacity, size + size/2, within qint32: 0x3FFFFFFF × 1.5 is about 0x5FFFFFFE.
  if (size > 0x3FFFFFFF)
    throw Error(QStringLiteral("The report rows of the employee %1 are too many to park (%2 bytes).")
                    .arg(m_liveEmployee)
                    .arg(size));
  const auto number = static_cast<std::size_t>(m_employees.Add(m_liveEmployee));
  if (number >= m_parked.size()) m_parked.resize(number + 1);
  Parked& parked = m_parked[number];
  // A place that is big enough is written over. For example, 1000 bytes get capacity 1500; a later
  // 1400 bytes go in the same place, while 1600 bytes move to the end with capacity 2400.
  if (size > parked.capacity) {
    // A new place at the end, with room to grow; the old place is left unused.
    parked.offset = m_spillEnd;
    parked.capacity = static_cast<qint32>(size + size / 2);
    m_spillEnd += parked.capacity;
  }
  parked.size = static_cast<qint32>(size);
  m_spill.Write(parked.offset, m_packed.constData(), size);
}

void ReportRowSpill::MakeLive(const QString& empCode) {
  ParkLive();
  // Numbered at once, so that an employee still live is among EmployeesInOrder.
  const auto number = static_cast<std::size_t>(m_employees.Add(empCode));
  // A size of 0 means the employee was never parked, so their rows start out empty.
  if (number < m_parked.size() && m_parked[number].size > 0) {
    ReadParked(m_parked[number], m_unpacked);
    Unpack(m_unpacked.constData(), empCode, m_groups);
  }
  m_liveEmployee = empCode;
  m_hasLive = true;
}

qint64 ReportRowSpill::ParkedEmployeeCount() const {
  // An employee who is live but was never parked is not counted.
  return std::count_if(m_parked.begin(), m_parked.end(), [](const Parked& p) { return p.size > 0; });
}

std::vector<WorkingGroup> ReportRowSpill::GroupsOfEmployee(const QString& empCode) const {
  Groups unpacked;
  const Groups* groups = &m_groups;
  // Another employee's rows are unpacked into a local buffer, which leaves m_unpacked and the live
  // groups untouched. The live employee's groups are copied as they are.
  if (!m_hasLive || empCode != m_liveEmployee) {
    const int number = m_employees.NumberOf(empCode);
    if (number >= 0 && static_cast<std::size_t>(number) < m_parked.size() &&
        m_parked[static_cast<std::size_t>(number)].size > 0) {
      QByteArray bytes;
      ReadParked(m_parked[static_cast<std::size_t>(number)], bytes);
      Unpack(bytes.constData(), empCode, unpacked);
    }
    groups = &unpacked;
  }
  std::vector<WorkingGroup> result(groups->begin(), groups->end());
  std::sort(result.begin(), result.end(), ByPayCode);
  return result;
}

// The pointers point into m_groups and hold only until that hash is changed, for example when the
// live employee is parked.
std::vector<WorkingGroup*> ReportRowSpill::LiveGroupsInPayCodeOrder() {
  std::vector<WorkingGroup*> groups;
  groups.reserve(static_cast<std::size_t>(m_groups.size()));
  for (WorkingGroup& group : m_groups) groups.push_back(&group);
  std::sort(groups.begin(), groups.end(),
            [](const WorkingGroup* a, const WorkingGroup* b) { return ByPayCode(*a, *b); });
  return groups;
}

}  // namespace tarno::extraction
