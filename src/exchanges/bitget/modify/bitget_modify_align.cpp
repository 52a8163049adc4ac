// Bitget spot prices on the symbol's price scale: the scale a row hints at
// and a dragged price moved onto it in the direction of the drag.
#include "exchanges/bitget/modify/bitget_modify_paths.h"

#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "foundation/service_registry.h"
#include "common/models/order_rows.h"
#include "services/settings/config_service.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

double powerOfTen(int decimals) {
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  return scale;
}

// x as a whole number when it lies within a rounding error of one: the
// products and quotients of decimal prices miss their whole steps by a
// last bit, which floor, ceiling and truncation must not turn into a step.
double snapped(double x) {
  const double nearest = std::round(x);
  return std::abs(x - nearest) <= 1e-9 * std::max(1.0, std::abs(x)) ? nearest : x;
}

// The first whole number that parses from the keys of a map.
std::optional<int> firstWholeNumber(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const std::optional<double> parsed = value_readers::toDouble(map.value(literalKey(key)));
    if (parsed && std::isfinite(*parsed) && *parsed == std::trunc(*parsed)) return int(*parsed);
  }
  return std::nullopt;
}

}  // namespace

double BitgetModifyPaths::truncateDecimalsForBitgetSpotTradeLine(int decimals, double value) {
  if (decimals < 0 || !std::isfinite(value)) return value;
  const double scale = powerOfTen(decimals);
  return std::trunc(snapped(value * scale)) / scale;
}

double BitgetModifyPaths::roundDecimalsForBitgetSpotTradeLine(int decimals, double value) {
  if (decimals < 0 || !std::isfinite(value)) return value;
  const double scale = powerOfTen(decimals);
  return std::round(value * scale) / scale;
}

double BitgetModifyPaths::alignBitgetSpotLimitModifyPriceForTradeLine(std::optional<int> hint, double current,
                                                                      double target) {
  if (!std::isfinite(target) || !(target > 0) || !hint || *hint < 0) return target;
  const int h = *hint;
  const double step = 1 / powerOfTen(h);
  const double epsilon = step / 1000;
  if (!(step > 0)) return target;
  const bool hasCurrent = std::isfinite(current) && current > 0;
  const double rounded = hasCurrent ? roundDecimalsForBitgetSpotTradeLine(h, current) : 0;
  if (rounded > 0 && std::abs(target - current) <= epsilon) return rounded;
  const bool upward = hasCurrent && target > current + epsilon;
  const double steps = snapped(target / step);
  double aligned = truncateDecimalsForBitgetSpotTradeLine(h, (upward ? std::ceil(steps) : std::floor(steps)) * step);
  if (rounded > 0) {
    // A drag moves the order by at least one step.
    if (upward && aligned <= rounded + epsilon) {
      aligned = truncateDecimalsForBitgetSpotTradeLine(h, rounded + step);
    } else if (!upward && aligned >= rounded - epsilon && rounded - step > 0) {
      aligned = truncateDecimalsForBitgetSpotTradeLine(h, rounded - step);
    }
  }
  return aligned > 0 ? aligned : target;
}

int BitgetModifyPaths::bitgetPriceTextDecimals(const Value& value) {
  QString text = OrderRows::text(value).trimmed();
  if (text.isEmpty()) return -1;
  // Strictly a number: text that merely holds one says nothing.
  const std::optional<double> parsed = value_readers::toDouble(value);
  if (!parsed || !std::isfinite(*parsed) || !(*parsed > 0)) return -1;
  const qsizetype dot = text.lastIndexOf(u'.');
  if (dot < 0) return 0;
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) return 0;
  return int(text.size() - dot - 1);
}

std::optional<int> BitgetModifyPaths::bitgetSpotPriceScaleHint(const Value& row, std::optional<int> catalogDecimals,
                                                               int chartPrecision) {
  int rowDecimals = -1;
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px", "takeProfitPrice", "stopLossPrice", "tp",
                          "sl", "triggerPrice", "stopPrice"}) {
    rowDecimals = std::max(rowDecimals, bitgetPriceTextDecimals(row.value(literalKey(key))));
  }
  const int catalog = catalogDecimals.value_or(-1);
  // The chart's precision speaks only when neither the catalog nor the
  // row's own texts tell the scale.
  int settings = -1;
  if (catalog < 0 && rowDecimals <= 1 && chartPrecision > rowDecimals) settings = chartPrecision;
  const int hint = std::max({rowDecimals, catalog, settings});
  return hint > 0 ? std::optional<int>(hint) : std::nullopt;
}

std::optional<int> BitgetModifyPaths::resolveBitgetSpotPriceScaleHintFromOrder(const Value& row) {
  std::optional<int> catalog;
  int chartPrecision = -1;
  if (auto* config = tryFind<ConfigService>()) {
    QString symbol = OrderRows::text(row.value(QStringLiteral("rawSymbol"))).trimmed();
    if (symbol.isEmpty()) symbol = OrderRows::text(row.value(QStringLiteral("symbol"))).trimmed();
    symbol = symbol.toUpper();
    if (!symbol.isEmpty()) {
      if (const std::optional<Value> item = config->findSymbolCatalogItem(false, QStringLiteral("Bitget"), symbol)) {
        catalog = firstWholeNumber(*item, {"price_place", "pricePlace"});
        if (!catalog) {
          catalog = firstWholeNumber(ConfigService::parseSymbolExtra(item->value(QStringLiteral("extra"))),
                                     {"pricePlace", "price_place", "pricePrecision", "priceScale"});
        }
      }
    }
    chartPrecision = config->chartSettings().current().pricePrecision;
  }
  return bitgetSpotPriceScaleHint(row, catalog, chartPrecision);
}

}  // namespace kw
