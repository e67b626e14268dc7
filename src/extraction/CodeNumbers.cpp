// The compact numbering of codes.
#include "extraction/CodeNumbers.h"

#include <QHashFunctions>
#include <algorithm>
#include <numeric>

#include "base/Errors.h"

namespace tarno::extraction {

// Clearing keeps the single start offset 0, so Size() is 0 and the next code starts at offset 0;
// emptying the slots makes NumberOf return -1 and makes the next Add call Grow first.
void CodeNumbers::Clear() {
  m_chars.clear();
  m_starts.assign(1, 0);
  m_slots.clear();
}

QStringView CodeNumbers::CodeOf(int number) const {
  const auto n = static_cast<std::size_t>(number);
  // A code's length is the gap between two consecutive starts: codes "A12" then "B7" give starts
  // 0, 3, 5, so number 1 is characters 3 up to 5.
  return QStringView(m_chars.data() + m_starts[n], static_cast<qsizetype>(m_starts[n + 1] - m_starts[n]));
}

std::size_t CodeNumbers::SlotOf(QStringView code, std::size_t hash) const {
  const std::size_t mask = m_slots.size() - 1;
  // Linear probing from the masked hash, wrapping at the end of the table; the loop ends because
  // Grow keeps at least half the slots empty.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const qint32 number = m_slots[slot];
    if (number < 0 || CodeOf(number) == code) return slot;
  }
}

int CodeNumbers::NumberOf(QStringView code) const {
  if (m_slots.empty()) return -1;
  return m_slots[SlotOf(code, qHash(code))];
}

// Only the slot table is rebuilt: the characters and starts stay as they are, so every code keeps
// its number.
void CodeNumbers::Grow() {
  // At most half the slots in use, so that probes stay short.
  std::vector<qint32> grown(m_slots.empty() ? 64 : m_slots.size() * 2, -1);
  m_slots.swap(grown);
  for (int number = 0; number < Size(); ++number) {
    const QStringView code = CodeOf(number);
    m_slots[SlotOf(code, qHash(code))] = number;
  }
}

int CodeNumbers::Add(QStringView code, bool* added) {
  if (added) *added = false;
  if (m_slots.empty()) Grow();
  const std::size_t hash = qHash(code);
  std::size_t slot = SlotOf(code, hash);
  // SlotOf stops at the slot holding this code, so a number there means the code was added before
  // and is returned unchanged.
  if (m_slots[slot] >= 0) return m_slots[slot];
  // Offsets are held as quint32, so the character buffer must stay below that range.
  if (m_chars.size() + static_cast<std::size_t>(code.size()) > 0xFFFFFFF0u)
    throw Error(QStringLiteral("More employee codes than a run can number (%1 so far).").arg(Size()));
  const int number = Size();
  m_chars.insert(m_chars.end(), code.utf16(), code.utf16() + code.size());
  m_starts.push_back(static_cast<quint32>(m_chars.size()));
  m_slots[slot] = number;
  // The slot was found in the old table and filled there; Grow then re-places every number. With
  // 64 slots, the 33rd code gives 66 > 64 and 128 slots.
  if (static_cast<std::size_t>(Size()) * 2 > m_slots.size()) Grow();
  if (added) *added = true;
  return number;
}

std::vector<int> CodeNumbers::NumbersInCodeOrder() const {
  std::vector<int> numbers(static_cast<std::size_t>(Size()));
  std::iota(numbers.begin(), numbers.end(), 0);
  std::sort(numbers.begin(), numbers.end(), [this](int a, int b) { return CodeOf(a) < CodeOf(b); });
  return numbers;
}

qint64 CodeNumbers::HeldBytes() const {
  return static_cast<qint64>(m_chars.capacity() * sizeof(char16_t) + m_starts.capacity() * sizeof(quint32) +
                             m_slots.capacity() * sizeof(qint32));
}

}  // namespace tarno::extraction
