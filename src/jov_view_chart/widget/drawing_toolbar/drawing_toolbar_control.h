#pragma once

#include "jov_view_chart/kit/chart_kit_colors.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>

namespace kw {

// One control of the floating drawing toolbar: a fixed content box with
// 6 px left and right and 4 px above and below, a hand cursor, and the
// whole control as its tap target. A tap is a primary press released
// inside; a press dragged away and released outside does nothing.
class DrawingToolbarControl : public QWidget {
 public:
  static constexpr double kPaddingX = 6;
  static constexpr double kPaddingY = 4;
  static constexpr QRgb kTint = chart_kit::kSecondaryText;

  // Paints the content into its box (control coordinates).
  using Paint = std::function<void(QPainter& painter, QRectF content)>;

  DrawingToolbarControl(QSizeF contentSize, Paint paint, QWidget* parent = nullptr);

  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  // A drag grip: each move of a primary drag reports the pointer's travel
  // since the last, and the control takes no taps.
  void setOnDrag(std::function<void(QPointF delta)> onDrag) { onDrag_ = std::move(onDrag); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // An SVG picture of the chart's resources ("assets/svg/...") over rect, in one colour.
  static void paintIcon(QPainter& painter, const QString& path, QRectF rect, QColor color = QColor::fromRgba(kTint));

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QSizeF contentSize_;
  Paint paint_;
  std::function<void()> onTap_;
  std::function<void(QPointF)> onDrag_;
  bool pressed_ = false;
  QPointF lastGlobal_;
};

}  // namespace kw
