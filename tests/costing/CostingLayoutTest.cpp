// Page breaking and positions of the costing report, checked on the computed pages.
#include <gtest/gtest.h>

#include <QMap>

#include "CostingFixtures.h"
#include "costing/CostingLayout.h"
#include "costing/CostingPageGeometry.h"

namespace tarno::costing {
namespace {

using test::Line;
using test::MakeReportData;
using test::TwoCostCentres;

// Keeps page.texts order, so an index follows the order the layout placed texts of that role. The
// pointers point into the page and stay valid only while the page lives.
std::vector<const PlacedText*> TextsOf(const CostingPage& page, TextRole role) {
  std::vector<const PlacedText*> found;
  for (const PlacedText& text : page.texts)
    if (text.role == role) found.push_back(&text);
  return found;
}

// Gives a marker such as "<0 texts>" or "<2 texts>" instead of a text when the count is not one. A
// missing or duplicated element then fails the string comparison with its count shown, rather than
// crashing on front().
QString OnlyText(const CostingPage& page, TextRole role) {
  const auto texts = TextsOf(page, role);
  return texts.size() == 1 ? texts.front()->text : QStringLiteral("<%1 texts>").arg(texts.size());
}

// An empty group list still yields one page with the page header, numbered 1 of 1. It has no group
// heading, detail or amount text, and no company total page is added.
TEST(CostingLayout, PeriodWithoutRowsIsOnePageWithTheHeaderOnly) {
  const CostingLayout layout = CostingLayout::Build(MakeReportData({}));
  ASSERT_EQ(layout.PageCount(), 1);
  const CostingPage& page = layout.Page(0);
  EXPECT_EQ(OnlyText(page, TextRole::PageNumber), "Page 1 of 1");
  EXPECT_EQ(OnlyText(page, TextRole::Title), "Payroll costing Report for Period :202503");
  EXPECT_TRUE(TextsOf(page, TextRole::GroupHeading).empty());
  EXPECT_TRUE(TextsOf(page, TextRole::Description).empty());
  EXPECT_TRUE(TextsOf(page, TextRole::Amount).empty());
}

TEST(CostingLayout, PageHeaderHoldsEveryElementAtItsPosition) {
  const CostingLayout layout = CostingLayout::Build(TwoCostCentres());
  // The left and top offsets are relative to the band's top left. The layout adds
  // geometry::kMarginMm, so a left of 4.498 is expected at kMarginMm + 4.498.
  struct Expected {
    TextRole role;
    const char* text;
    double left, top;  // from the band's top left
    const char* family;
    double points;
    bool bold;
  };
  const Expected header[] = {
      {TextRole::CompanyTitle, "ACME PTE LTD", 4.498, 4.233, "Arial", 12, true},
      {TextRole::Title, "Payroll costing Report for Period :202503", 4.498, 10.848, "Arial", 9, true},
      {TextRole::PageNumber, "Page 2 of 3", 135.996, 3.175, "Arial", 9, false},
      {TextRole::Printed, "31/03/2025 14:05:09", 135.996, 9.525, "Arial", 9, false},
      {TextRole::User, "USerid ADMIN", 135.996, 15.346, "Arial", 9, false},
      {TextRole::DescriptionHeading, "Description", 4.498, 22.754, "Arial", 10, false},
      {TextRole::AmountHeading, "Amount", 135.996, 22.225, "Arial", 10, false},
  };
  // Index 1 of the three pages from TwoCostCentres, hence "Page 2 of 3". The header repeats on
  // later pages with that page's own number.
  const CostingPage& page = layout.Page(1);
  for (const Expected& e : header) {
    const auto texts = TextsOf(page, e.role);
    ASSERT_EQ(texts.size(), 1u) << e.text;
    EXPECT_EQ(texts[0]->text, QString::fromLatin1(e.text));
    EXPECT_DOUBLE_EQ(texts[0]->leftMm, geometry::kMarginMm + e.left) << e.text;
    EXPECT_DOUBLE_EQ(texts[0]->topMm, geometry::kMarginMm + e.top) << e.text;
    // Family, point size and bold are compared together through CostingFont's equality.
    EXPECT_EQ(texts[0]->font, (CostingFont{QString::fromLatin1(e.family), e.points, e.bold})) << e.text;
  }
  // Only one rule per page, under the column headings. Its position is offset by the margin, but
  // its length is an absolute width.
  ASSERT_EQ(page.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(page.lines[0].leftMm, geometry::kMarginMm + 4.498);
  EXPECT_DOUBLE_EQ(page.lines[0].topMm, geometry::kMarginMm + 27.252);
  EXPECT_DOUBLE_EQ(page.lines[0].lengthMm, 196.85);
  EXPECT_DOUBLE_EQ(page.lines[0].weightPt, 0.75);
}

// Three pages: each cost centre begins its own page, and the company total follows. CC02's heading
// is its group heading text, which the fixture sets equal to its code.
TEST(CostingLayout, EachCostCentreStartsAPageHeadedByItsName) {
  const CostingLayout layout = CostingLayout::Build(TwoCostCentres());
  ASSERT_EQ(layout.PageCount(), 3);
  EXPECT_EQ(OnlyText(layout.Page(0), TextRole::GroupHeading), "Finance");
  EXPECT_EQ(OnlyText(layout.Page(1), TextRole::GroupHeading), "CC02");
  EXPECT_EQ(OnlyText(layout.Page(2), TextRole::GroupHeading), "Company total");
  EXPECT_EQ(OnlyText(layout.Page(0), TextRole::PageNumber), "Page 1 of 3");

  const PlacedText& heading = *TextsOf(layout.Page(0), TextRole::GroupHeading).front();
  EXPECT_DOUBLE_EQ(heading.leftMm, geometry::kMarginMm + 5.556);
  // The group heading is measured from kBodyTopMm, the top of the body below the page header, not
  // from the band's top left.
  EXPECT_DOUBLE_EQ(heading.topMm, geometry::kBodyTopMm + 2.381);
  EXPECT_EQ(heading.font, (CostingFont{QStringLiteral("Microsoft Sans Serif"), 9, false}));

  const auto descriptions = TextsOf(layout.Page(0), TextRole::Description);
  const auto amounts = TextsOf(layout.Page(0), TextRole::Amount);
  ASSERT_EQ(descriptions.size(), 2u);
  ASSERT_EQ(amounts.size(), 2u);
  EXPECT_EQ(descriptions[0]->text, "1000-BASIC");
  // Amounts get thousands separators and two decimals: 1234567.5 prints as "1,234,567.50" and -250
  // as "-250.00".
  EXPECT_EQ(amounts[0]->text, "1,234,567.50");
  EXPECT_EQ(amounts[1]->text, "-250.00");
  // Detail bands follow the group header, one line height apart, amounts beside their description.
  EXPECT_DOUBLE_EQ(descriptions[0]->topMm, geometry::kBodyTopMm + geometry::kGroupHeaderMm);
  // Both descriptions fit on one line, so row i starts at kBodyTopMm + kGroupHeaderMm + i *
  // kDetailMm.
  EXPECT_DOUBLE_EQ(descriptions[1]->topMm, descriptions[0]->topMm + geometry::kDetailMm);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(amounts[i]->topMm, descriptions[i]->topMm);
}

// The last section adds each pay item over the cost centres: the same pay code in two cost centres
// is one line, two pay codes of one description stay two, and nothing is added across pay items.
TEST(CostingLayout, CompanyTotalEndsTheReportWithEachPayItemsTotal) {
  // Worked totals: BASIC is 1000.25 + -0.25 = 1,000.00 across the two cost centres. OT15 and OT20
  // share the description "OT 1.5" but stay two lines of 10.00 and 20.00, while HCOUNT and CPFEE
  // appear once each.
  const CostingReportData data = MakeReportData({
      {QStringLiteral("CC01"),
       QStringLiteral("Finance"),
       {Line("1000-BASIC", "1000.25", "BASIC"), Line("7000-HEAD COUNT", "2", "HCOUNT"),
        Line("OT 1.5", "10", "OT15")}},
      {QStringLiteral("CC02"),
       QStringLiteral("CC02 (no description)"),
       {Line("1000-BASIC", "-0.25", "BASIC"), Line("OT 1.5", "20", "OT20"),
        Line("2000-CPF", "300", "CPFEE")}},
  });
  // The expectations require the company total's lines in description order, whichever cost centre
  // each pay code came from.
  const struct {
    const char* description;
    const char* amount;
  } expected[] = {{"1000-BASIC", "1,000.00"},
                  {"2000-CPF", "300.00"},
                  {"7000-HEAD COUNT", "2.00"},
                  {"OT 1.5", "10.00"},
                  {"OT 1.5", "20.00"}};
  const CostingLayout layout = CostingLayout::Build(data);
  // One page per cost centre, then the company total on the third.
  ASSERT_EQ(layout.PageCount(), 3);
  const CostingPage& page = layout.Page(2);
  EXPECT_EQ(OnlyText(page, TextRole::GroupHeading), "Company total");
  EXPECT_EQ(OnlyText(page, TextRole::PageNumber), "Page 3 of 3");
  const auto descriptions = TextsOf(page, TextRole::Description);
  const auto amounts = TextsOf(page, TextRole::Amount);
  ASSERT_EQ(descriptions.size(), std::size(expected));
  ASSERT_EQ(amounts.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(descriptions[i]->text, QString::fromLatin1(expected[i].description)) << i;
    EXPECT_EQ(amounts[i]->text, QString::fromLatin1(expected[i].amount)) << i;
    EXPECT_DOUBLE_EQ(amounts[i]->topMm, descriptions[i]->topMm);
  }
}

// Without the cost-centre breakdown the report's one group is the company total already: it is not
// printed twice. Every other report with rows ends with the section, one cost centre or many.
TEST(CostingLayout, CompanyTotalSectionOnlyWhereItAddsSomething) {
  // An empty cost-centre code with the heading given to rows without a cost centre when the
  // breakdown is off.
  const std::vector<CostingGroup> wholeCompany = {
      {QString(), QStringLiteral("Company total (no cost-centre breakdown)"), {Line("1000-BASIC", "5")}}};
  const std::vector<CostingGroup> oneCostCentre = {
      {QStringLiteral("CC01"), QStringLiteral("Finance"), {Line("1000-BASIC", "5")}}};
  // pages is 1 when a company total would repeat the only content, and 2 when a company total page
  // follows the single group.
  const struct {
    const char* name;
    std::vector<CostingGroup> groups;
    bool breakdown;
    int pages;
  } cases[] = {{"no rows", {}, true, 1},
               {"no breakdown", wholeCompany, false, 1},
               {"one cost centre", oneCostCentre, true, 2},
               {"employees without a cost centre", wholeCompany, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CostingReportData data = MakeReportData(c.groups);
    // MakeReportData does not set this flag. The second and fourth cases differ only here and give
    // different page counts.
    data.costCentreBreakdown = c.breakdown;
    const CostingLayout layout = CostingLayout::Build(data);
    EXPECT_EQ(layout.PageCount(), c.pages);
    // The data's own answer must agree with the layout: the section exists exactly when a second
    // page appears.
    EXPECT_EQ(data.HasCompanyTotalSection(), c.pages == 2);
    if (c.pages == 2) {
      EXPECT_EQ(OnlyText(layout.Page(1), TextRole::GroupHeading), "Company total");
    }
  }
}

TEST(CostingLayout, EveryAmountEndsAtTheRightEdgeOfTheAmountHeading) {
  const CostingLayout layout = CostingLayout::Build(TwoCostCentres());
  for (int p = 0; p < layout.PageCount(); ++p) {
    for (const PlacedText* amount : TextsOf(layout.Page(p), TextRole::Amount)) {
      EXPECT_TRUE(amount->alignRight);
      // Each amount is a right-aligned box whose right edge, leftMm + widthMm, sits at the margin
      // plus 148.167 on every page, the company total page included.
      EXPECT_DOUBLE_EQ(amount->leftMm + amount->widthMm, geometry::kMarginMm + 148.167);
      EXPECT_EQ(amount->font, (CostingFont{QStringLiteral("Arial"), 8, false}));
    }
  }
}

// Within one cost centre, lines are not merged by description; each pay code prints its own row
// and amount.
TEST(CostingLayout, SameDescriptionOfTwoPayCodesPrintsTwoLines) {
  const CostingLayout layout =
      CostingLayout::Build(MakeReportData({{QStringLiteral("CC01"),
                                            QStringLiteral("Finance"),
                                            {Line("OT 1.5", "10", "OT15"), Line("OT 1.5", "20", "OT20")}}}));
  const auto descriptions = TextsOf(layout.Page(0), TextRole::Description);
  ASSERT_EQ(descriptions.size(), 2u);
  EXPECT_EQ(descriptions[0]->text, "OT 1.5");
  EXPECT_EQ(descriptions[1]->text, "OT 1.5");
  const auto amounts = TextsOf(layout.Page(0), TextRole::Amount);
  ASSERT_EQ(amounts.size(), 2u);
  EXPECT_EQ(amounts[0]->text, "10.00");
  EXPECT_EQ(amounts[1]->text, "20.00");
}

TEST(CostingLayout, LongGroupContinuesOnNextPageUnderItsHeadingWithinTheBody) {
  CostingGroup big{QStringLiteral("CC01"), QStringLiteral("Finance"), {}};
  // Descriptions run from "1000-ITEM" to "1119-ITEM", all four digits, so string order equals
  // insertion order. The strictly increasing check below relies on this.
  for (int i = 0; i < 120; ++i)
    big.lines.push_back({QStringLiteral("%1-ITEM").arg(1000 + i), Currency::FromUnits(10000 * i),
                         QStringLiteral("I%1").arg(i)});
  const CostingLayout layout = CostingLayout::Build(MakeReportData({big}));
  // At least five pages means both sections must break across pages for the checks below to mean
  // anything.
  ASSERT_GE(layout.PageCount(), 5);
  // The cost centre's pages, then the company total's, each section continued under its heading.
  QMap<QString, int> printed;
  QString previous;
  QString section = QStringLiteral("Finance");
  for (int p = 0; p < layout.PageCount(); ++p) {
    const CostingPage& page = layout.Page(p);
    const QString heading = OnlyText(page, TextRole::GroupHeading);
    // Only one change of heading is allowed, from Finance to Company total. Order restarts there,
    // since the total lists the same descriptions again.
    if (heading != section) {
      EXPECT_EQ(section, "Finance") << "page " << p + 1;
      EXPECT_EQ(heading, "Company total") << "page " << p + 1;
      section = heading;
      previous.clear();
    }
    EXPECT_EQ(OnlyText(page, TextRole::PageNumber),
              QStringLiteral("Page %1 of %2").arg(p + 1).arg(layout.PageCount()));
    for (const PlacedText* d : TextsOf(page, TextRole::Description)) {
      // Every row lies inside the body, below the group heading band and ending no lower than
      // kBodyBottomMm. The 1e-9 tolerance absorbs floating-point sums of band heights.
      EXPECT_GE(d->topMm, geometry::kBodyTopMm + geometry::kGroupHeaderMm);
      EXPECT_LE(d->topMm + geometry::kDetailMm, geometry::kBodyBottomMm + 1e-9);
      // previous starts empty, which sorts before any description, so the first row of each
      // section always passes.
      EXPECT_LT(previous, d->text);  // every line once, in order
      previous = d->text;
      ++printed[section];
    }
  }
  // Each of the 120 lines prints once per section, none dropped or repeated at a page break.
  EXPECT_EQ(printed.value("Finance"), 120);
  EXPECT_EQ(printed.value("Company total"), 120);
}

TEST(CostingLayout, LongDescriptionWrapsAndItsBandGrows) {
  // A 30-character unbroken run and 40 repeated words, far wider than the description column, so
  // the first line wraps. The second line makes at least three descriptions in all.
  const QString longText = QStringLiteral("9102-GIRO PAYMENT ") + QString(30, u'X') + u' ' +
                           QStringLiteral("word ").repeated(40).trimmed();
  const CostingLayout layout = CostingLayout::Build(MakeReportData(
      {{QStringLiteral("CC01"),
        QStringLiteral("Finance"),
        {{longText, Currency::FromUnits(10000), QStringLiteral("GIRO")}, Line("1000-BASIC", "5")}}}));
  const auto descriptions = TextsOf(layout.Page(0), TextRole::Description);
  ASSERT_GE(descriptions.size(), 3u);
  // All descriptions but the last are pieces of the wrapped line.
  const std::size_t wrappedLines = descriptions.size() - 1;
  QStringList pieces;
  for (std::size_t i = 0; i < wrappedLines; ++i) {
    pieces << descriptions[i]->text;
    // Each piece fits its box by measured font width, and each box ends left of the amount column.
    EXPECT_LE(descriptions[i]->font.TextWidthMm(descriptions[i]->text), descriptions[i]->widthMm + 1e-9);
    EXPECT_LT(descriptions[i]->leftMm + descriptions[i]->widthMm,
              geometry::kMarginMm + geometry::kAmountLeftMm);
  }
  // Joining the pieces with single spaces gives back the simplified text, so no word is lost,
  // reordered or split here.
  EXPECT_EQ(pieces.join(u' '), longText.simplified());
  EXPECT_EQ(descriptions.back()->text, "1000-BASIC");
  // The next line starts one detail height per piece below the first, so the wrapped band grows by
  // kDetailMm per extra line.
  EXPECT_DOUBLE_EQ(descriptions.back()->topMm,
                   descriptions.front()->topMm + wrappedLines * geometry::kDetailMm);
  // A wrapped description still carries a single amount.
  EXPECT_EQ(TextsOf(layout.Page(0), TextRole::Amount).size(), 2u);
}

TEST(CostingLayout, WordWiderThanTheColumnIsCutBetweenCharacters) {
  const CostingFont font{QStringLiteral("Arial"), 8, false};
  const QString word(200, u'W');
  // A single 200-character word has no space to break at, so WrapText must cut it between
  // characters to fit 50 mm.
  const QStringList lines = CostingLayout::WrapText(word, font, 50);
  ASSERT_GT(lines.size(), 1);
  // Joining with no separator restores the word, so no character is dropped or added at a cut.
  EXPECT_EQ(lines.join(QString()), word);
  for (const QString& line : lines) EXPECT_LE(font.TextWidthMm(line), 50.0);
  // Empty input gives one empty line, not an empty list.
  EXPECT_EQ(CostingLayout::WrapText(QString(), font, 50), QStringList{QString()});
}

}  // namespace
}  // namespace tarno::costing
