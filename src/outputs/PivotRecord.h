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
  int width;           // characters of a text field in the record; 0 where the query's width stands
  double columnWidth;  // the template column's width in characters
};

inline constexpr PivotField kPivotFields[] = {
    {"EMP_NO", false, PivotValue::Text, 12, 10},
    {"EMP_NAME", false, PivotValue::Text, 40, 28},
    {"DEPARTMENT_CODE", false, PivotValue::Text, 8, 10},
    {"COST_CENTRE_CODE", false, PivotValue::Text, 8, 10},
    {"COMPANY_CODE", false, PivotValue::Text, 8, 10},
    {"JOB_GRADE_CODE", false, PivotValue::Text, 8, 10},
    {"CATEGORY_CODE", false, PivotValue::Text, 8, 10},
    {"SECTION_CODE", false, PivotValue::Text, 8, 10},
    {"DESCRIPTION", false, PivotValue::Text, 50, 30},
    {"PERIOD", false, PivotValue::Text, 6, 8},
    {"AMOUNT", false, PivotValue::Money, 0, 14},
    {"PAYCODE", false, PivotValue::Text, 8, 10},
    {"COMPANY", true, PivotValue::Text, 40, 20},
    {"DEPARTMENT", true, PivotValue::Text, 40, 20},
    {"JOB_GRADE", true, PivotValue::Text, 40, 20},
    {"COST_CENTRE", true, PivotValue::Text, 40, 20},
    {"CATEGORY", true, PivotValue::Text, 40, 20},
    {"YTDAMOUNT", false, PivotValue::Money, 0, 14},
    {"TAXNO", false, PivotValue::Text, 16, 14},
    {"COST_CENTRE_DESC", true, PivotValue::Text, 50, 24},
    {"DEPARTMENT_CODE_DESC", true, PivotValue::Text, 50, 24},
    {"DIVISION_CODE", false, PivotValue::Text, 8, 10},
    {"DIVISION_CODE_DESC", true, PivotValue::Text, 30, 24},
    {"OCCUPATION", true, PivotValue::Text, 8, 10},
    {"OCCUPATION_CODE_DESC", true, PivotValue::Text, 30, 24},
    {"OCCUPATION_CODE", false, PivotValue::Text, 8, 10},
    {"DEPT_CODE", false, PivotValue::Text, 10, 10},
    {"COSTCENTRE_CODE", false, PivotValue::Text, 10, 10},
    {"DEPARTMENT_DESC", true, PivotValue::Text, 40, 24},
    {"FAMOUNT", true, PivotValue::Money, 0, 14},
    {"FCURR_CODE", true, PivotValue::Text, 8, 8},
    {"CURR_CODE", true, PivotValue::Text, 8, 8},
    {"EXRATE", true, PivotValue::Money, 0, 10},
    {"LOCATION_CODE", false, PivotValue::Text, 8, 10},
    {"COST_CENTRE_CODE_DESC", true, PivotValue::Text, 60, 24},
    {"SECTION_CODE_DESC", true, PivotValue::Text, 60, 24},
    {"HIREDATE", true, PivotValue::Text, 10, 11},
    {"HIRED_DATE", false, PivotValue::Date, 0, 11},
    {"TERMINATION_STATUS", false, PivotValue::Text, 8, 8},
    {"TERMDATE", true, PivotValue::Text, 10, 11},
    {"CHAR1", true, PivotValue::Text, 30, 16},
    {"TERMINATION_DATE", false, PivotValue::Date, 0, 11},
    {"STATUS", true, PivotValue::Text, 12, 12},
    {"RATE", false, PivotValue::Money, 0, 12},
    {"DIVISION", true, PivotValue::Text, 40, 20},
    {"PASSPORT_NO", false, PivotValue::Text, 30, 14},
    {"DOB", false, PivotValue::Date, 0, 11},
    {"CYCLE", true, PivotValue::Text, 1, 6},
};
inline constexpr int kPivotFieldCount = static_cast<int>(std::size(kPivotFields));
static_assert(kPivotFieldCount == 48, "the pivot record has 48 fields");

}  // namespace tarno::outputs
