#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// A least-squares line through the closes of the candles between the two
// anchors, with bands two deviations above and below, and vertical guides
// while it is placed.
class RegressionTrendObject final : public TwoPointDrawing {
 public:
  struct Fit {
    double slope = 0;
    double intercept = 0;
    double deviation = 0;
    double at(double index) const { return slope * index + intercept; }
  };
  static constexpr double kBandDeviations = 2.0;

  RegressionTrendObject(MapperPtr mapper, ChartDataPoint at, bool showGuides = true)
      : TwoPointDrawing(std::move(mapper), at), showGuides_(showGuides) {}

  // Over the candles from floor(lower index) to ceil(upper index), cut to
  // the list; the line through the anchors without a mapper, candles or a
  // window of two candles. Computed afresh on every use.
  Fit computeRegression() const;
  bool showGuides() const { return showGuides_; }

  // Handles on the fitted line, not at the stored prices.
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  // Any handle but 0 sets the end.
  void updateHandle(int handle, double index, double price) override;
  // Within 8 px of the fitted segment.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;
  // The finished copy keeps the style and shows no guides.
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override;

 private:
  void paintGuides(QPainter& canvas) const;

  bool showGuides_;
};

}  // namespace kw
