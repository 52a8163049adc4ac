#pragma once

#include "jov_view_chart/core/jov_trade_line.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/renderer/k_line_renderer.h"
#include "jov_view_chart/renderer/painter_frame.h"
#include "jov_view_chart/renderer/trade_line_painter.h"
#include "jov_view_chart/renderer/visible_price_marks.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kw {

class ChartCoordinateMapper;
class DrawingController;
class DrawingObject;
class JovChartController;
struct JovChartStyle;

namespace detail {
struct CrosshairSnapshot;
}  // namespace detail

// One frame of a chart, in two roles. The main painter (drawMain) paints
// the strategy layers, grid, price labels, current-price line, candles,
// indicators with their value axes, trade lines, visible high and low and
// the time axis, in that order, and leaves the frame's measurements on the
// controller (the crosshair snapshot). The crosshair overlay (drawMain off,
// drawCrosshair on) paints only the crosshair and its read-outs, from that
// snapshot while it still fits the frame, so a pointer move computes no
// bounds.
//
// Layout, candles, style, indicators and scene are the mapper's: one frame
// has one layout. Everything is in view coordinates: with a left price axis
// the plot starts after its column. A chart view makes new painters on
// every rebuild and keeps the old one only to ask shouldRepaint.
class Painter {
 public:
  static constexpr quint32 kSeparatorColor = 0xFF797979;
  static constexpr double kSeparatorWidth = 0.5;
  // The grid and price labels of a frame without visible candles.
  static constexpr JovPriceBounds kNoCandleBounds{101, 99};

  // A candle-style renderer for a chart style; nullptr shows the
  // not-implemented placeholder.
  using KLineRendererFactory =
      std::function<std::unique_ptr<KLineRenderer>(ChartStyle, const JovChartStyle&, JovBarStyleResolver)>;

  struct Inputs {
    // Required. The controller is where the crosshair snapshot and the
    // stable axis decimals live; the mapper must be built from it.
    JovChartController* controller = nullptr;
    std::shared_ptr<const ChartCoordinateMapper> mapper{};
    // The user's drawings, painted last by the main painter; none for the overlay.
    const DrawingController* drawingController = nullptr;
    // The hovered drawing's handles with the drawings; off when the view
    // paints them over its cached main layer (paintHoverHandles), so a
    // change of hover renders nothing else.
    bool drawHoverHandles = true;
    // The crosshair overlay: paint the crosshair when the controller has one.
    bool drawCrosshair = false;
    // The dashed crosshair lines; the mouse pointer mode shows only the read-outs.
    bool drawCrosshairLines = true;
    // Paint the frame; off for the crosshair overlay.
    bool drawMain = true;
    double currentPrice = 0;
    // What the chart's top bar covers of the main pane: the visible high's
    // price keeps clear of it.
    VisiblePriceMarkCover topBarCover{};
    std::vector<JovTradeLine> tradeLines{};
    std::optional<int> draggingTradeLineIndex{};
    std::optional<JovTradeLine> draggingTradeLineOrigin{};
    std::optional<double> draggingTradeLinePreviewPrice{};
    // What the owner repaints this painter on; compared by identity only.
    std::shared_ptr<const void> repaint{};
    // Null: KLineRenderer::forStyle.
    KLineRendererFactory kLineRenderers{};
  };

  explicit Painter(Inputs inputs);
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Paints one frame onto a canvas the size of the mapper's view.
  void paint(QPainter& canvas);
  // A hovered drawing's handles as the drawings pass paints them: through
  // the mapper, clipped to the main pane.
  static void paintHoverHandles(QPainter& canvas, const ChartCoordinateMapper& mapper, DrawingObject& drawing);
  // Whether a frame of this painter can differ from the old one's in ways
  // its repaint trigger does not tell of.
  bool shouldRepaint(const Painter& old) const;

  // The trade lines drawn, in order: the dragged line as it was and at the
  // preview price; hidden lines and those without a finite price left out.
  const std::vector<TradeLinePaintState>& activeTradeLines() const;
  // A hash of the active trade lines' drawn fields and drag roles (not
  // their group keys); the snapshot is kept only under the same one.
  size_t tradeLineSignature() const;
  static size_t tradeLineSignatureOf(const std::vector<TradeLinePaintState>& states);

  const Inputs& inputs() const { return inputs_; }
  // The plot's width (the view less the price-axis column) and the view's height.
  double width() const;
  double height() const;

 private:
  bool crosshairWanted() const;
  int stableDecimals(int decimals) const;
  StableAxisDecimals stableAxisDecimals() const;
  void paintFrame(QPainter& canvas);
  void drawSeparators(QPainter& canvas) const;
  void drawMainChart(QPainter& canvas, const PainterFrame& frame);
  void drawMainIndicators(QPainter& canvas, const PainterFrame& frame);
  void drawSubPaneIndicators(QPainter& canvas, const PainterFrame& frame);
  void drawCrosshair(QPainter& canvas, const PainterFrame& frame, double columnWidth);
  void drawDrawings(QPainter& canvas, const PainterFrame& frame);
  void drawCrosshairFromSnapshot(QPainter& canvas, const detail::CrosshairSnapshot& snapshot);
  void storeSnapshot(const PainterFrame& frame, double columnWidth, size_t dataSignature, size_t tradeSignature);

  Inputs inputs_;
  ChartTextPainter text_;
  mutable std::optional<std::vector<TradeLinePaintState>> activeTradeLines_;
  mutable std::optional<size_t> tradeLineSignature_;
};

}  // namespace kw
