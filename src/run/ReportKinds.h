// The report kinds of the kind combo, one row each: what the operator sees, the template, which
// outputs step makes the report, how it is titled and what a run of it clears before the
// extraction. The dialog's combo, the command line's --kind and the run driver's branches all come
// from this table; a kind is added by adding a row (and its template).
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
  // pivot: the periods are the pivot's columns, so over a range its head count stands apart from
  // the pivot (a line of people paid per period and in the range) rather than in a summed column
  bool periodColumns = false;
};

inline constexpr ReportKindItem kReportKinds[] = {
    {0, "Payroll Analysis Report", "HISTORY1.XLSX", ReportFamily::Pivot, ReportTitleRule::Register,
     ReportClears::ReportRows, false, false, false},
    {1, "Payroll Analysis Report (Departmart Code)", "HISTORY2.XLSX", ReportFamily::Pivot,
     ReportTitleRule::Register, ReportClears::ReportRows, false, false, false},
    {2, "Payroll Analysis Report (Division Code)", "HISTORY3.XLSX", ReportFamily::Pivot,
     ReportTitleRule::Register, ReportClears::ReportRows, false, false, false},
    {3, "Payroll Analysis Report (Code+Desc)", "HISTORY4.XLSX", ReportFamily::Pivot,
     ReportTitleRule::Register, ReportClears::ReportRows, false, false, false},
    {4, "Payroll Analysis Report (Summary)", "HISTORY5.XLSX", ReportFamily::Pivot, ReportTitleRule::Register,
     ReportClears::ReportRows, true, false, false, true},
    {5, "Payroll Analysis Report (Occup Desc)", "HISTORY6.XLSX", ReportFamily::Pivot,
     ReportTitleRule::Register, ReportClears::ReportRows, false, false, false},
    {6, "Payroll Analysis Report (Dept Desc)", "HISTORY7.XLSX", ReportFamily::Pivot,
     ReportTitleRule::Register, ReportClears::ReportRows, false, false, false},
    {7, "Payroll Report (Dept & CostCtr Desc)", "HISTORY8.XLSX", ReportFamily::Pivot,
     ReportTitleRule::Register, ReportClears::ReportRows, false, false, false},
    {8, "Payroll Variance Report", "HISTORY9.XLSX", ReportFamily::Mapped, ReportTitleRule::Register,
     ReportClears::ReportRowsAndHistory, false, false, true},
    {9, "YTD Payroll Report ", "HISTORY9.XLSX", ReportFamily::Mapped,
     ReportTitleRule::RegisterAndYearToDateCaption, ReportClears::ReportRowsAndHistory, false, true, false},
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
