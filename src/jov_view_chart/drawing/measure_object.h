#pragma once

#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// A passing read-out of the distance between two chart points: the box
// they span, arrowed cross lines, and the price change, percentage, candle
// count and time span in a label. No handles, no toolbar.
class MeasureObject final : public TwoPointDrawing {
 public:
  static constexpr QRgb kRise = 0xFF34CE81;
  static constexpr QRgb kFall = 0xFFE02D2D;

  MeasureObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  // "1d 1h 1m": whole days, hours and minutes of |ms|; "0m" when none.
  static QString formatDuration(qint64 milliseconds);
  // The two lines of the label: "10.00 (10.00%)\n4 bars, 4h", with the
  // change as `changeText` writes it and the span in the chart's language.
  static QString labelText(ChartDataPoint start, ChartDataPoint end, const QString& changeText, qint64 durationMs,
                           const JovChartLocalizations& texts = JovChartLocalizations::english());
  QString labelText() const;

  // Inside the box, in data space.
  bool hitTest(double index, double price) const override;
  std::optional<int> hitTestHandles(double, double, double, double, double) const override { return std::nullopt; }
  void updateHandle(int, double, double) override {}
  bool isHitSearchable() const override { return false; }
  bool showsDrawingToolbar() const override { return false; }
  std::vector<DrawingToolbarActionId> toolbarActions() const override { return {}; }
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  void paintSelection(QPainter&, const ToScreen&) override {}
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<MeasureObject>(end, start); }
};

}  // namespace kw
