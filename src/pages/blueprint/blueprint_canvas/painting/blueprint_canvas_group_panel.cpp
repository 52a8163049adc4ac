#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_group_panel.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/kit_color_mix.h"
#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kw {

namespace {

constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);
constexpr QRgb kHintGrey = kitDarkRgb(KitColorRole::secondaryText);
constexpr double kCornerRadius = 5;
constexpr double kTitleStripHeight = 32;
constexpr double kContentInset = 12;
constexpr double kContentGap = 8;
constexpr double kTitleSize = 12;
constexpr double kLabelSize = 10;
constexpr double kDimmedOpacity = 0.22;
constexpr double kCornerZone = 14;
constexpr double kEdgeZone = 8;
constexpr double kInsideInset = 6;
constexpr double kInsideShare = 0.6;

// c with its alpha replaced: fills, borders and shadows set their own.

// A soft halo around the frame from a few widening strokes: as cheap as a
// plain stroke, with no offscreen pass per group.
void paintFrameShadow(QPainter& painter, const QRectF& rect, const QColor& c, double alpha, double blur) {
  constexpr int kLayers = 4;
  const double step = blur / (2.0 * kLayers);
  painter.setBrush(Qt::NoBrush);
  for (int i = 1; i <= kLayers; ++i) {
    const double grow = step * (i - 0.5);
    const double share = alpha * 2.0 * (kLayers + 1 - i) / (kLayers * (kLayers + 1));
    painter.setPen(QPen(kitColorWithOpacity(c, share), step));
    painter.drawRoundedRect(rect.adjusted(-grow, -grow, grow, grow), kCornerRadius + grow, kCornerRadius + grow);
  }
}

// The strip takes the frame's top corners: the rounded frame cut at the
// strip's bottom.
void paintTitleStrip(QPainter& painter, const QRectF& frame, const QRectF& strip, const QColor& c, bool emphasised) {
  QPainterPath rounded;
  rounded.addRoundedRect(frame, kCornerRadius, kCornerRadius);
  QPainterPath band;
  band.addRect(strip);
  const QPainterPath path = rounded.intersected(band);
  QLinearGradient fill(strip.topLeft(), strip.bottomLeft());
  fill.setColorAt(0, kitColorWithOpacity(c, 0.40));
  fill.setColorAt(1, kitColorWithOpacity(c, 0.20));
  painter.setPen(Qt::NoPen);
  painter.fillPath(path, fill);
  QLinearGradient gloss(strip.topLeft(), strip.bottomLeft());
  gloss.setColorAt(0, kitColorWithAlpha(kCanvasLight, 26));
  gloss.setColorAt(1, kitColorWithAlpha(kCanvasLight, 0));
  painter.fillPath(path, gloss);
  painter.setPen(QPen(kitColorWithOpacity(c, emphasised ? 0.48 : 0.28), 1));
  painter.drawLine(QPointF(strip.left(), strip.bottom()), QPointF(strip.right(), strip.bottom()));
}

// Dot, title and the optional grey label along the strip; the title gives
// way to the label when room runs short.
void paintTitleRow(QPainter& painter, const QRectF& strip, const QColor& c, double dotSize, const QString& title,
                   const QString& label) {
  const double midY = strip.center().y();
  double x = strip.left() + kContentInset;
  painter.setPen(Qt::NoPen);
  painter.setBrush(c);
  painter.drawEllipse(QRectF(x, midY - dotSize / 2, dotSize, dotSize));
  x += dotSize + kContentGap;

  const QFont labelFont = kitFont(kLabelSize, 400);
  const double labelWidth = label.isEmpty() ? 0 : QFontMetricsF(labelFont).horizontalAdvance(label);
  const double right = strip.right() - kContentInset;
  const double titleRoom = std::max(0.0, right - x - (label.isEmpty() ? 0 : labelWidth + kContentGap));

  const QFont titleFont = kitFont(kTitleSize, 600);
  const QFontMetricsF titleMetrics(titleFont);
  const QString shown = titleMetrics.elidedText(title, Qt::ElideRight, titleRoom);
  painter.setFont(titleFont);
  painter.setPen(KitColor(KitColorRole::strongText).resolve());
  painter.drawText(QRectF(x, strip.top(), titleRoom, strip.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
  if (label.isEmpty()) return;
  x += titleMetrics.horizontalAdvance(shown) + kContentGap;
  painter.setFont(labelFont);
  painter.setPen(QColor::fromRgba(kHintGrey));
  painter.drawText(QRectF(x, strip.top(), std::max(0.0, right - x), strip.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   label);
}

void paintGroupVisual(QPainter& painter, const BlueprintCanvasGroup& group, const QRectF& rect, bool emphasised) {
  const QColor c = parseCanvasGroupColor(group.color);
  paintFrameShadow(painter, rect, c, emphasised ? 0.12 : 0.05, emphasised ? 18 : 10);
  painter.setPen(QPen(kitColorWithOpacity(c, emphasised ? 0.88 : 0.42), emphasised ? 1.6 : 1.0));
  painter.setBrush(kitColorWithOpacity(c, emphasised ? 0.14 : 0.08));
  painter.drawRoundedRect(rect, kCornerRadius, kCornerRadius);

  const QRectF strip(rect.left(), rect.top(), rect.width(), std::min(kTitleStripHeight, rect.height()));
  paintTitleStrip(painter, rect, strip, c, emphasised);
  if (!group.collapsed) {
    paintTitleRow(painter, strip, c, 8, group.title, group.composite ? tr(QStringLiteral("composite_node_label")) : "");
    return;
  }
  paintTitleRow(painter, strip, c, 9, group.title, group.composite ? tr(QStringLiteral("subgraph_label")) : "");
  QString summary =
      tr(QStringLiteral("node_count_summary"), {{QStringLiteral("count"), QString::number(group.nodeIds.size())}});
  if (group.composite) summary += QStringLiteral(" · ") + tr(QStringLiteral("double_click_enter_hint"));
  const QFont font = kitFont(kLabelSize, 400);
  const QFontMetricsF metrics(font);
  const double left = rect.left() + kContentInset;
  const double width = std::max(0.0, rect.right() - kContentInset - left);
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(kHintGrey));
  painter.drawText(QRectF(left, strip.bottom() + 4, width, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                   metrics.elidedText(summary, Qt::ElideRight, width));
}

double area(const QRectF& r) { return r.width() * r.height(); }

}  // namespace

void paintCanvasGroupPanels(QPainter& painter, const BlueprintCanvasFrame& frame,
                            const std::optional<QString>& draggingGroupId, QPointF dragOffset) {
  const std::optional<QString>& selected = frame.displayedGroupSelection;
  for (const CanvasGroupVisual& visual : frame.groupVisuals) {
    const QString& id = visual.group.id;
    const bool dragged = draggingGroupId == id;
    const bool emphasised = dragged || selected == id;
    const bool dimmed = selected && *selected != id && !dragged;
    painter.save();
    painter.setOpacity(dimmed ? kDimmedOpacity : 1.0);
    paintGroupVisual(painter, visual.group, dragged ? visual.rect.translated(dragOffset) : visual.rect, emphasised);
    painter.restore();
  }
}

std::vector<CanvasGroupResizeHotzone> buildCanvasGroupResizeHotzones(const CanvasGroupVisual& visual) {
  if (visual.group.collapsed) return {};
  using H = BlueprintCanvasGroupResizeHandle;
  const QRectF& f = visual.rect;
  const double edgeW = std::max(f.width() - 2 * kCornerZone, 0.0);
  const double edgeH = std::max(f.height() - 2 * kCornerZone, 0.0);
  const double right = f.right();
  const double bottom = f.bottom();
  return {
      {H::topLeft, QRectF(f.left(), f.top(), kCornerZone, kCornerZone), Qt::SizeFDiagCursor},
      {H::top, QRectF(f.left() + kCornerZone, f.top(), edgeW, kEdgeZone), Qt::SizeVerCursor},
      {H::topRight, QRectF(right - kCornerZone, f.top(), kCornerZone, kCornerZone), Qt::SizeBDiagCursor},
      {H::right, QRectF(right - kEdgeZone, f.top() + kCornerZone, kEdgeZone, edgeH), Qt::SizeHorCursor},
      {H::bottomRight, QRectF(right - kCornerZone, bottom - kCornerZone, kCornerZone, kCornerZone),
       Qt::SizeFDiagCursor},
      {H::bottom, QRectF(f.left() + kCornerZone, bottom - kEdgeZone, edgeW, kEdgeZone), Qt::SizeVerCursor},
      {H::bottomLeft, QRectF(f.left(), bottom - kCornerZone, kCornerZone, kCornerZone), Qt::SizeBDiagCursor},
      {H::left, QRectF(f.left(), f.top() + kCornerZone, kEdgeZone, edgeH), Qt::SizeHorCursor},
  };
}

QSet<QString> resolveDragNodeIdsForCanvasGroup(const BlueprintCanvasBodyCache& cache, const BlueprintCanvasGroup& group,
                                               const QRectF& visualRect) {
  if (!group.collapsed) return resolveMovableNodeIdsForCanvasGroup(cache, group, visualRect);
  QSet<QString> ids;
  for (const QString& id : group.nodeIds) {
    if (cache.nodeRectById.contains(id)) ids.insert(id);
  }
  return ids;
}

QSet<QString> resolveMovableNodeIdsForCanvasGroup(const BlueprintCanvasBodyCache& cache,
                                                  const BlueprintCanvasGroup& group, const QRectF& visualRect) {
  QSet<QString> ids;
  for (const QString& id : group.nodeIds) {
    const auto it = cache.nodeRectById.constFind(id);
    if (it != cache.nodeRectById.constEnd() && isNodeRectInsideCanvasGroup(visualRect, *it)) ids.insert(id);
  }
  return ids;
}

bool isNodeRectInsideCanvasGroup(const QRectF& frame, const QRectF& nodeRect) {
  const QRectF inner = frame.adjusted(kInsideInset, kInsideInset, -kInsideInset, -kInsideInset);
  if (inner.width() <= 0 || inner.height() <= 0) return false;
  const QPointF centre = nodeRect.center();
  // Left and top inclusive, right and bottom exclusive.
  if (centre.x() >= inner.left() && centre.x() < inner.right() && centre.y() >= inner.top() &&
      centre.y() < inner.bottom()) {
    return true;
  }
  const QRectF overlap = nodeRect.intersected(inner);
  if (overlap.width() <= 0 || overlap.height() <= 0) return false;
  return area(nodeRect) > 0 && area(overlap) / area(nodeRect) >= kInsideShare;
}

QColor parseCanvasGroupColor(const QString& text) { return parseSceneColor(text).value_or(QColor::fromRgba(kAccent)); }

QString canvasGroupColorToHex(const QColor& color) { return formatMountColorValue(color); }

}  // namespace kw
