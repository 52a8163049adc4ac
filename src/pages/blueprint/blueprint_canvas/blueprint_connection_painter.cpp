#include "pages/blueprint/blueprint_canvas/blueprint_connection_painter.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace kw {

namespace {

constexpr QRgb kCompileErrorRed = 0xFFED201D;
constexpr double kDashSpeed = 42;  // world units per second, start to end
const QString kPreviewCurveKey = QStringLiteral("__pending_curve__");

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

bool touches(const CanvasConnectionLine& line, const QSet<QString>& ids) {
  return !ids.isEmpty() && (ids.contains(line.fromNodeId) || ids.contains(line.toNodeId));
}

}  // namespace

CanvasLinePen resolveConnectionLinePen(const CanvasConnectionLine& line, bool compileErrorPulseOn) {
  const QColor red = QColor::fromRgba(kCompileErrorRed);
  if (line.isCompileError && compileErrorPulseOn) return {withOpacity(red, 0.98), line.highlighted ? 3.0 : 2.4};
  if (line.isCompileError) return {withOpacity(red, 0.18), 1.8};
  if (line.dimmed) return {withOpacity(line.color, 0.22), 1.4};
  if (line.highlighted) return {withOpacity(line.color, 0.95), 2.2};
  return {withOpacity(line.color, 0.72), 1.4};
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

void BlueprintConnectionPainter::paint(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset,
                                       const QSet<QString>& dragIds, double elapsedSeconds) {
  const bool dragMoved = !dragOffset.isNull();
  cache_->used = 0;
  auto draw = [&](const CanvasConnectionLine& line, const QString& key, QColor color, double width, bool dashed,
                  double phase) {
    painter.setPen(QPen(color, width));
    if (dragMoved && touches(line, dragIds)) {
      const QPointF start = dragIds.contains(line.fromNodeId) ? line.start + dragOffset : line.start;
      const QPointF end = dragIds.contains(line.toNodeId) ? line.end + dragOffset : line.end;
      drawConnectionCurve(painter, buildBlueprintConnectionPath(start, end), dashed, phase);
      return;
    }
    drawConnectionCurve(painter, cache_->curve(key, line.start, line.end), dashed, phase);
  };
  auto drawLine = [&](const CanvasConnectionLine& line, double phase) {
    const CanvasLinePen pen = resolveConnectionLinePen(line, frame.compileErrorPulseOn);
    draw(line, line.id, pen.color, pen.width, line.dashed, line.animated ? phase : 0);
  };

  painter.save();
  for (const auto& line : frame.lineSets.staticLines) drawLine(line, 0);
  if (frame.previewLine) {
    draw(*frame.previewLine, kPreviewCurveKey, withOpacity(frame.previewLine->color, 0.9), 1.8, false, 0);
  }
  for (const auto& line : frame.lineSets.draggingLines) drawLine(line, 0);
  const double phase = -elapsedSeconds * kDashSpeed;
  for (const auto& line : frame.lineSets.animatedLines) drawLine(line, phase);
  painter.restore();
  cache_->prune(frame);
}

}  // namespace kw
