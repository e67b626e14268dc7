// The detail sources and their pay-code and description rules.
#include "extraction/DetailSources.h"

#include <QVariantList>

#include "base/Errors.h"
#include "context/UserInterface.h"
#include "db/Table.h"

namespace tarno::extraction {
namespace {

// Rest-day types, compared exactly (case and blanks included), with their amount and count
// description numbers.
struct RestDayType {
  const char* type;
  const char* amountPrefix;
  const char* countPrefix;
};
// A type's description number is put in front of the type itself: amounts of "1.0D Day" get the
// pay code "1051-1.0D Day", and counts get "9041-1.0D Day".
constexpr RestDayType kRestDayTypes[] = {
    {"0.5D Day", "1050-", "9040-"}, {"1.0D Day", "1051-", "9041-"}, {"2.0D Day", "1052-", "9042-"},
    {"0.5LDay#", "1053-", "9043-"}, {"1.0LDay#", "1054-", "9044-"}, {"2.0LDay#", "1055-", "9045-"},
};

}  // namespace

DetailSources::DetailSources(ReportRowWriter& writer, db::Table& allowances, db::Table& shiftParameters,
                             int payYear)
    : m_writer(writer), m_allowances(allowances), m_shiftParameters(shiftParameters), m_payYear(payYear) {}

// The stop flag is reset here, so a new period does not begin already stopped.
void DetailSources::SetProgress(int total, const QString& period) {
  m_progressTotal = total;
  m_period = period;
  m_stopSeen = false;
}

// When StepProgress reports a stop, it is recorded in m_stopSeen so the caller can end the period
// as well as this loop.
bool DetailSources::Step() {
  if (StepProgress()) return true;
  m_stopSeen = true;
  return false;
}

// The total comes from SetProgress; the label names the period and the row's EMPCODE.
void DetailSources::Progress(const DetailRows& rows, int row) {
  ShowProgress(m_progressTotal, QStringLiteral("Processing Period: ") + m_period +
                                    QStringLiteral(" Employee# ") +
                                    rows.Text(row, QStringLiteral("EMPCODE")));
}

// Employee and period come from the row itself, so a result without EMPCODE or PERIOD throws
// DatabaseError here.
void DetailSources::Add(const DetailRows& rows, int row, const QString& payCode, const QString& description,
                        const QString& wageType, const QString& trxType, double rate, double amount) {
  ReportAmount c;
  c.empCode = rows.Text(row, QStringLiteral("EMPCODE"));
  c.period = rows.Text(row, QStringLiteral("PERIOD"));
  c.payCode = payCode;
  c.description = description;
  c.wageType = wageType;
  c.trxType = trxType;
  c.rate = rate;
  c.amount = amount;
  m_writer.AddReportAmount(c);
}

void DetailSources::AddGroupedAmounts(const DetailRows& rows, const QString& prefix,
                                      const QString& typeField) {
  // The check comes before each row, the first included; a stop ends this loop, and the period's
  // loop sees it (StopSeen).
  for (int row = 0; row < rows.Size() && Step(); ++row) {
    Progress(rows, row);
    // The row's type joined to the prefix with a dash is used as both pay code and description,
    // under wage type "O" and transaction type "D".
    const QString payCode = prefix + QStringLiteral("-") + rows.Text(row, typeField);
    Add(rows, row, payCode, payCode, QStringLiteral("O"), QStringLiteral("D"), 0,
        rows.Number(row, QStringLiteral("AMOUNT")));
  }
}

void DetailSources::AddGroupedCounts(const DetailRows& rows, const QString& prefix,
                                     const QString& typeField) {
  for (int row = 0; row < rows.Size() && Step(); ++row) {
    Progress(rows, row);
    // The same pay code as for amounts, but the figure is FREQUENCY rather than AMOUNT.
    const QString payCode = prefix + QStringLiteral("-") + rows.Text(row, typeField);
    Add(rows, row, payCode, payCode, QStringLiteral("O"), QStringLiteral("D"), 0,
        rows.Number(row, QStringLiteral("FREQUENCY")));
  }
}

void DetailSources::AddRestDay(const DetailRows& rows, bool counts) {
  // Unlike the grouped rows, rest-day rows show no progress label, but a stop still ends the loop.
  for (int row = 0; row < rows.Size() && Step(); ++row) {
    const QString type = rows.Text(row, QStringLiteral("RESTDAY_TYPE"));
    const RestDayType* known = nullptr;
    // Types are compared exactly, so a type differing only in case or blanks counts as unknown.
    for (const RestDayType& candidate : kRestDayTypes)
      if (type == QLatin1String(candidate.type)) known = &candidate;
    if (known == nullptr) {
      // Such a row has no pay code of its own; adding it to whichever pay code came last would
      // corrupt that row, so it is left out and the operator told once per type and run.
      if (!m_warnedRestDayTypes.contains(type)) {
        m_warnedRestDayTypes.insert(type);
        ShowWarning(
            QStringLiteral("The rest-day type '%1' of P_DTRXRD (employee %2, period %3) is none of the six "
                           "known types; its rest-day rows are left out of the report.")
                .arg(type, rows.Text(row, QStringLiteral("EMPCODE")),
                     rows.Text(row, QStringLiteral("PERIOD"))));
      }
      continue;
    }
    const QString payCode = QLatin1String(counts ? known->countPrefix : known->amountPrefix) + type;
    Add(rows, row, payCode, payCode, QStringLiteral("O"), QStringLiteral("D"), 0,
        rows.Number(row, counts ? QStringLiteral("FREQUENCY") : QStringLiteral("AMOUNT")));
  }
}

void DetailSources::AddRestDayAmounts(const DetailRows& rows) {
  AddRestDay(rows, false);
}
void DetailSources::AddRestDayCounts(const DetailRows& rows) {
  AddRestDay(rows, true);
}

// Codes missing from ALLOWNCE are cached as empty too, so each code is looked up at most once for
// the pay year given at construction. The returned pointer points into the hash and is used before
// the next lookup inserts.
const DetailSources::AllowanceRecord* DetailSources::FindAllowance(const QString& code) {
  auto it = m_allowanceCache.find(code);
  if (it == m_allowanceCache.end()) {
    std::optional<AllowanceRecord> record;
    if (m_allowances.FindKey(QVariantList{m_payYear, code})) {
      AllowanceRecord r;
      r.isFund = m_allowances.FieldAsString(QStringLiteral("IS_FUND"));
      r.payCode = m_allowances.FieldAsString(QStringLiteral("PAYCODE"));
      r.description = m_allowances.FieldAsString(QStringLiteral("DESC"));
      r.trnnoText = m_allowances.FieldAsString(QStringLiteral("TRNNO"));
      // A TRNNO that is not a whole number leaves trnno empty, and the text is still kept for
      // credits.
      try {
        r.trnno = m_allowances.FieldAsInteger(QStringLiteral("TRNNO"));
      } catch (const DatabaseError&) {
        // Only a deduction needs TRNNO as a number; it fails there, naming the code.
      }
      record = r;
    }
    it = m_allowanceCache.insert(code, record);
  }
  return it->has_value() ? &**it : nullptr;
}

void DetailSources::AddAllowanceRows(const DetailRows& rows) {
  for (int row = 0; row < rows.Size() && Step(); ++row) {
    Progress(rows, row);
    const QString code = rows.Text(row, QStringLiteral("ALLW_DED_CODE"));
    const double amount = rows.Number(row, QStringLiteral("AMOUNT"));
    // A code missing from ALLOWNCE keeps "N" for both types and its own code as the description.
    QString wageType = QStringLiteral("N");
    QString trxType = QStringLiteral("N");
    QString description = code;
    if (const AllowanceRecord* allowance = FindAllowance(code)) {
      wageType = allowance->isFund;
      trxType = allowance->payCode;
      // The checks run in this order: VOLEMPER, then a leading "$", then a leading "@$", then a
      // positive amount using TRNNO's text as it stands. Zero or negative amounts are deductions
      // and add 3500 to TRNNO, so TRNNO 12 gives "3512-" followed by DESC.
      if (code == QLatin1String("VOLEMPER"))
        description = QStringLiteral("8005-") + allowance->description;
      else if (code.startsWith(u'$'))
        description = QStringLiteral("1009-") + allowance->description;
      else if (code.startsWith(QLatin1String("@$")))
        description = QStringLiteral("5011-") + allowance->description;
      else if (amount > 0)
        description = allowance->trnnoText + QStringLiteral("-") + allowance->description;
      else if (allowance->trnno)
        description =
            QString::number(*allowance->trnno + 3500) + QStringLiteral("-") + allowance->description;
      else
        throw DatabaseError(
            QStringLiteral("The transaction number TRNNO '%1' of the deduction %2 in ALLOWNCE (year %3) "
                           "is not a whole number.")
                .arg(allowance->trnnoText, code)
                .arg(m_payYear));
    }
    Add(rows, row, code, description, wageType, trxType, 0, amount);
  }
}

void DetailSources::AddOvertimeRows(const DetailRows& rows) {
  // There is no stop check or progress label here. Each row yields two amounts: the money at
  // OTRATE under the OT_DESC text, and the hours under "OTHRS" joined to it.
  for (int row = 0; row < rows.Size(); ++row) {
    const QString description = rows.Text(row, QStringLiteral("OT_DESC"));
    Add(rows, row, description, QStringLiteral("1044-") + description, QStringLiteral("A"),
        QStringLiteral("O"), rows.Number(row, QStringLiteral("OTRATE")),
        rows.Number(row, QStringLiteral("AMOUNT")));
    Add(rows, row, QStringLiteral("OTHRS") + description, QStringLiteral("8011-") + description,
        QStringLiteral("A"), QStringLiteral("O"), 0, rows.Number(row, QStringLiteral("FREQUENCY")));
  }
}

// Statuses are cached the same way as allowance codes, including those not found.
const DetailSources::ShiftRecord* DetailSources::FindShift(const QString& status) {
  auto it = m_shiftCache.find(status);
  if (it == m_shiftCache.end()) {
    std::optional<ShiftRecord> record;
    if (m_shiftParameters.FindKey(QVariantList{m_payYear, status}))
      record = ShiftRecord{m_shiftParameters.FieldAsString(QStringLiteral("PAYCODE")),
                           m_shiftParameters.FieldAsString(QStringLiteral("IS_FUND"))};
    it = m_shiftCache.insert(status, record);
  }
  return it->has_value() ? &**it : nullptr;
}

void DetailSources::AddShiftRows(const DetailRows& rows) {
  for (int row = 0; row < rows.Size(); ++row) {
    const QString status = rows.Text(row, QStringLiteral("SHIFT_STATUS"));
    const QString description = rows.Text(row, QStringLiteral("SHIFT_DESC"));
    const ShiftRecord* parameter = FindShift(status);
    // A status missing from the shift parameters for the pay year stops the whole extraction
    // rather than leaving the row out.
    if (parameter == nullptr) throw ValidationError(QStringLiteral("Unable to locate Shift Parameter!"));
    // Both the amount and the count take IS_FUND and PAYCODE from the same parameter record.
    Add(rows, row, QStringLiteral("SHIFT") + status, QStringLiteral("1052-") + description, parameter->isFund,
        parameter->payCode, 0, rows.Number(row, QStringLiteral("AMOUNT")));
    Add(rows, row, QStringLiteral("SHIFTNO") + status, QStringLiteral("8012-") + description,
        parameter->isFund, parameter->payCode, 0, rows.Number(row, QStringLiteral("FREQUENCY")));
  }
}

void DetailSources::AddCpfWageRows(const DetailRows& rows) {
  // Only the first row is read; an empty result adds nothing, not even zero figures.
  if (rows.IsEmpty()) return;
  struct Figure {
    const char* field;
    const char* payCode;
    const char* description;
  };
  static constexpr Figure kFigures[] = {
      {"CPFOWWAGE", "ORD_WAGE", "8011-CPF ORDINARY WAGES"},
      {"CPFAWWAGE", "ADD_WAGE", "8012-CPF ADDITIONAL WAGES"},
      {"ACTUAL_AW_PAID", "ACT_AW", "8013-ACTUAL ADDITIONAL WAGES"},
  };
  // Each of the three wage figures becomes its own amount with a fixed pay code and description.
  for (const Figure& f : kFigures)
    Add(rows, 0, QLatin1String(f.payCode), QLatin1String(f.description), QStringLiteral("O"),
        QStringLiteral("D"), 0, rows.Number(0, QLatin1String(f.field)));
}

}  // namespace tarno::extraction
