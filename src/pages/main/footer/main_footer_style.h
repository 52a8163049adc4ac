#pragma once

#include "kit/style/kit_color.h"

#include <QColor>

namespace kw {

// The look of the main window's footer, in the kit palette's roles.
struct MainFooterStyle {
  KitColor background = KitColorRole::pageBackground;
  KitColor divider = KitColorRole::raised;
  KitColor separator = KitColorRole::track;
  KitColor text = KitColorRole::bodyText;
  KitColor mutedText = KitColorRole::secondaryText;
  KitColor icon = KitColorRole::secondaryText;
  KitColor latencyNone = KitColorRole::secondaryText;
  KitColor latencyGood = KitColorRole::signalGood;
  KitColor latencySlow = KitColorRole::accent;
  KitColor latencyBad = KitColorRole::signalBad;
  KitColor update = KitColorRole::accent;

  double rowHeight = 24;
  double sidePadding = 15;
  double textSize = 11;
  double latencyTextSize = 10;
  double latencyIconSize = 10;
  double latencyGap = 3;
  double sectionIconSize = 12;
  double sectionIconGap = 6;
  double separatorWidth = 1.5;
  double separatorHeight = 20;
  double separatorSpace = 12;
  double timeZoneWidth = 180;
  double clockWidth = 160;
  double feedbackWidth = 100;
  double versionWidth = 80;
  double timeZoneMenuWidth = 250;
  double timeZoneMenuMaxHeight = 800;
};

inline const MainFooterStyle kMainFooterStyle{};

}  // namespace kw
