// The operator's choices that the extraction needs, taken once when a run starts and held by value
// for the whole run, so that a box ticked on the screen while the run goes on cannot change it.
#pragma once

namespace tarno::extraction {

// Items of the pay-cycle radio group, by index.
enum CycleItem {
  kMidMonth = 0,
  kEndMonth = 1,
  kSpecialPeriod = 2,
  kBonusPeriod = 3,
  kFullMonth = 4,
  kMidAndEnd = 5
};

struct ExtractionChoices {
  int cycleIndex = kFullMonth;  // item of the pay-cycle group
  bool includedSpecial = false;
  bool includedBonus = false;
  bool showHeadCount = true;         // "9990-HeadCount" rows
  bool costCentreBreakdown = false;  // rows split over COSTCTR cost centres
};

}  // namespace tarno::extraction
