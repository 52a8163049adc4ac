#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/core/visuals/jov_visual_enums.h"
#include "jov_view_chart/core/visuals/jov_visual_node.h"
#include "jov_view_chart/core/visuals/jov_visual_pane_target.h"
#include "jov_view_chart/core/visuals/jov_visual_style.h"
#include "jov_view_chart/visuals/jov_visual_render_frame.h"
#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include <QColor>
#include <QRectF>
#include <QTransform>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace kw {

// Paints a chart's strategy scene, one render layer at a time. The frame
// painter makes one per frame and calls paintLayer for `background` (before
// the grid), `underlay` (after the grid, before the candles), then
// `overlay` and `annotation` (after the candles, indicators and sub-panes,
// before the trade lines). Table nodes are laid out by the table overlay and
// bar colour nodes reach the candles through buildMainBarStyleMap, so
// neither is painted here.
//
// Only the visible candles' items are touched. Items whose anchors do not
// resolve, that miss the visible range, or whose pane has no rectangle or
// range are skipped; so are points whose pixels are not finite.
class JovVisualRenderer {
 public:
  // The look is the shared JovVisualStyle; the controller must outlive
  // the renderer.
  JovVisualRenderer(const JovVisualController& controller, const JovVisualStyle& style, JovVisualRenderFrame frame);
  virtual ~JovVisualRenderer() = default;
  JovVisualRenderer(const JovVisualRenderer&) = delete;
  JovVisualRenderer& operator=(const JovVisualRenderer&) = delete;

  // The layer's visible nodes in paint order. A node whose painting throws
  // is left out, with the canvas restored and one diagnostic line; the
  // nodes after it are painted.
  void paintLayer(QPainter& canvas, JovVisualRenderLayer layer);

  const JovVisualRenderFrame& frame() const { return frame_; }

  // The area a target paints in: the content area, the main pane, the
  // volume pane or an existing indicator sub-pane; none otherwise.
  std::optional<QRectF> resolveRect(const JovVisualPaneTarget& pane) const;
  // The value range of a target: none for `chart`; the volume pane's scale
  // is (largest visible volume / 0.85, 0), the scale of its volume bars.
  std::optional<JovPriceBounds> resolveBounds(const JovVisualPaneTarget& pane) const;
  // For main-pane drawings that do not widen the price range: the pane's
  // range while the joint padded range of such drawings overlaps it, that
  // joint range when it lies wholly above or below.
  std::optional<JovPriceBounds> resolveEffectiveBounds(const JovVisualPaneTarget& pane, bool wantsAuxiliary) const;

  // Candle slot centre and edges in view coordinates (from plotLeft).
  double indexCenterX(double index) const;
  double slotLeftX(double index) const;
  double slotRightX(double index) const;
  // Larger values are higher; a span under 1e-9 counts as 1e-9.
  static double valueToY(double value, const JovPriceBounds& bounds, const QRectF& rect);

  // The colour with its alpha replaced by 255 × alpha, rounded.
  static QColor withAlpha(quint32 argb, double alpha);

  // Volume bars fill this share of the volume pane at the largest volume.
  static constexpr double kVolumeBarShare = 0.85;

 protected:
  // Paints one node: clipped to its rectangle, canvas state restored.
  virtual void paintNode(QPainter& canvas, const JovVisualNode& node);

 private:
  struct PlotPoint {
    quint32 color = 0;  // ARGB, made a QColor where it is drawn
    qint64 index = 0;
    double x = 0.0;
    double y = 0.0;
  };

  void paintPlot(QPainter& canvas, const QRectF& rect, const JovVisualNode& node, const JovVisualPlotNode& plot);
  void drawLinePlot(QPainter& canvas, const std::vector<PlotPoint>& points, bool breakAtGaps, bool stepped,
                    double width);
  void paintFill(QPainter& canvas, const QRectF& rect, const JovVisualNode& node, const JovVisualFillNode& fill);
  void paintLines(QPainter& canvas, const QRectF& rect, const JovVisualNode& node, const JovVisualLineNode& lines);
  void paintLevels(QPainter& canvas, const QRectF& rect, const JovVisualNode& node, const JovVisualLevelNode& levels);
  void paintLabel(QPainter& canvas, QPointF topLeft, const QColor& background, const QColor& textColor,
                  const QString& text, double maxRight);
  void paintBoxes(QPainter& canvas, const QRectF& rect, const JovVisualNode& node, const JovVisualBoxNode& boxes);
  void paintBackground(QPainter& canvas, const QRectF& rect, const JovVisualBackgroundNode& background);
  void paintTextShapes(QPainter& canvas, const QRectF& rect, const JovVisualNode& node,
                       const JovVisualTextShapeNode& shapes);
  // JovVisualTextPainter::pixelsFor the painter state of a node of the
  // layer being painted, clipped to `area`. Each node starts from the state
  // the layer's pass began with (its guard restores it) and is clipped to
  // its area, so the nodes of one area share one reading.
  const std::optional<JovVisualPixels>& captionPixels(QPainter& canvas, const QRectF& area);
  // `textPixels`: JovVisualTextPainter::pixelsFor the node's painter state.
  void paintShape(QPainter& canvas, const std::optional<JovVisualPixels>& textPixels,
                  const JovVisualTextShapeItem& item, QPointF center, double s, int direction);
  void paintIcon(QPainter& canvas, const JovVisualPixels* pixels, const JovVisualTextShapeItem& item, QPointF center,
                 double s);

  // The candles of a two-anchor item, when both resolve and meet the visible range.
  std::optional<std::pair<qint64, qint64>> visibleSpan(const JovVisualAnchor& from, const JovVisualAnchor& to) const;

  // The range of what does not widen the pane, walked once per pane and frame.
  std::optional<JovPriceBounds> auxiliaryBounds(const JovVisualPaneTarget& pane) const;

  const JovVisualController& controller_;
  const JovVisualStyle& style_;
  JovVisualRenderFrame frame_;
  JovVisualTextPainter text_;
  mutable std::vector<std::pair<JovVisualPaneTarget, std::optional<JovPriceBounds>>> auxiliary_;
  // The last captionPixels of this layer's pass and what it was read for.
  struct CaptionPixels {
    const QPaintDevice* device = nullptr;
    QTransform transform;
    QRectF area;
    std::optional<JovVisualPixels> pixels;
  };
  std::optional<CaptionPixels> captionPixels_;
};

}  // namespace kw
