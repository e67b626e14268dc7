// Page breaking and band positions of the costing report.
#include "costing/CostingLayout.h"

#include <QStringList>

#include "costing/CostingAmountFormat.h"
#include "costing/CostingPageGeometry.h"

namespace tarno::costing {

namespace g = geometry;

namespace {

// The fonts of the bands: the page header uses the first four, the group headings kGroupFont, and
// the description and amount lines kDetailFont.
const CostingFont kCompanyFont{QStringLiteral("Arial"), 12, true};
const CostingFont kTitleFont{QStringLiteral("Arial"), 9, true};
const CostingFont kHeaderFont{QStringLiteral("Arial"), 9, false};
const CostingFont kHeadingFont{QStringLiteral("Arial"), 10, false};
const CostingFont kGroupFont{QStringLiteral("Microsoft Sans Serif"), 9, false};
const CostingFont kDetailFont{QStringLiteral("Arial"), 8, false};

// Texts of the header's right column get the room up to the right margin.
constexpr double kRightColumnLeftMm = 135.996;
// The width between the left and right margins; HeaderText gives each header text the part of it
// from its own left offset to the right margin.
constexpr double kBandWidthMm = g::kPaperWidthMm - 2 * g::kMarginMm;

// leftMm and topMm are offsets inside the margins, so kMarginMm is added to both; the box runs to
// the right margin (width kBandWidthMm - leftMm), is one line of its font high and is
// left-aligned.
PlacedText HeaderText(TextRole role, const QString& text, const CostingFont& font, double leftMm,
                      double topMm) {
  return {role,
          text,
          font,
          g::kMarginMm + leftMm,
          g::kMarginMm + topMm,
          kBandWidthMm - leftMm,
          font.LineHeightMm(),
          false};
}

// Every page gets the same seven header texts and one rule under the column headings, the
// page-number text still empty; Build adds the bands below kBodyTopMm.
CostingPage NewPage(const CostingReportData& data) {
  CostingPage page;
  page.texts.push_back(HeaderText(TextRole::CompanyTitle, data.companyTitle, kCompanyFont, 4.498, 4.233));
  page.texts.push_back(HeaderText(TextRole::Title, data.TitleText(), kTitleFont, 4.498, 10.848));
  // Filled by the second pass, when the page count is known.
  page.texts.push_back(HeaderText(TextRole::PageNumber, QString(), kHeaderFont, kRightColumnLeftMm, 3.175));
  page.texts.push_back(
      HeaderText(TextRole::Printed, data.PrintedText(), kHeaderFont, kRightColumnLeftMm, 9.525));
  page.texts.push_back(HeaderText(TextRole::User, data.UserText(), kHeaderFont, kRightColumnLeftMm, 15.346));
  page.texts.push_back(
      HeaderText(TextRole::DescriptionHeading, QStringLiteral("Description"), kHeadingFont, 4.498, 22.754));
  page.texts.push_back(HeaderText(TextRole::AmountHeading, QStringLiteral("Amount"), kHeadingFont,
                                  kRightColumnLeftMm, 22.225));
  page.lines.push_back({g::kMarginMm + 4.498, g::kMarginMm + 27.252, 196.85, 0.75});
  return page;
}

}  // namespace

// Splitting on blanks with SkipEmptyParts drops runs of blanks, so "a  b" comes back as "a b". Say
// each character is 2 mm wide and widthMm is 10: "ab cdefghijkl" keeps "ab" (4 mm), fails on "ab
// cdefghijkl", emits "ab", cuts the 24 mm word after five characters into "cdefg", and leaves
// "hijkl" (10 mm, which fits) as the current line, giving "ab", "cdefg", "hijkl".
QStringList CostingLayout::WrapText(const QString& text, const CostingFont& font, double widthMm) {
  QStringList lines;
  QString current;
  const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
  for (QString word : words) {
    const QString candidate = current.isEmpty() ? word : current + u' ' + word;
    if (font.TextWidthMm(candidate) <= widthMm) {
      current = candidate;
      continue;
    }
    if (!current.isEmpty()) lines.append(current);
    // A word wider than the column: cut it where it stops fitting.
    while (font.TextWidthMm(word) > widthMm && word.size() > 1) {
      qsizetype fit = 1;
      while (fit < word.size() && font.TextWidthMm(word.left(fit + 1)) <= widthMm) ++fit;
      lines.append(word.left(fit));
      word = word.mid(fit);
    }
    // The rest of the cut word starts the next line and may still take further words after it.
    current = word;
  }
  // A text that is empty or only blanks gives one empty line, so every row still gets a band one
  // detail line high.
  if (!current.isEmpty() || lines.isEmpty()) lines.append(current);
  return lines;
}

// One pass places the bands top to bottom, with y as the top of the next band on the last page; a
// second pass fills in the page numbers.
CostingLayout CostingLayout::Build(const CostingReportData& data) {
  CostingLayout layout;
  const double descriptionWidth = g::kAmountLeftMm - g::kDescriptionLeftMm - g::kColumnGapMm;
  const double detailTextHeight = kDetailFont.LineHeightMm();

  // y is shared by the lambdas below; startPage pushes the page before anything is placed, so
  // m_pages.back() always exists.
  double y = g::kBodyTopMm;
  auto startPage = [&] {
    layout.m_pages.push_back(NewPage(data));
    y = g::kBodyTopMm;
  };
  auto placeGroupHeader = [&](const CostingGroup& group) {
    layout.m_pages.back().texts.push_back({TextRole::GroupHeading, group.heading, kGroupFont,
                                           g::kMarginMm + 5.556, y + 2.381, kBandWidthMm - 5.556,
                                           kGroupFont.LineHeightMm(), false});
    y += g::kGroupHeaderMm;
  };

  // The first page is made before the loop, so a report without groups is one page holding only
  // the header.
  startPage();
  // The cost centres, then the company's total per pay item, a section like a cost centre's.
  std::vector<const CostingGroup*> sections;
  for (const CostingGroup& group : data.groups) sections.push_back(&group);
  // companyTotal is local to Build; sections points into data.groups and at it, and both outlive
  // the loop.
  CostingGroup companyTotal;
  if (data.HasCompanyTotalSection()) {
    companyTotal.heading = kCompanyTotalHeading;
    companyTotal.lines = data.CompanyTotals();
    sections.push_back(&companyTotal);
  }
  bool firstGroup = true;
  for (const CostingGroup* section : sections) {
    const CostingGroup& group = *section;
    // Every cost centre starts a page of its own.
    if (!firstGroup) startPage();
    firstGroup = false;
    placeGroupHeader(group);
    for (const CostingLine& line : group.lines) {
      const QStringList wrapped = WrapText(line.description, kDetailFont, descriptionWidth);
      // For example, a description wrapped into three lines gives a band 3 × kDetailMm high.
      const double bandHeight = g::kDetailMm * wrapped.size();
      // A band that does not fit goes to the next page, unless it would not fit on any page.
      if (y + bandHeight > g::kBodyBottomMm && y > g::kBodyTopMm + g::kGroupHeaderMm) {
        startPage();
        placeGroupHeader(group);
      }
      // The reference is taken only after a possible startPage, because push_back on m_pages can
      // move the pages and leave an earlier reference dangling.
      CostingPage& page = layout.m_pages.back();
      for (qsizetype i = 0; i < wrapped.size(); ++i) {
        page.texts.push_back({TextRole::Description, wrapped.at(i), kDetailFont,
                              g::kMarginMm + g::kDescriptionLeftMm, y + i * g::kDetailMm, descriptionWidth,
                              detailTextHeight, false});
      }
      // The amount sits on the band's first line, right-aligned in the box from kAmountLeftMm to
      // kAmountRightMm.
      page.texts.push_back({TextRole::Amount, FormatCostingAmount(line.amount), kDetailFont,
                            g::kMarginMm + g::kAmountLeftMm, y, g::kAmountRightMm - g::kAmountLeftMm,
                            detailTextHeight, true});
      y += bandHeight;
    }
  }

  // Second pass: the page count is known now.
  const int count = layout.PageCount();
  // Each page's PageNumber text is filled in; with three pages the second reads "Page 2 of 3".
  for (int i = 0; i < count; ++i) {
    for (PlacedText& text : layout.m_pages[static_cast<std::size_t>(i)].texts) {
      if (text.role == TextRole::PageNumber)
        text.text = QStringLiteral("Page %1 of %2").arg(i + 1).arg(count);
    }
  }
  return layout;
}

}  // namespace tarno::costing
