#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/drawing/drawing_object.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_actions.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_scale.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace kw {

class ChartCoordinateMapper;
class DrawingController;
class DrawingToolbarControl;

// The floating toolbar of the selected drawing, a child of the chart view
// over its chart area: a drag grip and one control per action the drawing
// lists. It grows in from its top-right corner when a drawing is selected
// and shrinks away when the selection is cleared (160 ms each), starts 6 px
// inside the area's top-right corner, and keeps where the user dragged it,
// inside the area, for as long as it lives. It listens to the controller
// itself and rebuilds its controls only when the drawing's shown values
// change, not on every move.
class DrawingToolbar : public QWidget {
 public:
  static constexpr double kMargin = 6;
  static constexpr qint64 kAnimationMs = 160;
  static constexpr QRgb kBackground = chart_kit::kSurface;
  static constexpr double kRadius = 4;
  static constexpr int kGripGap = 4;
  // Room around the box for its shadows and the grow's overshoot.
  static constexpr int kRoom = 24;

  DrawingToolbar(DrawingController& controller, QWidget* parent);
  ~DrawingToolbar() override;

  // Kept by the chart view over its layout: made for the controller (again
  // when it changes), with the view's style and its chart area.
  static DrawingToolbar* place(DrawingToolbar* toolbar, QWidget& chart, DrawingController& controller,
                               std::shared_ptr<const JovChartStyle> style, const ChartCoordinateMapper& mapper);
  // The area it stays inside: the plot between the price axis and the
  // view's edge, above the time axis.
  static QRectF chartArea(const ChartCoordinateMapper& mapper);

  DrawingController* controller() const { return controller_; }
  void setStyle(std::shared_ptr<const JovChartStyle> style);
  void setBounds(QRectF bounds);
  // Empty: the default actions.
  void setActions(DrawingToolbarActionMap actions);
  // Follows the controller; called on each of its notifications.
  void rebuild();

  // The box's top-left corner in the parent; none before the first build.
  const std::optional<QPointF>& offset() const { return offset_; }
  // The box at full size, in the parent's coordinates.
  QRectF boxGeometry() const;
  double scale() const { return scale_.value(); }
  // What it shows, or shrinks away from; null when hidden.
  const DrawingObject::Ptr& target() const { return shownTarget_; }
  // Whether its controls take the pointer now (shown at full size).
  bool interactive() const;
  QWidget* grip() const;
  // The action controls, in the drawing's order.
  std::vector<QWidget*> controls() const;
  int controlBuilds() const { return controlBuilds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the controls show; they are rebuilt only when it changes.
  struct Shown {
    const DrawingObject* drawing = nullptr;
    QRgb color = 0;
    double strokeWidth = 0;
    LineStyle lineStyle = LineStyle::solid;
    bool locked = false;
    std::optional<double> fontSize;
    std::vector<DrawingToolbarActionId> actions;
    const JovChartStyle* style = nullptr;
    int actionsVersion = 0;
    bool operator==(const Shown&) const = default;
  };

  Shown shownOf(const DrawingObject& drawing) const;
  void buildControls(const DrawingObject::Ptr& target);
  void clearControls();
  void showNothing();
  void layOut();
  QPointF clampOffset(QPointF at) const;
  void dragBy(QPointF delta);
  void frame();
  void dismissed();
  void syncBox();

  DrawingController* controller_;
  std::shared_ptr<const JovChartStyle> style_;
  QRectF bounds_;
  DrawingToolbarActionMap actions_;
  int actionsVersion_ = 0;

  QWidget* box_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  DrawingToolbarControl* grip_ = nullptr;
  std::vector<QPointer<QWidget>> controls_;
  QPixmap snapshot_;

  DrawingToolbarScale scale_;
  DrawingObject::Ptr lastObject_;
  DrawingObject::Ptr shownTarget_;
  std::optional<Shown> shown_;
  bool isHiding_ = false;
  std::optional<QPointF> offset_;
  QSizeF boxSize_;
  int controlBuilds_ = 0;
  Lifetime subscription_;
};

}  // namespace kw
