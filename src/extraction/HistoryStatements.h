// The statements of the period extraction: the P_HTRX summary of a period and the eight detail
// statements, line by line as the dialog's queries carry them, plus the period-wide variants of
// the detail statements that the extraction runs once per period instead of once per employee
// and pay run (same grouping, ordered by employee and pay run first).
#pragma once

#include <QString>
#include <QStringList>

namespace tarno::extraction {

enum class DetailKind {
  NoPayDays,   // AdsQueryNPL, p_dtrxND
  NoPayHours,  // AdsQueryNH, p_dtrxNH
  Absence,     // AdsQueryABS, p_dtrxas
  RestDay,     // AdsQueryRD, p_dtrxrd
  Overtime,    // AdsQueryOTHTRX, p_dtrxOT
  Shift,       // AdsQuerySFHTRX, p_dtrxSF
  CpfWage,     // AdsQueryYTDEMPL, YTDEMPL
  Allowances,  // AdsQueryp_Dtrxaw, p_dtrxaw
};

// The order in which the statements are composed at the start of a period.
inline constexpr DetailKind kComposeOrder[] = {
    DetailKind::NoPayDays, DetailKind::NoPayHours, DetailKind::Absence, DetailKind::RestDay,
    DetailKind::Overtime,  DetailKind::Shift,      DetailKind::CpfWage, DetailKind::Allowances};
// The order in which they are opened for a summary row.
inline constexpr DetailKind kOpenOrder[] = {
    DetailKind::NoPayDays, DetailKind::Allowances, DetailKind::CpfWage, DetailKind::NoPayHours,
    DetailKind::Absence,   DetailKind::RestDay,    DetailKind::Shift,   DetailKind::Overtime};

// The summary statement of one period. Parameters PERIOD, USERID, CYCLE1 to CYCLE4.
// The host's two conditions are its own trusted SQL, each starting with AND (or OR): they go in
// as lines of their own inside "AND (TRUE <condition 1> <condition 2>)", so that whatever they
// say can only narrow the rows the operator's EMPSERV rows select ("OR 1=1" selects no more).
// Without conditions the two lines are empty.
QStringList SummaryStatementLines(const QString& historyCondition1, const QString& historyCondition2);

// Why a host condition could reach outside its parentheses in the summary statement, or "" when
// it cannot: a parenthesis closed that it did not open (or one left open), a quote or comment left
// open, a statement separator, or what the engines read differently and could hide a parenthesis
// from this reading ('$', '`', '[', ']', a backslash, an escape string E'...', a comment inside a
// comment). Quoted texts and names ('...', "...") and comments are passed over.
QString HistoryConditionProblem(const QString& condition);

// The detail statement for one employee and pay run (parameters PERIOD, EMPCODE, CYCLE).
QStringList DetailStatementLines(DetailKind kind);
// The same for all employees and runs of a period (parameter PERIOD), ordered by EMPCODE and
// CYCLE first and then as the per-employee statement.
QStringList PeriodDetailStatementLines(DetailKind kind);
// The table the statement reads ("P_DTRXND"), as error texts name it.
QString DetailTableName(DetailKind kind);

}  // namespace tarno::extraction
