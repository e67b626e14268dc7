// The report kinds of the kind combo: index, display text and template file name.
#pragma once

namespace tarno {

struct ReportKindItem {
  int index;
  const char* displayText;
  const char* templateName;
};
inline constexpr ReportKindItem kReportKinds[] = {
    {0, "Payroll Analysis Report", "HISTORY1.XLSX"},
    {1, "Payroll Analysis Report (Departmart Code)", "HISTORY2.XLSX"},
    {2, "Payroll Analysis Report (Division Code)", "HISTORY3.XLSX"},
    {3, "Payroll Analysis Report (Code+Desc)", "HISTORY4.XLSX"},
    {4, "Payroll Analysis Report (Summary)", "HISTORY5.XLSX"},
    {5, "Payroll Analysis Report (Occup Desc)", "HISTORY6.XLSX"},
    {6, "Payroll Analysis Report (Dept Desc)", "HISTORY7.XLSX"},
    {7, "Payroll Report (Dept & CostCtr Desc)", "HISTORY8.XLSX"},
    {8, "Payroll Variance Report", "HISTORY9.XLSX"},
    {9, "YTD Payroll Report ", "HISTORY9.XLSX"},
};

}  // namespace tarno
