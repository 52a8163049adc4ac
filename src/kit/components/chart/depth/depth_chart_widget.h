#pragma once

#include "kit/components/chart/depth/depth_chart_painter.h"
#include "kit/components/chart/depth/depth_point.h"
#include "kit/widgets/kit_widget.h"

#include <optional>

namespace kw {

class TextWidget;

namespace detail {
class DepthChartCanvas;
class DepthChartTotalBadge;
}  // namespace detail

struct DepthChartWidgetOptions {
  DepthPointList bids{};  // best (highest) price first; may be empty
  DepthPointList asks{};  // best (lowest) price first; may be empty
  double height = 240;    // of the drawing area, in logical pixels
  bool operator==(const DepthChartWidgetOptions&) const = default;
};

// The cumulative depth of one book: a header with both sides' totals over
// the stepped bid (left) and ask (right) areas, the axes, the mid price and
// a read-out of the level nearest the pointer. The decimal counts it
// infers only ever grow, so one symbol's labels keep the finest precision
// seen while the view lives.
class DepthChartWidget : public KitWidget {
  Q_OBJECT
 public:
  explicit DepthChartWidget(DepthChartWidgetOptions options = {}, QWidget* parent = nullptr);

  void setOptions(DepthChartWidgetOptions options);
  const DepthChartWidgetOptions& options() const { return options_; }

  struct State {
    std::optional<QPointF> hover;
    std::optional<int> priceDecimals;
    std::optional<int> axisQtyDecimals;
    std::optional<int> tipQtyDecimals;
  };
  const State& state() const { return state_; }
  detail::DepthChartCanvas* canvas() const { return canvas_; }
  QString bidTotalText() const;
  QString askTotalText() const;

  QSize sizeHint() const override;

 protected:
  void kitChanged(KitChange change) override;

 private:
  void rebuild();
  void hovered(std::optional<QPointF> at);
  detail::DepthChartColors colors() const;

  DepthChartWidgetOptions options_;
  State state_;
  detail::DepthChartTotalBadge* bidTotal_ = nullptr;
  detail::DepthChartTotalBadge* askTotal_ = nullptr;
  detail::DepthChartCanvas* canvas_ = nullptr;
};

}  // namespace kw
