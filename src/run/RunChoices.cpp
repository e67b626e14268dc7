#include "run/RunChoices.h"

#include "run/ReportKinds.h"

namespace tarno {

QString RunChoices::ReportKindText() const {
  for (const ReportKindItem& item : kReportKinds)
    if (item.index == reportKind) return QString::fromLatin1(item.displayText);
  return typedKindText;
}

QString RunChoices::ReportKindValue() const {
  for (const ReportKindItem& item : kReportKinds)
    if (item.index == reportKind) return QString::fromLatin1(item.templateName);
  return QString();
}

extraction::ExtractionChoices RunChoices::Extraction() const {
  extraction::ExtractionChoices choices;
  choices.cycleIndex = cycleIndex;
  choices.includedSpecial = includedSpecial;
  choices.includedBonus = includedBonus;
  choices.showHeadCount = showHeadCount;
  choices.costCentreBreakdown = costCentreBreakdown;
  return choices;
}

}  // namespace tarno
