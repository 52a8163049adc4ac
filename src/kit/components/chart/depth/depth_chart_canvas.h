#pragma once

#include "kit/components/chart/depth/depth_chart_painter.h"
#include "kit/widgets/kit_widget.h"

#include <functional>
#include <optional>

namespace kw::detail {

// The depth chart's drawing area: paints the frame it is handed and
// reports where the pointer hovers. A frame equal to the shown one (same
// lists, counts and hover) is kept without a repaint.
class DepthChartCanvas : public KitWidget {
  Q_OBJECT
 public:
  explicit DepthChartCanvas(std::function<void(std::optional<QPointF>)> onHover, QWidget* parent = nullptr);

  void setPainter(DepthChartPainter painter);
  const DepthChartPainter& painter() const { return painter_; }
  // Frames handed over that asked for a repaint, and those that did not.
  int repaintsAsked() const { return asked_; }
  int repaintsSkipped() const { return skipped_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void(std::optional<QPointF>)> onHover_;
  DepthChartPainter painter_;
  int asked_ = 0;
  int skipped_ = 0;
};

}  // namespace kw::detail
