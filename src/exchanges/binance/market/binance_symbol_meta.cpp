#include "exchanges/binance/market/binance_symbol_meta.h"

#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/market/binance_step_rounding.h"

#include <cmath>

namespace kw::binance {

namespace {
constexpr int kFallbackDecimals = 4;
}  // namespace

QString symbolMetaKey(const QString& symbol) { return symbol.trimmed().toUpper(); }

Value toStringDynamicMap(const Value& value) { return value.isMap() ? value : Value::map(); }

std::optional<double> firstPositive(std::initializer_list<Value> sources) {
  for (const Value& source : sources) {
    if (source.isNull()) continue;
    const std::optional<double> number = toDouble(source);
    if (number && std::isfinite(*number) && *number > 0.0) return number;
    return std::nullopt;
  }
  return std::nullopt;
}

BinanceSymbolMeta readSymbolSteps(const Value& row, const Value& extra) {
  const Value lot = toStringDynamicMap(extra.value(QStringLiteral("LOT_SIZE")));
  const Value market = toStringDynamicMap(extra.value(QStringLiteral("MARKET_LOT_SIZE")));
  const Value price = toStringDynamicMap(extra.value(QStringLiteral("PRICE_FILTER")));
  BinanceSymbolMeta meta;
  meta.quantityStep = firstPositive({lot.value(QStringLiteral("stepSize")), lot.value(QStringLiteral("qtyStep")),
                                     extra.value(QStringLiteral("lotStepSize"))});
  meta.marketStep = firstPositive({market.value(QStringLiteral("stepSize")), market.value(QStringLiteral("qtyStep")),
                                   extra.value(QStringLiteral("marketStepSize"))});
  meta.tickSize = firstPositive({price.value(QStringLiteral("tickSize")), price.value(QStringLiteral("priceStep")),
                                 extra.value(QStringLiteral("tickSize")), extra.value(QStringLiteral("tickSz"))});
  if (!meta.tickSize) {
    const std::optional<qint64> places = toInt(row.value(QStringLiteral("price_place")));
    if (places && *places >= 0 && *places <= 20) {
      meta.tickSize = 1.0 / std::pow(10.0, double(*places));
    }
  }
  if (!meta.marketStep) meta.marketStep = meta.quantityStep;
  if (!meta.quantityStep) meta.quantityStep = meta.marketStep;
  return meta;
}

std::optional<BinanceOrderNumber> quantizeQuantity(const BinanceSymbolMeta* meta, bool market, bool roundUp,
                                                   double quantity) {
  if (!std::isfinite(quantity)) return std::nullopt;
  std::optional<double> step;
  if (meta) step = market ? (meta->marketStep ? meta->marketStep : meta->quantityStep)
                          : (meta->quantityStep ? meta->quantityStep : meta->marketStep);
  if (!step) return BinanceOrderNumber{truncateDecimals(kFallbackDecimals, quantity),
                                       decimalText(truncateDecimals(kFallbackDecimals, quantity), kFallbackDecimals)};
  const double value = roundUp ? ceilToStep(quantity, *step) : floorToStep(quantity, *step);
  return BinanceOrderNumber{value, decimalText(value, decimalsFromStep(*step))};
}

std::optional<BinanceOrderNumber> quantizePrice(const BinanceSymbolMeta* meta, std::optional<double> price) {
  const std::optional<double> tick = meta ? meta->tickSize : std::nullopt;
  const std::optional<double> value = quantizePriceToTick(tick, price.value_or(0.0));
  if (!value) return std::nullopt;
  return BinanceOrderNumber{*value, decimalText(*value, tick ? decimalsFromStep(*tick) : kFallbackDecimals)};
}

}  // namespace kw::binance
