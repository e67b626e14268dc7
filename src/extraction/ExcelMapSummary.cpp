// Rebuild of the pay-item map EXCELMAP for the variance and year-to-date workbooks.
#include "extraction/ExcelMapSummary.h"

#include <QRegularExpression>

#include "base/Currency.h"
#include "base/Period.h"
#include "context/UserInterface.h"
#include "db/Connection.h"

namespace tarno::extraction {
namespace {

// PAYITEM order is the one AddExcelMapRow's FindKey on the pay item needs; it is set before the
// table opens and set again after numbering, which switches to kNumberingOrder.
const QString kPayItemOrder = QStringLiteral("PAYITEM");
// Rows are numbered by group, then type, then pay item, so the workbook columns follow that order
// rather than the order in which rows were added.
const QString kNumberingOrder = QStringLiteral("ITEM;ITEMTYPE;PAYITEM");

// The one statement component serves every query of the rebuild, so any earlier result is closed
// before its text is replaced.
void RunStatement(const ExcelMapComponents& c, const QStringList& lines) {
  c.statement.Close();
  c.statement.SetSQL(lines);
  c.statement.ExecSQL();
}

// Binds the period range but leaves opening to the caller, so that a statement with further
// parameters (YEAR below) can bind them first.
void OpenStatement(const ExcelMapComponents& c, const QStringList& lines, const QString& periodFrom,
                   const QString& periodTo) {
  c.statement.Close();
  c.statement.SetSQL(lines);
  c.statement.SetParam(QStringLiteral("PERIOD1"), periodFrom);
  c.statement.SetParam(QStringLiteral("PERIOD2"), periodTo);
}

// The allowance and deduction codes paid in the range, with the captions of the to-period's year.
void AddAllowanceRows(const ExcelMapComponents& c, const QString& periodFrom, const QString& periodTo) {
  OpenStatement(
      c,
      {QStringLiteral("SELECT ALLOW_CODE,SUM(P_DTRXAW.AMOUNT) AS  AMOUNT ,IS_FUND,\"DESC\" AS DESCR "
                      "FROM P_DTRXAW,ALLOWNCE "),
       QStringLiteral("WHERE ALLW_DED_CODE=ALLOW_CODE AND \"YEAR\"=:YEAR  AND PERIOD>=:PERIOD1 AND "
                      "PERIOD <=:PERIOD2"),
       QStringLiteral("GROUP BY ALLOW_CODE,IS_FUND,\"DESC\""), QStringLiteral("ORDER BY ALLOW_CODE")},
      periodFrom, periodTo);
  // ALLOWNCE is joined on the to-period's year only, so a code paid across a year change is
  // grouped and captioned by its record of the later year.
  c.statement.SetParam(QStringLiteral("YEAR"), Period::Parse(periodTo, "to").YearText());
  c.statement.Open();
  for (c.statement.First(); !c.statement.Eof(); c.statement.Next()) {
    // Only IS_FUND "N" is a non-CPF wage; any other value, empty included, falls into CPFWAGE.
    const QString group = c.statement.FieldAsString(QStringLiteral("IS_FUND")) == QLatin1String("N")
                              ? QStringLiteral("NONCPFWAGE")
                              : QStringLiteral("CPFWAGE");
    // A summed amount above zero is an allowance ("A"); zero or below counts as a deduction, e.g.
    // a code whose payments net to 0 gets "D".
    const QString type = c.statement.FieldAsCurrency(QStringLiteral("AMOUNT")) > Currency()
                             ? QStringLiteral("A")
                             : QStringLiteral("D");
    // For a pay item already in EXCELMAP (a reserved row), the caption, group and type passed here
    // are ignored and only ISVALUE is set.
    AddExcelMapRow(c.excelMap, c.statement.FieldAsString(QStringLiteral("DESCR")),
                   c.statement.FieldAsString(QStringLiteral("ALLOW_CODE")), group, type);
  }
  c.statement.Close();
}

// The wage totals of the payroll history: four always, six when the range holds an amount.
void AddWageTotalRows(const ExcelMapComponents& c, const QString& periodFrom, const QString& periodTo) {
  OpenStatement(
      c,
      {QStringLiteral("SELECT SUM(BASIC) AS BASIC,SUM(OTAMT) AS OTAMT,SUM(TOTAL_NPL) AS TOTAL_NPL,"
                      "SUM(SHIFTAMT) AS SHIFTAMT,SUM(RESTAMT) AS RESTAMT"),
       QStringLiteral(" ,SUM(FWL) AS FWL,SUM(SDF) AS SDF,SUM(BANKAMT) AS BANKAMT, SUM(CHEQAMT) AS "
                      "CHEQAMT,SUM(CASHAMT) AS CASHAMT"),
       QStringLiteral("  FROM P_HTRX "), QStringLiteral("WHERE PERIOD>=:PERIOD1 AND PERIOD<=:PERIOD2 ")},
      periodFrom, periodTo);
  c.statement.Open();
  // With no result row every conditional total reads as zero and is left out, while the
  // unconditional ones are still added.
  auto nonZero = [&](const char* field) {
    return !c.statement.Eof() && !c.statement.FieldAsCurrency(QString::fromLatin1(field)).IsZero();
  };
  struct WageTotal {
    const char* condition;  // summed field that must not be 0, or nullptr for "always"
    const char* descr;
    const char* payItem;
    const char* item;
    const char* itemType;
  };
  // Rows with a nullptr condition (BASIC, CPFEMPER, NETT_WAGE, GROSS_WAGE) are always mapped; the
  // others only when their summed field is not zero in the range.
  static const WageTotal kTotals[] = {
      {nullptr, "Basic Salary", "BASIC", "A", "A"},
      {nullptr, "Employer CPF", "CPFEMPER", "Z", "C"},
      {"OTAMT", "Overtime", "OTAMT", "CPFWAGE", "A"},
      {"SHIFTAMT", "Shift Allwance", "SHIFTAMT", "CPFWAGE", "A"},
      {"RESTAMT", "Rest Day$", "RESTAMT", "CPFWAGE", "A"},
      {"TOTAL_NPL", "Total NPL", "TOTAL_NPL", "CPFWAGE", "D"},
      {"SDF", "SDL", "SDF", "Z", "C"},
      {"FWL", "FWL", "FWL", "Z", "C"},
      {nullptr, "Nett Wages", "NETT_WAGE", "", "C"},
      {nullptr, "Gross Wages", "GROSS_WAGE", "", "C"},
  };
  // The conditions are read before any row is added, since adding does not touch the statement.
  bool wanted[std::size(kTotals)];
  // Close below ends the result, so every condition has to be taken first.
  for (std::size_t i = 0; i < std::size(kTotals); ++i)
    wanted[i] = kTotals[i].condition == nullptr || nonZero(kTotals[i].condition);
  c.statement.Close();
  for (std::size_t i = 0; i < std::size(kTotals); ++i) {
    if (!wanted[i]) continue;
    const WageTotal& t = kTotals[i];
    AddExcelMapRow(c.excelMap, QString::fromLatin1(t.descr), QString::fromLatin1(t.payItem),
                   QString::fromLatin1(t.item), QString::fromLatin1(t.itemType));
  }
}

// Numbers every row in ITEM;ITEMTYPE;PAYITEM order: column letters from "E", FIELD_NO<n>.
void NumberRows(db::Table& excelMap) {
  excelMap.SetIndexFieldNames(kNumberingOrder);
  // The first mapped row takes column "E"; each following row takes the next letters, so the 22nd
  // row gets "Z" and the 23rd "AA".
  QString column = QStringLiteral("E");
  int number = 1;
  QStringList withoutField;
  for (excelMap.First(); !excelMap.Eof(); excelMap.Next()) {
    excelMap.Edit();
    excelMap.SetFieldString(QStringLiteral("EXCEL_COL"), column);
    // A PERCENT row keeps its FIELDNAME, yet still takes a column and a number, so the FIELD_NO it
    // would have had is left unused.
    if (excelMap.FieldAsString(QStringLiteral("FIELDNAME")) != QLatin1String("PERCENT")) {
      if (number <= kMappedFieldCount) {
        excelMap.SetFieldString(QStringLiteral("FIELDNAME"), QStringLiteral("FIELD_NO%1").arg(number));
      } else {
        // RP_HTRX has no field for it: the column shows the caption and stays empty.
        excelMap.SetFieldString(QStringLiteral("FIELDNAME"), QString());
        withoutField << QStringLiteral("%1 (%2)").arg(excelMap.FieldAsString(QStringLiteral("PAYITEM")),
                                                      excelMap.FieldAsString(QStringLiteral("DESCR")));
      }
    }
    excelMap.Post();
    // The number rises for every row, PERCENT rows too, so after the loop number - 1 is the count
    // of rows.
    ++number;
    column = NextColumnLetters(column);
  }
  // One warning for the whole run, listing every row left without a field.
  if (!withoutField.isEmpty())
    ShowWarning(QStringLiteral("EXCELMAP holds %1 pay items, but RP_HTRX has fields for %2 only: these items "
                               "get a column without amounts: %3.")
                    .arg(number - 1)
                    .arg(kMappedFieldCount)
                    .arg(withoutField.join(QStringLiteral(", "))));
}

}  // namespace

// Increments the rightmost letter that is not "Z" and turns each "Z" right of it into "A"; e.g.
// "AZ": "Z" becomes "A", then "A" becomes "B", giving "BA". Input is upper-cased first; an empty
// input gives "A".
QString NextColumnLetters(const QString& letters) {
  QString next = letters.toUpper();
  int i = static_cast<int>(next.size()) - 1;
  for (; i >= 0; --i) {
    if (next[i] != QLatin1Char('Z')) {
      next[i] = QChar(next[i].unicode() + 1);
      return next;
    }
    next[i] = QLatin1Char('A');
  }
  // Every letter was "Z" and became "A", so one more letter is put in front.
  return QLatin1Char('A') + next;  // "Z" -> "AA", "ZZ" -> "AAA"
}

int MappedFieldNumber(const QString& fieldName) {
  // The digits may not start with 0 and case is ignored, so "field_no7" gives 7 while "FIELD_NO07"
  // and "FIELD_NO0" give 0.
  static const QRegularExpression kPattern(QStringLiteral("^FIELD_NO([1-9][0-9]*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kPattern.match(fieldName.trimmed());
  if (!match.hasMatch()) return 0;
  const int number = match.captured(1).toInt();
  // A number past the last RP_HTRX field gives 0; so do digits too long for an int, because toInt
  // then returns 0.
  return number <= kMappedFieldCount ? number : 0;
}

void AddExcelMapRow(db::Table& excelMap, const QString& descr, const QString& payItem, const QString& item,
                    const QString& itemType) {
  static const QStringList kCommunityFunds = {QStringLiteral("CDAC"), QStringLiteral("EUCF"),
                                              QStringLiteral("MOSQ"), QStringLiteral("SINDA")};
  // These codes are dropped before the lookup, so they are neither added nor marked.
  if (kCommunityFunds.contains(payItem)) return;
  if (excelMap.FindKey({payItem})) {
    excelMap.Edit();
  } else {
    excelMap.Append();
    excelMap.SetFieldString(QStringLiteral("PAYITEM"), payItem);
    excelMap.SetFieldString(QStringLiteral("DESCR"), descr);
    excelMap.SetFieldString(QStringLiteral("ITEM"), item);
    excelMap.SetFieldString(QStringLiteral("ITEMTYPE"), itemType);
  }
  // Set on both paths: after a rebuild cleared every ISVALUE, "1" marks each row whose pay item
  // the range holds, and reserved rows not found stay NULL.
  excelMap.SetFieldString(QStringLiteral("ISVALUE"), QStringLiteral("1"));
  excelMap.Post();
}

void BuildExcelMapSummary(const ExcelMapComponents& c, const QString& periodFrom, const QString& periodTo) {
  // One transaction instead of a commit per posted row; it commits also when an error ends the
  // rebuild, so that what was written before the error stays, as without a transaction.
  db::TransactionScope transaction(c.excelMap.connection());
  c.excelMap.Close();
  // Only reserved rows remain after this, each with ISVALUE cleared by the next statement.
  RunStatement(c, {QStringLiteral("DELETE FROM EXCELMAP WHERE RESV IS NULL ")});
  RunStatement(c, {QStringLiteral("UPDATE EXCELMAP SET ISVALUE=NULL ")});
  // Opened after the statements, so that the table shows what they left.
  c.excelMap.SetIndexFieldNames(kPayItemOrder);
  c.excelMap.Open();
  AddAllowanceRows(c, periodFrom, periodTo);
  AddWageTotalRows(c, periodFrom, periodTo);
  // Numbering runs after all rows are added so that new rows get a column and field too.
  NumberRows(c.excelMap);
  c.excelMap.SetIndexFieldNames(kPayItemOrder);
  transaction.Commit();
}

}  // namespace tarno::extraction
