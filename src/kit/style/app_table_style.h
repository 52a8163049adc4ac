#pragma once

#include "kit/style/kit_color.h"

namespace kw::st {

// The look of AppTable.
struct AppTableStyle {
  KitColor headerFill;
  KitColor headerText;
  double headerTextSize;
  KitColor sortIdle;    // the unfold mark of a sortable column not sorted by
  KitColor sortActive;  // the triangle of the sort column
  double sortIconSize;
  double sortIconGap;  // between the title and the mark
  KitColor separator;  // the line under the header
  KitColor rowEven;
  KitColor rowOdd;
  KitColor rowSelected;
  KitColor cellText;
  double cellTextSize;
  double handleWidth;  // the resize strip on a column's right edge
  double handleLineHeight;
  KitColor handleIdle;
  KitColor handleActive;  // hovered or dragged
  KitColor scrollThumb;
  int scrollBarThickness;
  double loadingSegment;  // of the loading bar's sweep
};

inline const AppTableStyle table{
    .headerFill = KitColorRole::panelBackground,
    .headerText = KitColorRole::secondaryText,
    .headerTextSize = 12,
    .sortIdle = KitColorRole::secondaryText,
    .sortActive = KitColorRole::bodyText,
    .sortIconSize = 16,
    .sortIconGap = 2,
    .separator = KitColor(KitColorRole::shadow).withOpacity(0.3),
    .rowEven = KitColorRole::panelBackground,
    .rowOdd = KitColor(KitColorRole::raised).withOpacity(0.45),
    .rowSelected = KitColorRole::rowSelected,
    .cellText = KitColorRole::bodyText,
    .cellTextSize = 11,
    .handleWidth = 8,
    .handleLineHeight = 10,
    .handleIdle = KitColor(KitColorRole::shadow).withOpacity(0.35),
    .handleActive = KitColor(KitColorRole::bodyText).withOpacity(0.65),
    .scrollThumb = KitColor(KitColorRole::secondaryText).withOpacity(0.6),
    .scrollBarThickness = 6,
    .loadingSegment = 200,
};

}  // namespace kw::st
