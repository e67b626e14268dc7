// The report kinds of the kind combo, one row each: what the operator sees, the template and, for a
// pivot kind, the shape of its pivot, which outputs step makes the report, how it is titled and
// what a run of it clears before the extraction. The dialog's combo, the command line's --kind and
// its help, the template generator (templates/MakeTemplates.cpp) and the template tests all read
// this table; a pivot kind is added by adding a row.
#pragma once

#include <iterator>

namespace tarno {

// Which outputs step makes the report: the pivot form over RPTRX, or the mapped template filled
// from the wide report history RP_HTRX (one column per EXCELMAP item).
enum class ReportFamily { Pivot, Mapped };

// The title rule. Every kind's StartDate parameter is the register title ("Payroll Register Report
// for <company> From Period : <from> To <to>", or "as at Period : <period>" for one period); the
// year-to-date kind also titles its sheet "<MMM YY> YTD Payroll Report" after the to-period.
enum class ReportTitleRule { Register, RegisterAndYearToDateCaption };

// What a run of the kind clears before the extraction: the RPTRX rows of the range always; the
// mapped kinds also the RP_HTRX rows of the range and the operator's P_HIST1 rows.
enum class ReportClears { ReportRows, ReportRowsAndHistory };

// What --csv (the dialog's CSV box) makes of the kind: the pivot's grid as CSV in place of the
// workbook; the workbooks and, beside them, the reconciliation as CSV; or nothing (the workbook is
// written, with a warning).
enum class CsvForm { Grid, ReconciliationBeside, None };

// The pivot of a pivot kind's template: which fields of the pivot record (outputs/PivotRecord.h)
// make its rows and columns, as comma-separated field names. Only like is added to like: where the
// columns are pay items a line has no total across them (gross, CPF, days and head count do not
// add up) and each pay item keeps its column total; where the pay items are lines, each has its
// total over the periods and no total is taken across them.
struct PivotShape {
  const char* caption = "";    // shown above the pivot
  const char* rows = "";       // row fields, outermost first
  const char* columns = "";    // column fields
  const char* subtotals = "";  // row fields with a subtotal below each of their groups
  bool payItemsAreColumns = true;
};

struct ReportKindItem {
  int index;  // the combo's item and --kind's value
  const char* displayText;
  const char* templateName;
  ReportFamily family;
  ReportTitleRule titleRule;
  ReportClears clears;
  bool mainPayItemsChart;  // pivot: the saved workbook also charts the main pay items by period
  bool yearToDateHistory;  // mapped: one row per employee from January through the to-period
  bool varianceWorkbook;   // mapped: the period-on-period variance workbook as well
  CsvForm csv;             // what --csv makes of it
  PivotShape pivot{};      // pivot: its template's pivot
};

inline constexpr ReportKindItem kReportKinds[] = {
    {0,
     "Payroll Analysis Report",
     "HISTORY1.XLSX",
     ReportFamily::Pivot,
     ReportTitleRule::Register,
     ReportClears::ReportRows,
     false,
     false,
     false,
     CsvForm::Grid,
     {"Employees by pay item", "EMP_NO,EMP_NAME", "DESCRIPTION"}},
    {1,
     "Payroll Analysis Report (Departmart Code)",
     "HISTORY2.XLSX",
     ReportFamily::Pivot,
     ReportTitleRule::Register,
     ReportClears::ReportRows,
     false,
     false,
     false,
     CsvForm::Grid,
     {"Departments (code) by pay item", "DEPARTMENT_CODE", "DESCRIPTION"}},
    {2,
     "Payroll Analysis Report (Division Code)",
     "HISTORY3.XLSX",
     ReportFamily::Pivot,
     ReportTitleRule::Register,
     ReportClears::ReportRows,
     false,
     false,
     false,
     CsvForm::Grid,
     {"Divisions (code) by pay item", "DIVISION_CODE", "DESCRIPTION"}},
    {3,
     "Payroll Analysis Report (Code+Desc)",
     "HISTORY4.XLSX",
     ReportFamily::Pivot,
     ReportTitleRule::Register,
     ReportClears::ReportRows,
     false,
     false,
     false,
     CsvForm::Grid,
     {"Departments (code and description) by pay item", "DEPARTMENT_CODE_DESC", "DESCRIPTION"}},
    {4,
     "Payroll Analysis Report (Summary)",
     "HISTORY5.XLSX",
     ReportFamily::Pivot,
     ReportTitleRule::Register,
     ReportClears::ReportRows,
     true,
     false,
     false,
     CsvForm::Grid,
     {"Company summary: pay items by period", "DESCRIPTION", "PERIOD", "", false}},
    {5,
     "Payroll Analysis Report (Occup Desc)",
     "HISTORY6.XLSX",
     ReportFamily::Pivot,
     ReportTitleRule::Register,
     ReportClears::ReportRows,
     false,
     false,
     false,
     CsvForm::Grid,
     {"Occupations by pay item", "OCCUPATION_CODE_DESC", "DESCRIPTION"}},
    {6,
     "Payroll Analysis Report (Dept Desc)",
     "HISTORY7.XLSX",
     ReportFamily::Pivot,
     ReportTitleRule::Register,
     ReportClears::ReportRows,
     false,
     false,
     false,
     CsvForm::Grid,
     {"Departments (description) by pay item", "DEPARTMENT", "DESCRIPTION"}},
    {7,
     "Payroll Report (Dept & CostCtr Desc)",
     "HISTORY8.XLSX",
     ReportFamily::Pivot,
     ReportTitleRule::Register,
     ReportClears::ReportRows,
     false,
     false,
     false,
     CsvForm::Grid,
     {"Departments and cost centres by pay item", "DEPARTMENT,COST_CENTRE", "DESCRIPTION", "DEPARTMENT"}},
    {8,
     "Payroll Variance Report",
     "HISTORY9.XLSX",
     ReportFamily::Mapped,
     ReportTitleRule::Register,
     ReportClears::ReportRowsAndHistory,
     false,
     false,
     true,
     CsvForm::ReconciliationBeside,
     {}},
    {9,
     "YTD Payroll Report ",
     "HISTORY9.XLSX",
     ReportFamily::Mapped,
     ReportTitleRule::RegisterAndYearToDateCaption,
     ReportClears::ReportRowsAndHistory,
     false,
     true,
     false,
     CsvForm::None,
     {}},
};

// The row of a kind; null for a number that names none (a typed kind text is -1).
inline const ReportKindItem* FindReportKind(int index) {
  for (const ReportKindItem& item : kReportKinds)
    if (item.index == index) return &item;
  return nullptr;
}

// The kinds are numbered 0, 1, 2, ... in the table's order: the number is the combo's item.
consteval bool ReportKindsNumberedInOrder() {
  int expected = 0;
  for (const ReportKindItem& item : kReportKinds)
    if (item.index != expected++) return false;
  return true;
}
static_assert(ReportKindsNumberedInOrder(), "kReportKinds must be numbered 0, 1, 2, ... in order");

// The highest kind number: --kind takes 0 to this.
inline constexpr int kLastReportKind = static_cast<int>(std::size(kReportKinds)) - 1;

}  // namespace tarno
