// The pivot record: one row per employee, period and pay code, in the report query's field order.
// The pivot form reads and calculates these fields, the template generator writes one template
// column per field (its caption, its "=qryAll_<name>" reference and its width) and the pivot cache
// lists them, so the record is defined here once.
#pragma once

#include <iterator>

namespace tarno::outputs {

// What a field holds, as the template formats it: text, an amount, or a date.
enum class PivotValue { Text, Money, Date };

struct PivotField {
  const char* name;
  bool calculated;  // computed by the form for each row; else read from the report query
  PivotValue value;
  int width;            // characters of a text field in the record; 0 where the query's width stands
  double columnWidth;   // the template column's width in characters: the field's width, within reason
  const char* caption;  // what a reader sees above the field name in the template
};

inline constexpr PivotField kPivotFields[] = {
    {"EMP_NO", false, PivotValue::Text, 12, 11, "Employee No."},
    {"EMP_NAME", false, PivotValue::Text, 40, 30, "Employee Name"},
    {"DEPARTMENT_CODE", false, PivotValue::Text, 8, 12, "Department Code"},
    {"COST_CENTRE_CODE", false, PivotValue::Text, 8, 12, "Cost Centre Code"},
    {"COMPANY_CODE", false, PivotValue::Text, 8, 11, "Company Code"},
    {"JOB_GRADE_CODE", false, PivotValue::Text, 8, 11, "Job Grade Code"},
    {"CATEGORY_CODE", false, PivotValue::Text, 8, 11, "Category Code"},
    {"SECTION_CODE", false, PivotValue::Text, 8, 11, "Section Code"},
    {"DESCRIPTION", false, PivotValue::Text, 50, 32, "Pay Item"},
    {"PERIOD", false, PivotValue::Text, 6, 9, "Period"},
    {"AMOUNT", false, PivotValue::Money, 0, 14, "Amount"},
    {"PAYCODE", false, PivotValue::Text, 8, 11, "Pay Code"},
    {"COMPANY", true, PivotValue::Text, 40, 24, "Company"},
    {"DEPARTMENT", true, PivotValue::Text, 40, 24, "Department"},
    {"JOB_GRADE", true, PivotValue::Text, 40, 20, "Job Grade"},
    {"COST_CENTRE", true, PivotValue::Text, 40, 24, "Cost Centre"},
    {"CATEGORY", true, PivotValue::Text, 40, 20, "Category"},
    {"YTDAMOUNT", false, PivotValue::Money, 0, 15, "Year-to-Date Amount"},
    {"TAXNO", false, PivotValue::Text, 16, 16, "Tax Reference No."},
    {"COST_CENTRE_DESC", true, PivotValue::Text, 50, 30, "Cost Centre (Code-Description)"},
    {"DEPARTMENT_CODE_DESC", true, PivotValue::Text, 50, 30, "Department (Code-Description)"},
    {"DIVISION_CODE", false, PivotValue::Text, 8, 11, "Division Code"},
    {"DIVISION_CODE_DESC", true, PivotValue::Text, 30, 28, "Division (Code-Description)"},
    {"OCCUPATION", true, PivotValue::Text, 8, 12, "Occupation"},
    {"OCCUPATION_CODE_DESC", true, PivotValue::Text, 30, 28, "Occupation Description"},
    {"OCCUPATION_CODE", false, PivotValue::Text, 8, 12, "Occupation Code"},
    {"DEPT_CODE", false, PivotValue::Text, 10, 12, "Department of the Split"},
    {"COSTCENTRE_CODE", false, PivotValue::Text, 10, 12, "Cost Centre of the Split"},
    {"DEPARTMENT_DESC", true, PivotValue::Text, 40, 28, "Department Description"},
    {"FAMOUNT", true, PivotValue::Money, 0, 14, "Foreign Amount"},
    {"FCURR_CODE", true, PivotValue::Text, 8, 10, "Foreign Currency"},
    {"CURR_CODE", true, PivotValue::Text, 8, 10, "Currency"},
    {"EXRATE", true, PivotValue::Money, 0, 11, "Exchange Rate"},
    {"LOCATION_CODE", false, PivotValue::Text, 8, 11, "Location Code"},
    {"COST_CENTRE_CODE_DESC", true, PivotValue::Text, 60, 32, "Cost Centre Code-Description"},
    {"SECTION_CODE_DESC", true, PivotValue::Text, 60, 30, "Section (Code-Description)"},
    {"HIREDATE", true, PivotValue::Text, 10, 11, "Hire Date (Text)"},
    {"HIRED_DATE", false, PivotValue::Date, 0, 11, "Hire Date"},
    {"TERMINATION_STATUS", false, PivotValue::Text, 8, 12, "Termination Status"},
    {"TERMDATE", true, PivotValue::Text, 10, 12, "Termination Date (Text)"},
    {"CHAR1", true, PivotValue::Text, 30, 20, "Miscellaneous"},
    {"TERMINATION_DATE", false, PivotValue::Date, 0, 12, "Termination Date"},
    {"STATUS", true, PivotValue::Text, 12, 12, "Status"},
    {"RATE", false, PivotValue::Money, 0, 12, "Rate"},
    {"DIVISION", true, PivotValue::Text, 40, 24, "Division"},
    {"PASSPORT_NO", false, PivotValue::Text, 30, 14, "Passport No."},
    {"DOB", false, PivotValue::Date, 0, 11, "Date of Birth"},
    {"CYCLE", true, PivotValue::Text, 1, 7, "Cycle"},
};
inline constexpr int kPivotFieldCount = static_cast<int>(std::size(kPivotFields));
static_assert(kPivotFieldCount == 48, "the pivot record has 48 fields");

}  // namespace tarno::outputs
