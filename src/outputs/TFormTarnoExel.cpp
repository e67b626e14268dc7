// The pivot workbook form: FormCreate builds the lookups and the report query, qryAllCalcFields
// fills the descriptive fields of each record, SaveReport hands the records to the template filler.
#include "outputs/TFormTarnoExel.h"

#include <QFileInfo>
#include <QSet>

#include "base/Errors.h"
#include "context/UserInterface.h"
#include "outputs/DatasetRecordSource.h"
#include "outputs/PayItemUnits.h"
#include "outputs/StoppableRecords.h"

namespace tarno::outputs {

using db::FieldKind;

namespace {

db::FieldKind DatasetKind(PivotValue value) {
  switch (value) {
    case PivotValue::Money:
      return FieldKind::Currency;
    case PivotValue::Date:
      return FieldKind::Date;
    case PivotValue::Text:
      break;
  }
  return FieldKind::String;
}

}  // namespace

namespace {

constexpr const char* kGridFields[] = {
    "COMPANY_CODE", "PERIOD", "COST_CENTRE_CODE", "COSTCENTRE_CODE", "DEPARTMENT_CODE",
    "DESCRIPTION",  "EMP_NO", "EMP_NAME",         "AMOUNT",          "YTDAMOUNT"};

// The report query, line by line as the form builds it. The report rows are added up by employee,
// pay item, period and cost centre first, and only those sums are joined with the employee's master
// rows: the master check has refused duplicate EMPLOYEE and EMPSERV rows, so that each group is the
// one the master columns would make, and the sort that forms the groups handles six keys instead of
// twenty-two (a third less time on SQLite, half on PostgreSQL, for a 1,000-employee year).
const QStringList kPivotQueryLines = {
    QStringLiteral(
        "SELECT EMPLOYEE.EMP_NO,EMP_NAME,EMPSERV.DEPARTMENT AS DEPARTMENT_CODE,EMPSERV.COST_CENTRE AS "
        "COST_CENTRE_CODE,EMPLOYEE.INCOME_TAX_AC_NO AS TAXNO,"),
    QStringLiteral(
        "RPTRX.DEPT_CODE,EMPSERV.COMPANY AS COMPANY_CODE,EMPLOYEE.JOB_GRADE_CODE,EMPSERV.CATEGORY AS "
        "CATEGORY_CODE,LOCATION_CODE,"),
    QStringLiteral(
        "EMPSERV.SECTION AS SECTION_CODE,EMPLOYEE.DIVISION_CODE,EMPLOYEE.OCCUPATION_CODE,HIRED_DATE,"
        "TERMINATION_DATE,"),
    QStringLiteral("TERMINATION_STATUS,RPTRX.RATE,PASSPORT_NO,DOB,"),
    QStringLiteral("RPTRX.COSTCENTRE_CODE,DESCRIPTION,PERIOD,RPTRX.AMOUNT,PAYCODE,RPTRX.YTDAMOUNT"),
    QStringLiteral(
        "FROM (SELECT EMPCODE,DEPT_CODE,COSTCENTRE_CODE,DESCRIPTION,PERIOD,PAYCODE,SUM(RATE) AS RATE,"
        "SUM(AMOUNT) AS AMOUNT,SUM(YTDAMOUNT) AS YTDAMOUNT"),
    QStringLiteral("FROM RPTRX WHERE PERIOD>=:PERIOD1 AND PERIOD <=:PERIOD2"),
    QStringLiteral(
        "GROUP BY EMPCODE,DEPT_CODE,COSTCENTRE_CODE,DESCRIPTION,PERIOD,PAYCODE) RPTRX,EMPLOYEE,EMPSERV"),
    QStringLiteral("WHERE EMPLOYEE.EMP_NO=RPTRX.EMPCODE"),
    QStringLiteral("AND EMPSERV.EMP_NO=EMPLOYEE.EMP_NO AND EMPSERV.USERID=:USERID"),
    // The rows in the order of their groups, empty values first, whatever the database engine:
    // the workbook's source rows (and so its bytes) are the same on every engine.
    QStringLiteral(
        "ORDER BY EMPLOYEE.EMP_NO NULLS FIRST,EMP_NAME NULLS FIRST,EMPSERV.DEPARTMENT NULLS FIRST,"
        "EMPSERV.COST_CENTRE NULLS FIRST,LOCATION_CODE NULLS FIRST,EMPSERV.COMPANY NULLS FIRST,"
        "EMPLOYEE.JOB_GRADE_CODE NULLS FIRST,EMPSERV.CATEGORY NULLS FIRST,EMPSERV.SECTION NULLS FIRST,"
        "EMPLOYEE.OCCUPATION_CODE NULLS FIRST,HIRED_DATE NULLS FIRST,TERMINATION_DATE NULLS FIRST,"
        "PASSPORT_NO NULLS FIRST,DOB NULLS FIRST,TERMINATION_STATUS NULLS FIRST,DESCRIPTION NULLS FIRST,"
        "PERIOD NULLS FIRST,PAYCODE NULLS FIRST,INCOME_TAX_AC_NO NULLS FIRST,EMPLOYEE.DIVISION_CODE NULLS "
        "FIRST,DEPT_CODE NULLS FIRST,COSTCENTRE_CODE NULLS FIRST"),
};

// STATUS by TERMINATION_STATUS; any other value shows itself.
QString StatusText(const QString& terminationStatus) {
  static const QHash<QString, QString> kStatus = {
      {"T", "Terminated"}, {"R", "Resignation"}, {"F", "Actived"},  {"P", "Probation"}, {"C", "Confirmed"},
      {"E", "Retired"},    {"D", "Decease"},     {"L", "Transfer"}, {"M", "Rehired"},   {"H", "On Hold"},
  };
  return kStatus.value(terminationStatus, terminationStatus);
}

// An empty date shows as an empty text, not as the zero day of the date type.
QString DayFirstDate(const QDate& date) {
  return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString CodeKey(const QString& category, const QString& code) {
  return category + QChar(0x1f) + code;
}

}  // namespace

TFormTarnoExel::TFormTarnoExel(db::Connection& connection, const QString& templatePath,
                               bool costCentreBreakdown, const QString& userId)
    : qryAll(connection),
      AdsQueryCode(connection),
      adsqryEmpmisc(connection),
      m_templatePath(templatePath),
      m_costCentreBreakdown(costCentreBreakdown),
      m_userId(userId) {
  AdsQueryCode.SetSQL({QStringLiteral("SELECT CODE,CATEGORY,\"DESC\" FROM CODE")});
  AdsQueryCode.SetIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  // Read forward once into the map: held whole, a bureau's table of 100,000 employees took about
  // 40 MB. In the table's own order, the first row of an employee is the one a keyed search finds.
  adsqryEmpmisc.SetSQL({QStringLiteral("SELECT * FROM EMPMISC")});
  adsqryEmpmisc.SetForwardOnly(true);

  for (const PivotField& field : kPivotFields) {
    const QString name = QString::fromLatin1(field.name);
    if (field.calculated)
      qryAll.AddCalculatedField(name, DatasetKind(field.value), field.width);
    else if (field.width > 0)
      qryAll.SetFieldWidth(name, field.width);
  }
  qryAll.OnCalcFields = [this](db::Dataset& dataset) { qryAllCalcFields(dataset); };
  // A new open may bring other field positions and other records: both are resolved again.
  qryAll.AfterOpen = [this](db::Dataset&) {
    m_calcInputFields.clear();
    m_haveLastCalc = false;
  };
  // The records go one at a time from the statement to the workbook or the CSV file; none is held.
  qryAll.SetForwardOnly(true);

  const QHash<QString, FieldKind> kinds = PivotFieldKinds();
  WWDBGrid1.dataset = &qryAll;
  for (const char* field : kGridFields) {
    const QString name = QString::fromLatin1(field);
    WWDBGrid1.columns.push_back({name, name, kinds.value(name)});
  }

  xlReport.alias = QStringLiteral("qryAll");
  xlReport.rangeName = QStringLiteral("SourceRange");
  xlReport.activeSheet = QStringLiteral("Pivot");
  xlReport.parameters.insert(QStringLiteral("StartDate"), QString());
  xlReport.rowLimitAdvice =
      QStringLiteral("Choose a shorter period range or one pay cycle, or export as CSV.");
  xlReport.stopRequested = [] { return StopPending(); };
  xlReport.figureFormats = PivotRecordFigureFormats();

  FormCreate();
}

TFormTarnoExel::~TFormTarnoExel() = default;

QHash<QString, FieldKind> TFormTarnoExel::PivotFieldKinds() {
  QHash<QString, FieldKind> kinds;
  for (const PivotField& field : kPivotFields)
    kinds.insert(QString::fromLatin1(field.name), DatasetKind(field.value));
  return kinds;
}

void TFormTarnoExel::FormCreate() {
  // The code descriptions, loaded once.
  if (!AdsQueryCode.IsOpen()) {
    AdsQueryCode.Open();
    LoadCodeDescriptions();
  }
  XLSTemplate = m_templatePath;
  // The employee miscellaneous rows, loaded once.
  adsqryEmpmisc.Close();
  adsqryEmpmisc.Open();
  LoadEmployeeMisc();
  // The report query; opened by the caller once the periods are set.
  qryAll.Close();
  qryAll.ClearSQL();
  for (const QString& line : kPivotQueryLines) qryAll.AddLine(line);
  qryAll.SetParam(QStringLiteral("USERID"), m_userId);
}

void TFormTarnoExel::LoadCodeDescriptions() {
  m_codeDescriptions.clear();
  m_codeDescriptions.reserve(AdsQueryCode.RecordCount());
  for (AdsQueryCode.First(); !AdsQueryCode.Eof(); AdsQueryCode.Next()) {
    const QString key = CodeKey(AdsQueryCode.FieldAsString(QStringLiteral("CATEGORY")),
                                AdsQueryCode.FieldAsString(QStringLiteral("CODE")));
    // In key order the first row of a key is the one a keyed search finds.
    if (!m_codeDescriptions.contains(key))
      m_codeDescriptions.insert(key, AdsQueryCode.FieldAsString(QStringLiteral("DESC")));
  }
  AdsQueryCode.First();
}

void TFormTarnoExel::LoadEmployeeMisc() {
  m_employeeChar1.clear();
  // One copy of each text, shared by every employee that has it (a few banks among many people).
  QSet<QString> texts;
  for (; !adsqryEmpmisc.Eof(); adsqryEmpmisc.Next()) {
    const QString employee = adsqryEmpmisc.FieldAsString(QStringLiteral("EMP_NO"));
    if (m_employeeChar1.contains(employee)) continue;
    const QString char1 = adsqryEmpmisc.FieldAsString(QStringLiteral("CHAR1"));
    m_employeeChar1.insert(employee, *texts.insert(char1));
  }
  adsqryEmpmisc.Close();
}

std::optional<QString> TFormTarnoExel::LookUpCode(const QString& category, const QString& code) const {
  const auto found = m_codeDescriptions.constFind(CodeKey(category, code));
  if (found == m_codeDescriptions.constEnd()) return std::nullopt;
  return found.value();
}

namespace {

// What qryAllCalcFields reads, and what it writes, in the order of the name tables below.
enum CalcInput {
  kDepartmentCode,
  kCostCentreCode,
  kDivisionCode,
  kSectionCode,
  kJobGradeCode,
  kCategoryCode,
  kCompanyCode,
  kOccupationCode,
  kEmpNo,
  kHiredDate,
  kTerminationDate,
  kTerminationStatus,
  kRowDepartment,  // read with the cost-centre breakdown only
  kRowCostCentre,  // read with the cost-centre breakdown only
  kCalcInputCount
};
constexpr const char* kCalcInputNames[] = {
    "DEPARTMENT_CODE",  "COST_CENTRE_CODE",   "DIVISION_CODE",   "SECTION_CODE",   "JOB_GRADE_CODE",
    "CATEGORY_CODE",    "COMPANY_CODE",       "OCCUPATION_CODE", "EMP_NO",         "HIRED_DATE",
    "TERMINATION_DATE", "TERMINATION_STATUS", "DEPT_CODE",       "COSTCENTRE_CODE"};
static_assert(std::size(kCalcInputNames) == kCalcInputCount);

enum CalcOutput {
  kDepartment,
  kJobGrade,
  kCategory,
  kCostCentre,
  kCompany,
  kOccupation,
  kChar1,
  kDivision,
  kCostCentreCodeDesc,
  kDepartmentCodeDesc,
  kSectionCodeDesc,
  kDivisionCodeDesc,
  kOccupationCodeDesc,
  kCostCentreDesc,
  kDepartmentDesc,
  kHireDate,
  kTermDate,
  kStatus,
  kCalcOutputCount
};
constexpr const char* kCalcOutputNames[] = {"DEPARTMENT",
                                            "JOB_GRADE",
                                            "CATEGORY",
                                            "COST_CENTRE",
                                            "COMPANY",
                                            "OCCUPATION",
                                            "CHAR1",
                                            "DIVISION",
                                            "COST_CENTRE_CODE_DESC",
                                            "DEPARTMENT_CODE_DESC",
                                            "SECTION_CODE_DESC",
                                            "DIVISION_CODE_DESC",
                                            "OCCUPATION_CODE_DESC",
                                            "COST_CENTRE_DESC",
                                            "DEPARTMENT_DESC",
                                            "HIREDATE",
                                            "TERMDATE",
                                            "STATUS"};
static_assert(std::size(kCalcOutputNames) == kCalcOutputCount);

}  // namespace

void TFormTarnoExel::ResolveCalcFields(db::Dataset& q) {
  std::vector<int> inputs, outputs;
  const int inputCount = m_costCentreBreakdown ? kCalcInputCount : kRowDepartment;
  for (int i = 0; i < inputCount; ++i) inputs.push_back(q.FieldIndexOf(QLatin1String(kCalcInputNames[i])));
  for (const char* name : kCalcOutputNames) outputs.push_back(q.FieldIndexOf(QLatin1String(name)));
  m_calcInputFields = std::move(inputs);
  m_calcOutputFields = std::move(outputs);
  m_haveLastCalc = false;
}

void TFormTarnoExel::qryAllCalcFields(db::Dataset& q) {
  if (m_calcInputFields.empty()) ResolveCalcFields(q);
  std::vector<QString> in;
  in.reserve(m_calcInputFields.size());
  for (const int field : m_calcInputFields) in.push_back(q.FieldAsStringAt(field));
  if (!m_haveLastCalc || in != m_lastCalcInputs) {
    std::vector<QVariant> out(kCalcOutputCount);
    const auto set = [&out](CalcOutput field, const QString& value) { out[field] = value; };
    const QString& departmentCode = in[kDepartmentCode];
    const QString& costCentreCode = in[kCostCentreCode];
    const QString& divisionCode = in[kDivisionCode];
    const QString& sectionCode = in[kSectionCode];

    // Defaults from the codes.
    set(kDepartment, departmentCode);
    set(kJobGrade, in[kJobGradeCode]);
    set(kCategory, in[kCategoryCode]);
    set(kCostCentre, costCentreCode);
    set(kCompany, in[kCompanyCode]);
    set(kOccupation, in[kOccupationCode]);
    // The employee's miscellaneous text.
    if (const auto char1 = m_employeeChar1.constFind(in[kEmpNo]); char1 != m_employeeChar1.constEnd())
      set(kChar1, char1.value());
    // Descriptions; a code CODE does not hold leaves the field as it is.
    if (const auto d = LookUpCode("DEP", departmentCode)) set(kDepartment, *d);
    if (const auto d = LookUpCode("COM", in[kCompanyCode])) set(kCompany, *d);
    if (const auto d = LookUpCode("JOB", in[kJobGradeCode])) set(kJobGrade, *d);
    if (const auto d = LookUpCode("CAT", in[kCategoryCode])) set(kCategory, *d);
    if (const auto d = LookUpCode("CST", costCentreCode)) set(kCostCentre, *d);
    if (const auto d = LookUpCode("DIV", divisionCode)) set(kDivision, *d);
    if (const auto d = LookUpCode("CST", costCentreCode))
      set(kCostCentreCodeDesc, costCentreCode + u'-' + *d);
    if (const auto d = LookUpCode("DEP", departmentCode))
      set(kDepartmentCodeDesc, departmentCode + u'-' + *d);
    if (const auto d = LookUpCode("SEC", sectionCode)) set(kSectionCodeDesc, sectionCode + u'-' + *d);
    if (const auto d = LookUpCode("DIV", divisionCode)) set(kDivisionCodeDesc, divisionCode + u'-' + *d);
    if (const auto d = LookUpCode("OCU", in[kOccupationCode])) set(kOccupationCodeDesc, *d);
    // With the cost-centre breakdown the record's own RPTRX codes stand for the employee's.
    if (m_costCentreBreakdown) {
      const QString& rowDepartment = in[kRowDepartment];
      const QString& rowCostCentre = in[kRowCostCentre];
      set(kDepartment, rowDepartment);
      set(kCostCentre, rowCostCentre);
      if (const auto d = LookUpCode("CST", rowCostCentre)) {
        set(kCostCentreDesc, rowCostCentre + u'-' + *d);
        set(kCostCentreCodeDesc, rowCostCentre + u'-' + *d);
      }
      if (const auto d = LookUpCode("DEP", rowDepartment))
        set(kDepartmentCodeDesc, rowDepartment + u'-' + *d);
    } else {
      if (const auto d = LookUpCode("CST", costCentreCode)) set(kCostCentreDesc, costCentreCode + u'-' + *d);
      if (const auto d = LookUpCode("DEP", departmentCode)) {
        set(kDepartmentCodeDesc, departmentCode + u'-' + *d);
        set(kDepartmentDesc, *d);
      }
    }
    // Dates day first; an empty date stays empty.
    set(kHireDate, DayFirstDate(q.FieldAsDateAt(m_calcInputFields[kHiredDate])));
    set(kTermDate, DayFirstDate(q.FieldAsDateAt(m_calcInputFields[kTerminationDate])));
    // The status in words.
    set(kStatus, StatusText(in[kTerminationStatus]));
    m_lastCalcInputs = std::move(in);
    m_lastCalcOutputs = std::move(out);
    m_haveLastCalc = true;
  }
  for (int i = 0; i < kCalcOutputCount; ++i) {
    const QVariant& value = m_lastCalcOutputs[static_cast<size_t>(i)];
    if (value.isValid()) q.SetFieldValueAt(m_calcOutputFields[static_cast<size_t>(i)], value);
  }
}

workbook::FillResult TFormTarnoExel::SaveReport(const QString& outputPath, const RangePeople* rangePeople,
                                                bool keepHeadCount) {
  if (!QFileInfo(XLSTemplate).isFile())
    throw OutputError(QStringLiteral("The workbook template '%1' does not exist.").arg(XLSTemplate));
  DatasetRecordSource records(qryAll, PivotFieldKinds());
  StoppableRecords stoppable(records, outputPath);
  if (!rangePeople) return workbook::FillTemplate(XLSTemplate, outputPath, stoppable, xlReport);
  HeadCountRecords people(stoppable, *rangePeople, keepHeadCount);
  return workbook::FillTemplate(XLSTemplate, outputPath, people, xlReport);
}

}  // namespace tarno::outputs
