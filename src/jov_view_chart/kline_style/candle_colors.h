#pragma once

#include "jov_view_chart/core/visuals/jov_visual_bar_style.h"

#include <QColor>

#include <optional>

namespace kw {

struct JovChartStyle;

// The colours of one candle of the four candle styles: the style's up or
// down colour, replaced as the candle's bar style says (`trend`: its up or
// down colour; `theme`: the style's; `single`: its body, wick and border
// colours, each falling back to the body colour).
struct CandleColors {
  QColor body{};
  QColor wick{};
  QColor border{};
  // The bar style names a border colour: a falling hollow candle then gets an outline.
  bool hasBorder = false;

  static CandleColors resolve(const JovChartStyle& style, const std::optional<JovVisualBarStyle>& barStyle,
                              bool rising);
};

}  // namespace kw
