// The reconciliation's figures: reading F and T, and the bridges, flags and people counts.
#include "outputs/ReconciliationData.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

#include "base/Errors.h"
#include "context/UserInterface.h"
#include "db/Query.h"
#include "extraction/ExcelMapSummary.h"

namespace tarno::outputs {
namespace {

// Used for the size of a change in the threshold test and in the employee sort.
Currency Abs(Currency value) {
  return value < Currency() ? -value : value;
}

// Asked every few hundred employees: a confirmed stop ends the reconciliation before its sheet or
// file is written.
void StopPoint(qint64 count) {
  // Stop requests are polled only when count is a multiple of 256; callers pre-increment, so the
  // first poll is at the 256th employee or row.
  if (count % 256 == 0 && StopPending())
    throw StoppedError(
        QStringLiteral("The reconciliation was stopped on the operator's request; the variance workbook and "
                       "the reconciliation were not written."));
}

// The gross lines of someone paid in both periods: each part's change, no-pay leave as it lowers
// gross pay, and the rest.
std::array<Currency, kBridgeLines> StayerGrossLines(const PeriodPay& f, const PeriodPay& t) {
  // Joiners, leavers, transfers and the employer lines stay zero here; only the pay lines and
  // Other are set.
  std::array<Currency, kBridgeLines> lines{};
  auto set = [&lines](BridgeLine line, Currency value) { lines[static_cast<int>(line)] = value; };
  set(BridgeLine::BasicPay, t.basic - f.basic);
  set(BridgeLine::Overtime, t.overtime - f.overtime);
  set(BridgeLine::ShiftAndRestDay, t.shiftAndRestDay - f.shiftAndRestDay);
  set(BridgeLine::AllowancesCpf, t.allowancesCpf - f.allowancesCpf);
  set(BridgeLine::AllowancesNonCpf, t.allowancesNonCpf - f.allowancesNonCpf);
  set(BridgeLine::NoPayLeave, -(t.noPay - f.noPay));
  // Other is the gross change left after the named lines: gross +1000 with basic +800 and overtime
  // +150 gives Other +50, so the lines always add to the gross change.
  Currency named;
  for (const Currency& value : lines) named += value;
  set(BridgeLine::Other, (t.gross - f.gross) - named);
  return lines;
}

QString DateText(const QDate& date) {
  // Invalid dates read "none" in the disagreement notes.
  return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("none");
}

}  // namespace

bool VarianceThreshold::Exceeded(Currency change, Currency prior) const {
  // The amount test comes first: a change of exactly 500 against the default 500 is never
  // exceeded, whatever the prior.
  const Currency size = Abs(change);
  if (size <= amount) return false;
  // size / |prior| > percent / 100, in whole numbers wide enough for any two amounts.
  const __int128 left = static_cast<__int128>(size.Units()) * 100 * Currency::kScale;
  const __int128 right = static_cast<__int128>(percent.Units()) * Abs(prior).Units();
  return left > right;
}

QString VarianceThreshold::Text() const {
  // Trims the percent like CsvAmountText ("12.5000" to "12.5"); the amount is shown with two
  // decimals through a double.
  QString pct = percent.ToString();
  while (pct.endsWith(u'0')) pct.chop(1);
  if (pct.endsWith(u'.')) pct.chop(1);
  return QStringLiteral("%1% and %2").arg(pct, QString::number(amount.ToDouble(), 'f', 2));
}

VarianceThreshold ParseVarianceThreshold(const QString& text) {
  // Exactly one comma: "10" and "10,500,1" are both rejected.
  const QStringList parts = text.split(u',');
  if (parts.size() != 2)
    throw ValidationError(
        QStringLiteral("The variance threshold '%1' must be PCT,AMOUNT, such as 10,500.").arg(text));
  QString pct = parts[0].trimmed();
  if (pct.endsWith(u'%')) pct.chop(1);
  const QString amount = parts[1].trimmed();
  // Digits with an optional dot and one to four decimals; this rejects signs, empty parts, "1."
  // and ".5".
  static const QRegularExpression kNumber(QStringLiteral("^[0-9]+(\\.[0-9]{1,4})?$"));
  for (const QString& part : {pct, amount})
    if (!kNumber.match(part).hasMatch())
      throw ValidationError(QStringLiteral("The variance threshold '%1' must be two numbers of at most four "
                                           "decimals, neither negative: PCT,AMOUNT, such as 10,500.")
                                .arg(text));
  VarianceThreshold threshold;
  threshold.percent = Currency::FromString(pct);
  threshold.amount = Currency::FromString(amount);
  return threshold;
}

QString BridgeLineCaption(BridgeLine line) {
  switch (line) {
    case BridgeLine::Joiners:
      return QStringLiteral("Joiners");
    case BridgeLine::Leavers:
      return QStringLiteral("Leavers");
    case BridgeLine::TransfersIn:
      return QStringLiteral("Transfers in");
    case BridgeLine::TransfersOut:
      return QStringLiteral("Transfers out");
    case BridgeLine::BasicPay:
      return QStringLiteral("Basic pay");
    case BridgeLine::Overtime:
      return QStringLiteral("Overtime");
    case BridgeLine::ShiftAndRestDay:
      return QStringLiteral("Shift and rest-day pay");
    case BridgeLine::AllowancesCpf:
      return QStringLiteral("Allowances (CPF wages)");
    case BridgeLine::AllowancesNonCpf:
      return QStringLiteral("Allowances (not CPF wages)");
    case BridgeLine::NoPayLeave:
      return QStringLiteral("No-pay leave and absence");
    case BridgeLine::EmployerCpf:
      return QStringLiteral("Employer CPF");
    case BridgeLine::Sdl:
      return QStringLiteral("SDL");
    case BridgeLine::Fwl:
      return QStringLiteral("FWL");
    case BridgeLine::Other:
      return QStringLiteral("Other changes");
  }
  // Reached only for a value outside the enumerators.
  return QString();
}

// Used to check opening + LinesTotal() = closing.
Currency Bridge::LinesTotal() const {
  Currency total;
  for (const Currency& value : lines) total += value;
  return total;
}

// Texts follow the table's order, so flags 5 give "joiner; basic changed".
QString ReasonText(unsigned flags) {
  static const std::pair<unsigned, const char*> kTexts[] = {{kJoiner, "joiner"},
                                                            {kLeaver, "leaver"},
                                                            {kBasicChanged, "basic changed"},
                                                            {kOvertimeChanged, "overtime changed"},
                                                            {kNoPayLeave, "no-pay leave"},
                                                            {kDepartmentMoved, "department moved"},
                                                            {kCostCentreMoved, "cost centre moved"},
                                                            {kAdditionalRun, "bonus or special run"}};
  QStringList texts;
  for (const auto& [bit, text] : kTexts)
    if (flags & bit) texts << QLatin1String(text);
  return texts.join(QStringLiteral("; "));
}

Reconciliation Reconcile(const std::vector<EmployeeInput>& employees, const Period& from, const Period& to,
                         const VarianceThreshold& threshold, bool byCostCentre) {
  Reconciliation result;
  result.from = from;
  result.to = to;
  result.threshold = threshold;
  const QDate fromFirst(from.Year(), from.Month(), 1);
  // The first and last day of each period's month frame the "between" tests below.
  const QDate fromLast = fromFirst.addMonths(1).addDays(-1);
  const QDate toFirst(to.Year(), to.Month(), 1);
  const QDate toLast = toFirst.addMonths(1).addDays(-1);
  const bool apart = from < to;  // equal periods: nobody joins or leaves between them
  // std::map keeps the centres ordered by code, which gives costCentres its order; centre()
  // creates a zero bridge on first use.
  std::map<QString, Bridge> centres;
  const auto centre = [&centres](const QString& code) -> Bridge& { return centres[code]; };

  qint64 seen = 0;
  for (const EmployeeInput& e : employees) {
    StopPoint(++seen);
    const PeriodPay& f = e.prior;
    const PeriodPay& t = e.current;
    PeopleMovement& people = result.people;
    if (f.paid) ++people.opening;
    if (t.paid) ++people.closing;
    // At most one of joiner, leaver and stayer holds; someone paid in neither is none of them.
    const bool joiner = t.paid && !f.paid;
    const bool leaver = f.paid && !t.paid;
    const bool stayer = f.paid && t.paid;
    if (joiner) ++people.joiners;
    if (leaver) ++people.leavers;

    // Hire and termination dates between the periods, and where they disagree with the payments.
    const bool hiredBetween = apart && e.hired.isValid() && e.hired > fromLast && e.hired <= toLast;
    // A hire counts as between only after F's month and up to the end of T's month; a termination
    // from F's first day to the day before T's month.
    const bool terminatedBetween =
        apart && e.terminated.isValid() && e.terminated >= fromFirst && e.terminated < toFirst;
    if (hiredBetween) ++people.hiredBetween;
    if (terminatedBetween) ++people.terminatedBetween;
    QStringList notes;
    // Each of the four notes flags one way the dates and the payments disagree; several can join
    // in one note.
    if (joiner && !hiredBetween)
      notes << QStringLiteral("paid in %1 and not in %2, but hired %3")
                   .arg(to.Text(), from.Text(), DateText(e.hired));
    if (hiredBetween && !joiner)
      notes << (f.paid
                    ? QStringLiteral("hired %1, after %2, but paid in %2").arg(DateText(e.hired), from.Text())
                    : QStringLiteral("hired %1 but not paid in %2").arg(DateText(e.hired), to.Text()));
    if (leaver && !terminatedBetween)
      notes << QStringLiteral("paid in %1 and not in %2, but terminated %3")
                   .arg(from.Text(), to.Text(), DateText(e.terminated));
    if (terminatedBetween && !leaver)
      notes << (t.paid ? QStringLiteral("terminated %1 but still paid in %2")
                             .arg(DateText(e.terminated), to.Text())
                       : QStringLiteral("terminated %1 but not paid in %2")
                             .arg(DateText(e.terminated), from.Text()));
    const QString note = notes.join(QStringLiteral("; "));
    if (!note.isEmpty()) people.disagreements << QStringLiteral("%1 %2: %3").arg(e.code, e.name, note);

    // The bridges: opening and closing from everyone's amounts, so that they are the periods'
    // totals; each employee's change on the lines of their kind.
    result.gross.opening += f.gross;
    result.gross.closing += t.gross;
    result.employerCpf.opening += f.employerCpf;
    result.employerCpf.closing += t.employerCpf;
    result.cost.opening += f.Cost();
    result.cost.closing += t.Cost();
    // The centre totals use each side's own centre; a side with no row has an empty centre code.
    if (byCostCentre) {
      centre(f.costCentre).opening += f.gross;
      centre(t.costCentre).closing += t.gross;
    }
    const bool changed = f.gross != t.gross || f.employerCpf != t.employerCpf || f.Cost() != t.Cost();
    // Only those paid in neither period with no changed amount are dropped; an unpaid person whose
    // amounts changed still gets a row, on Other.
    if (!f.paid && !t.paid && !changed) continue;

    EmployeeMovement m;
    m.code = e.code;
    m.name = e.name;
    // A side with no RP_HTRX row has empty texts, so T's names are used only when T has a row.
    m.department = t.present ? t.department : f.department;
    m.costCentre = t.present ? t.costCentre : f.costCentre;
    m.priorGross = f.gross;
    m.currentGross = t.gross;
    m.priorEmployerCpf = f.employerCpf;
    m.currentEmployerCpf = t.employerCpf;
    m.priorCost = f.Cost();
    m.currentCost = t.Cost();
    m.note = note;
    const auto line = [](std::array<Currency, kBridgeLines>& lines, BridgeLine which) -> Currency& {
      return lines[static_cast<int>(which)];
    };
    // A stayer's gross lines feed both the gross and cost bridges; employer CPF is added to both
    // its own bridge and cost; SDL and FWL to cost only, so each bridge still adds up from opening
    // to closing.
    if (stayer) {
      m.grossLines = StayerGrossLines(f, t);
      for (int i = 0; i < kBridgeLines; ++i) {
        result.gross.lines[i] += m.grossLines[i];
        result.cost.lines[i] += m.grossLines[i];
      }
      result.employerCpf[BridgeLine::EmployerCpf] += t.employerCpf - f.employerCpf;
      result.cost[BridgeLine::EmployerCpf] += t.employerCpf - f.employerCpf;
      result.cost[BridgeLine::Sdl] += t.sdl - f.sdl;
      result.cost[BridgeLine::Fwl] += t.fwl - f.fwl;
      // Any change of basic gives a reason; overtime and the bonus and special runs only past the
      // threshold, measured against the prior gross.
      if (!line(m.grossLines, BridgeLine::BasicPay).IsZero()) m.reasons |= kBasicChanged;
      if (threshold.Exceeded(t.overtime - f.overtime, f.gross)) m.reasons |= kOvertimeChanged;
      if (f.noPay != t.noPay) m.reasons |= kNoPayLeave;
      if (f.department != t.department) m.reasons |= kDepartmentMoved;
      if (f.costCentre != t.costCentre) m.reasons |= kCostCentreMoved;
      // A bonus (the annual wage supplement) or a special run explains its own change.
      if (threshold.Exceeded(t.additionalGross - f.additionalGross, f.gross)) m.reasons |= kAdditionalRun;
    } else {
      // Joiners and leavers whole on their line; someone counted in neither period (amounts
      // without pay, such as employer CPF alone) on "Other changes".
      const BridgeLine kind = joiner ? BridgeLine::Joiners : leaver ? BridgeLine::Leavers : BridgeLine::Other;
      // Joiners and leavers carry their whole change on a single line of all three bridges.
      line(m.grossLines, kind) = t.gross - f.gross;
      result.gross[kind] += t.gross - f.gross;
      result.employerCpf[kind] += t.employerCpf - f.employerCpf;
      result.cost[kind] += t.Cost() - f.Cost();
      if (joiner) m.reasons |= kJoiner;
      if (leaver) m.reasons |= kLeaver;
    }
    // Joiners and leavers always have a reason, so only stayers or those paid in neither period
    // can be flagged for review.
    m.review = m.reasons == 0 && threshold.Exceeded(m.GrossChange(), f.gross);
    if (m.review) ++result.reviewCount;

    if (byCostCentre) {
      // Each cost centre bridges its own people: someone who moved leaves F's centre and enters
      // T's; joiners and leavers count where they were paid.
      Bridge& before = centre(f.costCentre);
      Bridge& after = centre(t.costCentre);
      // A stayer who moved, say from centre A to B with gross 3000 then 3200, leaves A as -3000 on
      // Transfers out and enters B as +3200 on Transfers in, so each centre's lines reach its own
      // opening and closing.
      if (stayer && f.costCentre == t.costCentre) {
        for (int i = 0; i < kBridgeLines; ++i) after.lines[i] += m.grossLines[i];
      } else {
        const BridgeLine out = stayer   ? BridgeLine::TransfersOut
                               : joiner ? BridgeLine::Joiners
                               : leaver ? BridgeLine::Leavers
                                        : BridgeLine::Other;
        const BridgeLine in = stayer ? BridgeLine::TransfersIn : out;
        // Someone unpaid in F has a zero F gross, since any non-zero gross row would mark them
        // paid, so this subtracts nothing for a joiner.
        before[out] -= f.gross;
        after[in] += t.gross;
      }
    }
    result.employees.push_back(std::move(m));
  }

  // Stable, though the final key (code) already orders any tie: review first, then largest
  // absolute gross change, then code.
  std::stable_sort(result.employees.begin(), result.employees.end(),
                   [](const EmployeeMovement& a, const EmployeeMovement& b) {
                     if (a.review != b.review) return a.review;
                     const Currency left = Abs(a.GrossChange());
                     const Currency right = Abs(b.GrossChange());
                     if (left != right) return left > right;
                     return a.code < b.code;
                   });
  // A side where an employee had no row names no cost centre: such an empty bridge is left out.
  for (auto& [code, bridge] : centres) {
    // Only bridges with no figure at all are dropped; a bridge whose amounts net to zero is kept.
    const bool empty =
        bridge.opening.IsZero() && bridge.closing.IsZero() &&
        std::all_of(bridge.lines.begin(), bridge.lines.end(), [](Currency c) { return c.IsZero(); });
    if (!empty) result.costCentres.push_back({code, bridge});
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

enum class Part { None, AllowanceCpf, AllowanceNonCpf };

// A query that matches no rows yields only the field names; they are uppercased so membership
// tests ignore case.
QSet<QString> ColumnsOf(db::Connection& connection, const QString& table) {
  db::Query probe(connection);
  probe.SetSQL({QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table)});
  probe.Open();
  QSet<QString> names;
  for (const QString& name : probe.FieldNames()) names.insert(name.toUpper());
  probe.Close();
  return names;
}

}  // namespace

std::vector<EmployeeInput> ReadReconciliationInput(db::Connection& connection, db::Table& excelMap,
                                                   const ReconciliationReadRequest& request) {
  const QSet<QString> columns = ColumnsOf(connection, QStringLiteral("RP_HTRX"));
  // The allowance codes of EXCELMAP with their RP_HTRX fields; totals of P_HTRX (BASIC, OTAMT, ...)
  // are read from their own columns.
  QStringList cpfFields, nonCpfFields;
  // Only mapped fields that are RP_HTRX columns and whose PAYITEM is not itself a column are taken
  // as allowance codes, then sorted by ITEMTYPE "A" into CPF and non-CPF groups.
  if (!excelMap.IsOpen()) excelMap.Open();
  for (excelMap.First(); !excelMap.Eof(); excelMap.Next()) {
    const QString field = excelMap.FieldAsString(QStringLiteral("FIELDNAME")).toUpper();
    const QString payItem = excelMap.FieldAsString(QStringLiteral("PAYITEM")).trimmed().toUpper();
    if (extraction::MappedFieldNumber(field) == 0 || !columns.contains(field) || columns.contains(payItem))
      continue;
    if (excelMap.FieldAsString(QStringLiteral("ITEMTYPE")) != QLatin1String("A")) continue;
    const QString group = excelMap.FieldAsString(QStringLiteral("ITEM"));
    if (group == QLatin1String("CPFWAGE")) cpfFields << field;
    if (group == QLatin1String("NONCPFWAGE")) nonCpfFields << field;
  }
  // Leaves excelMap on its first record after the scan.
  excelMap.First();

  std::vector<EmployeeInput> employees;
  QHash<QString, std::size_t> byCode;
  // The hash keeps an index, not a reference, because push_back may move the vector; a returned
  // reference is good only until the next call creates an employee.
  const auto employee = [&](const QString& code) -> EmployeeInput& {
    auto found = byCode.constFind(code);
    if (found != byCode.constEnd()) return employees[*found];
    byCode.insert(code, employees.size());
    employees.push_back({});
    employees.back().code = code;
    return employees.back();
  };

  // Names and dates of the operator's employees, also of those paid in neither period.
  db::Query master(connection);
  // EMPSERV limits the list to the operator's employees; it runs first so names and dates exist
  // even for those paid in neither period.
  master.SetSQL({QStringLiteral("SELECT EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.HIRED_DATE,"
                                "EMPLOYEE.TERMINATION_DATE FROM EMPLOYEE,EMPSERV"),
                 QStringLiteral("WHERE EMPLOYEE.EMP_NO=EMPSERV.EMP_NO AND EMPSERV.USERID=:USERID"),
                 QStringLiteral("ORDER BY EMPLOYEE.EMP_NO")});
  master.SetParam(QStringLiteral("USERID"), request.userId);
  master.SetForwardOnly(true);
  master.Open();
  qint64 read = 0;
  for (; !master.Eof(); master.Next()) {
    StopPoint(++read);
    EmployeeInput& e = employee(master.FieldAsString(QStringLiteral("EMP_NO")));
    e.name = master.FieldAsString(QStringLiteral("EMP_NAME"));
    e.hired = master.FieldAsDate(QStringLiteral("HIRED_DATE"));
    e.terminated = master.FieldAsDate(QStringLiteral("TERMINATION_DATE"));
  }
  master.Close();

  // The order of this list fixes the indices used below: 0 EMPCODE, 1 PERIOD, 2 to 11 the amounts,
  // 12 DEPARTMENT, 13 COSTCENTE, 14 CYCLE; allowance fields follow from 15.
  QStringList selected = {
      QStringLiteral("EMPCODE"),    QStringLiteral("PERIOD"),     QStringLiteral("BASIC"),
      QStringLiteral("OTAMT"),      QStringLiteral("SHIFTAMT"),   QStringLiteral("RESTAMT"),
      QStringLiteral("TOTAL_NPL"),  QStringLiteral("GROSS_WAGE"), QStringLiteral("NETT_WAGE"),
      QStringLiteral("CPFEMPER"),   QStringLiteral("SDF"),        QStringLiteral("FWL"),
      QStringLiteral("DEPARTMENT"), QStringLiteral("COSTCENTE"),  QStringLiteral("CYCLE")};
  selected << cpfFields << nonCpfFields;
  db::Query history(connection);
  history.SetSQL({QStringLiteral("SELECT %1 FROM RP_HTRX").arg(selected.join(QLatin1Char(','))),
                  QStringLiteral("WHERE PERIOD=:PERIOD1 OR PERIOD=:PERIOD2"),
                  QStringLiteral("ORDER BY EMPCODE,PERIOD,CYCLE")});
  history.SetParam(QStringLiteral("PERIOD1"), request.periodFrom);
  history.SetParam(QStringLiteral("PERIOD2"), request.periodTo);
  history.SetForwardOnly(true);
  history.Open();
  // Field positions once: the loop reads thousands of rows.
  std::vector<int> at;
  for (const QString& name : selected) at.push_back(history.FieldIndexOf(name));
  const auto amount = [&](int i) { return history.FieldAsCurrencyAt(at[i]); };
  // Must equal the count of fixed columns listed in selected above.
  const int cpfStart = 15;
  // With three CPF fields, indices 15 to 17 are CPF allowances and non-CPF allowances start at 18.
  const int nonCpfStart = cpfStart + static_cast<int>(cpfFields.size());
  for (; !history.Eof(); history.Next()) {
    StopPoint(++read);
    EmployeeInput& e = employee(history.FieldAsStringAt(at[0]));
    const QString period = history.FieldAsStringAt(at[1]);
    // F and T may be the same period: then both sides read the same rows.
    for (PeriodPay* pay : {&e.prior, &e.current}) {
      // When F equals T, the row matches both sides and is added to each.
      if (period != (pay == &e.prior ? request.periodFrom : request.periodTo)) continue;
      pay->present = true;
      pay->basic += amount(2);
      pay->overtime += amount(3);
      // Shift and rest-day pay are read separately and summed onto one line.
      pay->shiftAndRestDay += amount(4) + amount(5);
      pay->noPay += amount(6);
      const Currency gross = amount(7), nett = amount(8), sdl = amount(10), fwl = amount(11);
      pay->gross += gross;
      const QString cycle = history.FieldAsStringAt(at[14]).trimmed();
      // Only runs of cycle "B" or "S" count as additional gross; it stays part of gross too.
      if (cycle == QLatin1String("B") || cycle == QLatin1String("S")) pay->additionalGross += gross;
      pay->employerCpf += amount(9);
      pay->sdl += sdl;
      pay->fwl += fwl;
      // The head count's test of a paid run.
      if (!gross.IsZero() || !nett.IsZero() || !fwl.IsZero() || !sdl.IsZero()) pay->paid = true;
      const QString department = history.FieldAsStringAt(at[12]).trimmed();
      const QString costCentre = history.FieldAsStringAt(at[13]).trimmed();
      // Rows come ordered by CYCLE, so a later run naming a department or cost centre replaces an
      // earlier one; blank ones never clear it.
      if (!department.isEmpty()) pay->department = department;
      if (!costCentre.isEmpty()) pay->costCentre = costCentre;
      for (int i = cpfStart; i < nonCpfStart; ++i) pay->allowancesCpf += amount(i);
      for (int i = nonCpfStart; i < static_cast<int>(selected.size()); ++i)
        pay->allowancesNonCpf += amount(i);
    }
  }
  history.Close();
  return employees;
}

}  // namespace tarno::outputs
