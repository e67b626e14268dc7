// A payroll period: a year and a month, written CCYYMM ("202503"). Parsed strictly, so that a
// typing slip ("20241", "202413", "2025-01") is refused with a sentence that names the text, and
// stepped month by month, so that a range across a year end visits only real months.
#pragma once

#include <QString>
#include <compare>
#include <optional>

namespace tarno {

class Period {
 public:
  // year 1 to 9999, month 1 to 12; throws ValidationError otherwise.
  Period(int year, int month);

  // Exactly six digits CCYYMM with a month 01 to 12. which names the period in the error
  // ("from", "to"); the error says what is wrong with the text. Throws ValidationError.
  static Period Parse(const QString& text, const char* which = "");
  // Why text is not a period, or "" when it is one.
  static QString Problem(const QString& text);
  // The period of text, or none when text is not one (see Problem).
  static std::optional<Period> FromText(const QString& text);

  int Year() const { return m_year; }
  int Month() const { return m_month; }  // 1 to 12
  QString Text() const;                  // CCYYMM
  QString YearText() const;              // CCYY
  Period Next() const;                   // the following month (December -> January of the next year)
  // Months from this period to other, other included; 0 when other is earlier.
  int MonthsTo(const Period& other) const;

  // The years a report run's periods may fall in, and the longest range it takes: ten years of
  // months, both ends included. More than any comparison of a payroll office needs, and a run of
  // that length still ends in seconds to minutes (about half a second per year for a thousand
  // employees) rather than the hours a range over centuries would take.
  static constexpr int kFirstReportYear = 1900;
  static constexpr int kLastReportYear = 2199;
  static constexpr int kLongestReportRange = 120;  // months
  // Why from..to is not a range a report run takes ("" when it is one): a year outside
  // kFirstReportYear..kLastReportYear, or more than kLongestReportRange months. A range that runs
  // backwards is the caller's to refuse.
  static QString RangeProblem(const Period& from, const Period& to);

  friend auto operator<=>(const Period&, const Period&) = default;

 private:
  int m_year;
  int m_month;
};

}  // namespace tarno
