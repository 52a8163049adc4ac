#include "jov_view_chart/renderer/painter.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/drawing/drawing_object.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/renderer/chart_grid.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/chart_placeholder.h"
#include "jov_view_chart/renderer/crosshair_painter.h"
#include "jov_view_chart/renderer/crosshair_snapshot.h"
#include "jov_view_chart/renderer/current_price_line.h"
#include "jov_view_chart/renderer/painter_failure.h"
#include "jov_view_chart/renderer/painter_save.h"
#include "jov_view_chart/renderer/price_axis_labels.h"
#include "jov_view_chart/renderer/time_axis.h"
#include "jov_view_chart/renderer/value_axis.h"
#include "jov_view_chart/renderer/visible_price_marks.h"
#include "jov_view_chart/visuals/jov_visual_render_frame.h"
#include "jov_view_chart/visuals/jov_visual_renderer.h"

#include <QHashFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace kw {
namespace {

// The value axis a sub pane gets by its renderer's kind: with the main
// axis's decimals, two, or decimals derived from the values; the other
// kinds get none here (the volume pane has its own).
enum class IndicatorAxis { none, mainDecimals, twoDecimals, derivedDecimals };

IndicatorAxis indicatorAxisOf(const IndicatorRenderer& renderer) {
  using namespace indicator_kind;
  if (renderer.isKind(macd) || renderer.isKind(atr)) return IndicatorAxis::mainDecimals;
  if (renderer.isKind(kdj) || renderer.isKind(obv) || renderer.isKind(cci)) return IndicatorAxis::twoDecimals;
  if (renderer.isKind(rsi) || renderer.isKind(mfi)) return IndicatorAxis::derivedDecimals;
  return IndicatorAxis::none;
}

}  // namespace

Painter::Painter(Inputs inputs) : inputs_(std::move(inputs)) {}

double Painter::width() const { return inputs_.mapper->chartContentWidth(); }

double Painter::height() const { return inputs_.mapper->viewSize().height(); }

bool Painter::crosshairWanted() const { return inputs_.drawCrosshair && inputs_.controller->crosshairIndex(); }

int Painter::stableDecimals(int decimals) const { return inputs_.controller->stableAxisDecimals(decimals); }

StableAxisDecimals Painter::stableAxisDecimals() const {
  return [this](int decimals) { return stableDecimals(decimals); };
}

const std::vector<TradeLinePaintState>& Painter::activeTradeLines() const {
  if (!activeTradeLines_) {
    activeTradeLines_ =
        TradeLinePainter::activeTradeLines(inputs_.tradeLines, inputs_.draggingTradeLineIndex,
                                           inputs_.draggingTradeLineOrigin, inputs_.draggingTradeLinePreviewPrice);
  }
  return *activeTradeLines_;
}

size_t Painter::tradeLineSignatureOf(const std::vector<TradeLinePaintState>& states) {
  size_t seed = qHashMulti(0, qint64(states.size()));
  for (const TradeLinePaintState& state : states) {
    const JovTradeLine& line = state.line;
    seed = qHashMulti(seed, line.price, int(line.type), line.label, line.color, int(line.strokeStyle), line.draggable,
                      line.visible, line.opacity, state.dragOrigin, state.dragPreview);
  }
  return seed;
}

size_t Painter::tradeLineSignature() const {
  if (!tradeLineSignature_) tradeLineSignature_ = tradeLineSignatureOf(activeTradeLines());
  return *tradeLineSignature_;
}

bool Painter::shouldRepaint(const Painter& old) const {
  const Inputs& a = inputs_;
  const Inputs& b = old.inputs_;
  const ChartCoordinateMapper& mapper = *a.mapper;
  const ChartCoordinateMapper& oldMapper = *b.mapper;
  return a.repaint != b.repaint || a.drawMain != b.drawMain || a.drawCrosshair != b.drawCrosshair ||
         a.controller != b.controller || mapper.candleList() != oldMapper.candleList() ||
         a.currentPrice != b.currentPrice || a.topBarCover.topInset != b.topBarCover.topInset ||
         a.topBarCover.panel != b.topBarCover.panel || a.draggingTradeLineIndex != b.draggingTradeLineIndex ||
         a.draggingTradeLinePreviewPrice != b.draggingTradeLinePreviewPrice ||
         a.draggingTradeLineOrigin != b.draggingTradeLineOrigin ||
         tradeLineSignature() != old.tradeLineSignature() || mapper.stylePtr() != oldMapper.stylePtr() ||
         mapper.style().chartStyle != oldMapper.style().chartStyle || width() != old.width() ||
         height() != old.height();
}

void Painter::paint(QPainter& canvas) {
  if (!inputs_.drawMain && !crosshairWanted()) return;
  PainterSave saved(canvas);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  paintFrame(canvas);
}

void Painter::drawSeparators(QPainter& canvas) const {
  const ChartCoordinateMapper& mapper = *inputs_.mapper;
  if (mapper.maximizedPane()) return;
  const double left = mapper.plotLeft();
  const double right = left + mapper.chartContentWidth();
  std::vector<QLineF> lines;
  lines.reserve(mapper.panes().size());
  for (const ChartPaneLayout& pane : mapper.panes()) {
    lines.emplace_back(QPointF(left, pane.slot.top()), QPointF(right, pane.slot.top()));
  }
  ChartGrid::paintLines(canvas, chartPen(QColor::fromRgba(kSeparatorColor), kSeparatorWidth), lines);
}

void Painter::paintFrame(QPainter& canvas) {
  const ChartCoordinateMapper& mapper = *inputs_.mapper;
  const JovChartStyle& style = mapper.style();
  const bool drawMain = inputs_.drawMain;
  const bool maximized = mapper.maximizedPane().has_value();

  if (drawMain) drawSeparators(canvas);
  if (mapper.candles().empty()) return;

  const size_t dataSignature = mapper.dataSignature();
  const size_t tradeSignature = tradeLineSignature();
  if (!drawMain) {
    const std::shared_ptr<const detail::CrosshairSnapshot>& snapshot = inputs_.controller->crosshairSnapshot();
    const PainterFrame viewport = PainterFrame::viewport(mapper);
    if (snapshot && snapshot->matches(dataSignature, tradeSignature, mapper.mainRect(), mapper.paneRects(),
                                      viewport.candleWidth, viewport.scrollOffset)) {
      drawCrosshairFromSnapshot(canvas, *snapshot);
      return;
    }
  }

  const StableAxisDecimals stable = stableAxisDecimals();
  const double plotLeft = mapper.plotLeft();
  const double plotWidth = mapper.chartContentWidth();
  const double paneBottom = std::max(mapper.chartContentHeight(), 0.0);
  {
    const PainterFrame viewport = PainterFrame::viewport(mapper);
    if (viewport.range.empty()) {
      if (!drawMain) return;
      if (style.showGrid) {
        ChartGrid::paint(canvas, style.gridColor, plotLeft, plotWidth, paneBottom, viewport.scrollOffset,
                         viewport.candleWidth);
      }
      if (style.showPriceAxis) PriceAxisLabels::paint(canvas, text_, mapper.mainRect(), kNoCandleBounds, style, stable);
      return;
    }
  }

  const PainterFrame frame = PainterFrame::prepare(mapper, stable);
  const JovVisualController* visuals = mapper.visuals();
  std::optional<JovVisualRenderer> scene;
  if (drawMain && visuals && visuals->hasCanvasContent()) {
    JovVisualRenderFrame sceneFrame = JovVisualRenderFrame::of(mapper);
    sceneFrame.mainBounds = frame.mainBounds;
    sceneFrame.paneBounds = frame.paneBounds;
    sceneFrame.maxVolume = frame.largestVisibleVolume;
    sceneFrame.volumeRect = frame.volumePaneRect;
    scene.emplace(*visuals, JovVisualStyle::standard(), std::move(sceneFrame));
  }
  const auto layer = [&](JovVisualRenderLayer which) {
    if (scene) scene->paintLayer(canvas, which);
  };

  layer(JovVisualRenderLayer::background);
  if (drawMain && style.showGrid) {
    ChartGrid::paint(canvas, style.gridColor, plotLeft, plotWidth, paneBottom, frame.scrollOffset, frame.candleWidth);
  }
  layer(JovVisualRenderLayer::underlay);

  const QRectF mainRect = mapper.mainRect();
  double columnWidth = style.priceAxisWidth;
  if (drawMain && !maximized) {
    if (style.showPriceAxis) {
      columnWidth = PriceAxisLabels::paint(canvas, text_, mainRect, frame.mainBounds, style, stable);
      if (style.showCurrentPrice) {
        const std::span<const KLineEntity> candles = mapper.candles();
        const qint64 last = std::clamp<qint64>(frame.range.end - 1, 0, qint64(candles.size()) - 1);
        CurrentPriceLine::paint(canvas, text_, mainRect, frame.mainBounds, columnWidth, inputs_.currentPrice,
                                &candles[size_t(last)], style, stable);
      }
    }
    drawMainChart(canvas, frame);
    drawMainIndicators(canvas, frame);
  }
  if (drawMain) {
    drawSubPaneIndicators(canvas, frame);
    if (frame.volumePaneRect && frame.volumePaneRect->height() > 0 && frame.largestVisibleVolume) {
      ValueAxis::paintVolume(canvas, text_, *frame.volumePaneRect, *frame.volumeScale(), style);
    }
  }
  layer(JovVisualRenderLayer::overlay);
  layer(JovVisualRenderLayer::annotation);
  if (drawMain && !maximized) {
    TradeLinePainter::paint(canvas, mainRect, frame.mainBounds, activeTradeLines());
    VisiblePriceMarks::paint(canvas, text_, mainRect, frame.visible, frame.range.start, frame.mainBounds,
                             frame.mainAxisDecimals, frame.scrollOffset, frame.candleWidth, inputs_.topBarCover);
  }
  if (drawMain) {
    storeSnapshot(frame, columnWidth, dataSignature, tradeSignature);
    if (style.showTimeAxis) {
      const TimeAxisFrame axis{mapper.candleList().get(), frame.range.start, plotLeft, plotWidth,
                               height(),                  frame.scrollOffset, frame.candleWidth};
      TimeAxis::paint(canvas, text_, axis, style);
    }
  }
  if (crosshairWanted()) drawCrosshair(canvas, frame, columnWidth);
  if (drawMain && inputs_.drawingController) drawDrawings(canvas, frame);
}

namespace {

// The mapper's conversion, where pointer events land; one pointer captured,
// so the function object needs no allocation.
DrawingObject::ToScreen drawingToScreen(const ChartCoordinateMapper& mapper) {
  return [at = &mapper](double index, double price) { return at->dataToScreen(index, price); };
}

}  // namespace

void Painter::drawDrawings(QPainter& canvas, const PainterFrame&) {
  const ChartCoordinateMapper& mapper = *inputs_.mapper;
  const DrawingObject::ToScreen toPixel = drawingToScreen(mapper);
  PainterSave saved(canvas);
  canvas.setClipRect(mapper.mainRect(), Qt::IntersectClip);
  for (const DrawingController::DrawingPtr& drawing : inputs_.drawingController->objects()) {
    if (!drawing) continue;
    PainterSave perDrawing(canvas);
    // Without hover handles the drawing paints as if not hovered; a
    // selected one ends its own paint with its handles either way.
    const bool hovered = drawing->isHovered;
    if (!inputs_.drawHoverHandles) drawing->isHovered = false;
    PainterFailure::guard(u"DrawingObject.paint", [&] { drawing->paint(canvas, toPixel); });
    drawing->isHovered = hovered;
  }
}

void Painter::paintHoverHandles(QPainter& canvas, const ChartCoordinateMapper& mapper, DrawingObject& drawing) {
  PainterSave saved(canvas);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setClipRect(mapper.mainRect(), Qt::IntersectClip);
  PainterFailure::guard(u"DrawingObject.paint", [&] { drawing.paintSelection(canvas, drawingToScreen(mapper)); });
}

void Painter::drawMainChart(QPainter& canvas, const PainterFrame& frame) {
  const ChartCoordinateMapper& mapper = *inputs_.mapper;
  const JovChartStyle& style = mapper.style();
  const QRectF mainRect = mapper.mainRect();

  std::map<qint64, JovVisualBarStyle> barStyles;
  if (const JovVisualController* visuals = mapper.visuals()) {
    barStyles = visuals->buildMainBarStyleMap(mapper.candles(), frame.range.start, frame.range.end);
  }
  JovBarStyleResolver resolveBarStyle;
  // Without strategy bar colours the candles take the style's, with no call per candle.
  if (!barStyles.empty()) {
    resolveBarStyle = [&barStyles](qint64 index, const KLineEntity&) -> std::optional<JovVisualBarStyle> {
      const auto found = barStyles.find(index);
      if (found == barStyles.end()) return std::nullopt;
      return found->second;
    };
  }
  std::unique_ptr<KLineRenderer> renderer =
      inputs_.kLineRenderers ? inputs_.kLineRenderers(style.chartStyle, style, std::move(resolveBarStyle))
                             : KLineRenderer::forStyle(style.chartStyle, style, std::move(resolveBarStyle));
  if (!renderer) {
    ChartPlaceholder::paint(canvas, text_, mainRect, style.texts(), style.texts().styleNotImplemented);
    return;
  }
  const KLineFrame candles{mainRect,           frame.visible,      frame.mainBounds, frame.range.start,
                           frame.scrollOffset, frame.candleWidth};
  bool drawn = false;
  {
    // Restored before the placeholder: a renderer that threw may have left any clip or transform.
    PainterSave saved(canvas);
    canvas.setClipRect(mainRect, Qt::IntersectClip);
    drawn = PainterFailure::guard(u"Renderer.drawKLine", [&] { renderer->drawKLine(canvas, candles); });
  }
  if (!drawn) ChartPlaceholder::paint(canvas, text_, mainRect, style.texts(), style.texts().renderError);
}

void Painter::drawMainIndicators(QPainter& canvas, const PainterFrame& frame) {
  const ChartCoordinateMapper& mapper = *inputs_.mapper;
  const QRectF mainRect = mapper.mainRect();
  for (const IndicatorInstancePtr& instance : mapper.instances()) {
    if (!instance->isMain() || !instance->visible()) continue;
    IndicatorRenderer& renderer = *instance->renderer();
    PainterSave saved(canvas);
    // Every kind that computes a series needs the list before it draws, not
    // only the five the bounds rules name (EMA, WMA and VWAP cache too).
    PainterFailure::guard(u"IndicatorRenderer.draw", [&] {
      renderer.updateData(mapper.candleList());
      renderer.draw(canvas, mainRect, frame.visible, frame.mainBounds, frame.range.start, frame.candleWidth,
                    frame.scrollOffset);
    });
  }
}

void Painter::drawSubPaneIndicators(QPainter& canvas, const PainterFrame& frame) {
  const ChartCoordinateMapper& mapper = *inputs_.mapper;
  const JovChartStyle& style = mapper.style();
  const std::vector<ChartPaneLayout>& panes = mapper.panes();
  for (size_t j = 0; j < panes.size() && j < frame.paneBounds.size(); ++j) {
    const ChartPaneLayout& pane = panes[j];
    // Panes beyond the indicators belong to the strategy layers.
    if (!pane.instance || !frame.paneBounds[j]) continue;
    IndicatorRenderer& renderer = *pane.instance->renderer();
    const JovPriceBounds& bounds = *frame.paneBounds[j];
    {
      PainterSave saved(canvas);
      canvas.setClipRect(pane.rect, Qt::IntersectClip);
      PainterFailure::guard(u"IndicatorRenderer.draw", [&] {
        renderer.draw(canvas, pane.rect, frame.visible, bounds, frame.range.start, frame.candleWidth,
                      frame.scrollOffset);
      });
    }
    switch (indicatorAxisOf(renderer)) {
      case IndicatorAxis::none:
        break;
      case IndicatorAxis::mainDecimals:
        ValueAxis::paintIndicator(canvas, text_, pane.rect, bounds, frame.mainAxisDecimals, style);
        break;
      case IndicatorAxis::twoDecimals:
        ValueAxis::paintIndicator(canvas, text_, pane.rect, bounds, 2, style);
        break;
      case IndicatorAxis::derivedDecimals:
        ValueAxis::paintIndicator(canvas, text_, pane.rect, bounds, std::nullopt, style);
        break;
    }
  }
}

void Painter::drawCrosshair(QPainter& canvas, const PainterFrame& frame, double columnWidth) {
  const JovChartController& controller = *inputs_.controller;
  CrosshairFrame crosshair;
  crosshair.index = *controller.crosshairIndex();
  crosshair.position = controller.crosshairPosition().value_or(QPointF());
  crosshair.mainBounds = frame.mainBounds;
  crosshair.mainAxisDecimals = frame.mainAxisDecimals;
  crosshair.columnWidth = columnWidth;
  crosshair.paneBounds = frame.paneBounds;
  crosshair.volumePane = frame.volumePaneRect;
  crosshair.volumeScale = frame.volumeScale();
  crosshair.currentPrice = inputs_.currentPrice;
  crosshair.drawLines = inputs_.drawCrosshairLines;
  CrosshairPainter::paint(canvas, text_, *inputs_.mapper, crosshair, stableAxisDecimals());
}

void Painter::drawCrosshairFromSnapshot(QPainter& canvas, const detail::CrosshairSnapshot& snapshot) {
  PainterFrame frame = PainterFrame::viewport(*inputs_.mapper);
  frame.mainBounds = snapshot.mainBounds;
  frame.mainAxisDecimals = snapshot.mainAxisDecimals;
  frame.paneBounds = snapshot.paneBounds;
  frame.volumePaneRect = snapshot.volumePaneRect;
  frame.largestVisibleVolume = snapshot.largestVisibleVolume;
  if (const std::optional<int> volume = inputs_.mapper->volumePaneIndex()) frame.volumePane = size_t(*volume);
  drawCrosshair(canvas, frame, snapshot.priceLabelColumnWidth);
}

void Painter::storeSnapshot(const PainterFrame& frame, double columnWidth, size_t dataSignature,
                            size_t tradeSignature) {
  const ChartCoordinateMapper& mapper = *inputs_.mapper;
  auto snapshot = std::make_shared<detail::CrosshairSnapshot>();
  snapshot->dataSignature = dataSignature;
  snapshot->tradeLineSignature = tradeSignature;
  snapshot->scrollOffset = frame.scrollOffset;
  snapshot->candleWidth = frame.candleWidth;
  snapshot->mainRect = mapper.mainRect();
  snapshot->paneRects = mapper.paneRects();
  snapshot->paneBounds = frame.paneBounds;
  snapshot->mainBounds = frame.mainBounds;
  snapshot->mainAxisDecimals = frame.mainAxisDecimals;
  snapshot->priceLabelColumnWidth = columnWidth;
  snapshot->volumePaneRect = frame.volumePaneRect;
  snapshot->largestVisibleVolume = frame.largestVisibleVolume;
  inputs_.controller->setCrosshairSnapshot(std::move(snapshot));
}

}  // namespace kw
