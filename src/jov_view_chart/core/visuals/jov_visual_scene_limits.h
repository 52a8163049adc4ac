#pragma once

#include "jov_view_chart/core/visuals/jov_visual_scene.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_trim.h"

#include <QString>
#include <QtGlobal>

namespace kw {

// Bounds on what a scene may hand the painter. Scenes come from strategies,
// downloaded ones included, so the visual controller installs only what
// passes these limits.
class JovVisualSceneLimits {
 public:
  static constexpr qint64 kMaxLayers = 300;
  // Over the whole scene, in producer order; nodes that draw nothing (an
  // empty item list off the indicator panes) are kept uncounted.
  static constexpr qint64 kMaxNodes = 300;
  // Newest entries kept per node: points of plots, fills and bar colours,
  // background spans, line segments, level lines and boxes.
  static constexpr qint64 kMaxPointsPerNode = 6000;
  static constexpr qint64 kMaxTextShapeItemsPerNode = 3000;
  static constexpr qint64 kMaxTableRows = 12;
  static constexpr qint64 kMaxTableCellsPerRow = 12;
  static constexpr int kMaxIndicatorPaneIndex = 7;
  static constexpr double kMaxMarkerSize = 64.0;
  static constexpr double kMaxWidth = 20.0;
  // An index anchor beyond this many candles either side of the first one
  // names no candle any chart holds.
  static constexpr qint64 kMaxAnchorIndex = 100'000'000;
  static constexpr qsizetype kMaxTextLength = 256;  // UTF-16 units

  struct Result {
    JovVisualScenePtr scene;  // the given object itself when nothing changed
    JovVisualSceneTrim trim;
  };

  // Keeps the first layers and nodes and the newest items up to the caps;
  // drops nodes on indicator panes past the last, items with a non-finite
  // value or a far index anchor; clamps marker sizes and widths; resets
  // other non-finite numbers to their defaults; makes every shown text
  // plain; normalises the placement texts of text shapes. Unchanged nodes
  // and item lists keep their identity. A null scene is the empty scene.
  // A scene these limits made is handed back at once with its trim.
  static Result apply(const JovVisualScenePtr& scene);
  // Limits a scene nobody else holds yet and marks what comes out as
  // limited, so that apply (and the controller's setScene) does not walk it
  // again. The scene itself is the result when nothing changed.
  static JovVisualScenePtr seal(std::shared_ptr<JovVisualScene> scene);

  // The text without control characters (a line feed stays) and without
  // bidirectional formatting characters, cut to kMaxTextLength without
  // splitting a surrogate pair.
  static QString plainText(const QString& text);
};

}  // namespace kw
