// The payroll reconciliation on a small company with known movements, every figure worked out by
// hand below: two joiners (one hired long before, so dates and payments disagree), one leaver, a
// raise, an overtime swing, a month of no-pay leave, a move of department and cost centre, a 15 %
// swing without a reason, an employee terminated but still paid, and one who has employer CPF
// without pay. Then the threshold, the sheet, its chart and the CSV.
#include <gtest/gtest.h>

#include <QFile>
#include <pugixml.hpp>

#include "MappedTestData.h"
#include "base/Errors.h"
#include "common/OoxmlSchemaCheck.h"
#include "outputs/CodePage.h"
#include "outputs/ReconciliationCsv.h"
#include "outputs/ReconciliationData.h"
#include "outputs/ReconciliationSheet.h"
#include "xlsx/CellReference.h"
#include "xlsx/Package.h"
#include "xlsx/Workbook.h"

namespace tarno::test {
namespace {

using outputs::BridgeLine;

Currency C(double value) {
  return Currency::FromDouble(value);
}

// One run of RP_HTRX; fields not named stay null.
struct HistoryRun {
  QString employee, period, cycle;
  double basic = 0, overtime = 0, shift = 0, noPay = 0, gross = 0, cpf = 0, sdl = 0, fwl = 0;
  double housing = 0, claims = 0, loan = 0;  // FIELD_NO3 (CPF wages), FIELD_NO4 (not), FIELD_NO5 (deduction)
  QString department = QStringLiteral("OPS"), costCentre = QStringLiteral("C1");
};

class ReconciliationTest : public ::testing::Test {
 protected:
  ReconciliationTest() : db(QStringLiteral("reconciliation")) {
    // Header totals have columns of their own; only allowance codes are read from their fields,
    // and the deduction (type "D") is no part of gross pay.
    AddMapRow(db, {"BASIC", "Basic Salary", "A", "A", "E", "FIELD_NO1", "", true}, QVariant());
    AddMapRow(db, {"SHIFTAMT", "Shift", "CPFWAGE", "A", "F", "FIELD_NO2", "", true}, QVariant());
    AddMapRow(db, {"HOUSING", "Housing", "CPFWAGE", "A", "G", "FIELD_NO3", "", true}, QVariant());
    AddMapRow(db, {"CLAIMS", "Claims", "NONCPFWAGE", "A", "H", "FIELD_NO4", "", true}, QVariant());
    AddMapRow(db, {"LOAN", "Loan", "CPFWAGE", "D", "I", "FIELD_NO5", "", true}, QVariant());

    const QString f = QStringLiteral("202501"), t = QStringLiteral("202502");
    // E01 unchanged.
    Add({"E01", f, "E", 3000, 0, 0, 0, 3000, 510});
    Add({"E01", t, "E", 3000, 0, 0, 0, 3000, 510});
    // E02 a raise of 400, paid in two runs in February.
    Add({"E02", f, "E", 4000, 0, 0, 0, 4000, 680});
    Add({"E02", t, "M", 2200, 0, 0, 0, 2200, 0});
    Add({"E02", t, "E", 2200, 0, 0, 0, 2200, 748});
    // E03 overtime from 200 to 900: 700 is over 500 and over 10 % of 3,200.
    Add({"E03", f, "E", 3000, 200, 0, 0, 3200, 544});
    Add({"E03", t, "E", 3000, 900, 0, 0, 3900, 663});
    // E04 no-pay leave of 700.
    Add({"E04", f, "E", 3500, 0, 0, 0, 3500, 595});
    Add({"E04", t, "E", 3500, 0, 0, 700, 2800, 476});
    // E05 moves from OPS/C1 to SAL/C2 and gets a housing allowance of 600.
    Add({"E05", f, "E", 5000, 0, 0, 0, 5000, 850});
    HistoryRun moved{"E05", t, "E", 5000, 0, 0, 0, 5600, 952};
    moved.housing = 600;
    moved.department = QStringLiteral("SAL");
    moved.costCentre = QStringLiteral("C2");
    Add(moved);
    // E06 claims of 600 (15 % of 4,000) and nothing that explains them; a loan deduction besides.
    Add({"E06", f, "E", 4000, 0, 0, 0, 4000, 680});
    HistoryRun swing{"E06", t, "E", 4000, 0, 0, 0, 4600, 782};
    swing.claims = 600;
    swing.loan = -100;
    Add(swing);
    // E07 leaves after January.
    Add({"E07", f, "E", 2500, 0, 0, 0, 2500, 425, 6.25});
    // E08 joins in February (a foreign worker: FWL, no CPF), E09 too, though hired in 2024.
    HistoryRun joiner{"E08", t, "E", 2800, 0, 200, 0, 3000, 0, 7.5, 300};
    joiner.costCentre = QStringLiteral("C2");
    Add(joiner);
    Add({"E09", t, "E", 2000, 0, 0, 0, 2000, 340});
    // E10 terminated on 20 January but paid the same in both months.
    Add({"E10", f, "E", 1000, 0, 0, 0, 1000, 170});
    Add({"E10", t, "E", 1000, 0, 0, 0, 1000, 170});
    // E11 has a February row with employer CPF only: not paid, but in the totals.
    Add({"E11", t, "E", 0, 0, 0, 0, 0, 50});

    const QList<std::tuple<QString, QString, QString, QString>> people = {
        {"E01", "Alice Tan", "2019-04-01", ""},         {"E02", "Bala Raj", "2018-01-15", ""},
        {"E03", "Chen Wei", "2020-06-01", ""},          {"E04", "Dewi Sari", "2021-03-01", ""},
        {"E05", "Eddie Lim", "2017-09-01", ""},         {"E06", "Farah Aziz", "2022-02-01", ""},
        {"E07", "Gopal N", "2016-05-01", "2025-01-31"}, {"E08", "Hui Min", "2025-02-03", ""},
        {"E09", "Ivan Koh", "2024-12-15", ""},          {"E10", "Jaya M", "2015-01-01", "2025-01-20"},
        {"E11", "Kumar S", "2020-01-01", ""},           {"E12", "Other Operator", "2025-02-10", ""}};
    for (const auto& [code, name, hired, terminated] : people) {
      db.Insert("EMPLOYEE", {"EMP_NO", "EMP_NAME", "HIRED_DATE", "TERMINATION_DATE"},
                {code, name, hired, terminated.isEmpty() ? QVariant() : QVariant(terminated)});
      // E12 belongs to another operator: neither counted nor listed.
      db.Insert("EMPSERV", {"EMP_NO", "USERID"}, {code, code == "E12" ? "OTHER" : "ADMIN"});
    }
  }

  void Add(const HistoryRun& run) {
    db.Insert("RP_HTRX",
              {"PERIOD",    "CYCLE",      "EMPCODE",   "BASIC",     "OTAMT",     "SHIFTAMT", "RESTAMT",
               "TOTAL_NPL", "GROSS_WAGE", "NETT_WAGE", "CPFEMPER",  "SDF",       "FWL",      "DEPARTMENT",
               "COSTCENTE", "FIELD_NO1",  "FIELD_NO2", "FIELD_NO3", "FIELD_NO4", "FIELD_NO5"},
              {run.period,     run.cycle, run.employee, run.basic,   run.overtime, run.shift, 0,
               run.noPay,      run.gross, run.gross,    run.cpf,     run.sdl,      run.fwl,   run.department,
               run.costCentre, run.basic, run.shift,    run.housing, run.claims,   run.loan});
  }

  outputs::Reconciliation Reconcile(bool byCostCentre = false,
                                    const outputs::VarianceThreshold& threshold = {}) {
    db::Table excelMap(db.connection(), QStringLiteral("EXCELMAP"));
    excelMap.SetIndexFieldNames(QStringLiteral("PAYITEM"));
    excelMap.Open();
    const auto input = outputs::ReadReconciliationInput(
        db.connection(), excelMap,
        {QStringLiteral("202501"), QStringLiteral("202502"), QStringLiteral("ADMIN")});
    return outputs::Reconcile(input, Period(2025, 1), Period(2025, 2), threshold, byCostCentre);
  }

  const outputs::EmployeeMovement& Employee(const outputs::Reconciliation& r, const QString& code) {
    for (const auto& e : r.employees)
      if (e.code == code) return e;
    ADD_FAILURE() << "no row for " << code.toStdString();
    static const outputs::EmployeeMovement none;
    return none;
  }

  ScratchDatabase db;
  RecordingInterface ui;
};

TEST_F(ReconciliationTest, PeopleAddUpAndDatesThatDisagreeAreSaid) {
  const outputs::Reconciliation r = Reconcile();
  // Paid in January: E01-E07, E10; in February: E01-E06, E08-E10. E11 has no pay, E12 is not ours.
  EXPECT_EQ(r.people.opening, 8);
  EXPECT_EQ(r.people.joiners, 2);
  EXPECT_EQ(r.people.leavers, 1);
  EXPECT_EQ(r.people.closing, 9);
  EXPECT_EQ(r.people.opening + r.people.joiners - r.people.leavers, r.people.closing);
  EXPECT_EQ(r.people.hiredBetween, 1);       // E08
  EXPECT_EQ(r.people.terminatedBetween, 2);  // E07, E10
  EXPECT_EQ(r.people.disagreements,
            QStringList({"E09 Ivan Koh: paid in 202502 and not in 202501, but hired 2024-12-15",
                         "E10 Jaya M: terminated 2025-01-20 but still paid in 202502"}));
}

TEST_F(ReconciliationTest, EveryBridgeLineAsWorkedOutByHand) {
  const outputs::Reconciliation r = Reconcile();
  struct Expected {
    BridgeLine line;
    double gross, employerCpf, cost;
  };
  // Gross: 26,200 -> 30,300. Employer CPF: 4,454 -> 4,691. Cost adds SDL and FWL: 30,660.25 ->
  // 35,298.50. Joiners E08 (3,000 + 7.50 SDL + 300 FWL) and E09 (2,000 + 340 CPF); the leaver E07
  // (2,500 + 425 + 6.25); employer CPF of those paid in both: 68 + 119 - 119 + 102 + 102; E11's 50
  // of CPF without pay is the only other change. The loan deduction is no part of gross pay.
  const Expected expected[] = {{BridgeLine::Joiners, 5000, 340, 5647.5},
                               {BridgeLine::Leavers, -2500, -425, -2931.25},
                               {BridgeLine::TransfersIn, 0, 0, 0},
                               {BridgeLine::TransfersOut, 0, 0, 0},
                               {BridgeLine::BasicPay, 400, 0, 400},
                               {BridgeLine::Overtime, 700, 0, 700},
                               {BridgeLine::ShiftAndRestDay, 0, 0, 0},
                               {BridgeLine::AllowancesCpf, 600, 0, 600},
                               {BridgeLine::AllowancesNonCpf, 600, 0, 600},
                               {BridgeLine::NoPayLeave, -700, 0, -700},
                               {BridgeLine::EmployerCpf, 0, 272, 272},
                               {BridgeLine::Sdl, 0, 0, 0},
                               {BridgeLine::Fwl, 0, 0, 0},
                               {BridgeLine::Other, 0, 50, 50}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(outputs::BridgeLineCaption(e.line).toStdString());
    EXPECT_EQ(r.gross[e.line], C(e.gross));
    EXPECT_EQ(r.employerCpf[e.line], C(e.employerCpf));
    EXPECT_EQ(r.cost[e.line], C(e.cost));
  }
  EXPECT_EQ(r.gross.opening, C(26200));
  EXPECT_EQ(r.gross.closing, C(30300));
  EXPECT_EQ(r.employerCpf.opening, C(4454));
  EXPECT_EQ(r.employerCpf.closing, C(4691));
  EXPECT_EQ(r.cost.opening, C(30660.25));
  EXPECT_EQ(r.cost.closing, C(35298.5));
  for (const outputs::Bridge* bridge : {&r.gross, &r.employerCpf, &r.cost})
    EXPECT_EQ(bridge->opening + bridge->LinesTotal(), bridge->closing);
}

TEST_F(ReconciliationTest, FlagsReviewMarksAndOrder) {
  const outputs::Reconciliation r = Reconcile();
  struct Expected {
    const char* code;
    unsigned reasons;
    bool review;
    double change;
  };
  const Expected expected[] = {
      {"E01", 0, false, 0},
      {"E02", outputs::kBasicChanged, false, 400},
      {"E03", outputs::kOvertimeChanged, false, 700},
      {"E04", outputs::kNoPayLeave, false, -700},
      {"E05", outputs::kDepartmentMoved | outputs::kCostCentreMoved, false, 600},
      {"E06", 0, true, 600},  // 15 % and 600: over both limits, no reason
      {"E07", outputs::kLeaver, false, -2500},
      {"E08", outputs::kJoiner, false, 3000},
      {"E09", outputs::kJoiner, false, 2000},
      {"E10", 0, false, 0},
      {"E11", 0, false, 0},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.code);
    const outputs::EmployeeMovement& m = Employee(r, QLatin1String(e.code));
    EXPECT_EQ(m.reasons, e.reasons) << outputs::ReasonText(m.reasons).toStdString();
    EXPECT_EQ(m.review, e.review);
    EXPECT_EQ(m.GrossChange(), C(e.change));
  }
  EXPECT_EQ(r.reviewCount, 1);
  // "review" first, then the largest changes, ties by code.
  QStringList order;
  for (const auto& e : r.employees) order << e.code;
  EXPECT_EQ(order,
            QStringList({"E06", "E08", "E07", "E09", "E03", "E04", "E05", "E02", "E01", "E10", "E11"}));
  // An employee's lines add up to their change; the moved employee's allowance is on its line.
  for (const auto& e : r.employees) {
    Currency sum;
    for (const Currency& value : e.grossLines) sum += value;
    EXPECT_EQ(sum, e.GrossChange()) << e.code.toStdString();
  }
  EXPECT_EQ(Employee(r, "E05").grossLines[static_cast<int>(BridgeLine::AllowancesCpf)], C(600));
  EXPECT_EQ(Employee(r, "E05").department, QStringLiteral("SAL"));
  EXPECT_EQ(Employee(r, "E06").grossLines[static_cast<int>(BridgeLine::AllowancesNonCpf)], C(600));
}

TEST_F(ReconciliationTest, AThresholdOfTheOperatorsChoiceChangesTheMarks) {
  // 20 %: E06's 15 % is no longer large; E03's overtime (21.9 % of 3,200) still is.
  outputs::VarianceThreshold wide;
  wide.percent = C(20);
  const outputs::Reconciliation r = Reconcile(false, wide);
  EXPECT_EQ(r.reviewCount, 0);
  EXPECT_EQ(Employee(r, "E03").reasons, unsigned(outputs::kOvertimeChanged));
  // 5 % and 300: E06 is still marked, and the 400 raise is explained by its flag.
  outputs::VarianceThreshold narrow;
  narrow.percent = C(5);
  narrow.amount = C(300);
  const outputs::Reconciliation n = Reconcile(false, narrow);
  EXPECT_EQ(n.reviewCount, 1);
  EXPECT_TRUE(Employee(n, "E06").review);
}

TEST_F(ReconciliationTest, ABonusOrSpecialRunExplainsItsOwnChange) {
  // E01 gets a bonus run of 3,000 in February (the annual wage supplement); E06's claims came in a
  // special run of 600 instead of the end-of-month run: both explained. E10's special run of 100 is
  // under the threshold, so it is no reason, and none is needed.
  Add({"E01", "202502", "B", 0, 0, 0, 0, 3000, 0});
  db.Exec("UPDATE RP_HTRX SET GROSS_WAGE=4000, FIELD_NO4=0 WHERE EMPCODE='E06' AND PERIOD='202502'");
  HistoryRun special{"E06", "202502", "S", 0, 0, 0, 0, 600, 0};
  special.claims = 600;
  Add(special);
  Add({"E10", "202502", "S", 0, 0, 0, 0, 100, 0});
  const outputs::Reconciliation r = Reconcile();
  EXPECT_EQ(Employee(r, "E01").reasons, unsigned(outputs::kAdditionalRun));
  EXPECT_EQ(Employee(r, "E06").reasons, unsigned(outputs::kAdditionalRun));
  EXPECT_EQ(Employee(r, "E10").reasons, 0u);
  EXPECT_EQ(r.reviewCount, 0);
  EXPECT_EQ(outputs::ReasonText(outputs::kJoiner | outputs::kAdditionalRun),
            QStringLiteral("joiner; bonus or special run"));
  // The bonus is an amount of gross pay that no named line holds.
  EXPECT_EQ(r.gross[BridgeLine::Other], C(3100));
  EXPECT_EQ(r.gross.opening + r.gross.LinesTotal(), r.gross.closing);
}

TEST_F(ReconciliationTest, CostCentreBridgesAddUpWithTransfers) {
  const outputs::Reconciliation r = Reconcile(true);
  ASSERT_EQ(r.costCentres.size(), 2u);
  const outputs::Bridge& c1 = r.costCentres[0].gross;
  const outputs::Bridge& c2 = r.costCentres[1].gross;
  EXPECT_EQ(r.costCentres[0].costCentre, QStringLiteral("C1"));
  // C1: 26,200 + E09 2,000 - E07 2,500 - E05 5,000 moved out + 400 + 700 + 600 - 700 = 21,700.
  EXPECT_EQ(c1.opening, C(26200));
  EXPECT_EQ(c1[BridgeLine::Joiners], C(2000));
  EXPECT_EQ(c1[BridgeLine::Leavers], C(-2500));
  EXPECT_EQ(c1[BridgeLine::TransfersOut], C(-5000));
  EXPECT_EQ(c1[BridgeLine::AllowancesCpf], C(0));
  EXPECT_EQ(c1[BridgeLine::AllowancesNonCpf], C(600));
  EXPECT_EQ(c1.closing, C(21700));
  // C2: nothing in January; E08 joins, E05 comes in with 5,600.
  EXPECT_EQ(c2.opening, C(0));
  EXPECT_EQ(c2[BridgeLine::Joiners], C(3000));
  EXPECT_EQ(c2[BridgeLine::TransfersIn], C(5600));
  EXPECT_EQ(c2.closing, C(8600));
  for (const auto& centre : r.costCentres)
    EXPECT_EQ(centre.gross.opening + centre.gross.LinesTotal(), centre.gross.closing);
  EXPECT_EQ(c1.closing + c2.closing, r.gross.closing);
}

TEST_F(ReconciliationTest, TheSamePeriodTwiceMovesNothing) {
  db::Table excelMap(db.connection(), QStringLiteral("EXCELMAP"));
  excelMap.Open();
  const auto input = outputs::ReadReconciliationInput(
      db.connection(), excelMap,
      {QStringLiteral("202502"), QStringLiteral("202502"), QStringLiteral("ADMIN")});
  const auto r = outputs::Reconcile(input, Period(2025, 2), Period(2025, 2), {}, false);
  EXPECT_EQ(r.people.opening, 9);
  EXPECT_EQ(r.people.joiners + r.people.leavers + r.people.hiredBetween + r.people.terminatedBetween, 0);
  EXPECT_EQ(r.gross.LinesTotal(), Currency());
  EXPECT_EQ(r.gross.opening, C(30300));
  EXPECT_EQ(r.reviewCount, 0);
}

TEST(VarianceThreshold, ParsesTwoNumbersAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool valid;
    double percent, amount;
  };
  const Case cases[] = {{"10,500", true, 10, 500},
                        {"12.5,750.00", true, 12.5, 750},
                        {"15%, 1000", true, 15, 1000},
                        {"0,0", true, 0, 0},
                        {"", false, 0, 0},
                        {"10", false, 0, 0},
                        {"10,500,1", false, 0, 0},
                        {"-1,500", false, 0, 0},
                        {"10,-5", false, 0, 0},
                        {"abc,500", false, 0, 0},
                        {"10,5.12345", false, 0, 0},
                        {"1e3,5", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (!c.valid) {
      EXPECT_THROW(outputs::ParseVarianceThreshold(QLatin1String(c.text)), ValidationError);
      continue;
    }
    const outputs::VarianceThreshold t = outputs::ParseVarianceThreshold(QLatin1String(c.text));
    EXPECT_EQ(t.percent, C(c.percent));
    EXPECT_EQ(t.amount, C(c.amount));
  }
}

TEST(VarianceThreshold, BothLimitsMustBeExceeded) {
  const outputs::VarianceThreshold t;  // 10 % and 500
  struct Case {
    double change, prior;
    bool exceeded;
  };
  const Case cases[] = {{600, 6000, false},                            // exactly 10 %
                        {600.0001, 6000, true},                        // just over
                        {500, 1000, false},                            // 50 % but not over 500
                        {500.01, 1000, true},     {-700, 3200, true},  // falls count as well
                        {501, 0, true},                                // nothing before: any large change
                        {900, 10000, false},      {1e9, 1e10, false},  // large amounts, exact
                        {1.0000001e9, 1e10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    EXPECT_EQ(t.Exceeded(C(c.change), C(c.prior)), c.exceeded);
  }
  EXPECT_EQ(t.Text(), QStringLiteral("10% and 500.00"));
}

TEST_F(ReconciliationTest, TheSheetShowsTheBridgeChartAndEmployees) {
  const outputs::Reconciliation r = Reconcile(true);
  const QString path = db.Folder() + "/sheet.xlsx";
  {
    xlsx::Workbook workbook = xlsx::Workbook::CreateNew("Sheet1");
    const auto layout =
        outputs::WriteReconciliationSheet(workbook, r, QStringLiteral("Jan 25 Vs Feb 25 Variance Report"));
    workbook.SaveAs(path);
    EXPECT_GT(layout.costCentreHeaderRow, layout.bridgeHeaderRow);
    EXPECT_GT(layout.employeeHeaderRow, layout.costCentreHeaderRow);
    EXPECT_EQ(layout.lastEmployeeRow, layout.employeeHeaderRow + 11);
  }
  xlsx::Workbook workbook = xlsx::Workbook::Open(path);
  xlsx::Worksheet& sheet = workbook.Sheet(outputs::kReconciliationSheet);
  // The bridge: its captions and figures, opening to closing.
  int header = 0;
  for (int row = 1; row < 60 && header == 0; ++row)
    if (sheet.Value(QStringLiteral("A%1").arg(row)).toString() == QLatin1String("Money bridge")) header = row;
  ASSERT_GT(header, 0);
  EXPECT_EQ(sheet.Value(QStringLiteral("A%1").arg(header + 1)).toString(), QStringLiteral("Jan 25 total"));
  EXPECT_DOUBLE_EQ(sheet.Value(QStringLiteral("B%1").arg(header + 1)).toDouble(), 26200);
  EXPECT_EQ(sheet.Value(QStringLiteral("A%1").arg(header + 2)).toString(), QStringLiteral("Joiners"));
  EXPECT_DOUBLE_EQ(sheet.Value(QStringLiteral("D%1").arg(header + 2)).toDouble(), 5647.5);
  // Gross pay has no employer CPF line; employer CPF no basic pay line.
  int cpfRow = 0, basicRow = 0, closingRow = 0;
  for (int row = header + 1; row < header + 20; ++row) {
    const QString caption = sheet.Value(QStringLiteral("A%1").arg(row)).toString();
    if (caption == QLatin1String("Employer CPF")) cpfRow = row;
    if (caption == QLatin1String("Basic pay")) basicRow = row;
    if (caption == QLatin1String("Feb 25 total")) closingRow = row;
  }
  ASSERT_GT(closingRow, 0);
  EXPECT_TRUE(sheet.Value(QStringLiteral("B%1").arg(cpfRow)).isNull());
  EXPECT_DOUBLE_EQ(sheet.Value(QStringLiteral("C%1").arg(cpfRow)).toDouble(), 272);
  EXPECT_TRUE(sheet.Value(QStringLiteral("C%1").arg(basicRow)).isNull());
  EXPECT_DOUBLE_EQ(sheet.Value(QStringLiteral("D%1").arg(closingRow)).toDouble(), 35298.5);
  // The people: opening, joiners, leavers (negative, so the column adds), closing.
  EXPECT_DOUBLE_EQ(sheet.Value(QStringLiteral("B5")).toDouble(), 8);
  EXPECT_DOUBLE_EQ(sheet.Value(QStringLiteral("B7")).toDouble(), -1);
  EXPECT_DOUBLE_EQ(sheet.Value(QStringLiteral("B8")).toDouble(), 9);

  // The employees: the one to review first, under an autofilter over the table.
  int employees = 0;
  for (int row = closingRow; row < 120 && employees == 0; ++row)
    if (sheet.Value(QStringLiteral("A%1").arg(row)).toString() == QLatin1String("Review")) employees = row;
  ASSERT_GT(employees, 0);
  EXPECT_EQ(sheet.Value(QStringLiteral("A%1").arg(employees + 1)).toString(), QStringLiteral("review"));
  EXPECT_EQ(sheet.Value(QStringLiteral("B%1").arg(employees + 1)).toString(), QStringLiteral("E06"));
  EXPECT_NEAR(sheet.Value(QStringLiteral("I%1").arg(employees + 1)).toDouble(), 0.15, 1e-12);
  EXPECT_EQ(sheet.Value(QStringLiteral("B%1").arg(employees + 2)).toString(), QStringLiteral("E08"));
  EXPECT_TRUE(sheet.Value(QStringLiteral("I%1").arg(employees + 2)).isNull());  // nothing before
  const QString autoFilter =
      QString::fromUtf8(sheet.Document().child("worksheet").child("autoFilter").attribute("ref").value());
  EXPECT_EQ(autoFilter, QStringLiteral("A%1:Z%2").arg(employees).arg(employees + 11));

  // The chart: stacked bars whose base series is not drawn, the steps from F's total to T's.
  xlsx::Package package = xlsx::Package::Read(path);
  pugi::xml_document chart;
  const QByteArray xml = package.Data(QStringLiteral("xl/charts/chart1.xml"));
  ASSERT_TRUE(chart.load_buffer(xml.constData(), xml.size()));
  pugi::xml_node bars = chart.child("c:chartSpace").child("c:chart").child("c:plotArea").child("c:barChart");
  EXPECT_STREQ(bars.child("c:grouping").attribute("val").value(), "stacked");
  EXPECT_STREQ(bars.child("c:overlap").attribute("val").value(), "100");
  pugi::xml_node base = bars.child("c:ser");
  EXPECT_TRUE(base.child("c:spPr").child("a:noFill"));
  // Jan total, joiners, leavers, basic, overtime, CPF allowances, other allowances, no-pay, Feb total.
  EXPECT_EQ(QString::fromUtf8(base.child("c:cat")
                                  .child("c:strRef")
                                  .child("c:strCache")
                                  .child("c:ptCount")
                                  .attribute("val")
                                  .value()),
            QStringLiteral("9"));
  const auto steps = outputs::GrossWaterfall(r);
  ASSERT_EQ(steps.size(), 9u);
  EXPECT_EQ(steps[2].caption, QStringLiteral("Leavers"));
  EXPECT_EQ(steps[2].base, C(28700));  // 26,200 + 5,000 - 2,500
  EXPECT_EQ(steps[2].fall, C(2500));
  EXPECT_EQ(steps[7].caption, QStringLiteral("No-pay leave and absence"));
  EXPECT_EQ(steps[7].base + steps[7].fall, C(31000));
  EXPECT_EQ(steps[8].total, C(30300));

  const QString schemas = OoxmlSchemaFolder();
  if (schemas.isEmpty()) GTEST_SKIP() << kNoSchemaFolder;
  EXPECT_EQ(OoxmlSchemaErrors(path, schemas), QStringList());
}

TEST_F(ReconciliationTest, TheCsvCarriesTheBridgeForScripts) {
  db.Exec("UPDATE EMPLOYEE SET EMP_NAME='=HYPERLINK(\"x\")' WHERE EMP_NO='E06'");
  db.Exec("UPDATE EMPLOYEE SET EMP_NAME='Zoë, Tan' WHERE EMP_NO='E08'");
  const outputs::Reconciliation r = Reconcile();
  const QString path = db.Folder() + "/" + outputs::ReconciliationCsvName("202501", "202502");
  EXPECT_TRUE(path.endsWith(QStringLiteral("/Jan 25 Vs Feb 25 Reconciliation.csv")));
  outputs::WriteReconciliationCsv(r, path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  const QStringList lines =
      outputs::DecodeWindows1252(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines[0].startsWith(
      QStringLiteral("Record,Line,Employee,Name,Department,\"Cost centre\",\"Gross pay\",")));
  const auto has = [&](const QString& line) {
    return lines.contains(line) ? ::testing::AssertionSuccess()
                                : ::testing::AssertionFailure() << line.toStdString();
  };
  EXPECT_TRUE(has("people,joiners,,,,,2"));
  EXPECT_TRUE(has("people,leavers,,,,,-1"));
  EXPECT_TRUE(has("bridge,\"from total\",,,,,26200,4454,30660.25"));
  EXPECT_TRUE(has("bridge,Joiners,,,,,5000,340,5647.5"));
  EXPECT_TRUE(has("bridge,\"No-pay leave and absence\",,,,,-700,0,-700"));
  EXPECT_TRUE(has("bridge,\"Other changes\",,,,,0,50,50"));
  EXPECT_TRUE(has("bridge,\"to total\",,,,,30300,4691,35298.5"));
  EXPECT_TRUE(has("people,\"hired between\",,,,,1"));
  // The employee to review, with a name a spreadsheet would run guarded, and one with a comma quoted.
  bool guarded = false, quoted = false;
  for (const QString& line : lines) {
    if (line.startsWith(QStringLiteral("employee,,E06,\"'=HYPERLINK(\"\"x\"\")\"")))
      guarded = line.contains(",review,");
    if (line.startsWith(QStringLiteral("employee,,E08,\"Zoë, Tan\""))) quoted = line.contains(",joiner,");
  }
  EXPECT_TRUE(guarded);
  EXPECT_TRUE(quoted);
}

}  // namespace
}  // namespace tarno::test
