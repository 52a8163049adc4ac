#include "pages/blueprint/blueprint_canvas/frame/blueprint_connection_lines.h"

#include "kit/style/screen_colors.h"
#include "pages/blueprint/index/graph/blueprint_inline_constants.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr QRgb kInlineConstGrey = kWireInlineConst;
constexpr double kBuildCullMargin = 300;
constexpr double kSplitCullMarginX = 240;
constexpr double kSplitCullMarginY = 100;
constexpr size_t kMaxAnimatedLines = 48;
constexpr double kDashLength = 7;
constexpr double kDashGap = 5;

QRectF endsBox(QPointF a, QPointF b) { return QRectF(a, b).normalized(); }

// Whether the mode draws this wire; the selected and error wires skip this.
bool modeShows(BlueprintConnectionDisplayMode mode, const CanvasConnectionMeta& meta, const QSet<QString>& selection) {
  switch (mode) {
    case BlueprintConnectionDisplayMode::all:
      return true;
    case BlueprintConnectionDisplayMode::hidden:
      return false;
    case BlueprintConnectionDisplayMode::eventOnly:
      return meta.flowKind != BlueprintFlowKind::data;
    case BlueprintConnectionDisplayMode::smart:
      if (selection.isEmpty()) return meta.flowKind != BlueprintFlowKind::data;
      return selection.contains(meta.fromNodeId) || selection.contains(meta.toNodeId);
  }
  return true;
}

QColor lineColor(const CanvasConnectionMeta& meta, const BlueprintNodeInstance& toNode,
                 const BlueprintNodeSchema& toSchema) {
  if (meta.toPortIndex >= 0 && meta.toPortIndex < static_cast<int>(toSchema.inputs.size())) {
    const QString& inputKey = toSchema.inputs[static_cast<size_t>(meta.toPortIndex)]->key;
    const auto paramKey = resolveInlineConstParamKey(inputKey, toNode.schemaId());
    if (paramKey && isUsableInlineConstValue(toNode.params().find(*paramKey))) {
      return QColor::fromRgba(kInlineConstGrey);
    }
  }
  return flowKindColor(meta.flowKind);
}

// Dart's modulo: the result has the sign of the divisor.
double positiveModulo(double value, double divisor) {
  const double m = std::fmod(value, divisor);
  return m < 0 ? m + divisor : m;
}

}  // namespace

QColor flowKindColor(BlueprintFlowKind kind) {
  switch (kind) {
    case BlueprintFlowKind::data:
      return QColor::fromRgba(kWireData);
    case BlueprintFlowKind::event:
      return QColor::fromRgba(kWireEvent);
    case BlueprintFlowKind::ui:
      return QColor::fromRgba(kWireUi);
  }
  return QColor::fromRgba(kWireData);
}

std::vector<CanvasConnectionLine> buildConnectionLines(const CanvasConnectionLineInputs& in) {
  std::vector<CanvasConnectionLine> lines;
  if (!in.cache) return lines;
  const BlueprintCanvasBodyCache& cache = *in.cache;
  const bool anyConnectionSelected = in.selectedConnectionId.has_value();
  const bool anyNodeSelected = !in.selectionNodeIds.isEmpty();
  lines.reserve(cache.connectionMetas.size());
  for (const CanvasConnectionMeta& meta : cache.connectionMetas) {
    if (in.rewiringConnectionId == meta.connectionId) continue;
    if (in.connectionExists && !in.connectionExists(meta.connectionId)) continue;
    if (!in.scopeVisibleNodeIds.isEmpty() &&
        (!in.scopeVisibleNodeIds.contains(meta.fromNodeId) || !in.scopeVisibleNodeIds.contains(meta.toNodeId))) {
      continue;
    }
    if (in.hiddenNodeIds.contains(meta.fromNodeId) || in.hiddenNodeIds.contains(meta.toNodeId)) continue;
    const BlueprintNodePtr fromNode = cache.nodesById.value(meta.fromNodeId);
    const BlueprintNodePtr toNode = cache.nodesById.value(meta.toNodeId);
    const BlueprintNodeSchemaPtr toSchema = cache.schemasByNodeId.value(meta.toNodeId);
    if (!fromNode || !toNode || !toSchema) continue;

    const bool isSelected = in.selectedConnectionId == meta.connectionId;
    const bool isCompileError = in.compileErrorConnectionIds.contains(meta.connectionId);
    if (!isSelected && !isCompileError && !modeShows(in.displayMode, meta, in.selectionNodeIds)) continue;

    const QPointF start = resolvePortAnchor(*fromNode, meta.fromPortIndex, true);
    const QPointF end = resolvePortAnchor(*toNode, meta.toPortIndex, false);
    const bool eitherRendered =
        in.renderedNodeIds.contains(meta.fromNodeId) || in.renderedNodeIds.contains(meta.toNodeId);
    if (!eitherRendered && !isSelected) {
      const QRectF grown = endsBox(start, end).adjusted(-kBuildCullMargin, -kBuildCullMargin, kBuildCullMargin,
                                                        kBuildCullMargin);
      if (!rectsOverlapStrictly(grown, in.connectionCullRect)) continue;
    }

    CanvasConnectionLine line;
    line.id = meta.connectionId;
    line.start = start;
    line.end = end;
    line.fromNodeId = meta.fromNodeId;
    line.toNodeId = meta.toNodeId;
    line.color = lineColor(meta, *toNode, *toSchema);
    line.isCompileError = isCompileError;
    line.highlighted = isSelected || in.selectionNodeIds.contains(meta.fromNodeId) ||
                       in.selectionNodeIds.contains(meta.toNodeId);
    line.dimmed = (anyNodeSelected || anyConnectionSelected) && !line.highlighted;
    line.dashed = !anyConnectionSelected && anyNodeSelected && line.highlighted;
    line.animated = line.dashed;
    lines.push_back(std::move(line));
  }
  return lines;
}

bool isLineVisible(const CanvasConnectionLine& line, const QRectF& rect) {
  const QRectF grown = endsBox(line.start, line.end)
                           .adjusted(-kSplitCullMarginX, -kSplitCullMarginY, kSplitCullMarginX, kSplitCullMarginY);
  return rectsOverlapStrictly(grown, rect);
}

CanvasConnectionLineSets splitConnectionLines(const std::vector<CanvasConnectionLine>& lines, const QRectF& cullRect,
                                              const QSet<QString>& draggingNodeIds) {
  CanvasConnectionLineSets sets;
  std::vector<CanvasConnectionLine> visible;
  visible.reserve(lines.size());
  for (const auto& line : lines) {
    if (isLineVisible(line, cullRect)) visible.push_back(line);
  }
  sets.hitTestLines = visible.empty() ? lines : visible;
  for (auto& line : visible) {
    if (line.animated && line.dashed && sets.animatedLines.size() < kMaxAnimatedLines) {
      sets.animatedLines.push_back(std::move(line));
    } else if (draggingNodeIds.contains(line.fromNodeId) || draggingNodeIds.contains(line.toNodeId)) {
      sets.draggingLines.push_back(std::move(line));
    } else {
      sets.staticLines.push_back(std::move(line));
    }
  }
  return sets;
}

QPainterPath buildBlueprintConnectionPath(QPointF start, QPointF end) {
  const QPointF s(start.x() + kCanvasPortInset, start.y());
  const QPointF e(end.x() - kCanvasPortInset, end.y());
  const double dx = e.x() - s.x();
  const double dy = e.y() - s.y();
  QPainterPath path(s);
  if (dx >= 0) {
    const double k = std::min(72.0, std::max(0.35 * dx + 12, 0.16 * std::abs(dy) + 22));
    path.cubicTo(QPointF(s.x() + k, s.y()), QPointF(e.x() - k, e.y()), e);
  } else if (dy > 0 || dy < 0) {
    // The target lies behind: an S through the midpoint, bending away from the source row.
    const double h = std::clamp(0.16 * std::abs(dx) + 18, 18.0, 48.0);
    const double w = std::clamp(0.2 * std::abs(dy) + 16, 16.0, 44.0);
    const QPointF m((s.x() + e.x()) / 2, s.y() + dy / 2);
    const double sigma = dy > 0 ? 1 : -1;
    path.cubicTo(QPointF(s.x() + h, s.y()), QPointF(s.x() + h, m.y() - sigma * w), m);
    path.cubicTo(QPointF(e.x() - h, m.y() + sigma * w), QPointF(e.x() - h, e.y()), e);
  } else {
    // Level and behind: a loop out to the right of both ends and back in.
    const double ady = std::isnan(dy) ? 0 : std::abs(dy);
    const double halfDy = std::isnan(dy) ? 0 : dy / 2;
    const double u = std::clamp(0.26 * std::abs(dx) + 46, 46.0, 108.0);
    const double v = std::clamp(0.12 * ady + 26, 26.0, 68.0);
    const double w = std::clamp(0.18 * std::abs(dx) + 24, 24.0, 66.0);
    const double g = std::max(s.x(), e.x()) + u;
    path.cubicTo(QPointF(s.x() + v, s.y()), QPointF(g, s.y()), QPointF(g, s.y() + halfDy));
    path.cubicTo(QPointF(g - 0.55 * u, e.y()), QPointF(e.x() - w, e.y()), e);
  }
  return path;
}

QPen connectionCurvePen(QPen pen, bool dashed, double phase) {
  pen.setCapStyle(Qt::FlatCap);
  if (dashed) {
    // The pen's dash pattern walks the contour: at distance d the pattern
    // stands at d + (phase mod 12), dashes 7 long and gaps 5, in pen widths.
    const double width = pen.widthF() > 0 ? pen.widthF() : 1;
    pen.setDashPattern({kDashLength / width, kDashGap / width});
    const double m = std::isnan(phase) ? 0 : positiveModulo(phase, kDashLength + kDashGap);
    pen.setDashOffset(m / width);
  } else {
    pen.setStyle(Qt::SolidLine);
  }
  return pen;
}

void drawConnectionCurve(QPainter& painter, const QPainterPath& path, bool dashed, double phase) {
  if (path.isEmpty()) return;
  painter.save();
  painter.setPen(connectionCurvePen(painter.pen(), dashed, phase));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

DashFlowTicker::~DashFlowTicker() { timer_.cancel(); }

qint64 DashFlowTicker::intervalForCount(int animatedLineCount) {
  if (animatedLineCount < 24) return 33;
  if (animatedLineCount < 60) return 40;
  if (animatedLineCount < 120) return 50;
  return 66;
}

void DashFlowTicker::setActive(bool active, int animatedLineCount) {
  const qint64 interval = intervalForCount(animatedLineCount);
  if (active == active_ && interval == intervalMs_) return;
  const bool intervalChanged = interval != intervalMs_;
  active_ = active;
  intervalMs_ = interval;
  if (active) {
    if (!runningSinceUs_) runningSinceUs_ = clock_->nowUs();
    if (intervalChanged) timer_.cancel();
    if (!timer_.isActive()) timer_ = scheduler_->periodic(intervalMs_, [this] { ticks_.emit(); });
    return;
  }
  timer_.cancel();
  if (runningSinceUs_) {
    elapsedUsBeforeStart_ += clock_->nowUs() - *runningSinceUs_;
    runningSinceUs_.reset();
  }
}

double DashFlowTicker::elapsedSeconds() const {
  qint64 us = elapsedUsBeforeStart_;
  if (runningSinceUs_) us += clock_->nowUs() - *runningSinceUs_;
  return static_cast<double>(us) / 1'000'000.0;
}

}  // namespace kw
