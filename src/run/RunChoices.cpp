/*
 * Turns the stored kind number into its display text and template name, using the typed text and
 * an empty name when no kind matches, and gathers the extraction's choices.
 */
#include "run/RunChoices.h"

namespace tarno {

QString RunChoices::ReportKindText() const {
  const ReportKindItem* kind = Kind();
  return kind ? QString::fromLatin1(kind->displayText) : typedKindText;
}

QString RunChoices::ReportKindValue() const {
  const ReportKindItem* kind = Kind();
  return kind ? QString::fromLatin1(kind->templateName) : QString();
}

// Copies only the five choices the extraction reads; the periods, kind, CSV and variance threshold
// stay with the run.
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
