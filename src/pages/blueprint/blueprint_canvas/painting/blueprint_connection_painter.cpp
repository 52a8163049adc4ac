#include "pages/blueprint/blueprint_canvas/painting/blueprint_connection_painter.h"

#include "kit/style/kit_palette.h"
#include "kit/widgets/kit_color_mix.h"

#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kw {

namespace {

constexpr QRgb kCompileErrorRed = kitDarkRgb(KitColorRole::signalBad);
constexpr double kDashSpeed = 42;  // world units per second, start to end
const QString kPreviewCurveKey = QStringLiteral("__pending_curve__");

bool touches(const CanvasConnectionLine& line, const QSet<QString>& ids) {
  return !ids.isEmpty() && (ids.contains(line.fromNodeId) || ids.contains(line.toNodeId));
}

// The device's size in its own units: a widget counts them so, an image or
// a pixmap in device pixels.
QSize logicalSize(const QPaintDevice& device) {
  const QSize pixels(device.width(), device.height());
  if (device.devType() != QInternal::Image && device.devType() != QInternal::Pixmap) return pixels;
  return (QSizeF(pixels) / device.devicePixelRatioF()).toSize();
}

}  // namespace

CanvasLinePen resolveConnectionLinePen(const CanvasConnectionLine& line, bool compileErrorPulseOn) {
  const QColor red = QColor::fromRgba(kCompileErrorRed);
  if (line.isCompileError && compileErrorPulseOn) return {kitColorWithOpacity(red, 0.98), line.highlighted ? 3.0 : 2.4};
  if (line.isCompileError) return {kitColorWithOpacity(red, 0.18), 1.8};
  if (line.dimmed) return {kitColorWithOpacity(line.color, 0.22), 1.4};
  if (line.highlighted) return {kitColorWithOpacity(line.color, 0.95), 2.2};
  return {kitColorWithOpacity(line.color, 0.72), 1.4};
}

// The curves of the last frame by line id, kept while the line's ends stay.
struct BlueprintConnectionPainter::Cache {
  struct Entry {
    QPointF start;
    QPointF end;
    QPainterPath path;
  };
  QHash<QString, Entry> curves;
  int used = 0;
  int stillUsed = 0;  // the curves the still pass used (all of the layer's)

  // The static wires and the preview as last drawn, in device pixels.
  struct StaticLayer {
    QImage image;
    QSize deviceSize;
    qreal dpr = 1;
    QTransform transform;  // the world transform it was drawn at
    bool pulseOn = false;
    std::vector<CanvasConnectionLine> lines;
  };
  // The layer reaches this far past the view on every side, so that a pan
  // moves it rather than drawing it anew.
  static constexpr double kLayerMargin = 384;
  StaticLayer layer;

  const QPainterPath& curve(const QString& key, QPointF start, QPointF end) {
    ++used;
    auto it = curves.find(key);
    if (it == curves.end() || it->start != start || it->end != end) {
      it = curves.insert(key, Entry{start, end, buildBlueprintConnectionPath(start, end)});
    }
    return it->path;
  }
  // Lines that left the frame give their curves back.
  void prune(const BlueprintCanvasFrame& frame) {
    if (curves.size() <= 2 * used + 16) return;
    QSet<QString> live{kPreviewCurveKey};
    for (const auto* set : {&frame.lineSets.staticLines, &frame.lineSets.draggingLines, &frame.lineSets.animatedLines}) {
      for (const auto& line : *set) live.insert(line.id);
    }
    for (auto it = curves.begin(); it != curves.end();) {
      it = live.contains(it.key()) ? std::next(it) : curves.erase(it);
    }
  }
};

BlueprintConnectionPainter::BlueprintConnectionPainter() : cache_(std::make_unique<Cache>()) {}
BlueprintConnectionPainter::~BlueprintConnectionPainter() = default;

bool BlueprintConnectionPainter::stillLinesStand(const BlueprintCanvasFrame& frame, QPointF dragOffset,
                                                 const QSet<QString>& dragIds) {
  if (dragOffset.isNull()) return true;
  for (const auto& line : frame.lineSets.staticLines) {
    if (touches(line, dragIds)) return false;
  }
  return !frame.previewLine || !touches(*frame.previewLine, dragIds);
}

void BlueprintConnectionPainter::paint(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset,
                                       const QSet<QString>& dragIds, double elapsedSeconds) {
  paintStill(painter, frame, dragOffset, dragIds);
  paintMoving(painter, frame, dragOffset, dragIds, elapsedSeconds);
}

void BlueprintConnectionPainter::drawLine(QPainter& painter, const CanvasConnectionLine& line, const QString& key,
                                          const CanvasLinePen& pen, bool dashed, double phase, QPointF dragOffset,
                                          const QSet<QString>& dragIds) {
  // The pen of drawConnectionCurve, set here with no save and restore per
  // curve (the passes clear the brush once).
  const auto stroke = [&](const QPainterPath& path) {
    if (path.isEmpty()) return;
    painter.setPen(connectionCurvePen(QPen(pen.color, pen.width), dashed, phase));
    painter.drawPath(path);
  };
  if (!dragOffset.isNull() && touches(line, dragIds)) {
    const QPointF start = dragIds.contains(line.fromNodeId) ? line.start + dragOffset : line.start;
    const QPointF end = dragIds.contains(line.toNodeId) ? line.end + dragOffset : line.end;
    stroke(buildBlueprintConnectionPath(start, end));
    return;
  }
  stroke(cache_->curve(key, line.start, line.end));
}

void BlueprintConnectionPainter::paintStill(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset,
                                            const QSet<QString>& dragIds) {
  auto drawStatic = [&](QPainter& target) {
    for (const auto& line : frame.lineSets.staticLines) {
      drawLine(target, line, line.id, resolveConnectionLinePen(line, frame.compileErrorPulseOn), line.dashed, 0,
               dragOffset, dragIds);
    }
  };
  cache_->used = 0;
  painter.save();
  // The static wires stand still during a drag and between dash ticks: they
  // are drawn once into a layer and the layer is reused while nothing of
  // theirs moves.
  QPaintDevice* device = painter.device();
  const QSize size = device ? logicalSize(*device) : QSize();
  const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
  if (!stillLinesStand(frame, dragOffset, dragIds) || size.isEmpty() || !raster) {
    cache_->layer = {};
    painter.setBrush(Qt::NoBrush);
    drawStatic(painter);
  } else {
    Cache::StaticLayer& layer = cache_->layer;
    const qreal dpr = device->devicePixelRatioF();
    const QTransform transform = painter.worldTransform();
    const double margin = Cache::kLayerMargin;
    // A pan changes only the translation: within the margin the layer moves.
    const QPointF shift = transform.map(QPointF()) - layer.transform.map(QPointF());
    const bool sameScale = transform.m11() == layer.transform.m11() && transform.m22() == layer.transform.m22() &&
                           transform.m12() == layer.transform.m12() && transform.m21() == layer.transform.m21();
    if (layer.image.isNull() || layer.deviceSize != size || layer.dpr != dpr || !sameScale ||
        std::abs(shift.x()) > margin || std::abs(shift.y()) > margin || layer.pulseOn != frame.compileErrorPulseOn ||
        layer.lines != frame.lineSets.staticLines) {
      layer.image = QImage((QSizeF(size) + QSizeF(2 * margin, 2 * margin)).toSize() * dpr,
                           QImage::Format_ARGB32_Premultiplied);
      layer.image.setDevicePixelRatio(dpr);
      layer.image.fill(Qt::transparent);
      QPainter target(&layer.image);
      target.setRenderHints(painter.renderHints());
      target.setBrush(Qt::NoBrush);
      target.setTransform(transform * QTransform::fromTranslate(margin, margin));
      drawStatic(target);
      layer.deviceSize = size;
      layer.dpr = dpr;
      layer.transform = transform;
      layer.pulseOn = frame.compileErrorPulseOn;
      layer.lines = frame.lineSets.staticLines;
    } else {
      cache_->used += static_cast<int>(layer.lines.size());
    }
    const QPointF at = QPointF(-margin, -margin) + transform.map(QPointF()) - layer.transform.map(QPointF());
    painter.resetTransform();
    painter.drawImage(QPointF(std::round(at.x() * dpr), std::round(at.y() * dpr)) / dpr, layer.image);
  }
  painter.restore();
  cache_->stillUsed = cache_->used;
}

void BlueprintConnectionPainter::paintMoving(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset,
                                             const QSet<QString>& dragIds, double elapsedSeconds) {
  cache_->used = cache_->stillUsed;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  // The preview follows the pointer: it is drawn over the still layer, never into it.
  if (frame.previewLine) {
    drawLine(painter, *frame.previewLine, kPreviewCurveKey, {kitColorWithOpacity(frame.previewLine->color, 0.9), 1.8},
             false, 0, dragOffset, dragIds);
  }
  auto drawSet = [&](const std::vector<CanvasConnectionLine>& lines, double phase) {
    for (const auto& line : lines) {
      drawLine(painter, line, line.id, resolveConnectionLinePen(line, frame.compileErrorPulseOn), line.dashed,
               line.animated ? phase : 0, dragOffset, dragIds);
    }
  };
  drawSet(frame.lineSets.draggingLines, 0);
  drawSet(frame.lineSets.animatedLines, -elapsedSeconds * kDashSpeed);
  painter.restore();
  cache_->prune(frame);
}

}  // namespace kw
