#include "exchanges/okx/market/okx_spot_symbols.h"

#include "common/utils/value_readers.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "foundation/number_format.h"
#include "services/settings/config_service.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace kw::okx {

namespace {

// A map whatever its keys, else the empty map.
Value mapOf(const Value& value) { return value.isMap() ? value : Value::map(); }

// The first present (and non-null) value of the sources, each a map and a key.
const Value* firstPresent(std::initializer_list<std::pair<const Value*, const char*>> sources) {
  for (const auto& [map, key] : sources) {
    const Value* found = map->find(QString::fromLatin1(key));
    if (found && !found->isNull()) return found;
  }
  return nullptr;
}

double numberOf(std::initializer_list<std::pair<const Value*, const char*>> sources) {
  const Value* found = firstPresent(sources);
  return found ? toDouble(*found) : 0;
}

std::optional<qint64> integerOf(const Value& value) {
  if (value.isNull()) return std::nullopt;
  if (value.isNumber()) {
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional<qint64>(static_cast<qint64>(number)) : std::nullopt;
  }
  return num::tryParseInt(value_readers::valueText(value).trimmed());
}

}  // namespace

OkxSpotSymbolMeta readSpotSymbolMeta(const Value& row) {
  const Value extra = ConfigService::parseSymbolExtra(row.get(QStringLiteral("extra")));
  const Value lot = mapOf(extra.get(QStringLiteral("LOT_SIZE")));
  const Value price = mapOf(extra.get(QStringLiteral("PRICE_FILTER")));
  const Value minNotional = mapOf(extra.get(QStringLiteral("MIN_NOTIONAL")));
  const Value notional = mapOf(extra.get(QStringLiteral("NOTIONAL")));
  OkxSpotSymbolMeta meta;
  meta.tickSize = numberOf({{&extra, "tickSz"}, {&extra, "tickSize"}, {&price, "tickSize"}});
  if (!(meta.tickSize > 0)) {
    const std::optional<qint64> places = integerOf(row.get(QStringLiteral("price_place")));
    if (places && *places >= 0 && *places < 300) meta.tickSize = 1.0 / std::pow(10.0, static_cast<double>(*places));
  }
  if (const Value* code = firstPresent({{&extra, "instIdCode"},
                                        {&extra, "instId_code"},
                                        {&extra, "instIdcode"},
                                        {&row, "inst_id_code"},
                                        {&row, "instIdCode"}})) {
    meta.instIdCode = value_readers::valueText(*code).trimmed();
  }
  meta.lotSize = numberOf({{&extra, "lotSz"}, {&extra, "qtyStep"}, {&lot, "stepSize"}, {&extra, "sizeMultiplier"}});
  meta.minSize = numberOf({{&extra, "minSz"}, {&extra, "minTradeNum"}, {&row, "min_trade"}});
  meta.minNotional = numberOf({{&extra, "minNotional"},
                               {&minNotional, "minNotional"},
                               {&minNotional, "notional"},
                               {&notional, "minNotional"},
                               {&row, "min_trade"}});
  return meta;
}

}  // namespace kw::okx
