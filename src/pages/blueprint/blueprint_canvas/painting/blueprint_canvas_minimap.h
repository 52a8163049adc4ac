#pragma once

#include "foundation/observable.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class BlueprintCanvasController;

// Where the world bounds land in the minimap's drawing area: scaled to fit
// and centred, with letterbox margins on the long side.
struct MiniMapMapping {
  QRectF bounds;
  double scale = 0;
  QPointF margin;  // of the content rectangle inside the area
  QRectF content() const;
  QPointF toArea(QPointF world) const;
  QRectF toArea(const QRectF& world) const;
};
// None when the area or the bounds have no positive width and height.
std::optional<MiniMapMapping> resolveMiniMapMapping(const QRectF& bounds, QSizeF area);
// The pan offset that centres a view of `viewport` at `zoom` on the world
// point under `point` of the drawing area (clamped into the content first).
std::optional<QPointF> navigateByMiniMap(QPointF point, QSizeF area, const QRectF& bounds, QSizeF viewport, double zoom);

// What the minimap shows, in world units.
struct MiniMapScene {
  BlueprintDocumentPtr document{};
  BlueprintCanvasBodyCachePtr cache{};  // the schemas by node id
  QRectF bounds{};
  QRectF visibleRect{};
  QSet<QString> highlighted{};
};
// The frame box of `size` and, inside its margin, the drawing area.
void paintMiniMap(QPainter& painter, QSizeF size, const MiniMapScene& scene);
// The drawing area inside the frame box.
QRectF miniMapDrawingArea(QSizeF size);

// The minimap at the body's top right: every node as a box, the viewport
// as an orange rectangle; a press or drag centres the view on that point.
class BlueprintCanvasMiniMap : public QWidget {
  Q_OBJECT
 public:
  BlueprintCanvasMiniMap(BlueprintCanvasController& canvas, QWidget* parent);
  ~BlueprintCanvasMiniMap() override;
  void setFrame(const BlueprintCanvasFrame& frame);
  // While a touchpad gesture runs on the canvas, drags here are ignored.
  std::function<bool()> trackpadPanZoomActive;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void navigateTo(QPointF widgetPoint);

  BlueprintCanvasController* canvas_;
  BlueprintDocumentPtr document_;
  BlueprintCanvasBodyCachePtr cache_;
  QRectF bounds_;
  QSet<QString> highlighted_;
  QSizeF bodySize_;
  double zoom_ = 1;
  Lifetime lifetime_;
};

}  // namespace kw
