#pragma once

#include "jov_view_chart/core/visuals/jov_visual_anchor.h"
#include "jov_view_chart/core/visuals/jov_visual_bar_style.h"
#include "jov_view_chart/core/visuals/jov_visual_enums.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kw {

// The item records of a strategy's visual scene. Colours are 0xAARRGGBB;
// vertical values are prices, or the value unit of the node's pane.

struct JovVisualValuePoint {
  JovVisualAnchor anchor{};
  double value = 0.0;
  // Overrides the plot's colour for this point and, in line styles, for the
  // segment that ends at it.
  std::optional<quint32> color{};

  bool operator==(const JovVisualValuePoint&) const = default;
};

struct JovVisualFillPoint {
  JovVisualAnchor anchor{};
  double upper = 0.0;
  double lower = 0.0;

  bool operator==(const JovVisualFillPoint&) const = default;
};

struct JovVisualLineSegment {
  JovVisualAnchor start{};
  JovVisualAnchor end{};
  double startValue = 0.0;
  double endValue = 0.0;
  quint32 color = 0xFF38BDF8;
  double lineWidth = 1.0;
  JovVisualStrokeStyle strokeStyle = JovVisualStrokeStyle::solid;

  bool operator==(const JovVisualLineSegment&) const = default;
};

struct JovVisualLevelLine {
  double value = 0.0;
  std::optional<JovVisualAnchor> start{};
  std::optional<JovVisualAnchor> end{};
  quint32 color = 0xFF38BDF8;
  double lineWidth = 1.0;
  JovVisualStrokeStyle strokeStyle = JovVisualStrokeStyle::solid;
  std::optional<QString> label{};
  // Spans the whole pane and ignores the anchors.
  bool fullWidth = false;
  bool affectsBounds = true;

  bool operator==(const JovVisualLevelLine&) const = default;
};

struct JovVisualBoxItem {
  JovVisualAnchor left{};
  JovVisualAnchor right{};
  double top = 0.0;
  double bottom = 0.0;
  std::optional<quint32> fillColor{};  // no fill when absent
  quint32 borderColor = 0xFF38BDF8;
  double borderWidth = 1.0;
  JovVisualStrokeStyle strokeStyle = JovVisualStrokeStyle::solid;
  std::optional<QString> text{};
  std::optional<quint32> textColor{};  // the border colour when absent

  bool operator==(const JovVisualBoxItem&) const = default;
};

struct JovVisualTextShapeItem {
  JovVisualAnchor anchor{};
  double value = 0.0;  // the marker's price
  JovVisualTextShape shape = JovVisualTextShape::flag;
  std::optional<QString> icon{};  // the icon name, for `icon` shapes only
  quint32 color = 0xFF38BDF8;     // the shape's fill
  std::optional<quint32> borderColor{};
  double borderWidth = 0.0;
  bool scaleWithBar = false;
  // "above" or "below" the candle body; compared trimmed and lower-cased,
  // any other text counts as absent.
  std::optional<QString> barBodyPlacement{};
  // "left" or "right" of the candle centre; compared as above.
  std::optional<QString> barBodyHorizontalPlacement{};
  // "above" the high or "below" the low; compared as above.
  std::optional<QString> barExtremaPlacement{};
  // The share of the marker outside the body edge, used 0 to 1.
  double barBodyOutsideFraction = 0.0;
  double rotationRadians = 0.0;  // turns an icon glyph
  double yOffsetPx = 0.0;        // positive is down
  std::optional<QString> text{};
  std::optional<quint32> textColor{};  // white when absent
  double size = 10.0;                  // nominal marker size in pixels

  bool operator==(const JovVisualTextShapeItem&) const = default;
};

struct JovVisualBarColorPoint {
  JovVisualAnchor anchor{};
  JovVisualBarStyle style{};

  bool operator==(const JovVisualBarColorPoint&) const = default;
};

struct JovVisualBackgroundSpan {
  JovVisualAnchor start{};
  JovVisualAnchor end{};
  quint32 color = 0x1F22C55E;
  // Covers the whole target area and ignores the anchors.
  bool fillPane = false;

  bool operator==(const JovVisualBackgroundSpan&) const = default;
};

struct JovVisualTableCell {
  QString text{};
  std::optional<quint32> backgroundColor{};
  std::optional<quint32> textColor{};
  JovVisualTextAlign align = JovVisualTextAlign::start;
  bool emphasize = false;  // bold

  bool operator==(const JovVisualTableCell&) const = default;
};

struct JovVisualTableRow {
  std::vector<JovVisualTableCell> cells{};

  bool operator==(const JovVisualTableRow&) const = default;
};

}  // namespace kw
