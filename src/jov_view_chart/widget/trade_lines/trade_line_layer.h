#pragma once

#include "jov_view_chart/core/jov_trade_line.h"
#include "jov_view_chart/core/jov_trade_line_label_layout.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/widget/chart_pointer_layer.h"
#include "jov_view_chart/widget/trade_lines/trade_line_drag_state.h"

#include <QPointF>
#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

class ChartCoordinateMapper;
class JovChartController;
class JovChartWidget;

// The order and position lines' pointer handling and their label pills on
// one chart view. A press on a pill's grip arms a drag that moves the
// line's price once the pointer travels the drag distance; every step that
// moves the constrained price reports onTradeLineChanged, the release
// reports onTradeLineChangeEnd once when the price moved. A close mark acts
// on a release inside it, so a press can still be taken back. Escape, a
// focus loss (a popup opening included) or a secondary press cancel a drag:
// the line goes back to where it was and nothing is reported.
//
// The layer is a child of the chart covering it, transparent for the
// mouse: the chart hands it every press, move and release before its
// interaction handler. The lines themselves are the chart painter's; the
// layer tells the chart the drag state to paint and the price range to use.
class TradeLineLayer : public QWidget, public ChartPointerLayer {
 public:
  enum class HitTarget { body, dragHandle, closeHandle };
  struct Hit {
    int index = 0;
    HitTarget target = HitTarget::body;
    bool operator==(const Hit&) const = default;
  };
  // One shown line in a frame; a dragged line shows as its frozen origin
  // (not interactive) followed by the live preview.
  struct DisplayEntry {
    int index = 0;
    JovTradeLine line{};
    bool interactive = true;
  };
  struct Callbacks {
    // Pills and bands are hit only while set.
    std::function<void(const JovTradeLineTapDetails&)> onTradeLineTap{};
    std::function<void(const JovTradeLineChangeDetails&)> onTradeLineChanged{};
    std::function<void(const JovTradeLineChangeDetails&)> onTradeLineChangeEnd{};
    // Close marks are hit only while set.
    std::function<void(const JovTradeLineRemoveDetails&)> onTradeLineRemoveRequested{};
  };

  static constexpr double kHitGrow = 4;
  static constexpr double kBandHalfHeight = 8;
  // Points farther above or below the main pane are never tested.
  static constexpr double kPaneSlack = 10;
  static constexpr double kLabelFontSize = 10;
  static constexpr double kPillRadius = 8;
  static constexpr double kIconSize = 12;
  static constexpr quint32 kIconColor = 0xFFFFFFFF;
  static constexpr quint32 kDimIconColor = 0x8CFFFFFF;
  static constexpr double kGuideOffset = 50;
  static constexpr double kGuideMargin = 12;
  static constexpr double kGuideWidth = 6;
  static constexpr double kGuideDash = 4;
  static constexpr double kGuideTextGap = 8;
  static constexpr double kGuideTextMargin = 4;
  static constexpr quint32 kGuideShadowColor = 0xDD000000;
  static constexpr const char* kCrosshairOwner = "tradeLineDrag";
  static constexpr qsizetype kTextSizeCacheLimit = 256;

  // Registers itself as the chart's trade-line layer; unregisters when destroyed.
  explicit TradeLineLayer(JovChartWidget* chart);
  ~TradeLineLayer() override;

  void setCallbacks(Callbacks callbacks);
  // The pointer travel from a grip press that starts a drag.
  void setDragDistance(double pixels) { dragDistance_ = pixels; }
  // Ends a drag as if it never happened; false when none was under way.
  bool cancelDrag();

  bool pointerPress(QPointF at, Qt::MouseButton button) override;
  bool pointerMove(QPointF at, Qt::MouseButtons buttons) override;
  bool pointerRelease(QPointF at) override;
  void pointerLeave() override;
  void chartLaidOut() override;
  void chartGone() override;

  std::vector<DisplayEntry> displayEntries() const;
  std::optional<Hit> findHitAt(QPointF at, bool includeClose) const;
  // The pill of a shown line at its price; none when it is hidden, not
  // finite, outside the visible range or before the first layout.
  std::optional<JovTradeLineLabelLayout> labelLayout(const JovTradeLine& line) const;
  QString labelText(const JovTradeLine& line) const;
  int axisDecimals() const;

  const TradeLineDragState& drag() const { return drag_; }
  bool dragging() const { return drag_.active(); }
  std::optional<Hit> hovered() const { return hovered_; }
  std::optional<int> pressedDragHandleIndex() const { return pressedDragHandleIndex_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const std::vector<JovTradeLine>& lines() const;
  bool showLines() const;
  const ChartCoordinateMapper* mapper() const;
  bool inside(int index) const { return index >= 0 && size_t(index) < lines().size(); }
  bool includeClose() const { return bool(callbacks_.onTradeLineRemoveRequested); }
  double chartLeft() const;
  double chartRight() const;

  bool startDrag(int index);
  bool updateDrag(QPointF at);
  bool endDrag();
  void requestRemove(int index);
  void setHovered(std::optional<Hit> hit);
  void updateHovered(QPointF at, bool forceClear = false);
  void clearInteractionState();
  void clearPresses();
  void publishDrag();
  void blockCrosshair(bool blocked);
  void applyCursor();
  // The laid-out size of a pill text; measured once per text, since every
  // hover move lays out each line's pill.
  QSizeF textSize(const QString& text) const;
  void paintPill(QPainter& painter, const DisplayEntry& entry, const JovTradeLineLabelLayout& layout) const;
  void paintDragGuide(QPainter& painter) const;

  // Null once the chart is gone.
  JovChartWidget* chart_ = nullptr;
  // The controller the drag blocked the crosshair of: the host's, it
  // outlives the chart view.
  JovChartController* blockedController_ = nullptr;
  Callbacks callbacks_;
  double dragDistance_;
  ChartTextPainter text_;
  mutable QHash<QString, QSizeF> textSizes_;

  std::optional<Hit> hovered_;
  std::optional<int> pressedDragHandleIndex_;
  std::optional<int> pressedCloseIndex_;
  // A press on the pill or band of a line that cannot be dragged: a drag
  // from it pans the chart instead.
  std::optional<QPointF> bodyPressAt_;
  std::optional<QPointF> pressAt_;
  TradeLineDragState drag_;
};

}  // namespace kw
