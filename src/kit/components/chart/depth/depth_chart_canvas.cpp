#include "kit/components/chart/depth/depth_chart_canvas.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kw::detail {

DepthChartCanvas::DepthChartCanvas(std::function<void(std::optional<QPointF>)> onHover, QWidget* parent)
    : KitWidget(parent), onHover_(std::move(onHover)) {
  setMouseTracking(true);
}

void DepthChartCanvas::setPainter(DepthChartPainter painter) {
  const bool repaint = painter.shouldRepaint(painter_);
  painter_ = std::move(painter);
  if (!repaint) {
    ++skipped_;
    return;
  }
  ++asked_;
  update();
}

void DepthChartCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter_.paint(painter, QSizeF(size()));
}

void DepthChartCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (onHover_) onHover_(event->position());
}

void DepthChartCanvas::enterEvent(QEnterEvent* event) {
  if (onHover_) onHover_(event->position());
}

void DepthChartCanvas::leaveEvent(QEvent*) {
  if (onHover_) onHover_(std::nullopt);
}

}  // namespace kw::detail
