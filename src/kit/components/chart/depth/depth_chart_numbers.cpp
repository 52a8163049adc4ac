#include "kit/components/chart/depth/depth_chart_numbers.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/math_utils.h"

#include <algorithm>
#include <cmath>

namespace kw::detail {
namespace {

constexpr double kWholeBelow = 1e21;

template <class Visit>
void eachInferred(const std::vector<DepthPoint>& side, Visit visit) {
  const size_t n = std::min<size_t>(side.size(), DepthChartNumbers::kInferredLevels);
  for (size_t i = 0; i < n; ++i) visit(side[i]);
}

}  // namespace

int DepthChartNumbers::decimalPlacesForValue(int max, double x) {
  if (!std::isfinite(x) || x == 0) return 0;
  const double magnitude = std::fabs(x);
  // The shortest text of a whole value ends in ".0", which is no decimal here.
  const bool whole = magnitude < kWholeBelow && std::floor(magnitude) == magnitude;
  return std::clamp(whole ? 0 : MathUtils::priceDecimals(magnitude), 0, std::max(0, max));
}

int DepthChartNumbers::decimalsForSignificantDigits(double x) {
  if (!std::isfinite(x) || x <= 0) return 0;
  return static_cast<int>(std::clamp(3 - std::floor(std::log10(x)), 0.0, 8.0));
}

int DepthChartNumbers::inferPriceDecimals(const std::vector<DepthPoint>& bids, const std::vector<DepthPoint>& asks) {
  if (bids.empty() && asks.empty()) return 2;
  int most = 0;
  const auto count = [&most](const DepthPoint& p) { most = std::max(most, decimalPlacesForValue(12, p.price)); };
  eachInferred(bids, count);
  eachInferred(asks, count);
  return std::clamp(most, 2, 12);
}

int DepthChartNumbers::inferAxisQtyDecimals(double bidTotal, double askTotal) {
  // A total that is no number counts as none.
  const double larger = std::fmax(std::isnan(bidTotal) ? 0 : bidTotal, std::isnan(askTotal) ? 0 : askTotal);
  return std::clamp(decimalsForSignificantDigits(larger), 2, 8);
}

int DepthChartNumbers::inferTipQtyDecimals(const std::vector<DepthPoint>& bids, const std::vector<DepthPoint>& asks,
                                           int axisDecimals) {
  std::vector<double> quantities;
  const auto keep = [&quantities](const DepthPoint& p) {
    if (p.quantity > 0) quantities.push_back(p.quantity);
  };
  eachInferred(bids, keep);
  eachInferred(asks, keep);
  if (quantities.empty()) return std::clamp(axisDecimals, 0, 8);
  std::sort(quantities.begin(), quantities.end());
  const auto n = static_cast<qsizetype>(quantities.size());
  const auto at = std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(double(n) * 0.2)), 0, n - 1);
  const int digits = std::min(decimalPlacesForValue(8, quantities[static_cast<size_t>(at)]), axisDecimals + 6);
  return std::clamp(std::max(digits, axisDecimals), 0, 8);
}

QString DepthChartNumbers::fmtQty(int decimals, double x) {
  if (x >= 1e9) return num::toStringAsFixed(x / 1e9, 2) + u'B';
  if (x >= 1e6) return num::toStringAsFixed(x / 1e6, 2) + u'M';
  if (x >= 1e3) return num::toStringAsFixed(x / 1e3, 2) + u'K';
  return num::toStringAsFixed(x, std::clamp(decimals, 0, 20));
}

// Grouped as every price of the terminal is.
QString DepthChartNumbers::fmtPrice(int decimals, double x) { return MathUtils::groupedDecimal(decimals, x); }

}  // namespace kw::detail
