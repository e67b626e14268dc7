// CodeNumbers: distinct texts (employee codes) numbered 0, 1, 2, ... in the order they are first
// added, held compactly: the characters of all codes one after another in one buffer, a start
// offset per code and an open-addressing table of numbers. About 30 bytes per code of six to eight
// characters, against some 100 for a hash of strings, so that what a run keeps per employee of a
// large company (100,000 employees) stays a few megabytes.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <vector>

namespace tarno::extraction {

class CodeNumbers {
 public:
  void Clear();
  // The code's number; a new code gets the next number (*added true).
  int Add(QStringView code, bool* added = nullptr);
  // The code's number, -1 for a code never added.
  int NumberOf(QStringView code) const;
  // The code of a number (0 <= number < Size()); valid until the next Add or Clear.
  QStringView CodeOf(int number) const;
  int Size() const { return static_cast<int>(m_starts.size()) - 1; }
  // The numbers 0..Size()-1 ordered by their codes as QString compares them (UTF-16 code units).
  std::vector<int> NumbersInCodeOrder() const;
  // Bytes held by the buffers (for the benchmarks' and tests' view of the memory per employee).
  qint64 HeldBytes() const;

 private:
  std::size_t SlotOf(QStringView code, std::size_t hash) const;  // its slot, or the empty one to fill
  void Grow();

  std::vector<char16_t> m_chars;     // every code's characters, one after another
  std::vector<quint32> m_starts{0};  // code n is m_chars[m_starts[n] .. m_starts[n + 1])
  std::vector<qint32> m_slots;       // number per slot, -1 empty; size a power of two
};

}  // namespace tarno::extraction
