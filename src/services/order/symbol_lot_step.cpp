#include "services/order/symbol_lot_step.h"

#include "foundation/number_format.h"
#include "services/settings/config_service.h"

#include <initializer_list>

namespace kw {

namespace {

std::optional<double> asDouble(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (value.isString()) return num::tryParseDouble(value.stringRef().trimmed());
  return std::nullopt;
}

struct Link {
  const Value* map;
  const char* key;
};

// The first present key decides: its positive number, else none.
std::optional<double> firstPresent(std::initializer_list<Link> chain) {
  for (const Link& link : chain) {
    if (!link.map->isMap()) continue;
    const Value value = link.map->value(QString::fromLatin1(link.key));
    if (value.isNull()) continue;
    const std::optional<double> number = asDouble(value);
    if (number && *number > 0) return number;
    return std::nullopt;
  }
  return std::nullopt;
}

bool holds(const Value& map, const char* key) {
  return map.isMap() && !map.value(QString::fromLatin1(key)).isNull();
}

}  // namespace

std::optional<double> SymbolLotStep::baseStep() const {
  if (!orderStep) return std::nullopt;
  if (!contracts) return orderStep;
  if (!contractValue) return std::nullopt;
  return *orderStep * *contractValue;
}

QString SymbolLotStep::platformOfFields(const Value& extra) {
  if (holds(extra, "LOT_SIZE") || holds(extra, "MARKET_LOT_SIZE")) return QStringLiteral("BINANCE");
  if (holds(extra, "lotSizeFilter")) return QStringLiteral("BYBIT");
  if (holds(extra, "lotSz") || holds(extra, "ctVal")) return QStringLiteral("OKX");
  if (holds(extra, "contract_size")) return QStringLiteral("HTX");
  if (holds(extra, "sizeMultiplier") || holds(extra, "sizeMult")) return QStringLiteral("BITGET");
  return {};
}

SymbolLotStep SymbolLotStep::read(const QString& platform, const Value& extra, bool marketLike) {
  QString venue = platform.trimmed().toUpper();
  if (venue != QLatin1String("BINANCE") && venue != QLatin1String("BYBIT") && venue != QLatin1String("OKX") &&
      venue != QLatin1String("HTX") && venue != QLatin1String("BITGET")) {
    venue = platformOfFields(extra);
  }
  SymbolLotStep out;
  if (venue == QLatin1String("HTX")) {
    // Whole contracts: no lot filter is read.
    out.orderStep = 1.0;
    out.contractValue = firstPresent(
        {{&extra, "contract_size"}, {&extra, "contractSize"}, {&extra, "ctVal"}, {&extra, "sizeMultiplier"}});
    out.contracts = true;
    return out;
  }
  const Value lot = ConfigService::parseSymbolExtra(extra.value(QStringLiteral("LOT_SIZE")));
  const Value marketLot = ConfigService::parseSymbolExtra(extra.value(QStringLiteral("MARKET_LOT_SIZE")));
  if (venue == QLatin1String("BINANCE")) {
    out.orderStep = marketLike ? firstPresent({{&marketLot, "stepSize"}, {&marketLot, "qtyStep"}, {&lot, "stepSize"},
                                               {&lot, "qtyStep"}, {&extra, "marketStepSize"}, {&extra, "lotStepSize"}})
                               : firstPresent({{&lot, "stepSize"}, {&lot, "qtyStep"}, {&marketLot, "stepSize"},
                                               {&marketLot, "qtyStep"}, {&extra, "lotStepSize"},
                                               {&extra, "marketStepSize"}});
  } else if (venue == QLatin1String("BYBIT")) {
    const Value filter = ConfigService::parseSymbolExtra(extra.value(QStringLiteral("lotSizeFilter")));
    // Spot rows give the base precision instead of a quantity step.
    out.orderStep = firstPresent({{&filter, "qtyStep"}, {&filter, "step"}, {&lot, "stepSize"},
                                  {&marketLot, "stepSize"}, {&extra, "qtyStep"}, {&extra, "lotStepSize"},
                                  {&filter, "basePrecision"}});
  } else if (venue == QLatin1String("BITGET")) {
    out.orderStep = firstPresent({{&extra, "sizeMultiplier"}, {&extra, "sizeMult"}, {&extra, "qtyStep"},
                                  {&lot, "stepSize"}, {&marketLot, "stepSize"}});
  } else if (venue == QLatin1String("OKX")) {
    out.orderStep = firstPresent({{&extra, "lotSz"}, {&extra, "qtyStep"}, {&lot, "stepSize"},
                                  {&extra, "sizeMultiplier"}});
    // A spot row has no contract value: its lot is in base units.
    out.contractValue = firstPresent({{&extra, "ctVal"}});
    out.contracts = out.contractValue.has_value();
  } else {
    out.orderStep = firstPresent({{&extra, "qtyStep"}, {&lot, "stepSize"}, {&marketLot, "stepSize"},
                                  {&extra, "stepSize"}});
  }
  return out;
}

}  // namespace kw
