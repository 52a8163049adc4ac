#pragma once

#include "kit/style/kit_color.h"

namespace kw::st {

// The context menu's panel and rows. Placement and hover are computed from
// these fixed heights, never from a layout of the menu.
struct ContextMenuStyle {
  double minWidth;
  double rowHeight;
  double dividerHeight;
  double dividerInsetX;  // the divider line's margin left and right
  double dividerInsetY;  // and above it
  double innerMargin;    // above the first row and below the last
  double radius;
  double windowMargin;  // the panels keep this from the window's edges
  double subMenuGap;    // a sub-menu placed left of its row stays this far off
  double rowPadding;    // left and right in a row
  double iconBox;       // the leading icon's square
  double iconGap;       // after it
  double chevronSize;
  double shortcutBefore;
  double shortcutAfter;
  double labelSize;
  double shortcutSize;
  double scrollThumbWidth;
  double scrollThumbInset;  // from the panel's right edge
  double scrollThumbMinLength;
  KitColor panelFill;
  KitColor panelBorder;
  KitColor divider;
  KitColor label;
  KitColor shortcut;
  KitColor chevron;
  KitColor hoveredText;  // label, shortcut and chevron of the hovered row
  KitColor disabledText;
  KitColor hoverEdge;    // the lines above and below the hovered row
  KitColor hoverSide;    // the hovered row's fill at its ends
  KitColor hoverMiddle;  // and in its middle
  KitColor scrollThumb;
};

inline const ContextMenuStyle contextMenu{
    .minWidth = 140,
    .rowHeight = 36,
    .dividerHeight = 13,
    .dividerInsetX = 8,
    .dividerInsetY = 6,
    .innerMargin = 5,
    .radius = 5,
    .windowMargin = 20,
    .subMenuGap = 8,
    .rowPadding = 12,
    .iconBox = 16,
    .iconGap = 8,
    .chevronSize = 14,
    .shortcutBefore = 8,
    .shortcutAfter = 6,
    .labelSize = 12,
    .shortcutSize = 11,
    .scrollThumbWidth = 4,
    .scrollThumbInset = 3,
    .scrollThumbMinLength = 24,
    .panelFill = KitColorRole::panelBackground,
    .panelBorder = KitColorRole::raised,
    .divider = KitColor(KitColorRole::strongText).withOpacity(0.15),
    .label = KitColorRole::bodyText,
    .shortcut = KitColorRole::secondaryText,
    .chevron = KitColorRole::secondaryText,
    .hoveredText = KitColorRole::strongText,
    .disabledText = KitColor(KitColorRole::secondaryText).withOpacity(0.5),
    .hoverEdge = KitColor(KitColorRole::accent).withOpacity(0.6),
    .hoverSide = KitColor(KitColorRole::accent).withOpacity(0.25),
    .hoverMiddle = KitColor(KitColorRole::accent).withOpacity(0.45),
    .scrollThumb = KitColor(KitColorRole::secondaryText).withOpacity(0.6),
};

}  // namespace kw::st
