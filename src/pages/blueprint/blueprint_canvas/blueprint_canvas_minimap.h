#pragma once

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_frame.h"

#include <QWidget>

#include <functional>

namespace kw {

class BlueprintCanvasController;

// The minimap at the body's top right: every node as a box, the viewport
// as an orange rectangle; a press or drag centres the view on that point.
class BlueprintCanvasMiniMap : public QWidget {
  Q_OBJECT
 public:
  BlueprintCanvasMiniMap(BlueprintCanvasController& canvas, QWidget* parent);
  void setFrame(const BlueprintCanvasFrame& frame);
  // While a touchpad gesture runs on the canvas, drags here are ignored.
  std::function<bool()> trackpadPanZoomActive;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  BlueprintCanvasController* canvas_;
  BlueprintDocumentPtr document_;
  BlueprintCanvasBodyCachePtr cache_;
  QRectF bounds_;
  QSet<QString> highlighted_;
  QSizeF bodySize_;
  double zoom_ = 1;
};

}  // namespace kw
