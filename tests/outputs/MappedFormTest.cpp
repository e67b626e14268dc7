// The workbook form of the mapped kinds: the title, a fill of the working template from RP_HTRX of
// the to-period with column totals, and a template without its data range.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "MappedTestData.h"
#include "base/Errors.h"
#include "common/PostgresScratch.h"
#include "context/Settings.h"
#include "outputs/MappedTemplate.h"
#include "outputs/TFormTarnoExel2.h"

namespace tarno::test {
namespace {

TEST(MappedFormTitle, NamesOnePeriodOrTheRange) {
  EXPECT_EQ(outputs::PayrollRegisterTitle("Acme", "200402", "200402"),
            "Payroll Register Report for Acme as at Period : 200402");
  EXPECT_EQ(outputs::PayrollRegisterTitle("Acme", "200401", "200402"),
            "Payroll Register Report for Acme From Period : 200401 To 200402");
}

// Prepares the working template from templatePath, fills it for the to-period and saves it.
// runsPerEmployee: the variance kind's sheet, one row per employee with its title and line.
workbook::FillResult FillMappedForm(ScratchDatabase& db, const QString& templatePath, const QString& output,
                                    bool runsPerEmployee) {
  // FillMappedForm indexes EXCELMAP by PAYITEM before PrepareMappedTemplate reads the map rows
  // that the fixture's AddMapRow calls put there.
  db::Table excelMap(db.connection(), QStringLiteral("EXCELMAP"));
  excelMap.SetIndexFieldNames(QStringLiteral("PAYITEM"));
  outputs::MappedTemplateLayout layout;
  layout.reportTitle = QStringLiteral("range title");
  // Only the per-employee case sets a sheet title and a rows note. The second fixture test expects
  // them in B2 and B3 and in the printed pages' left header/footer text.
  if (runsPerEmployee) {
    layout.sheetTitle = QStringLiteral("period title");
    layout.sheetNote = outputs::EmployeeRowsNote("200402", "EMEM");
  }
  // FromTemplate keeps the template's own title cell. The to-period is therefore not parsed as a
  // month here; the template tests show "2004AB" passing with this title kind.
  outputs::PreparedTemplate prepared = outputs::PrepareMappedTemplate(
      templatePath, excelMap, outputs::MappedSheetTitle::FromTemplate, "200402", layout);
  outputs::TFormTarnoExel2 form(db.connection());
  if (runsPerEmployee) form.AddRunsPerEmployee();
  // The form must pick up the working template that preparation just wrote, so its path is checked
  // before anything is filled.
  EXPECT_EQ(form.XLSTemplate, prepared.path);
  form.Params.insert("StartDate", "title");
  // Only PERIOD1 is bound, so the query reads the to-period alone. The fixture's 200401 row (999
  // and 9) must never reach a sheet or a total.
  form.qryAll.SetParam("PERIOD1", "200402");
  form.qryAll.Open();
  // prepared stays in scope until FillAndSave returns, so its lock member is held for the whole
  // fill. The result's rowsWritten counts record rows, not the totals row.
  return form.FillAndSave(output);
}

// Fixture data: BASIC maps to column E from FIELD_NO1, and $TRN maps to F from FIELD_NO2. There
// are two employees, with one end-month row each in 200402 and one stray row in 200401.
class MappedFormTest : public ::testing::Test {
 protected:
  MappedFormTest() : db(QStringLiteral("mapped-form")) {
    SetReportsRoot(db.Folder() + QStringLiteral("/reports"));
    AddMapRow(db, {"BASIC", "Basic Salary", "A", "A", "E", "FIELD_NO1", "", true}, QVariant());
    AddMapRow(db, {"$TRN", "Transport", "CPFWAGE", "A", "F", "FIELD_NO2", "", true}, QVariant());
    for (const auto& [emp, name] : {std::pair{"E001", "Tan Ah Kow"}, std::pair{"E002", "Siti Aminah"}})
      db.Insert("EMPLOYEE", {"EMP_NO", "EMP_NAME"}, {emp, name});
    // E001's 3000 and E002's 2000 make the E total 5000. Had the 200401 row been read, it would be
    // 5999.
    db.Insert("RP_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "FIELD_NO1", "FIELD_NO2"},
              {"200402", "E", "E001", 3000, 120.5});
    db.Insert("RP_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "FIELD_NO1", "FIELD_NO2"},
              {"200402", "E", "E002", 2000, 0});
    db.Insert("RP_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "FIELD_NO1", "FIELD_NO2"},
              {"200401", "E", "E001", 999, 9});
  }
  // Clears the reports root that the constructor pointed into this fixture's scratch folder, so
  // the setting does not outlast it.
  ~MappedFormTest() override { SetReportsRoot(QString()); }

  workbook::FillResult PrepareAndFill(const QString& templatePath, const QString& output,
                                      bool runsPerEmployee = false) {
    return FillMappedForm(db, templatePath, output, runsPerEmployee);
  }

  ScratchDatabase db;
};

// Captions sit in row 8 and records start at row 9. Two employees fill rows 9 and 10, and the
// totals row lands at 11 with its name column left empty.
TEST_F(MappedFormTest, FillsOneRowPerEmployeeOfThePeriodWithColumnTotals) {
  const QString output = db.Folder() + "/Payroll Variance Report.xlsx";
  const workbook::FillResult result = PrepareAndFill(MakeMappedTemplate(db.Folder()), output);
  EXPECT_EQ(result.rowsWritten, 2);

  xlsx::Workbook workbook = xlsx::Workbook::Open(output);
  xlsx::Worksheet& sheet = workbook.Sheet(0);
  EXPECT_EQ(sheet.Value("E8").toString(), "Basic Salary");
  EXPECT_EQ(sheet.Value("A9").toString(), "E001");
  EXPECT_EQ(sheet.Value("B10").toString(), "Siti Aminah");
  EXPECT_NEAR(sheet.Value("E9").toDouble(), 3000, 1e-9);
  EXPECT_NEAR(sheet.Value("F9").toDouble(), 120.5, 1e-9);
  // The totals row below the records: the to-period only.
  EXPECT_NEAR(sheet.Value("E11").toDouble(), 5000, 1e-9);
  EXPECT_NEAR(sheet.Value("F11").toDouble(), 120.5, 1e-9);
  EXPECT_TRUE(sheet.Value("B11").isNull() || sheet.Value("B11").toString().isEmpty());
}

// An employee paid in a mid-month and an end-month run is one row with both runs' amounts added,
// rows in employee order; the sheet's own title and the line on its rows replace the template's.
TEST_F(MappedFormTest, RunsOfAnEmployeeAreAddedIntoOneRowUnderThePeriodsTitle) {
  // E000 sorts before E001, so it must come first even though it is inserted last.
  db.Insert("EMPLOYEE", {"EMP_NO", "EMP_NAME"}, {"E000", "Kumar s/o Rajan"});
  // E001's mid-month run adds to its end-month run: basic 3000 + 1500.25 = 4500.25 and transport
  // 120.5 + 30 = 150.5.
  db.Insert("RP_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "FIELD_NO1", "FIELD_NO2"},
            {"200402", "M", "E001", 1500.25, 30});
  db.Insert("RP_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "FIELD_NO1", "FIELD_NO2"},
            {"200402", "E", "E000", 800, 0});
  const QString output = db.Folder() + "/Payroll Variance Report.xlsx";
  const workbook::FillResult result = PrepareAndFill(MakeMappedTemplate(db.Folder()), output, true);
  // Three employees give three rows; E001's two runs collapse into one.
  EXPECT_EQ(result.rowsWritten, 3);

  xlsx::Workbook workbook = xlsx::Workbook::Open(output);
  xlsx::Worksheet& sheet = workbook.Sheet(0);
  EXPECT_EQ(sheet.Value("B2").toString(), "period title");
  EXPECT_EQ(sheet.Value("B3").toString(),
            "One row per employee: the mid-month and end-month runs of Feb 04 added.");
  const struct {
    const char* employee;
    double basic, transport;
  } rows[] = {{"E000", 800, 0}, {"E001", 4500.25, 150.5}, {"E002", 2000, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].employee);
    const QString row = QString::number(9 + i);
    EXPECT_EQ(sheet.Value("A" + row).toString(), rows[i].employee);
    EXPECT_NEAR(sheet.Value("E" + row).toDouble(), rows[i].basic, 1e-9);
    EXPECT_NEAR(sheet.Value("F" + row).toDouble(), rows[i].transport, 1e-9);
  }
  // The basic total is 800 + 4500.25 + 2000 = 7300.25, and it sits in row 12, after the three
  // records.
  EXPECT_NEAR(sheet.Value("E12").toDouble(), 7300.25, 1e-9);
  // Printed pages carry the sheet's title; the summary sheet keeps the report's.
  EXPECT_TRUE(workbook.Parts().Data(workbook.SheetPartName(0)).contains("&amp;Lperiod title"));
}

// E, M, B and S letters are reported once each, in the fixed order mid-month, end-month, special,
// bonus, whatever order they arrive in. A single run kind reads "run of" without "added".
TEST(MappedFormRowsNote, NamesThePeriodAndTheRunsAdded) {
  const struct {
    const char* letters;
    const char* note;
  } cases[] = {
      {"EEEE", "One row per employee: the end-month run of Dec 25."},
      {"EMEB", "One row per employee: the mid-month, end-month and bonus runs of Dec 25 added."},
      {"EMBS", "One row per employee: the mid-month, end-month, special and bonus runs of Dec 25 added."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outputs::EmployeeRowsNote("202512", QString::fromLatin1(c.letters)),
              QString::fromLatin1(c.note))
        << c.letters;
}

// The template built with false lacks the SourceRange defined name. Preparation must fail naming
// it before any output file exists.
TEST_F(MappedFormTest, TemplateWithoutDataRangeIsAClearErrorAndWritesNothing) {
  const QString output = db.Folder() + "/Payroll Variance Report.xlsx";
  try {
    PrepareAndFill(MakeMappedTemplate(db.Folder(), false), output);
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    EXPECT_TRUE(error.Text().contains("SourceRange")) << error.what();
  }
  EXPECT_FALSE(QFileInfo::exists(output));
}

// The year-to-date sheet lists the period's rows by pay run, then employee, also where the engine
// keeps them in another order: rows inserted backwards and then updated, so that PostgreSQL's
// storage order is neither.
TEST(MappedFormOnPostgres, RowsComeByCycleThenEmployeeWhateverTheStorageOrder) {
  // The test runs only when a PostgreSQL test server is configured.
  if (TestPostgresServer().isEmpty()) GTEST_SKIP() << kNoPostgresServer;
  ScratchPostgresDatabase server(QStringLiteral("tarno_mapped_form"));
  ScratchDatabase db(QStringLiteral("mapped-form-pg"), server.ConnectPath());
  SetReportsRoot(db.Folder() + QStringLiteral("/reports"));
  AddMapRow(db, {"BASIC", "Basic Salary", "A", "A", "E", "FIELD_NO1", "", true}, QVariant());
  AddMapRow(db, {"$TRN", "Transport", "CPFWAGE", "A", "F", "FIELD_NO2", "", true}, QVariant());
  constexpr int kEmployees = 40;
  const auto code = [](int i) { return QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0')); };
  // Employees go in from E040 down to E001, each with an M and an E row, and FIELD_NO1 = 1000 + i
  // identifies the employee.
  for (int i = kEmployees; i >= 1; --i) {
    db.Insert("EMPLOYEE", {"EMP_NO", "EMP_NAME"}, {code(i), QStringLiteral("Employee %1").arg(i)});
    for (const char* cycle : {"M", "E"})
      db.Insert("RP_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "FIELD_NO1", "FIELD_NO2"},
                {"200402", cycle, code(i), 1000 + i, i});
  }
  // These no-op updates write new row versions for every third employee and every even-numbered
  // code, which moves those rows in PostgreSQL's heap. ANALYZE then refreshes the planner's
  // statistics, so neither insertion nor key order matches storage order.
  db.Exec("UPDATE EMPLOYEE SET EMP_NAME=EMP_NAME WHERE MOD(CAST(SUBSTR(EMP_NO,2) AS INTEGER),3)=0");
  db.Exec("UPDATE RP_HTRX SET FIELD_NO2=FIELD_NO2 WHERE MOD(CAST(SUBSTR(EMPCODE,2) AS INTEGER),2)=0");
  db.Exec("ANALYZE");

  const QString output = db.Folder() + "/YTD Payroll Report.xlsx";
  const workbook::FillResult result = FillMappedForm(db, MakeMappedTemplate(db.Folder()), output, false);
  // ASSERT, because the loop below reads all 80 rows and would only pile up failures on a short
  // sheet.
  ASSERT_EQ(result.rowsWritten, 2 * kEmployees);
  xlsx::Workbook workbook = xlsx::Workbook::Open(output);
  xlsx::Worksheet& sheet = workbook.Sheet(0);
  // Rows 9 to 48 hold cycle E for E001 to E040, and rows 49 to 88 hold cycle M: cycle first, then
  // employee.
  int row = 9;
  for (const char* cycle : {"E", "M"}) {
    for (int i = 1; i <= kEmployees; ++i, ++row) {
      SCOPED_TRACE(QStringLiteral("%1 %2, row %3").arg(QLatin1String(cycle), code(i)).arg(row).toStdString());
      EXPECT_EQ(sheet.Value(QStringLiteral("A%1").arg(row)).toString(), code(i));
      EXPECT_NEAR(sheet.Value(QStringLiteral("E%1").arg(row)).toDouble(), 1000 + i, 1e-9);
    }
  }
  // There is no fixture here, so the test clears the global reports root itself.
  SetReportsRoot(QString());
}

}  // namespace
}  // namespace tarno::test
