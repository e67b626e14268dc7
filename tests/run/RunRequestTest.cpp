// The run's request as the dialog and the command line make it: the range refused before anything
// runs, the kind's row, and the template each mode and kind reads (none where it reads none).
#include <gtest/gtest.h>

#include <QDir>

#include "base/Errors.h"
#include "run/RunRequest.h"

namespace tarno {
namespace {

// Builds the dialog's choices from the case's period texts, kind and CSV flag, and fixes the cycle
// choice and the cost-centre breakdown so that every case can check that both pass into the
// request unchanged.
RunChoices Choices(const char* from, const char* to, int kind, bool csv = false) {
  RunChoices c;
  c.periodFrom = QString::fromLatin1(from);
  c.periodTo = QString::fromLatin1(to);
  c.reportKind = kind;
  c.exportCsv = csv;
  c.cycleIndex = extraction::kMidAndEnd;
  c.costCentreBreakdown = true;
  return c;
}

// Every case uses the range "202411" to "202502" and the user "ANN". The kind's row comes from
// FindReportKind by number. The kind text is the typed text when the kind is negative, else the
// display text of the kinds table's row. The template path is the folder joined to the case's
// template name, or empty when the case names none.
TEST(RunRequest, TheKindsRowAndTheTemplateEachModeReads) {
  const QString folder = QStringLiteral("/srv/rpt/");
  const struct {
    const char* name;
    RunMode mode;
    int kind;
    bool csv;
    const char* templateName;  // "" reads none
    bool mapped;
  } cases[] = {
      {"pivot workbook", RunMode::Workbook, 4, false, "HISTORY5.XLSX", false},
      {"pivot grid as CSV", RunMode::Workbook, 0, true, "", false},
      {"mapped kind as CSV still fills its template", RunMode::Workbook, 9, true, "HISTORY9.XLSX", true},
      {"variance workbook", RunMode::Workbook, 8, false, "HISTORY9.XLSX", true},
      {"costing mode reads no template", RunMode::Costing, 8, false, "", true},
      {"typed kind", RunMode::Costing, -1, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunChoices choices = Choices("202411", "202502", c.kind, c.csv);
    // A negative kind number means the operator typed a kind, so the typed text is set only then,
    // and the request must carry it as its kind text.
    if (c.kind < 0) choices.typedKindText = QStringLiteral("My kind");
    const RunRequest request = MakeRunRequest(c.mode, choices, QStringLiteral("ANN"), folder);
    EXPECT_EQ(request.mode, c.mode);
    EXPECT_EQ(request.from, Period(2024, 11));
    EXPECT_EQ(request.to, Period(2025, 2));
    EXPECT_EQ(request.kind, FindReportKind(c.kind));
    EXPECT_EQ(request.kindNumber, c.kind);
    EXPECT_EQ(request.kindText,
              c.kind < 0 ? QStringLiteral("My kind") : QString::fromLatin1(kReportKinds[c.kind].displayText));
    EXPECT_EQ(request.MappedKind(), c.mapped);
    // For example, "HISTORY9.XLSX" gives "/srv/rpt/HISTORY9.XLSX", while an empty name must leave
    // the request's path empty rather than the bare folder.
    EXPECT_EQ(request.templatePath,
              *c.templateName ? QStringLiteral("/srv/rpt/") + QLatin1String(c.templateName) : QString());
    EXPECT_EQ(request.userId, QStringLiteral("ANN"));
    EXPECT_EQ(request.exportCsv, c.csv);
    EXPECT_EQ(request.extraction.cycleIndex, extraction::kMidAndEnd);
    EXPECT_TRUE(request.extraction.costCentreBreakdown);
    // With the cycle choice fixed in Choices, the request yields four cycle letters whatever the
    // mode or kind.
    EXPECT_EQ(request.CycleLetters().size(), 4);
  }
}

// Each range must raise ValidationError before any request is returned. The last case spans 200001
// to 202001 inclusive: 20 years × 12 + 1 = 241 months.
TEST(RunRequest, ARangeThatIsNoForwardRangeOfMonthsIsRefusedWithTheDialogsText) {
  const struct {
    const char* from;
    const char* to;
    const char* text;  // the whole text, or its start when it goes on
    bool whole;
  } cases[] = {
      {"202405", "202401", "Invalid Period Range!", true},
      {"2024", "202401", "Invalid Period Range! The from period '2024' is not valid: ", false},
      {"202401", "202413", "Invalid Period Range! The to period '202413' is not valid: ", false},
      {"180001", "180002", "Invalid Period Range! The period 180001 is outside the years", false},
      {"200001", "202001", "Invalid Period Range! The range 200001 to 202001 has 241 months", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    try {
      MakeRunRequest(RunMode::Costing, Choices(c.from, c.to, 0), QStringLiteral("ANN"), QDir::tempPath());
      // Reached only when MakeRunRequest returned a request for a range it should refuse.
      ADD_FAILURE() << "accepted";
    } catch (const ValidationError& e) {
      // Texts that go on with a reason are matched by their start only, so the reason's wording
      // can vary without failing the case.
      if (c.whole)
        EXPECT_EQ(e.Text(), QLatin1String(c.text));
      else
        EXPECT_TRUE(e.Text().startsWith(QLatin1String(c.text))) << e.Text().toStdString();
    }
  }
}

}  // namespace
}  // namespace tarno
