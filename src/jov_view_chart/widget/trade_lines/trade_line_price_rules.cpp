#include "jov_view_chart/widget/trade_lines/trade_line_price_rules.h"

#include "jov_view_chart/core/math_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw {
namespace {

bool inside(const std::vector<JovTradeLine>& lines, int index) { return index >= 0 && size_t(index) < lines.size(); }

// Lines without a finite price or hidden take no part in any constraint.
bool counts(const JovTradeLine& line) { return line.visible && std::isfinite(line.price); }

// What would be written as zero is zero, so no "-0.00" appears.
double snapToZero(int decimals, double value) {
  return std::fabs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
}

}  // namespace

double TradeLinePriceRules::constrainDraggedPrice(const std::vector<JovTradeLine>& lines, int index, double price) {
  if (!inside(lines, index)) return price;
  switch (lines[size_t(index)].type) {
    case JovTradeLineType::stopLoss:
      return constrainStopLossPrice(lines, index, price);
    case JovTradeLineType::limitOrder:
      return constrainLimitOrderPrice(lines, index, price);
    case JovTradeLineType::entry:
    case JovTradeLineType::takeProfit:
      break;
  }
  return price;
}

std::vector<JovTradeLine> TradeLinePriceRules::relatedEntryLines(const std::vector<JovTradeLine>& lines, int index) {
  std::vector<JovTradeLine> entries;
  if (!inside(lines, index)) return entries;
  const JovTradeLine& stop = lines[size_t(index)];
  const QString group = stop.groupKey.trimmed();
  for (size_t i = 0; i < lines.size(); ++i) {
    const JovTradeLine& line = lines[i];
    if (int(i) == index || !counts(line) || line.type != JovTradeLineType::entry) continue;
    if (!group.isEmpty()) {
      if (line.groupKey.trimmed() != group) continue;
    } else if (stop.side && line.side != stop.side) {
      continue;
    }
    entries.push_back(line);
  }
  return entries;
}

bool TradeLinePriceRules::isShortSide(const JovTradeLine& line, double reference) {
  if (line.side) return *line.side == JovTradeLineSide::shortSide;
  return reference <= line.price;
}

double TradeLinePriceRules::constrainStopLossPrice(const std::vector<JovTradeLine>& lines, int index, double price) {
  const std::vector<JovTradeLine> entries = relatedEntryLines(lines, index);
  if (entries.empty()) return price;
  const JovTradeLine& stop = lines[size_t(index)];
  // The nearest entry to where the stop stands now; the earlier one on a tie.
  double reference = entries.front().price;
  double best = std::numeric_limits<double>::infinity();
  for (const JovTradeLine& entry : entries) {
    const double distance = std::fabs(entry.price - stop.price);
    if (distance < best) {
      best = distance;
      reference = entry.price;
    }
  }
  if (isShortSide(stop, reference)) return price < reference ? reference : price;
  return price > reference ? reference : price;
}

double TradeLinePriceRules::constrainLimitOrderPrice(const std::vector<JovTradeLine>& lines, int index,
                                                     double price) {
  if (!inside(lines, index)) return price;
  const QString group = lines[size_t(index)].groupKey.trimmed();
  if (group.isEmpty()) return price;
  bool takeProfit = false;
  bool stopLoss = false;
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < lines.size(); ++i) {
    const JovTradeLine& line = lines[i];
    if (int(i) == index || !counts(line) || line.groupKey.trimmed() != group) continue;
    if (line.type != JovTradeLineType::takeProfit && line.type != JovTradeLineType::stopLoss) continue;
    (line.type == JovTradeLineType::takeProfit ? takeProfit : stopLoss) = true;
    lowest = std::min(lowest, line.price);
    highest = std::max(highest, line.price);
  }
  if (!takeProfit || !stopLoss) return price;
  if (price <= lowest) return lowest;
  if (price >= highest) return highest;
  return price;
}

std::optional<JovPriceBounds> TradeLinePriceRules::dragPriceBoundsOverride(const JovPriceBounds& base, double price) {
  if (!std::isfinite(price)) return std::nullopt;
  const double lo = std::min(price, base.min);
  const double hi = std::max(price, base.max);
  if (std::fabs(lo - base.min) < kPriceEpsilon && std::fabs(hi - base.max) < kPriceEpsilon) return std::nullopt;
  double pad = (hi - lo) * kOverridePadShare;
  if (pad == 0) pad = std::max(std::fabs(hi), 1.0) * kFlatOverridePadShare;
  return JovPriceBounds{hi + pad, lo - pad};
}

int TradeLinePriceRules::axisDecimals(int pricePrecision, std::optional<JovPriceBounds> visible) {
  const int precision = std::max(pricePrecision, 2);
  if (!visible) return precision;
  const double range = visible->max - visible->min;
  if (!(range > 0) || !std::isfinite(range)) return precision;
  const double d = std::ceil(-std::log10(range / 4));
  if (d < 0) return precision;
  return std::max(int(std::min<double>(d, kMaxAxisDecimals)), precision);
}

QString TradeLinePriceRules::formatAxisPrice(int decimals, double price) {
  return MathUtils::groupedDecimal(decimals, snapToZero(decimals, price));
}

QString TradeLinePriceRules::formatPriceDelta(int decimals, double change) {
  const double snapped = snapToZero(decimals, change);
  const QString magnitude = MathUtils::groupedDecimal(decimals, std::fabs(snapped));
  if (snapped > 0) return QLatin1Char('+') + magnitude;
  if (snapped < 0) return QLatin1Char('-') + magnitude;
  return magnitude;
}

}  // namespace kw
