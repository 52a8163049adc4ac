/*
 * Holds the price arithmetic shared by the profiles: cutting a range into equal rows, growing the
 * value area and mapping prices to pixels. A frame from of() numbers rows upwards from the lowest
 * price, while y grows downwards, so PriceProfileYMap turns the direction round.
 */
#include "jov_view_chart/indicators/profiles/price_profile_frame.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {
constexpr double kFlat = 1e-12;
}  // namespace

std::optional<PriceProfileFrame> PriceProfileFrame::of(std::span<const KLineEntity> candles, int rows) {
  if (candles.empty() || rows <= 0) return std::nullopt;
  double lo = candles.front().low;
  double hi = candles.front().high;
  bool finite = true;
  for (const KLineEntity& c : candles) {
    // The flag is needed because std::min and std::max keep the old value when the new one is NaN,
    // which would hide it.
    if (!std::isfinite(c.low) || !std::isfinite(c.high)) finite = false;
    lo = std::min(lo, c.low);
    hi = std::max(hi, c.high);
  }
  if (!finite || !std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
  if (std::abs(hi - lo) < kFlat) {
    // A close of 200 pads by 0.2, a close of 5 by the minimum 0.01. A close that is not finite
    // makes the step NaN and is refused below.
    const double close = candles.back().close;
    const double pad = std::max(std::abs(close) * 0.001, 0.01);
    lo = close - pad;
    hi = close + pad;
  }
  const double step = (hi - lo) / rows;
  if (!std::isfinite(step) || step <= 0) return std::nullopt;
  return PriceProfileFrame{lo, step, rows};
}

int PriceProfileFrame::rowOf(double price) const {
  const double r = std::floor((price - min) / step);
  if (!(r > 0)) return 0;
  // The highest price falls on the upper edge of the last row and is pulled into it: 32 rows of 2
  // from 100 put 164 at 32, which becomes 31. Comparing before the cast keeps huge quotients out
  // of int.
  return r >= rows - 1 ? rows - 1 : int(r);
}

int PriceProfileFrame::pointOfControl(const std::vector<double>& volumes) {
  int poc = 0;
  double best = 0;
  for (size_t i = 0; i < volumes.size(); ++i) {
    if (volumes[i] > best) {
      best = volumes[i];
      poc = int(i);
    }
  }
  return poc;
}

std::pair<int, int> PriceProfileFrame::valueAreaRange(const std::vector<double>& volumes, int poc, double target) {
  const int last = int(volumes.size()) - 1;
  int low = poc;
  int high = poc;
  double acc = volumes[size_t(poc)];
  // For volumes 1, 3, 5, 4, 2 with poc 2 and target 10.5, the sum grows from 5 to 9 (up) and 12
  // (down), giving high 3 and low 1.
  while (acc < target) {
    // Ends the growth when rounding leaves the full sum just short of the target.
    if (low == 0 && high == last) break;
    // A missing neighbour counts as -1 and so loses to any real volume, which must not be
    // negative; this keeps both indices in range.
    const double below = low == 0 ? -1 : volumes[size_t(low - 1)];
    const double above = high == last ? -1 : volumes[size_t(high + 1)];
    if (above > below) {
      ++high;
      acc += above;
    } else {
      --low;
      acc += below;
    }
  }
  return {high, low};
}

double PriceProfileFrame::maxRowLength(double paneWidth, double ratio, double share, double upperCap, double lowerCap) {
  const double upper = std::max(1.0, std::min(share * paneWidth, upperCap));
  const double lower = std::min(lowerCap, upper);
  const double wanted = paneWidth * ratio;
  // NaN ratios fall to the lower limit rather than through the clamp.
  return std::isnan(wanted) ? lower : std::clamp(wanted, lower, upper);
}

PriceProfileYMap::PriceProfileYMap(const QRectF& pane, double topPrice, double bottomPrice)
    : pane_(pane), top_(topPrice), span_(topPrice - bottomPrice) {
  // Keeps the division in the mapping away from zero.
  if (std::abs(span_) < kFlat) span_ = 1;
}

double PriceProfileYMap::operator()(double price) const {
  return pane_.top() + pane_.height() * (top_ - price) / span_;
}

std::optional<std::pair<double, double>> PriceProfileYMap::rowSpan(double low, double high) const {
  const double a = (*this)(high);
  const double b = (*this)(low);
  const double y1 = std::clamp(std::min(a, b), pane_.top(), pane_.bottom());
  const double y2 = std::clamp(std::max(a, b), pane_.top(), pane_.bottom());
  // Clamping collapses a row outside the pane onto one edge, which this detects; a row that only
  // touches the edge is dropped too.
  if (y2 <= pane_.top() || y1 >= pane_.bottom()) return std::nullopt;
  return std::pair{y1, y2};
}

void PriceProfileYMap::drawBand(QPainter& painter, double highPrice, double lowPrice, double anchorX, double maxWidth,
                                bool alignRight, QColor color) const {
  const double top = std::clamp((*this)(highPrice), pane_.top(), pane_.bottom());
  const double bottom = std::clamp((*this)(lowPrice), pane_.top(), pane_.bottom());
  const double left = alignRight ? anchorX - maxWidth : anchorX;
  painter.fillRect(QRectF(left, std::min(top, bottom), maxWidth, std::abs(bottom - top)), color);
}

}  // namespace kw
