#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_minimap.h"

#include "kit/style/kit_palette.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/kit_color_mix.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kw {

namespace {

constexpr double kInnerMargin = 6;
constexpr double kCornerRadius = 6;
constexpr QRgb kFrameColor = kitDarkRgb(KitColorRole::raised);
constexpr QRgb kAreaColor = kCanvasMinimapArea;
constexpr QRgb kNodeColor = kCanvasMinimapNode;
constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);

void paintArea(QPainter& painter, QSizeF area, const MiniMapScene& scene) {
  const auto mapping = resolveMiniMapMapping(scene.bounds, area);
  if (!mapping) return;
  painter.setClipRect(QRectF(QPointF(), area));
  painter.fillRect(QRectF(QPointF(), area), QColor::fromRgba(kAreaColor));
  if (scene.document) {
    const auto* schemas = scene.cache ? &scene.cache->schemasByNodeId : nullptr;
    for (const auto& node : scene.document->nodes()) {
      // Every node, whatever the scope: one without a schema gets its title bar.
      const BlueprintNodeSchemaPtr schema = schemas ? schemas->value(node->id()) : nullptr;
      const QRectF box(node->position(), QSizeF(kCanvasNodeWidth, resolveNodeHeight(schema.get(), *node)));
      const QRgb color = scene.highlighted.contains(node->id()) ? kAccent : kNodeColor;
      painter.fillRect(mapping->toArea(box), QColor::fromRgba(color));
    }
  }
  const QRectF viewport = mapping->toArea(scene.visibleRect).intersected(mapping->content());
  if (viewport.isEmpty()) return;
  painter.fillRect(viewport, kitColorWithOpacity(kAccent, 0.14));
  painter.setPen(QPen(QColor::fromRgba(kAccent), 1.1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(viewport);
}

}  // namespace

QRectF MiniMapMapping::content() const { return QRectF(margin, bounds.size() * scale); }

QPointF MiniMapMapping::toArea(QPointF world) const { return (world - bounds.topLeft()) * scale + margin; }

QRectF MiniMapMapping::toArea(const QRectF& world) const {
  return QRectF(toArea(world.topLeft()), toArea(world.bottomRight()));
}

std::optional<MiniMapMapping> resolveMiniMapMapping(const QRectF& bounds, QSizeF area) {
  if (!(area.width() > 0) || !(area.height() > 0) || !(bounds.width() > 0) || !(bounds.height() > 0)) {
    return std::nullopt;
  }
  MiniMapMapping mapping;
  mapping.bounds = bounds;
  mapping.scale = std::min(area.width() / bounds.width(), area.height() / bounds.height());
  if (!(mapping.scale > 0)) return std::nullopt;
  mapping.margin = QPointF((area.width() - bounds.width() * mapping.scale) / 2,
                           (area.height() - bounds.height() * mapping.scale) / 2);
  return mapping;
}

std::optional<QPointF> navigateByMiniMap(QPointF point, QSizeF area, const QRectF& bounds, QSizeF viewport,
                                         double zoom) {
  const auto mapping = resolveMiniMapMapping(bounds, area);
  if (!mapping) return std::nullopt;
  const QRectF content = mapping->content();
  const double cx = std::clamp(point.x(), content.left(), content.right());
  const double cy = std::clamp(point.y(), content.top(), content.bottom());
  const QPointF target(bounds.left() + (cx - content.left()) / mapping->scale,
                       bounds.top() + (cy - content.top()) / mapping->scale);
  return QPointF(viewport.width() / 2 - target.x() * zoom, viewport.height() / 2 - target.y() * zoom);
}

QRectF miniMapDrawingArea(QSizeF size) {
  return QRectF(QPointF(), size).adjusted(kInnerMargin, kInnerMargin, -kInnerMargin, -kInnerMargin);
}

void paintMiniMap(QPainter& painter, QSizeF size, const MiniMapScene& scene) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromRgba(kFrameColor), 1));
  painter.setBrush(kitColorWithOpacity(kFrameColor, 0.92));
  painter.drawRoundedRect(QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
  const QRectF area = miniMapDrawingArea(size);
  painter.translate(area.topLeft());
  paintArea(painter, area.size(), scene);
  painter.restore();
}

BlueprintCanvasMiniMap::BlueprintCanvasMiniMap(BlueprintCanvasController& canvas, QWidget* parent)
    : QWidget(parent), canvas_(&canvas) {
  setObjectName(QStringLiteral("blueprint_canvas_minimap"));
  setCursor(Qt::PointingHandCursor);
  // The pan moves the viewport rectangle without a body rebuild.
  canvas.editor().canvasOffsetNotifier().changes([this](const QPointF&) { update(); }, lifetime_);
}

BlueprintCanvasMiniMap::~BlueprintCanvasMiniMap() { lifetime_.release(); }

void BlueprintCanvasMiniMap::setFrame(const BlueprintCanvasFrame& frame) {
  document_ = frame.document;
  cache_ = frame.cache;
  bounds_ = frame.miniMapBounds;
  highlighted_ = frame.selectedNodeIds;
  bodySize_ = frame.size;
  zoom_ = frame.zoom;
  update();
}

void BlueprintCanvasMiniMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPointF offset = canvas_->editor().canvasOffsetNotifier().current();
  paintMiniMap(painter, QSizeF(size()),
               {.document = document_,
                .cache = cache_,
                .bounds = bounds_,
                .visibleRect = resolveVisibleCanvasRect(offset, bodySize_, zoom_),
                .highlighted = highlighted_});
}

void BlueprintCanvasMiniMap::navigateTo(QPointF widgetPoint) {
  const QRectF area = miniMapDrawingArea(QSizeF(size()));
  const auto offset = navigateByMiniMap(widgetPoint - area.topLeft(), area.size(), bounds_, bodySize_, zoom_);
  if (offset) canvas_->editor().setCanvasOffset(*offset);
}

void BlueprintCanvasMiniMap::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) navigateTo(event->position());
}

void BlueprintCanvasMiniMap::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (trackpadPanZoomActive && trackpadPanZoomActive()) return;
  navigateTo(event->position());
}

void BlueprintCanvasMiniMap::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

}  // namespace kw
