#pragma once

#include "jov_view_chart/core/visuals/jov_visual_enums.h"
#include "jov_view_chart/core/visuals/jov_visual_items.h"
#include "jov_view_chart/core/visuals/jov_visual_list.h"
#include "jov_view_chart/core/visuals/jov_visual_pane_target.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kw {

// The fields of the nine node kinds after the common ones. Every consumer
// dispatches on the kind, so a node is its common fields and one of these.

struct JovVisualPlotNode {
  JovVisualPlotStyle style = JovVisualPlotStyle::line;
  JovVisualList<JovVisualValuePoint> points{};
  quint32 color = 0xFF67E8F9;
  double lineWidth = 1.0;
  double histBase = 0.0;          // the base of `area`, `histogram` and `columns`
  std::optional<int> showLast{};  // keep only the last N drawn points
  bool trackPrice = false;        // a dashed line at the last drawn value
};

struct JovVisualFillNode {
  JovVisualList<JovVisualFillPoint> points{};
  quint32 color = 0x1F38BDF8;
  std::optional<int> showLast{};
  bool fillGaps = true;  // bridges gaps between non-adjacent candles
  // Paints only the band of the last visible point, across the pane.
  bool fullWidth = false;
  bool affectsBounds = true;
};

struct JovVisualLineNode {
  JovVisualList<JovVisualLineSegment> lines{};
  bool affectsBounds = true;
};

// The bounds flag is per level line.
struct JovVisualLevelNode {
  JovVisualList<JovVisualLevelLine> levels{};
};

struct JovVisualBoxNode {
  JovVisualList<JovVisualBoxItem> boxes{};
  bool affectsBounds = true;
};

struct JovVisualTextShapeNode {
  JovVisualList<JovVisualTextShapeItem> items{};
  bool affectsBounds = false;
};

// Never painted: feeds the per-candle bar styles. Always in `overlay`.
struct JovVisualBarColorNode {
  JovVisualList<JovVisualBarColorPoint> points{};
};

struct JovVisualBackgroundNode {
  JovVisualList<JovVisualBackgroundSpan> spans{};
};

// Never painted by the renderer: the table overlay lays it out. Always in
// `annotation`.
struct JovVisualTableNode {
  JovVisualTablePlacement placement = JovVisualTablePlacement::topRight;
  std::vector<JovVisualTableRow> rows{};
  std::optional<QString> title{};
  std::optional<quint32> backgroundColor{};
  std::optional<quint32> borderColor{};
};

using JovVisualNodeBody =
    std::variant<JovVisualPlotNode, JovVisualFillNode, JovVisualLineNode, JovVisualLevelNode, JovVisualBoxNode,
                 JovVisualTextShapeNode, JovVisualBarColorNode, JovVisualBackgroundNode, JovVisualTableNode>;

// The fields every node carries.
struct JovVisualNodeCommon {
  QString id{};
  bool visible = true;
  int zIndex = 0;  // sorts within equal layer zIndex
  JovVisualRenderLayer layer = JovVisualRenderLayer::overlay;
  JovVisualPaneTarget pane = JovVisualPaneTarget::main();
};

// One node of a scene, immutable once built and shared by the scenes and
// controllers that hold it.
class JovVisualNode {
 public:
  // Bar colour nodes take `overlay` and table nodes `annotation`, whatever
  // the common fields say.
  JovVisualNode(JovVisualNodeCommon common, JovVisualNodeBody body);

  const JovVisualNodeCommon& common() const { return common_; }
  const QString& id() const { return common_.id; }
  bool visible() const { return common_.visible; }
  int zIndex() const { return common_.zIndex; }
  JovVisualRenderLayer layer() const { return common_.layer; }
  const JovVisualPaneTarget& pane() const { return common_.pane; }

  const JovVisualNodeBody& body() const { return body_; }
  // The kind's fields, or null for another kind.
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&body_);
  }
  bool isTable() const { return as<JovVisualTableNode>() != nullptr; }
  // The identity of the node's item list (every kind holds one but tables,
  // which give null).
  const void* listIdentity() const;

  // Set once the scene limits found nothing to change in the node, so that
  // later scenes sharing it (a playback frame that rebuilt only some
  // nodes) are not walked into it again.
  bool withinLimits() const { return withinLimits_.load(std::memory_order_relaxed); }
  void noteWithinLimits() const { withinLimits_.store(true, std::memory_order_relaxed); }

 private:
  JovVisualNodeCommon common_;
  JovVisualNodeBody body_;
  mutable std::atomic<bool> withinLimits_{false};
};

using JovVisualNodePtr = std::shared_ptr<const JovVisualNode>;

inline JovVisualNodePtr makeJovVisualNode(JovVisualNodeCommon common, JovVisualNodeBody body) {
  return std::make_shared<const JovVisualNode>(std::move(common), std::move(body));
}

}  // namespace kw
