// The payroll reconciliation of the variance report: how the operator's payroll moved from the
// from-period F to the to-period T, by people (joiners, leavers) and by the pay of those paid in both
// (basic, overtime, allowances, no-pay leave), for gross pay, employer CPF and total employer cost.
//
// Order of use: ReadReconciliationInput (RP_HTRX of F and T after the fill, EXCELMAP for the
// allowance groups, EMPLOYEE for names and dates), then Reconcile, a pure function of its input;
// the sheet and the CSV only lay out what Reconcile returns.
//
// Invariants (fixed point, exact): for each of the three amounts, opening + every line = closing;
// for each cost centre, opening + its lines = closing; opening head count + joiners - leavers =
// closing head count. "Other changes" is what the named lines do not explain, so the lines add up
// whatever the payroll stores.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "base/Currency.h"
#include "base/Period.h"
#include "db/Connection.h"
#include "db/Table.h"

namespace tarno::outputs {

// When a change of an employee's gross pay is large: both more than `percent` of the prior gross
// and more than `amount`. Fixed point, so that "exactly 10 %" is never "more than 10 %".
struct VarianceThreshold {
  Currency percent = Currency::FromUnits(10 * Currency::kScale);
  Currency amount = Currency::FromUnits(500 * Currency::kScale);

  // A prior of zero passes the percent test for any change that is not zero.
  bool Exceeded(Currency change, Currency prior) const;
  QString Text() const;  // "10% and 500.00"
};

// "PCT,AMOUNT" as the command line takes it ("10,500", "12.5,750.00", "15%,1000"): two numbers of
// at most four decimals, neither negative. Throws ValidationError saying what is wrong.
VarianceThreshold ParseVarianceThreshold(const QString& text);

// One employee's pay in one period, summed over the selected runs. Amounts fixed point.
struct PeriodPay {
  bool present = false;  // has an RP_HTRX row in the period
  bool paid = false;     // counts as paid: a gross, nett, FWL or SDL amount that is not zero
  Currency basic, overtime, shiftAndRestDay, allowancesCpf, allowancesNonCpf;
  Currency noPay;  // TOTAL_NPL as stored: no-pay leave and absence taken off gross pay
  Currency gross, employerCpf, sdl, fwl;
  Currency additionalGross;        // the part of gross paid in bonus ("B") and special ("S") runs
  QString department, costCentre;  // of the period's last run that names one

  Currency Cost() const { return gross + employerCpf + sdl + fwl; }
};

struct EmployeeInput {
  QString code;
  QString name;
  QDate hired, terminated;  // invalid when not given
  PeriodPay prior, current;
};

// The lines of a bridge, in the order the sheet lists them. Transfers between cost centres occur
// only in the bridge per cost centre; the company's bridges have them at zero.
enum class BridgeLine {
  Joiners,
  Leavers,
  TransfersIn,
  TransfersOut,
  BasicPay,
  Overtime,
  ShiftAndRestDay,
  AllowancesCpf,
  AllowancesNonCpf,
  NoPayLeave,
  EmployerCpf,
  Sdl,
  Fwl,
  Other,
};
inline constexpr int kBridgeLines = static_cast<int>(BridgeLine::Other) + 1;
// The caption of a line ("Joiners", "Basic pay", ...).
QString BridgeLineCaption(BridgeLine line);

struct Bridge {
  Currency opening, closing;
  std::array<Currency, kBridgeLines> lines{};
  Currency& operator[](BridgeLine line) { return lines[static_cast<int>(line)]; }
  Currency operator[](BridgeLine line) const { return lines[static_cast<int>(line)]; }
  Currency LinesTotal() const;
};

// Reasons for an employee's change, as bits.
enum ReasonFlag : unsigned {
  kJoiner = 1,
  kLeaver = 2,
  kBasicChanged = 4,
  kOvertimeChanged = 8,
  kNoPayLeave = 16,
  kDepartmentMoved = 32,
  kCostCentreMoved = 64,
  kAdditionalRun = 128,  // the pay of bonus and special runs changed by more than the threshold
};
// "joiner; basic changed" in the order of the bits; empty for none.
QString ReasonText(unsigned flags);

struct EmployeeMovement {
  QString code, name, department, costCentre;  // department and cost centre of T, else of F
  Currency priorGross, currentGross, priorEmployerCpf, currentEmployerCpf, priorCost, currentCost;
  // The employee's share of each gross line (joiners and leavers whole on their line).
  std::array<Currency, kBridgeLines> grossLines{};
  unsigned reasons = 0;
  bool review = false;  // the gross change exceeds the threshold and has no reason
  QString note;         // where the hire or termination date and the payments disagree

  Currency GrossChange() const { return currentGross - priorGross; }
};

struct PeopleMovement {
  int opening = 0, joiners = 0, leavers = 0, closing = 0;
  int hiredBetween = 0, terminatedBetween = 0;  // by EMPLOYEE.HIRED_DATE and TERMINATION_DATE
  QStringList disagreements;                    // "E001 Tan Ah Kow: ..." one per employee
};

struct CostCentreBridge {
  QString costCentre;  // empty: no cost centre given
  Bridge gross;
};

struct Reconciliation {
  Period from{2000, 1}, to{2000, 1};
  VarianceThreshold threshold;
  PeopleMovement people;
  Bridge gross, employerCpf, cost;
  std::vector<EmployeeMovement> employees;    // "review" first, then largest gross change first
  std::vector<CostCentreBridge> costCentres;  // by code; empty unless asked for
  int reviewCount = 0;
};

// Reconciles F with T. employees: the operator's employees, each once (those paid in neither period
// matter only for the dates). byCostCentre adds the gross bridge per cost centre.
Reconciliation Reconcile(const std::vector<EmployeeInput>& employees, const Period& from, const Period& to,
                         const VarianceThreshold& threshold, bool byCostCentre);

struct ReconciliationReadRequest {
  QString periodFrom, periodTo;  // CCYYMM
  QString userId;                // the operator: EMPSERV.USERID
};

// The operator's employees with their pay of F and T from RP_HTRX (as the run just filled it, so
// the same rows as the variance totals), the allowance groups from EXCELMAP (an allowance code,
// that is an item that names no RP_HTRX column, of type "A": group "CPFWAGE" or "NONCPFWAGE"),
// names and dates from EMPLOYEE. excelMap's current record moves.
// A confirmed stop request ends the read with StoppedError.
std::vector<EmployeeInput> ReadReconciliationInput(db::Connection& connection, db::Table& excelMap,
                                                   const ReconciliationReadRequest& request);

}  // namespace tarno::outputs
