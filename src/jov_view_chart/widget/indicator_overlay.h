#pragma once

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/indicators/indicator_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/widget/indicator_badge_cache.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class ChartButtonWidget;
class JovChartController;

// The legends of the price-pane indicators and the sub panes' headers and
// resize handles, as children of the chart view placed over its plot.
// Everything it changes goes through the indicator controller, the chart
// controller's crosshair blocking or the settings hook; it paints nothing
// on the chart's canvas.
class IndicatorOverlay {
 public:
  // The crosshair-blocking owner of the headers.
  static constexpr QLatin1String kCrosshairOwner{"indicatorOverlay"};
  static constexpr double kResizeHandleHeight = 5;
  // Drags only ever set heights in this range.
  static constexpr double kMinDragHeight = 30;
  static constexpr double kMaxDragHeight = 400;
  // The top handle stops enlarging the first pane at this price-pane height.
  static constexpr double kMinMainHeight = 80;

  struct Inputs {
    IndicatorController* indicators = nullptr;
    JovChartController* chart = nullptr;
    std::shared_ptr<const JovChartStyle> style;
    std::shared_ptr<const ChartCoordinateMapper> mapper;
    KLineList candles;
    double topOverlayHeight = 0;
    // Opens the instance's settings; a change there calls `changed`.
    std::function<void(const IndicatorInstancePtr&, std::function<void()> changed)> onSettings;
  };

  explicit IndicatorOverlay(QWidget* host);
  ~IndicatorOverlay();
  IndicatorOverlay(const IndicatorOverlay&) = delete;
  IndicatorOverlay& operator=(const IndicatorOverlay&) = delete;

  // Takes new inputs and rebuilds.
  void setInputs(Inputs inputs);
  // The crosshair moved or the indicators changed.
  void rebuild();
  // The widgets stay stacked under this sibling of theirs (the strategy
  // tables); without one they go on top of the host's children.
  void keepBelow(QWidget* sibling) { ceiling_ = sibling; }
  // The chart saw the pointer here (view coordinates), or leave it.
  void pointerMoved(QPointF position);
  void pointerLeft();

  // The candle whose values the legends show; -1 without candles.
  qint64 activeIndex() const;
  const IndicatorBadgeCache& badgeCache() const { return badges_; }
  const QSet<QString>& collapsedIds() const { return collapsed_; }
  const std::optional<QString>& hoveredPaneId() const { return hoveredPane_; }
  const std::optional<QString>& hoveredHeaderId() const { return hoveredHeader_; }
  // The widgets shown now, for tests and the chart's hit tests.
  std::vector<QWidget*> legendLines() const;
  std::vector<QWidget*> headerLines() const;
  std::vector<QWidget*> resizeHandles() const;

  class Part;
  class LegendLine;
  class HeaderLine;
  class ResizeHandle;

 private:
  friend class Part;
  friend class LegendLine;
  friend class HeaderLine;
  friend class ResizeHandle;

  const JovChartLocalizations& texts() const;
  void setHoveredMain(std::optional<QString> id);
  void setHoveredPane(std::optional<QString> id);
  void setHoveredHeader(std::optional<QString> id);
  void toggleCollapsed(const QString& id);
  void openSettings(const IndicatorInstancePtr& instance);
  void dragHandle(int pane, double dy);
  void lift(QWidget* part) const;
  std::vector<QRectF> paneRects(const std::vector<QRectF>& headers) const;

  QWidget* host_;
  QPointer<QWidget> ceiling_;
  Inputs in_;
  IndicatorBadgeCache badges_;
  QSet<QString> collapsed_;
  std::optional<QString> hoveredMain_;
  std::optional<QString> hoveredPane_;
  std::optional<QString> hoveredHeader_;
  std::vector<QPointer<LegendLine>> legends_;
  std::vector<QPointer<HeaderLine>> headers_;
  std::vector<QPointer<ResizeHandle>> handles_;
  std::vector<QRectF> paneZones_;
  std::vector<IndicatorInstancePtr> panes_;
};

}  // namespace kw
