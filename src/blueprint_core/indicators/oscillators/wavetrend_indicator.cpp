#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <cmath>

namespace kw::indicators {

// The input series is the source price; nothing averages high, low and
// close. The node's "overbought" and "oversold" levels are for the editor
// and enter none of the outputs.
Value evaluateWaveTrendIndicator(const BlueprintIndicatorContext& context) {
  const int channelLength = context.intParam(QStringLiteral("channelLength"), 9, 1, 300);
  const int averageLength = context.intParam(QStringLiteral("averageLength"), 12, 1, 300);
  const int maLength = context.intParam(QStringLiteral("maLength"), 3, 1, 100);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const size_t length = s.size();

  const RealSeries esa = emaSeries(s, channelLength);
  RealSeries work(length);  // deviations, then channel index
  for (size_t i = 0; i < length; ++i) work[i] = std::abs(s[i] - esa[i]);
  const RealSeries de = emaSeries(work, channelLength);
  for (size_t i = 0; i < length; ++i) {
    const double scale = 0.015 * de[i];
    work[i] = std::abs(scale) > kNearZero ? (s[i] - esa[i]) / scale : 0.0;
  }
  const RealSeries wt1 = emaSeries(work, averageLength);
  // wt2 at i is the mean of wt1 over the last maLength elements up to i.
  auto wt2At = [&](size_t i) { return sma(SeriesView(wt1).first(i + 1), maLength); };

  const double w1 = wt1.back();
  const double w2 = wt2At(length - 1);
  const double p1 = length >= 2 ? wt1[length - 2] : w1;
  const double p2 = length >= 2 ? wt2At(length - 2) : w2;
  return Value::object({{QStringLiteral("wt1"), w1},
                        {QStringLiteral("wt2"), w2},
                        {QStringLiteral("bull"), w1 > w2},
                        {QStringLiteral("bear"), w1 < w2},
                        {QStringLiteral("crossOver"), p1 <= p2 && w1 > w2},
                        {QStringLiteral("crossUnder"), p1 >= p2 && w1 < w2}});
}

}  // namespace kw::indicators
