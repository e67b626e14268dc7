/*
 * Implements the Period value and its checks. Problem judges CCYYMM text; Parse throws on it and
 * FromText returns none, and both then build a Period through the range-checking constructor.
 * Next, MonthsTo and RangeProblem do month arithmetic on the two fields.
 */
#include "base/Period.h"

#include "base/Errors.h"

namespace tarno {

Period::Period(int year, int month) : m_year(year), m_month(month) {
  if (year < 1 || year > 9999 || month < 1 || month > 12)
    throw ValidationError(QStringLiteral("%1/%2 is not a payroll period.").arg(year).arg(month));
}

// Rules are tested in order, so the first failing one is the one named: "2025-1" has six
// characters but fails the digits rule.
QString Period::Problem(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("no period was given");
  if (text.size() != 6) return QStringLiteral("a period has six digits, CCYYMM");
  // Only ASCII digits pass, so other digit characters that toInt might read are refused here.
  for (QChar c : text)
    if (c < u'0' || c > u'9') return QStringLiteral("a period has only digits, CCYYMM");
  const int year = text.left(4).toInt();
  const int month = text.mid(4).toInt();
  if (year < 1) return QStringLiteral("there is no year 0000");
  if (month < 1 || month > 12) return QStringLiteral("the month must be 01 to 12");
  return QString();
}

Period Period::Parse(const QString& text, const char* which) {
  const QString problem = Problem(text);
  if (!problem.isEmpty()) {
    // An empty which gives "The period"; "from" gives "The from period".
    const QString name =
        *which ? QStringLiteral("The %1 period").arg(QLatin1String(which)) : QStringLiteral("The period");
    throw ValidationError(QStringLiteral("%1 '%2' is not valid: %3.").arg(name, text, problem));
  }
  // Problem has already bounded year to 1..9999 and month to 1..12, so this constructor cannot
  // throw.
  return Period(text.left(4).toInt(), text.mid(4).toInt());
}

std::optional<Period> Period::FromText(const QString& text) {
  if (!Problem(text).isEmpty()) return std::nullopt;
  return Period(text.left(4).toInt(), text.mid(4).toInt());
}

QString Period::YearText() const {
  return QStringLiteral("%1").arg(m_year, 4, 10, QChar(u'0'));
}

QString Period::Text() const {
  return QStringLiteral("%1%2").arg(m_year, 4, 10, QChar(u'0')).arg(m_month, 2, 10, QChar(u'0'));
}

Period Period::Next() const {
  // December rolls over: 202412 gives 202501.
  return m_month == 12 ? Period(m_year + 1, 1) : Period(m_year, m_month + 1);
}

QString Period::RangeProblem(const Period& from, const Period& to) {
  for (const Period* end : {&from, &to})
    if (end->m_year < kFirstReportYear || end->m_year > kLastReportYear)
      return QStringLiteral("the period %1 is outside the years %2 to %3 a report covers")
          .arg(end->Text())
          .arg(kFirstReportYear)
          .arg(kLastReportYear);
  // A backwards range counts 0 months and passes this check.
  const int months = from.MonthsTo(to);
  if (months > kLongestReportRange)
    return QStringLiteral("the range %1 to %2 has %3 months, more than the %4 (%5 years) a report covers")
        .arg(from.Text(), to.Text())
        .arg(months)
        .arg(kLongestReportRange)
        .arg(kLongestReportRange / 12);
  return QString();
}

int Period::MonthsTo(const Period& other) const {
  // 202411 to 202502 gives 12 + (2 - 11) + 1 = 4; the same period gives 1.
  const int months = (other.m_year - m_year) * 12 + (other.m_month - m_month) + 1;
  return months > 0 ? months : 0;
}

}  // namespace tarno
