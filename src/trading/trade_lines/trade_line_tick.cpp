#include "trading/trade_lines/trade_line_tick.h"

#include "common/utils/number_format_utils.h"
#include "common/models/order_rows.h"
#include "services/settings/config_service.h"
#include "foundation/service_registry.h"

#include <cmath>

namespace kw {

namespace {

std::optional<double> positive(const Value& value) {
  const double number = OrderRows::toDouble(value);
  if (std::isfinite(number) && number > 0) return number;
  return std::nullopt;
}

std::optional<double> firstPositive(const Value& map, std::initializer_list<const char*> keys) {
  if (!map.isMap()) return std::nullopt;
  for (const char* key : keys) {
    if (const std::optional<double> found = positive(map.value(QLatin1String(key)))) return found;
  }
  return std::nullopt;
}

// A number of decimals 0..12 as a tick.
std::optional<double> tickOfDecimals(const Value& map, std::initializer_list<const char*> keys) {
  const std::optional<int> places = TradeLineTick::wholePlaces(map, keys);
  if (!places) return std::nullopt;
  return std::pow(10.0, -*places);
}

}  // namespace

std::optional<int> TradeLineTick::wholePlaces(const Value& map, std::initializer_list<const char*> keys) {
  if (!map.isMap()) return std::nullopt;
  for (const char* key : keys) {
    const Value value = map.value(QLatin1String(key));
    if (value.isNull() || OrderRows::text(value).trimmed().isEmpty()) continue;
    const double places = OrderRows::toDouble(value);
    if (std::isfinite(places) && places >= 0 && places <= 12 && places == std::floor(places)) return int(places);
  }
  return std::nullopt;
}

std::optional<double> TradeLineTick::ofRow(const Value& row) {
  if (!row.isMap()) return std::nullopt;
  const Value extra = ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra")));
  for (const char* filter : {"PRICE_FILTER", "priceFilter", "price_filter"}) {
    const Value parsed = ConfigService::parseSymbolExtra(extra.value(QLatin1String(filter)));
    if (const std::optional<double> tick = firstPositive(parsed, {"tickSize", "priceStep"})) return tick;
  }
  static const std::initializer_list<const char*> kTickKeys = {"tickSize", "tickSz", "priceTick", "priceStep",
                                                               "price_tick"};
  static const std::initializer_list<const char*> kDecimalKeys = {"pricePrecision", "price_precision", "pricePlace",
                                                                  "price_place"};
  for (const Value* map : {&extra, &row}) {
    if (const std::optional<double> tick = firstPositive(*map, kTickKeys)) return tick;
  }
  for (const Value* map : {&extra, &row}) {
    if (const std::optional<double> tick = tickOfDecimals(*map, kDecimalKeys)) return tick;
  }
  return std::nullopt;
}

std::optional<double> TradeLineTick::lookUp(bool futures, const QString& platform, const QString& symbol,
                                            const QString& mode) {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  const std::optional<Value> row = config->findSymbolCatalogItem(futures, platform, symbol, futures ? mode : QString());
  return row ? ofRow(*row) : std::nullopt;
}

double TradeLineTick::round(double price, std::optional<double> tick) {
  if (!tick || !(*tick > 0) || !std::isfinite(price)) return price;
  const double steps = std::round(price / *tick);
  // Through the decimal text: 589546 * 0.1 is not 58954.6 in binary.
  return QString::number(steps * *tick, 'f', NumberFormatUtils::decimalsOfStep(*tick).value_or(0)).toDouble();
}

}  // namespace kw
