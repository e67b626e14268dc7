// Statement texts of the period extraction.
#include "extraction/HistoryStatements.h"

namespace tarno::extraction {
namespace {

// The statement pieces of one detail kind; the two statement builders below join them with their
// own WHERE lines.
struct DetailText {
  const char* select;  // line 1
  const char* group;   // GROUP BY line, or nullptr for the ungrouped allowance statement
  const char* order;   // ORDER BY line of the per-employee statement
  const char* table;
};

DetailText TextOf(DetailKind kind) {
  switch (kind) {
    case DetailKind::NoPayDays:
      return {
          "select PERIOD,EMPCODE,CYCLE,NPL_DAY_TYPE,SUM(FREQUENCY) AS FREQUENCY,SUM(AMOUNT) AS AMOUNT from "
          "p_dtrxND ",
          "GROUP BY EMPCODE,PERIOD,CYCLE,NPL_DAY_TYPE", "ORDER BY EMPCODE,PERIOD,NPL_DAY_TYPE", "P_DTRXND"};
    case DetailKind::NoPayHours:
      return {
          "select PERIOD,EMPCODE,CYCLE,NPL_HOUR_TYPE,SUM(FREQUENCY) AS FREQUENCY,SUM(AMOUNT) AS AMOUNT from "
          "p_dtrxNH ",
          "GROUP BY EMPCODE,PERIOD,CYCLE,NPL_HOUR_TYPE", "ORDER BY EMPCODE,PERIOD,NPL_HOUR_TYPE", "P_DTRXNH"};
    case DetailKind::Absence:
      return {
          "select PERIOD,EMPCODE,CYCLE,ABSENT_TYPE,SUM(FREQUENCY) AS FREQUENCY,SUM(AMOUNT) AS AMOUNT from "
          "p_dtrxas ",
          "GROUP BY EMPCODE,PERIOD,CYCLE,ABSENT_TYPE", "ORDER BY EMPCODE,PERIOD,ABSENT_TYPE", "P_DTRXAS"};
    case DetailKind::RestDay:
      return {
          "select PERIOD,EMPCODE,CYCLE,RESTDAY_TYPE,SUM(FREQUENCY) AS FREQUENCY,SUM(AMOUNT) AS AMOUNT from "
          "p_dtrxrd ",
          "GROUP BY EMPCODE,PERIOD,CYCLE,RESTDAY_TYPE", "ORDER BY EMPCODE,PERIOD,RESTDAY_TYPE", "P_DTRXRD"};
    // Hours and their amount are named FREQUENCY and AMOUNT, the same column names as the other
    // grouped kinds.
    case DetailKind::Overtime:
      return {
          "select OTTYPE,PERIOD,EMPCODE,CYCLE,OTFACTOR,OT_DESC,OTRATE,SUM(OTHRS) AS FREQUENCY,SUM(OTAMT) AS "
          "AMOUNT "
          "from p_dtrxOT ",
          "GROUP BY OTTYPE,EMPCODE,PERIOD,CYCLE,OTFACTOR,OT_DESC,OTRATE", "ORDER BY EMPCODE,PERIOD,OTFACTOR",
          "P_DTRXOT"};
    // The number of shifts is summed as FREQUENCY.
    case DetailKind::Shift:
      return {
          "select PERIOD,EMPCODE,CYCLE,SHIFT_DESC,SHIFT_STATUS,SUM(SHIFT_NO) AS FREQUENCY,SUM(SHIFTAMT) AS "
          "AMOUNT "
          "from p_dtrxSF ",
          "GROUP BY EMPCODE,PERIOD,CYCLE,SHIFT_DESC,SHIFT_STATUS", "ORDER BY EMPCODE,PERIOD,SHIFT_DESC",
          "P_DTRXSF"};
    // This kind gives no FREQUENCY or AMOUNT column, only the three summed wage fields.
    case DetailKind::CpfWage:
      return {
          "select PERIOD,EMPCODE,CYCLE,SUM(ACTUAL_AW_PAID) AS ACTUAL_AW_PAID,SUM(CPFAWWAGE) AS CPFAWWAGE,"
          "SUM(CPFOWWAGE) AS CPFOWWAGE from YTDEMPL ",
          "GROUP BY EMPCODE,PERIOD,CYCLE", "ORDER BY EMPCODE,PERIOD", "YTDEMPL"};
    // Ungrouped: each allowance line comes as its own row, with no FREQUENCY.
    case DetailKind::Allowances:
      return {"select PERIOD,EMPCODE,CYCLE,ALLW_DED_CODE,AMOUNT from p_dtrxaw ", nullptr,
              "ORDER BY EMPCODE,PERIOD,ALLW_DED_CODE", "P_DTRXAW"};
  }
  // Reached only for a value outside the enum: empty texts.
  return {"", nullptr, "", ""};
}

}  // namespace

// When both conditions are blank they are appended unchanged; otherwise they go inside "AND (TRUE
// ... )", so each is written with its own leading AND or OR, e.g. "AND BASIC>0" gives "AND (TRUE
// AND BASIC>0 )".
QStringList SummaryStatementLines(const QString& historyCondition1, const QString& historyCondition2) {
  QStringList conditions{historyCondition1, historyCondition2};
  if (!historyCondition1.trimmed().isEmpty() || !historyCondition2.trimmed().isEmpty())
    conditions = {QStringLiteral("AND (TRUE"), historyCondition1, historyCondition2, QStringLiteral(")")};
  QStringList lines{
      QStringLiteral(
          "SELECT P_HTRX.EMPCODE,P_HTRX.PERIOD,CYCLE,SUM(P_HTRX.BASIC) AS BASIC,SUM(P_HTRX.GROSS_WAGE) AS "
          "GROSS_WAGE,EMPSERV.NEW_SALARY AS NEW_SALARY,FCURR_CODE"),
      QStringLiteral(
          ",SUM(P_HTRX.CPFEMPEE) AS CPFEMPEE,SUM(P_HTRX.CPFEMPER) AS CPFEMPER,SUM(P_HTRX.PAYDAY) AS "
          "PAYDAY,SUM(P_HTRX.VOLCPFEE) AS VOLCPFEE,SUM(P_HTRX.VOLCPFER) AS VOLCPFER "),
      QStringLiteral(",SUM(P_HTRX.NETT_WAGE) AS NETT_WAGE,SUM(P_HTRX.SDF) AS SDF,SUM(P_HTRX.FWL) AS "
                     "FWL,SUM(P_HTRX.CPF_WAGE) AS CPF_WAGE "),
      QStringLiteral(
          ",SUM(P_HTRX.BANKAMT) AS BANKAMT,SUM(P_HTRX.CASHAMT) AS CASHAMT,SUM(P_HTRX.CHEQAMT) AS CHEQAMT "
          ",SUM(P_HTRX.BASICNVC) AS BASICNVC,SUM(P_HTRX.NVC) AS NVC "),
      QStringLiteral("from P_HTRX,EMPLOYEE,EMPSERV where P_HTRX.PERIOD=:PERIOD  "),
      QStringLiteral("AND EMPLOYEE.EMP_NO=P_HTRX.EMPCODE AND EMPLOYEE.EMP_NO=EMPSERV.EMP_NO AND "
                     "EMPSERV.USERID=:USERID "),
      QStringLiteral("AND (CYCLE = :CYCLE1"),
      QStringLiteral("OR   CYCLE = :CYCLE2"),
      QStringLiteral("OR   CYCLE = :CYCLE3"),
      QStringLiteral("OR   CYCLE = :CYCLE4  )"),
  };
  // The conditions go before GROUP BY, so they filter history rows before they are summed.
  lines << conditions;
  lines << QStringLiteral("GROUP BY P_HTRX.EMPCODE,P_HTRX.PERIOD,CYCLE,EMPSERV.NEW_SALARY,FCURR_CODE")
        << QStringLiteral("ORDER BY P_HTRX.EMPCODE,P_HTRX.PERIOD");
  return lines;
}

// A character scan that returns an empty string when it finds nothing, else a phrase saying why
// the condition cannot be used; parentheses are counted only outside quotes and comments.
QString HistoryConditionProblem(const QString& condition) {
  int depth = 0;
  const qsizetype n = condition.size();
  const auto wordCharacter = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = condition[i];
    const QChar next = i + 1 < n ? condition[i + 1] : QChar();
    if (c == u'\'' || c == u'"') {
      // A quoted text or name, to its closing quote (a doubled quote is two quoted parts side by
      // side: the same reading). An escape string (E'...') reads backslashes, which this does not.
      if (c == u'\'' && i > 0 && condition[i - 1].toUpper() == u'E' &&
          (i < 2 || !wordCharacter(condition[i - 2])))
        return QStringLiteral("it holds an escape string E'...'");
      // A doubled quote ends here and opens again on the next character, so it is read as two
      // quoted parts.
      const qsizetype end = condition.indexOf(c, i + 1);
      if (end < 0) return QStringLiteral("a quote %1 is not closed").arg(c);
      i = end;
      continue;
    }
    if (c == u'-' && next == u'-') {
      const qsizetype end = condition.indexOf(u'\n', i);
      if (end < 0) break;  // the condition's own line ends the comment
      i = end;
      continue;
    }
    if (c == u'/' && next == u'*') {
      // The engines differ on a comment inside a comment: one nests them, the other does not.
      const qsizetype end = condition.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) return QStringLiteral("a comment /* is not closed");
      if (condition.mid(i + 2, end - i - 2).contains(QStringLiteral("/*")))
        return QStringLiteral("it holds a comment inside a comment");
      i = end + 1;
      continue;
    }
    switch (c.unicode()) {
      case u'(':
        ++depth;
        break;
      case u')':
        // A ")" is refused at once when more close than open, e.g. ")(" fails on its first
        // character.
        if (--depth < 0) return QStringLiteral("it closes a parenthesis that it did not open");
        break;
      case u';':
        return QStringLiteral("it holds a statement separator ';'");
      case u'$':
      case u'`':
      case u'[':
      case u']':
      case u'\\':
        // Quotes or parameters on one engine and not on the other.
        return QStringLiteral("it holds a '%1'").arg(c);
      default:
        break;
    }
  }
  // More "(" than ")" by the end of the text.
  if (depth > 0) return QStringLiteral("it leaves a parenthesis open");
  return QString();
}

// One employee's rows of one period and pay cycle, bound by PERIOD, EMPCODE and CYCLE; the
// ungrouped allowance statement puts the cycle on the WHERE line itself.
QStringList DetailStatementLines(DetailKind kind) {
  const DetailText t = TextOf(kind);
  if (t.group == nullptr)
    return {QString::fromLatin1(t.select),
            QStringLiteral("where period=:PERIOD AND EMPCODE=:EMPCODE  and CYCLE = :CYCLE"),
            QString::fromLatin1(t.order)};
  return {QString::fromLatin1(t.select), QStringLiteral("where period=:PERIOD AND EMPCODE=:EMPCODE"),
          QStringLiteral("AND (CYCLE = :CYCLE)"), QString::fromLatin1(t.group), QString::fromLatin1(t.order)};
}

// All employees of the period in one statement, with no employee or cycle filter.
QStringList PeriodDetailStatementLines(DetailKind kind) {
  const DetailText t = TextOf(kind);
  // "ORDER BY EMPCODE,PERIOD,X" becomes "ORDER BY EMPCODE,CYCLE,X": within one employee and run
  // the rows come in the per-employee statement's order.
  QString order = QString::fromLatin1(t.order);
  // Each order text of TextOf begins with "ORDER BY EMPCODE,PERIOD", so each becomes ordered by
  // cycle, e.g. "ORDER BY EMPCODE,PERIOD,OTFACTOR" becomes "ORDER BY EMPCODE,CYCLE,OTFACTOR".
  order.replace(QStringLiteral("ORDER BY EMPCODE,PERIOD"), QStringLiteral("ORDER BY EMPCODE,CYCLE"));
  QStringList lines{QString::fromLatin1(t.select), QStringLiteral("where period=:PERIOD")};
  if (t.group != nullptr) lines.append(QString::fromLatin1(t.group));
  lines.append(order);
  return lines;
}

// The table's name in upper case, or an empty string for a kind outside the enum.
QString DetailTableName(DetailKind kind) {
  return QString::fromLatin1(TextOf(kind).table);
}

}  // namespace tarno::extraction
