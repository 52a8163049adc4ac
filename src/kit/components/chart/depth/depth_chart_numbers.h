#pragma once

#include "kit/components/chart/depth/depth_point.h"

#include <QString>

#include <vector>

namespace kw::detail {

// The depth chart's number texts and the decimal counts it infers from a
// book. Counting and fixed texts are the chart core's and the foundation's;
// this adds only the depth chart's own bounds.
class DepthChartNumbers {
 public:
  // Inference reads no more than this many levels of each side.
  static constexpr int kInferredLevels = 120;

  // Fraction digits of the shortest text that reads back as |x|, trailing
  // zeros not counted (1.5e-7 counts 8), within 0 ... max; 0 for NaN, the
  // infinities and 0.
  static int decimalPlacesForValue(int max, double x);
  // About four significant digits: 3 - floor(log10 x) within 0 ... 8; 0 for
  // NaN, the infinities and x <= 0.
  static int decimalsForSignificantDigits(double x);

  static int inferPriceDecimals(const std::vector<DepthPoint>& bids, const std::vector<DepthPoint>& asks);
  static int inferAxisQtyDecimals(double bidTotal, double askTotal);
  static int inferTipQtyDecimals(const std::vector<DepthPoint>& bids, const std::vector<DepthPoint>& asks,
                                 int axisDecimals);

  // From a thousand on 2 decimals and "K", "M" or "B"; below, `decimals`.
  static QString fmtQty(int decimals, double x);
  // Exactly `decimals` decimals, "," between thousands.
  static QString fmtPrice(int decimals, double x);
};

}  // namespace kw::detail
