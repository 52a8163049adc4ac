#include "jov_view_chart/visuals/jov_visual_renderer.h"

#include "jov_view_chart/visuals/jov_visual_clip.h"
#include "jov_view_chart/visuals/jov_visual_fill_raster.h"
#include "jov_view_chart/visuals/jov_visual_line_raster.h"
#include "jov_view_chart/visuals/jov_visual_paint_guard.h"
#include "jov_view_chart/visuals/jov_visual_stroke.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

using Kind = JovVisualPaneKind;

bool finiteBounds(const JovPriceBounds& b) { return std::isfinite(b.max) && std::isfinite(b.min); }

std::optional<JovPriceBounds> finiteOnly(std::optional<JovPriceBounds> b) {
  if (b && !finiteBounds(*b)) return std::nullopt;
  return b;
}

// Fills drawn straight into the frame's pixels where the painter allows
// it, else by Qt (the polygon by the odd-even rule, as drawPolygon fills).
void fillPolygon(QPainter& canvas, JovVisualFillRaster& raster, const QPolygonF& polygon, const QColor& color) {
  if (raster.fillPolygon(std::span<const QPointF>(polygon.constData(), size_t(polygon.size())), color)) return;
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(color);
  canvas.drawPolygon(polygon);
}

void fillRect(QPainter& canvas, JovVisualFillRaster& raster, const QRectF& rect, const QColor& color) {
  if (!raster.fillRect(rect, color)) canvas.fillRect(rect, color);
}

}  // namespace

JovVisualRenderer::JovVisualRenderer(const JovVisualController& controller, const JovVisualStyle& style,
                                     JovVisualRenderFrame frame)
    : controller_(controller), style_(style), frame_(std::move(frame)) {
  // Candles are read by index below, so the range stays inside the list.
  const qint64 count = qint64(frame_.candles.size());
  frame_.startIndex = std::clamp<qint64>(frame_.startIndex, 0, count);
  frame_.endIndex = std::clamp<qint64>(frame_.endIndex, frame_.startIndex, count);
}

QColor JovVisualRenderer::withAlpha(quint32 argb, double alpha) {
  QColor color = QColor::fromRgba(argb);
  color.setAlpha(int(std::lround(255.0 * std::clamp(alpha, 0.0, 1.0))));
  return color;
}

void JovVisualRenderer::paintLayer(QPainter& canvas, JovVisualRenderLayer layer) {
  // The painter's state may have changed since the last layer.
  captionPixels_.reset();
  if (!canvas.isActive()) return;
  if (!std::isfinite(frame_.scrollOffset) || !std::isfinite(frame_.candleWidth) || !std::isfinite(frame_.plotLeft)) {
    return;
  }
  for (const JovVisualNodePtr& node : controller_.sortedVisibleNodes(layer)) {
    if (node->isTable() || node->as<JovVisualBarColorNode>()) continue;
    // A marker node with no item on a visible candle paints nothing, so it
    // is passed over without a painter state of its own: a playback scene
    // holds a node for each order's markers, most of them off screen.
    if (const auto* shapes = node->as<JovVisualTextShapeNode>();
        shapes &&
        controller_.visibleIndexedItems(shapes->items, frame_.candles, frame_.startIndex, frame_.endIndex).isEmpty()) {
      continue;
    }
    JovVisualPaintGuard::run(canvas, QStringLiteral("JovVisualRenderer.paintNode"), QStringLiteral("node"), node->id(),
                             [&] { paintNode(canvas, *node); });
  }
}

void JovVisualRenderer::paintNode(QPainter& canvas, const JovVisualNode& node) {
  std::optional<QRectF> rect = resolveRect(node.pane());
  if (!rect || !(rect->width() > 0.0) || !(rect->height() > 0.0)) return;
  const auto* background = node.as<JovVisualBackgroundNode>();
  // Main-pane backgrounds reach up to the top of the canvas.
  if (background && node.pane().kind == Kind::main && rect->top() > 0.0) rect->setTop(0.0);
  canvas.setClipRect(*rect, Qt::IntersectClip);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  if (background) return paintBackground(canvas, *rect, *background);
  if (const auto* plot = node.as<JovVisualPlotNode>()) return paintPlot(canvas, *rect, node, *plot);
  if (const auto* fill = node.as<JovVisualFillNode>()) return paintFill(canvas, *rect, node, *fill);
  if (const auto* lines = node.as<JovVisualLineNode>()) return paintLines(canvas, *rect, node, *lines);
  if (const auto* levels = node.as<JovVisualLevelNode>()) return paintLevels(canvas, *rect, node, *levels);
  if (const auto* boxes = node.as<JovVisualBoxNode>()) return paintBoxes(canvas, *rect, node, *boxes);
  if (const auto* shapes = node.as<JovVisualTextShapeNode>()) return paintTextShapes(canvas, *rect, node, *shapes);
}

std::optional<QRectF> JovVisualRenderer::resolveRect(const JovVisualPaneTarget& pane) const {
  switch (pane.kind) {
    case Kind::chart:
      return QRectF(frame_.plotLeft, 0.0, frame_.contentWidth, frame_.contentHeight);
    case Kind::main:
      return frame_.mainRect;
    case Kind::volume:
      return frame_.volumeRect;
    case Kind::indicator:
      if (pane.index && *pane.index >= 0 && size_t(*pane.index) < frame_.paneRects.size()) {
        return frame_.paneRects[size_t(*pane.index)];
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<JovPriceBounds> JovVisualRenderer::resolveBounds(const JovVisualPaneTarget& pane) const {
  switch (pane.kind) {
    case Kind::chart:
      return std::nullopt;
    case Kind::main:
      return finiteOnly(frame_.mainBounds);
    case Kind::volume:
      if (frame_.maxVolume && std::isfinite(*frame_.maxVolume) && *frame_.maxVolume > 0.0) {
        return JovPriceBounds{*frame_.maxVolume / kVolumeBarShare, 0.0};
      }
      return std::nullopt;
    case Kind::indicator:
      if (pane.index && *pane.index >= 0 && size_t(*pane.index) < frame_.paneBounds.size() &&
          frame_.paneBounds[size_t(*pane.index)]) {
        return finiteOnly(frame_.paneBounds[size_t(*pane.index)]);
      }
      return finiteOnly(
          controller_.boundsForVisibleRange(frame_.candles, frame_.startIndex, frame_.endIndex, pane));
  }
  return std::nullopt;
}

std::optional<JovPriceBounds> JovVisualRenderer::resolveEffectiveBounds(const JovVisualPaneTarget& pane,
                                                                        bool wantsAuxiliary) const {
  const std::optional<JovPriceBounds> own = resolveBounds(pane);
  if (!wantsAuxiliary || pane.kind != Kind::main) return own;
  const std::optional<JovPriceBounds> auxiliary = auxiliaryBounds(pane);
  if (!auxiliary) return own;
  if (!own) return auxiliary;
  const bool overlap = std::max(own->min, auxiliary->min) <= std::min(own->max, auxiliary->max);
  return overlap ? own : auxiliary;
}

std::optional<JovPriceBounds> JovVisualRenderer::auxiliaryBounds(const JovVisualPaneTarget& pane) const {
  for (const auto& [known, bounds] : auxiliary_) {
    if (known == pane) return bounds;
  }
  std::optional<JovPriceBounds> bounds =
      finiteOnly(controller_.auxiliaryBoundsForPane(frame_.candles, frame_.startIndex, frame_.endIndex, pane));
  auxiliary_.emplace_back(pane, bounds);
  return bounds;
}

double JovVisualRenderer::indexCenterX(double index) const {
  return frame_.plotLeft + (index - frame_.scrollOffset + 0.5) * frame_.candleWidth;
}

double JovVisualRenderer::slotLeftX(double index) const {
  return frame_.plotLeft + (index - frame_.scrollOffset) * frame_.candleWidth;
}

double JovVisualRenderer::slotRightX(double index) const {
  return frame_.plotLeft + (index - frame_.scrollOffset + 1.0) * frame_.candleWidth;
}

double JovVisualRenderer::valueToY(double value, const JovPriceBounds& bounds, const QRectF& rect) {
  double span = bounds.max - bounds.min;
  if (std::abs(span) < 1e-9) span = 1e-9;
  return rect.top() + (bounds.max - value) / span * (rect.bottom() - rect.top());
}

std::optional<std::pair<qint64, qint64>> JovVisualRenderer::visibleSpan(const JovVisualAnchor& from,
                                                                        const JovVisualAnchor& to) const {
  const std::optional<qint64> a = from.resolveIndex(frame_.candles);
  const std::optional<qint64> b = to.resolveIndex(frame_.candles);
  if (!a || !b || !JovVisualController::spanIntersects(*a, *b, frame_.startIndex, frame_.endIndex)) {
    return std::nullopt;
  }
  return std::pair{*a, *b};
}

// --- plots -------------------------------------------------------------------

namespace {

// The pane grown so that what is cut at its edge (caps, joins, marks of
// the width) lies outside what shows.
QRectF cutArea(const QRectF& rect, double width) { return JovVisualStroke::cutArea(rect, width); }

template <class T>
void keepLast(std::vector<T>& points, const std::optional<int>& showLast) {
  if (showLast && *showLast > 0 && size_t(*showLast) < points.size()) {
    points.erase(points.begin(), points.end() - *showLast);
  }
}

}  // namespace

void JovVisualRenderer::paintPlot(QPainter& canvas, const QRectF& rect, const JovVisualNode& node,
                                  const JovVisualPlotNode& plot) {
  const std::optional<JovPriceBounds> bounds = resolveBounds(node.pane());
  if (!bounds) return;
  std::vector<PlotPoint> points;
  const auto slice = controller_.visibleIndexedItems(plot.points, frame_.candles, frame_.startIndex, frame_.endIndex);
  points.reserve(size_t(slice.size()));
  for (const auto& it : slice.window()) {
    const double y = valueToY(it.item->value, *bounds, rect);
    if (!std::isfinite(y)) continue;
    points.push_back({it.item->color.value_or(plot.color), it.index, indexCenterX(double(it.index)), y});
  }
  if (points.empty()) return;
  keepLast(points, plot.showLast);

  const QColor nodeColor = QColor::fromRgba(plot.color);
  const QRectF area = cutArea(rect, plot.lineWidth);
  const auto baseY = [&] {
    const double y = valueToY(plot.histBase, *bounds, rect);
    return std::isfinite(y) ? std::clamp(y, area.top(), area.bottom()) : rect.bottom();
  };
  switch (plot.style) {
    case JovVisualPlotStyle::line:
      drawLinePlot(canvas, points, false, false, plot.lineWidth);
      break;
    case JovVisualPlotStyle::lineBreak:
      drawLinePlot(canvas, points, true, false, plot.lineWidth);
      break;
    case JovVisualPlotStyle::stepLine:
      drawLinePlot(canvas, points, false, true, plot.lineWidth);
      break;
    case JovVisualPlotStyle::area: {
      if (points.size() < 2) break;
      const double base = baseY();
      std::vector<QPointF> line;
      line.reserve(points.size());
      for (const PlotPoint& p : points) line.emplace_back(p.x, p.y);
      QPolygonF polygon;
      polygon.reserve(qsizetype(points.size()) + 2);
      polygon << QPointF(points.front().x, base);
      for (const QPointF& p : line) polygon << p;
      polygon << QPointF(points.back().x, base);
      JovVisualFillRaster raster(canvas);
      fillPolygon(canvas, raster, JovVisualClip::polygon(polygon, area), withAlpha(plot.color, 0.18));
      canvas.strokePath(JovVisualClip::polyline(line, area),
                        QPen(nodeColor, plot.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
      break;
    }
    case JovVisualPlotStyle::histogram:
    case JovVisualPlotStyle::columns: {
      const double share = plot.style == JovVisualPlotStyle::histogram ? 0.58 : 0.8;
      const double h = frame_.candleWidth * share * 0.5;
      const double base = baseY();
      for (const PlotPoint& p : points) {
        const double y = std::clamp(p.y, area.top(), area.bottom());
        canvas.fillRect(QRectF(QPointF(p.x - h, std::min(y, base)), QPointF(p.x + h, std::max(y, base))),
                        QColor::fromRgba(p.color));
      }
      break;
    }
    case JovVisualPlotStyle::circles: {
      const double r = std::max(1.5 * plot.lineWidth, 2.0);
      canvas.setPen(Qt::NoPen);
      const QRectF reach = area.adjusted(-r, -r, r, r);
      for (const PlotPoint& p : points) {
        if (!reach.contains(p.x, p.y)) continue;
        canvas.setBrush(QColor::fromRgba(p.color));
        canvas.drawEllipse(QPointF(p.x, p.y), r, r);
      }
      break;
    }
    case JovVisualPlotStyle::cross: {
      const double r = std::max(2.0 * plot.lineWidth, 2.5);
      const QRectF reach = area.adjusted(-r, -r, r, r);
      for (const PlotPoint& p : points) {
        if (!reach.contains(p.x, p.y)) continue;
        canvas.setPen(QPen(QColor::fromRgba(p.color), std::max(plot.lineWidth, 1.0), Qt::SolidLine, Qt::RoundCap));
        canvas.drawLine(QPointF(p.x - r, p.y - r), QPointF(p.x + r, p.y + r));
        canvas.drawLine(QPointF(p.x - r, p.y + r), QPointF(p.x + r, p.y - r));
      }
      break;
    }
  }
  if (plot.trackPrice) {
    const PlotPoint& last = points.back();
    JovVisualStroke::strokeLine(canvas, QPointF(rect.left(), last.y), QPointF(rect.right(), last.y),
                                withAlpha(last.color, 0.72), JovVisualStrokeStyle::dashed,
                                std::max(plot.lineWidth, 1.0), rect);
  }
}

void JovVisualRenderer::drawLinePlot(QPainter& canvas, const std::vector<PlotPoint>& points, bool breakAtGaps,
                                     bool stepped, double width) {
  const QRectF area = cutArea(canvas.clipBoundingRect(), width);
  if (points.size() == 1) {
    const double r = std::max(1.35 * width, 1.8);
    if (!area.adjusted(-r, -r, r, r).contains(points.front().x, points.front().y)) return;
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(points.front().color));
    canvas.drawEllipse(QPointF(points.front().x, points.front().y), r, r);
    return;
  }
  // Each segment takes the colour of the point it ends at; a new colour
  // starts a new path at the previous point so that the runs join.
  std::vector<QPointF> path;
  bool open = false;  // a path is being gathered, in pathColor
  quint32 pathColor = 0;
  // Drawn straight into the frame's pixels where the painter allows it,
  // else by Qt with the same round caps and joins.
  JovVisualLineRaster& raster = JovVisualLineRaster::shared();
  raster.reset(canvas, width);
  const auto flush = [&] {
    if (!open) return;
    if (raster.ready()) {
      raster.stroke(path, QColor::fromRgba(pathColor));
    } else {
      JovVisualStroke::strokePolyline(
          canvas, path, area, QPen(QColor::fromRgba(pathColor), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    path.clear();
    open = false;
  };
  for (size_t i = 1; i < points.size(); ++i) {
    const PlotPoint& prev = points[i - 1];
    const PlotPoint& cur = points[i];
    if (breakAtGaps && cur.index - prev.index > 1) {
      flush();
      continue;
    }
    if (!open || cur.color != pathColor) {
      flush();
      path.emplace_back(prev.x, prev.y);
      open = true;
      pathColor = cur.color;
    }
    if (stepped) path.emplace_back(cur.x, prev.y);
    path.emplace_back(cur.x, cur.y);
  }
  flush();
}

// --- fills -------------------------------------------------------------------

void JovVisualRenderer::paintFill(QPainter& canvas, const QRectF& rect, const JovVisualNode& node,
                                  const JovVisualFillNode& fill) {
  const std::optional<JovPriceBounds> bounds = resolveEffectiveBounds(node.pane(), !fill.affectsBounds);
  if (!bounds) return;
  struct FillPoint {
    qint64 index;
    double x;
    double upperY;
    double lowerY;
  };
  std::vector<FillPoint> points;
  const auto slice = controller_.visibleIndexedItems(fill.points, frame_.candles, frame_.startIndex, frame_.endIndex);
  points.reserve(size_t(slice.size()));
  for (const auto& it : slice.window()) {
    const double upper = valueToY(it.item->upper, *bounds, rect);
    const double lower = valueToY(it.item->lower, *bounds, rect);
    if (!std::isfinite(upper) || !std::isfinite(lower)) continue;
    points.push_back({it.index, indexCenterX(double(it.index)), upper, lower});
  }
  if (points.empty()) return;
  const QColor color = QColor::fromRgba(fill.color);
  JovVisualFillRaster raster(canvas);
  if (fill.fullWidth) {
    const FillPoint& last = points.back();
    const QRectF band(QPointF(rect.left(), std::min(last.upperY, last.lowerY)),
                      QPointF(rect.right(), std::max(last.upperY, last.lowerY)));
    fillRect(canvas, raster, band.intersected(rect), color);
    return;
  }
  keepLast(points, fill.showLast);
  const auto drawSegment = [&](size_t from, size_t to) {
    if (to - from < 2) return;
    QPolygonF polygon;
    polygon.reserve(qsizetype(to - from) * 2);
    for (size_t i = from; i < to; ++i) polygon << QPointF(points[i].x, points[i].upperY);
    for (size_t i = to; i-- > from;) polygon << QPointF(points[i].x, points[i].lowerY);
    fillPolygon(canvas, raster, JovVisualClip::polygon(polygon, cutArea(rect, 0.0)), color);
  };
  if (fill.fillGaps) return drawSegment(0, points.size());
  size_t runStart = 0;
  for (size_t i = 1; i <= points.size(); ++i) {
    if (i == points.size() || points[i].index - points[i - 1].index > 1) {
      drawSegment(runStart, i);
      runStart = i;
    }
  }
}

// --- lines and levels --------------------------------------------------------

void JovVisualRenderer::paintLines(QPainter& canvas, const QRectF& rect, const JovVisualNode& node,
                                   const JovVisualLineNode& lines) {
  const std::optional<JovPriceBounds> bounds = resolveEffectiveBounds(node.pane(), !lines.affectsBounds);
  if (!bounds) return;
  for (const JovVisualLineSegment& segment : lines.lines) {
    const auto span = visibleSpan(segment.start, segment.end);
    if (!span) continue;
    // Not extended beyond the anchors; the stroke is cut to the pane.
    JovVisualStroke::strokeLine(
        canvas, QPointF(indexCenterX(double(span->first)), valueToY(segment.startValue, *bounds, rect)),
        QPointF(indexCenterX(double(span->second)), valueToY(segment.endValue, *bounds, rect)),
        QColor::fromRgba(segment.color), segment.strokeStyle, segment.lineWidth, rect);
  }
}

void JovVisualRenderer::paintLevels(QPainter& canvas, const QRectF& rect, const JovVisualNode& node,
                                    const JovVisualLevelNode& levels) {
  const bool wantsAuxiliary = std::any_of(levels.levels.begin(), levels.levels.end(),
                                          [](const JovVisualLevelLine& l) { return !l.affectsBounds; });
  const std::optional<JovPriceBounds> bounds = resolveEffectiveBounds(node.pane(), wantsAuxiliary);
  if (!bounds) return;
  for (const JovVisualLevelLine& level : levels.levels) {
    const double y = valueToY(level.value, *bounds, rect);
    if (!std::isfinite(y)) continue;
    double left = rect.left();
    double right = rect.right();
    double labelLeft = rect.right() - 4.0;
    if (!level.fullWidth) {
      const std::optional<qint64> a = level.start ? level.start->resolveIndex(frame_.candles) : std::nullopt;
      const std::optional<qint64> b = level.end ? level.end->resolveIndex(frame_.candles) : std::nullopt;
      const qint64 from = a.value_or(frame_.startIndex);
      const qint64 to = b.value_or(frame_.endIndex - 1);
      if (!JovVisualController::spanIntersects(from, to, frame_.startIndex, frame_.endIndex)) continue;
      left = slotLeftX(double(std::min(from, to)));
      right = slotRightX(double(std::max(from, to)));
      labelLeft = std::min(right + 4.0, rect.right() - 4.0);
    }
    const QColor color = QColor::fromRgba(level.color);
    JovVisualStroke::strokeLine(canvas, QPointF(left, y), QPointF(right, y), color, level.strokeStyle,
                                level.lineWidth, rect);
    if (level.label && !level.label->isEmpty()) {
      paintLabel(canvas, QPointF(labelLeft, y - 6.0), withAlpha(level.color, 0.18), color, *level.label,
                 rect.right() - 4.0);
    }
  }
}

void JovVisualRenderer::paintLabel(QPainter& canvas, QPointF topLeft, const QColor& background,
                                   const QColor& textColor, const QString& text, double maxRight) {
  const JovVisualTextStyle& look = style_.labelTextStyle;
  const QSizeF size = text_.measure(text, look.fontSize, look.fontWeight);
  const double boxWidth = size.width() + 8.0;
  // The pane clips what passes its right edge, so the label moves in.
  const double x = std::min(topLeft.x(), maxRight - boxWidth);
  const double y = topLeft.y();
  const QRectF box(x, y - 2.0, boxWidth, size.height() + 4.0);
  if (!box.intersects(canvas.clipBoundingRect())) return;
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(background);
  canvas.drawRoundedRect(box, 6.0, 6.0);
  text_.paint(canvas, QPointF(x + 4.0, y), text, textColor, look.fontSize, look.fontWeight);
}

// --- boxes and backgrounds ---------------------------------------------------

void JovVisualRenderer::paintBoxes(QPainter& canvas, const QRectF& rect, const JovVisualNode& node,
                                   const JovVisualBoxNode& boxes) {
  const std::optional<JovPriceBounds> bounds = resolveEffectiveBounds(node.pane(), !boxes.affectsBounds);
  if (!bounds) return;
  const JovVisualTextStyle& look = style_.labelTextStyle;
  JovVisualFillRaster raster(canvas);
  for (const JovVisualBoxItem& box : boxes.boxes) {
    const auto span = visibleSpan(box.left, box.right);
    if (!span) continue;
    const double top = valueToY(std::max(box.top, box.bottom), *bounds, rect);
    const double bottom = valueToY(std::min(box.top, box.bottom), *bounds, rect);
    if (!std::isfinite(top) || !std::isfinite(bottom)) continue;
    const QRectF area(QPointF(slotLeftX(double(std::min(span->first, span->second))), top),
                      QPointF(slotRightX(double(std::max(span->first, span->second))), bottom));
    if (box.fillColor) {
      const QRectF shown = area.intersected(rect);
      if (!shown.isEmpty()) fillRect(canvas, raster, shown, QColor::fromRgba(*box.fillColor));
    }
    JovVisualStroke::strokeRect(canvas, area, QColor::fromRgba(box.borderColor), box.strokeStyle, box.borderWidth,
                                rect);
    if (box.text && !box.text->isEmpty()) {
      const QSizeF size = text_.measure(*box.text, look.fontSize, look.fontWeight);
      const QPointF topLeft(area.center().x() - size.width() / 2.0, area.center().y() - size.height() / 2.0);
      if (!QRectF(topLeft, size).intersects(rect)) continue;
      text_.paint(canvas, topLeft, *box.text, QColor::fromRgba(box.textColor.value_or(box.borderColor)),
                  look.fontSize, look.fontWeight);
    }
  }
}

void JovVisualRenderer::paintBackground(QPainter& canvas, const QRectF& rect,
                                        const JovVisualBackgroundNode& background) {
  JovVisualFillRaster raster(canvas);
  for (const JovVisualBackgroundSpan& span : background.spans) {
    QRectF area = rect;
    if (!span.fillPane) {
      const auto candles = visibleSpan(span.start, span.end);
      if (!candles) continue;
      area = QRectF(QPointF(slotLeftX(double(std::min(candles->first, candles->second))), rect.top()),
                    QPointF(slotRightX(double(std::max(candles->first, candles->second))), rect.bottom()))
                 .intersected(rect);
      if (area.isEmpty()) continue;
    }
    fillRect(canvas, raster, area, QColor::fromRgba(span.color));
  }
}

}  // namespace kw
