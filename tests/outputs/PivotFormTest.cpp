// The pivot form's record: which RPTRX rows become records, their sums, the descriptive fields
// from CODE and EMPMISC, the cost-centre variant, dates, status words and field widths.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>

#include "base/Errors.h"
#include "context/Settings.h"
#include "extraction/ReportTablesTestSupport.h"
#include "outputs/TFormTarnoExel.h"
#include "run/RunChoices.h"

namespace tarno::test {
namespace {

using outputs::TFormTarnoExel;

const QString kUser = QStringLiteral("ADMIN");

// Each test gets its own scratch database holding the CODE descriptions. The tests named "without
// the breakdown" build their form from m_state unchanged, so they rely on RunChoices' default for
// costCentreBreakdown.
class PivotFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_db = std::make_unique<ScratchDatabase>(QStringLiteral("pivot-form"));
    // Codes: most have descriptions; D9 and DV9 have none; D3's description is longer than any width.
    const QList<QStringList> codes = {
        {"DEP", "D1", "Finance"},
        {"DEP", "D2", "Production"},
        {"DEP", "D3", "Department-Of-Very-Long-Descriptions-For-Width-Checks!"},
        {"COM", "C1", "Lion City Pte Ltd"},
        {"JOB", "J1", "Manager"},
        {"CAT", "K1", "Monthly Rated"},
        {"CST", "CC1", "Head Office"},
        {"CST", "CC2", "Plant"},
        {"DIV", "DV1", "Engineering"},
        {"SEC", "S1", "Accounts"},
        {"OCU", "O1", "Accountant"},
        {"XXX", "D9", "A description of another category"},
    };
    // Descriptions are looked up by category and code together. D9 exists only under category XXX,
    // so no department description for D9 is found and the record falls back to the bare code.
    for (const QStringList& c : codes) m_db->Insert("CODE", {"CATEGORY", "CODE", "DESC"}, {c[0], c[1], c[2]});
  }

  // An employee seen by kUser (or by another user), with codes as given.
  void AddEmployee(const QString& emp, const QString& dept, const QString& division, const QVariant& status,
                   const QVariant& hired = QVariant(), const QVariant& terminated = QVariant(),
                   const QString& user = kUser, const QString& name = QStringLiteral("Tan Ah Kow")) {
    // Job grade J1, occupation O1 and location L1 are fixed for every employee. The 20-character
    // tax number is longer than the TAXNO field, which lets the width test see it cut.
    m_db->Insert(
        "EMPLOYEE",
        {"EMP_NO", "EMP_NAME", "JOB_GRADE_CODE", "DIVISION_CODE", "OCCUPATION_CODE", "LOCATION_CODE",
         "INCOME_TAX_AC_NO", "TERMINATION_STATUS", "PASSPORT_NO", "HIRED_DATE", "TERMINATION_DATE", "DOB"},
        {emp, name, "J1", division, "O1", "L1", "S1234567890123456789", status, "P123", hired, terminated,
         "1980-05-06"});
    // The EMPSERV row ties the employee to an operator. Records appear only for employees whose
    // row names the form's user, so E4 under "OTHER" and E9 with no row give none.
    m_db->Insert("EMPSERV",
                 {"EMP_NO", "USERID", "DEPARTMENT", "COST_CENTRE", "COMPANY", "CATEGORY", "SECTION"},
                 {emp, user, dept, "CC1", "C1", "K1", "S1"});
  }

  // RATE is always 1.5 and DESCRIPTION always "1001-BASIC PAY", whatever the pay code. The row's
  // own department and cost centre (D2/CC2 by default) only show when the cost-centre breakdown is
  // on.
  void AddRow(const QString& emp, const QString& period, const QString& cycle, const QString& paycode,
              double amount, double ytd, const QString& deptCode = QStringLiteral("D2"),
              const QString& costCentre = QStringLiteral("CC2")) {
    m_db->Insert("RPTRX",
                 {"EMPCODE", "PERIOD", "CYCLE", "PAYCODE", "AMOUNT", "YTDAMOUNT", "RATE", "DEPT_CODE",
                  "COSTCENTRE_CODE", "DESCRIPTION"},
                 {emp, period, cycle, paycode, amount, ytd, 1.5, deptCode, costCentre, "1001-BASIC PAY"});
  }

  // Opens the form's query over the range and returns its records keyed by EMP_NO and PAYCODE,
  // each a map of every field's text.
  QMap<QString, QMap<QString, QString>> Records(TFormTarnoExel& form, const QString& from,
                                                const QString& to) {
    // Both period bounds are inclusive: "202501" to "202501" keeps January and drops 202502.
    form.qryAll.SetParam("PERIOD1", from);
    form.qryAll.SetParam("PERIOD2", to);
    form.qryAll.Open();
    QMap<QString, QMap<QString, QString>> records;
    for (form.qryAll.First(); !form.qryAll.Eof(); form.qryAll.Next()) {
      QMap<QString, QString> fields;
      for (const QString& name : form.qryAll.FieldNames())
        fields.insert(name.toUpper(), form.qryAll.FieldAsString(name));
      // QMap::insert replaces on a duplicate EMP_NO/PAYCODE key. A second record for the same pair
      // would therefore hide the first rather than add a key.
      records.insert(fields["EMP_NO"] + u'/' + fields["PAYCODE"], fields);
    }
    // The query is closed so the same form can be reopened with new parameters, as the first test
    // does after reading it directly.
    form.qryAll.Close();
    return records;
  }

  std::unique_ptr<ScratchDatabase> m_db;
  RunChoices m_state;
};

TEST_F(PivotFormTest, RecordsAreTheOperatorsEmployeesInTheRangeWithSums) {
  AddEmployee("E1", "D1", "DV1", "C", "2020-01-15", "2025-02-28");
  AddEmployee("E4", "D1", "DV1", "C", QVariant(), QVariant(), "OTHER");  // another operator's employee
  // Cycles E and M of the same period and pay code give one record. AMOUNT is 1000.25 + 500.5 =
  // 1500.75, YTDAMOUNT is 1000.25 + 1500.75 = 2501, and RATE is summed too: 1.5 + 1.5 = 3.
  AddRow("E1", "202501", "E", "BASIC", 1000.25, 1000.25);
  AddRow("E1", "202501", "M", "BASIC", 500.5, 1500.75);  // same record: summed
  AddRow("E1", "202502", "E", "OT1.5", 10, 10);          // outside the range
  AddRow("E4", "202501", "E", "BASIC", 999, 999);
  AddRow("E9", "202501", "E", "BASIC", 1, 1);  // no EMPLOYEE, no EMPSERV
  TFormTarnoExel form(m_db->connection(), TemplatesFolder() + u'/' + m_state.ReportKindValue(),
                      m_state.costCentreBreakdown, kUser);
  form.qryAll.SetParam("PERIOD1", "202501");
  form.qryAll.SetParam("PERIOD2", "202501");
  form.qryAll.Open();
  // Read forward only: one record, then the end.
  ASSERT_TRUE(form.qryAll.IsForwardOnly());
  ASSERT_FALSE(form.qryAll.Eof());
  EXPECT_EQ(form.qryAll.FieldAsCurrency("AMOUNT"), Currency::FromString("1500.75"));
  EXPECT_EQ(form.qryAll.FieldAsCurrency("YTDAMOUNT"), Currency::FromString("2501"));
  EXPECT_EQ(form.qryAll.FieldAsCurrency("RATE"), Currency::FromString("3"));
  form.qryAll.Next();
  EXPECT_TRUE(form.qryAll.Eof());
  form.qryAll.Close();

  const auto records = Records(form, "202501", "202501");
  ASSERT_EQ(records.keys(), QStringList({"E1/BASIC"}));
  const auto& r = records["E1/BASIC"];
  EXPECT_EQ(r["PERIOD"], "202501");
  EXPECT_EQ(r["DESCRIPTION"], "1001-BASIC PAY");

  // The whole pivot record is there, calculated fields included.
  QSet<QString> expected;
  // The record's field set must equal kPivotFields exactly, with no field missing and none extra.
  for (const auto& field : outputs::kPivotFields) expected.insert(QString::fromLatin1(field.name));
  EXPECT_EQ(QSet<QString>(r.keyBegin(), r.keyEnd()), expected);
}

TEST_F(PivotFormTest, DescriptiveFieldsWithoutTheBreakdown) {
  AddEmployee("E1", "D1", "DV1", "C", "2020-01-15", "2025-02-28");
  AddEmployee("E2", "D9", "DV9", "X");
  m_db->Insert("EMPMISC", {"EMP_NO", "CHAR1"}, {"E1", "Night shift"});
  AddRow("E1", "202501", "E", "BASIC", 100, 100);
  AddRow("E2", "202501", "E", "BASIC", 100, 100);
  TFormTarnoExel form(m_db->connection(), TemplatesFolder() + u'/' + m_state.ReportKindValue(),
                      m_state.costCentreBreakdown, kUser);
  const auto records = Records(form, "202501", "202501");
  ASSERT_EQ(records.size(), 2);

  // Without the breakdown, DEPARTMENT and COST_CENTRE describe the employee's own EMPSERV codes
  // (D1, CC1), not the row's D2/CC2. Dates turn from yyyy-MM-dd into dd/MM/yyyy, so 2020-01-15
  // becomes 15/01/2020, and status C becomes Confirmed.
  const QMap<QString, QString> described = {
      {"COMPANY", "Lion City Pte Ltd"},
      {"DEPARTMENT", "Finance"},
      {"JOB_GRADE", "Manager"},
      {"COST_CENTRE", "Head Office"},
      {"CATEGORY", "Monthly Rated"},
      {"OCCUPATION", "O1"},  // the code: OCCUPATION has no description step
      {"DIVISION", "Engineering"},
      {"CHAR1", "Night shift"},
      {"COST_CENTRE_DESC", "CC1-Head Office"},
      {"COST_CENTRE_CODE_DESC", "CC1-Head Office"},
      {"DEPARTMENT_CODE_DESC", "D1-Finance"},
      {"DEPARTMENT_DESC", "Finance"},
      {"SECTION_CODE_DESC", "S1-Accounts"},
      {"DIVISION_CODE_DESC", "DV1-Engineering"},
      {"OCCUPATION_CODE_DESC", "Accountant"},
      {"HIREDATE", "15/01/2020"},
      {"TERMDATE", "28/02/2025"},
      {"STATUS", "Confirmed"},
      {"FAMOUNT", ""},
      {"FCURR_CODE", ""},
      {"CURR_CODE", ""},
      {"EXRATE", ""},
      {"CYCLE", ""},
  };
  for (auto it = described.begin(); it != described.end(); ++it)
    EXPECT_EQ(records["E1/BASIC"][it.key()], it.value()) << it.key().toStdString();

  // A department and a division without descriptions, no EMPMISC row, no dates, an unmapped status.
  const QMap<QString, QString> bare = {
      {"DEPARTMENT", "D9"},  // the code itself: "D9" is described only under another category
      {"DEPARTMENT_CODE_DESC", ""},
      {"DEPARTMENT_DESC", ""},
      {"DIVISION", ""},  // no default
      {"DIVISION_CODE_DESC", ""},
      {"CHAR1", ""},
      {"HIREDATE", ""},
      {"TERMDATE", ""},
      {"STATUS", "X"},
  };
  for (auto it = bare.begin(); it != bare.end(); ++it)
    EXPECT_EQ(records["E2/BASIC"][it.key()], it.value()) << it.key().toStdString();
}

TEST_F(PivotFormTest, CostCentreBreakdownShowsTheRowsOwnCodes) {
  AddEmployee("E1", "D1", "DV1", "C");
  AddRow("E1", "202501", "E", "BASIC", 60, 60, "D2", "CC2");
  AddRow("E1", "202501", "E", "OT1.5", 40, 40, "D9", "CC9");  // codes without descriptions
  // With the breakdown, each row's own department and cost centre stand in the record.
  m_state.costCentreBreakdown = true;
  TFormTarnoExel form(m_db->connection(), TemplatesFolder() + u'/' + m_state.ReportKindValue(),
                      m_state.costCentreBreakdown, kUser);
  auto records = Records(form, "202501", "202501");
  const auto& split = records["E1/BASIC"];
  EXPECT_EQ(split["DEPARTMENT"], "D2");
  EXPECT_EQ(split["COST_CENTRE"], "CC2");
  EXPECT_EQ(split["COST_CENTRE_DESC"], "CC2-Plant");
  EXPECT_EQ(split["COST_CENTRE_CODE_DESC"], "CC2-Plant");
  EXPECT_EQ(split["DEPARTMENT_CODE_DESC"], "D2-Production");
  // With the breakdown on, DEPARTMENT_DESC stays empty even where the row's department has a
  // description.
  EXPECT_EQ(split["DEPARTMENT_DESC"], "");
  const auto& undescribed = records["E1/OT1.5"];
  EXPECT_EQ(undescribed["DEPARTMENT"], "D9");
  EXPECT_EQ(undescribed["COST_CENTRE"], "CC9");
  EXPECT_EQ(undescribed["COST_CENTRE_DESC"], "");
  // The *_CODE_DESC fields fall back to the employee's own code when the row's code (CC9, D9) has
  // no description. COST_CENTRE_DESC does not fall back and is left empty.
  EXPECT_EQ(undescribed["COST_CENTRE_CODE_DESC"], "CC1-Head Office");  // from the employee's own code
  EXPECT_EQ(undescribed["DEPARTMENT_CODE_DESC"], "D1-Finance");

  // Without the breakdown the same rows show the employee's own codes.
  TFormTarnoExel plain(m_db->connection(), m_state.ReportKindValue(), false, kUser);
  records = Records(plain, "202501", "202501");
  EXPECT_EQ(records["E1/BASIC"]["DEPARTMENT"], "Finance");
  EXPECT_EQ(records["E1/BASIC"]["COST_CENTRE"], "Head Office");
  EXPECT_EQ(records["E1/BASIC"]["DEPARTMENT_DESC"], "Finance");
}

// Employees with the same codes in a row: each record's fields come from its own employee (the
// miscellaneous text, the dates, the status), also where the previous record had a value and this
// one has none.
TEST_F(PivotFormTest, EachRecordDescribesItsOwnEmployee) {
  // Records of the same codes follow one another (E1 to E4). E2 and E4 lack a value that the
  // employee before them has, so any value carried over from the previous record would show up as
  // a mismatch.
  struct Employee {
    const char* emp;
    const char* status;
    QVariant hired;
    const char* char1;  // nullptr: no EMPMISC row
    const char* hireText;
    const char* statusText;
  };
  const Employee employees[] = {
      {"E1", "C", "2020-01-15", "Night shift", "15/01/2020", "Confirmed"},
      {"E2", "C", QVariant(), nullptr, "", "Confirmed"},
      {"E3", "T", "2021-03-01", "Day shift", "01/03/2021", "Terminated"},
      {"E4", "T", "2021-03-01", nullptr, "01/03/2021", "Terminated"},
  };
  for (const Employee& e : employees) {
    AddEmployee(e.emp, "D1", "DV1", e.status, e.hired);
    if (e.char1) m_db->Insert("EMPMISC", {"EMP_NO", "CHAR1"}, {e.emp, e.char1});
    // Three pay codes per employee, ZZZ included, so the four employees give 4 × 3 = 12 records.
    for (const char* paycode : {"BASIC", "OT1.5", "ZZZ"}) AddRow(e.emp, "202501", "E", paycode, 10, 10);
  }
  TFormTarnoExel form(m_db->connection(), TemplatesFolder() + u'/' + m_state.ReportKindValue(), false, kUser);
  const auto records = Records(form, "202501", "202501");
  ASSERT_EQ(records.size(), 12);
  for (const Employee& e : employees) {
    for (const char* paycode : {"BASIC", "OT1.5", "ZZZ"}) {
      const auto& r = records[QString::fromLatin1(e.emp) + u'/' + QLatin1String(paycode)];
      SCOPED_TRACE(std::string(e.emp) + "/" + paycode);
      // An employee with no EMPMISC row must get an empty CHAR1, not the text from the record
      // before it.
      EXPECT_EQ(r["CHAR1"], e.char1 ? e.char1 : "");
      EXPECT_EQ(r["HIREDATE"], e.hireText);
      EXPECT_EQ(r["STATUS"], e.statusText);
      EXPECT_EQ(r["DEPARTMENT_CODE_DESC"], "D1-Finance");
    }
  }
}

TEST_F(PivotFormTest, ValuesAreCutToTheirFieldWidths) {
  // The name is 47 characters, longer than the 40-character EMP_NAME field.
  const QString longName = QStringLiteral("Abdul Rahman bin Mohamed Ismail Al-Haj Jr. III");  // 47
  AddEmployee("E3", "D3", "DV1", "C", QVariant(), QVariant(), kUser, longName);
  // "DEPT-CODE-12" is 12 characters and is cut to the first 10 in DEPT_CODE.
  AddRow("E3", "202501", "E", "BASIC", 1, 1, "DEPT-CODE-12", "CC2");
  TFormTarnoExel form(m_db->connection(), TemplatesFolder() + u'/' + m_state.ReportKindValue(),
                      m_state.costCentreBreakdown, kUser);
  const auto r = Records(form, "202501", "202501")["E3/BASIC"];
  const QString description = QStringLiteral("Department-Of-Very-Long-Descriptions-For-Width-Checks!");
  const struct {
    const char* field;
    QString value;
  } cases[] = {
      {"EMP_NAME", longName.left(40)},
      {"TAXNO", QStringLiteral("S123456789012345")},
      {"DEPT_CODE", QStringLiteral("DEPT-CODE-")},
      {"DEPARTMENT", description.left(40)},
      {"DEPARTMENT_DESC", description.left(40)},
      {"DEPARTMENT_CODE_DESC", (QStringLiteral("D3-") + description).left(50)},
  };
  // The widths checked are EMP_NAME 40, TAXNO 16, DEPT_CODE 10, DEPARTMENT and DEPARTMENT_DESC 40,
  // and DEPARTMENT_CODE_DESC 50. Each value keeps its leading characters.
  for (const auto& c : cases) EXPECT_EQ(r[c.field], c.value) << c.field;
}

TEST_F(PivotFormTest, StatusWords) {
  // Only the ten single upper-case letters map to words. Lower case, a doubled letter and unknown
  // letters pass through unchanged, and an empty or null status gives an empty field.
  const QList<QPair<QVariant, QString>> cases = {
      {"T", "Terminated"}, {"R", "Resignation"}, {"F", "Actived"},  {"P", "Probation"}, {"C", "Confirmed"},
      {"E", "Retired"},    {"D", "Decease"},     {"L", "Transfer"}, {"M", "Rehired"},   {"H", "On Hold"},
      {"X", "X"},          {"t", "t"},           {"TT", "TT"},      {"", ""},           {QVariant(), ""},
  };
  for (int i = 0; i < cases.size(); ++i) {
    // The two-digit, zero-padded number gives each status its own employee, S00 to S14, and a
    // unique record key.
    const QString emp = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
    AddEmployee(emp, "D1", "DV1", cases[i].first);
    AddRow(emp, "202501", "E", "BASIC", 1, 1);
  }
  TFormTarnoExel form(m_db->connection(), TemplatesFolder() + u'/' + m_state.ReportKindValue(),
                      m_state.costCentreBreakdown, kUser);
  const auto records = Records(form, "202501", "202501");
  for (int i = 0; i < cases.size(); ++i) {
    const QString emp = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(records[emp + "/BASIC"]["STATUS"], cases[i].second) << cases[i].first.toString().toStdString();
  }
}

TEST_F(PivotFormTest, TemplateOfTheKindAndAMissingTemplate) {
  m_state.reportKind = 2;
  TFormTarnoExel form(m_db->connection(), TemplatesFolder() + u'/' + m_state.ReportKindValue(),
                      m_state.costCentreBreakdown, kUser);
  // Report kind 2 resolves to a template path ending in HISTORY3.XLSX.
  EXPECT_TRUE(form.XLSTemplate.endsWith("/HISTORY3.XLSX")) << form.XLSTemplate.toStdString();
  // The template is swapped for a path that doesn't exist before the report is saved. Opening the
  // query first means the failure comes from the template, not from a closed dataset.
  form.XLSTemplate = m_db->Folder() + "/NO-SUCH-TEMPLATE.XLSX";
  form.qryAll.SetParam("PERIOD1", "202501");
  form.qryAll.SetParam("PERIOD2", "202501");
  form.qryAll.Open();
  const QString output = m_db->Folder() + "/out.xlsx";
  try {
    form.SaveReport(output);
    FAIL() << "no error";
  } catch (const OutputError& e) {
    // The error text must name the missing template file.
    EXPECT_TRUE(e.Text().contains("NO-SUCH-TEMPLATE.XLSX")) << e.Text().toStdString();
  }
  // A failed save must leave no output file behind.
  EXPECT_FALSE(QFile::exists(output));
}

}  // namespace
}  // namespace tarno::test
