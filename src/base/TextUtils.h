// Small text and number routines used across the module: cutting CCYYMM periods into year and
// month, removing path characters from a company name before it names a folder, and the rounding
// rule of the cost-centre split.
//
// The text routines behave as if they copied their input into a zero-terminated buffer (positions
// 1-based), worked on it and returned a new string: a zero character ends the text.
#pragma once

#include <QString>
#include <cstdint>

namespace tarno {

// --- String routines. ------------------------------------------------------------------------
// At most `length` characters from 1-based `start`; a start past the end gives "" and a start of 0
// behaves as 1: SubText("202403", 1, 4) == "2024", SubText("202403", 5, 2) == "03".
QString SubText(const QString& text, std::uint8_t start, std::uint8_t length);
// Replaces every occurrence of `find` (left to right, no overlap, the replacement never searched
// again), then cuts the result to the input's length: ReplaceAll("A/B\\C", "/", "") == "AB\\C",
// ReplaceAll("AB", "B", "XYZ") == "AX". Texts of 0 or 1 characters come back unchanged; an empty
// find text never matches.
QString ReplaceAll(const QString& text, const QString& find, const QString& replacement);

// --- Number routines. ------------------------------------------------------------------------
// count factors of base, from 1, in 32-bit integer arithmetic (count 0 gives 1).
std::int32_t IntPower(std::int32_t base, std::uint16_t count);
std::int32_t PowerOfTen(std::uint16_t count);
// True when -1e-8 < value < 1e-8.
bool IsNearZero(long double value);
// Rounds to `decimals` places, half away from zero, in two steps: the scaled value plus one half
// is first rounded to two decimals (as the "0.00" text format does) and then cut to a whole number,
// so that 1.005 (held as 1.00499...) gives 1.01 and 0.12495 gives 0.13. Never returns -0.
// Throws tarno::Error for a value that is not finite.
double RoundDecimals(std::uint16_t decimals, long double value);

// The company name as a folder name: every "\" and "/" removed, control characters made blanks,
// outer blanks trimmed; a name that would be empty or of dots only ("." "..") becomes "Company".
QString CleanCompanyName(const QString& company);

}  // namespace tarno
