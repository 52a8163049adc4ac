#include "trading/symbol_precision.h"

#include "common/utils/number_format_utils.h"
#include "foundation/service_registry.h"
#include "services/order/order_rows.h"
#include "services/settings/config_service.h"
#include "trading/trade_line_tick.h"

#include <QHash>

#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

std::optional<double> positive(const Value& map, const char* key) {
  if (!map.isMap()) return std::nullopt;
  const Value value = map.value(QLatin1String(key));
  if (value.isNull()) return std::nullopt;
  const double number = OrderRows::toDouble(value);
  if (std::isfinite(number) && number > 0) return number;
  return std::nullopt;
}

// The lot step in base units: Binance's LOT_SIZE, Bybit's lot filter, Bitget's
// size multiplier, OKX's lot in contracts times the contract's value.
std::optional<double> sizeStep(const Value& extra) {
  const Value lot = ConfigService::parseSymbolExtra(extra.value(QStringLiteral("LOT_SIZE")));
  const Value bybit = ConfigService::parseSymbolExtra(extra.value(QStringLiteral("lotSizeFilter")));
  if (const auto step = positive(lot, "stepSize")) return step;
  for (const char* key : {"qtyStep", "basePrecision"}) {
    if (const auto step = positive(bybit, key)) return step;
  }
  if (const auto lotSz = positive(extra, "lotSz")) return *lotSz * positive(extra, "ctVal").value_or(1.0);
  for (const char* key : {"qtyStep", "stepSize", "sizeMultiplier"}) {
    if (const auto step = positive(extra, key)) return step;
  }
  return std::nullopt;
}

}  // namespace

SymbolPrecision SymbolPrecision::ofRow(const Value& row) {
  SymbolPrecision out;
  if (!row.isMap()) return out;
  if (const std::optional<double> tick = TradeLineTick::ofRow(row)) out.price = NumberFormatUtils::decimalsOfStep(*tick);
  const Value extra = ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra")));
  if (const std::optional<double> step = sizeStep(extra)) {
    out.size = NumberFormatUtils::decimalsOfStep(*step);
  } else {
    out.size = TradeLineTick::wholePlaces(extra, {"quantityPrecision", "volumePlace", "sizePlace", "qtyPrecision",
                                     "amount-precision"});
  }
  return out;
}

SymbolPrecision SymbolPrecision::lookUp(bool futures, const QString& platform, const QString& symbol,
                                        const QString& mode) {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config || symbol.trimmed().isEmpty()) return {};
  const std::optional<Value> row = config->findSymbolCatalogItem(futures, platform, symbol, futures ? mode : QString());
  return row ? ofRow(*row) : SymbolPrecision{};
}

SymbolPrecision SymbolPrecision::ofActiveMarket(const QString& symbol, const QString& mode) {
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return {};
  const bool futures = config->marketMode().current().trimmed() == QLatin1String("Futures");
  const QString platform = ConfigService::resolveActiveExchangePlatform();
  // Lists ask once per cell and paint: answers are kept until the catalog changes.
  struct Memo {
    const ConfigService* config = nullptr;
    quint64 revision = 0;
    QHash<QString, SymbolPrecision> known;
  };
  static Memo memo;
  const quint64 revision = config->symbolCatalogRevision(futures);
  if (memo.config != config || memo.revision != revision) memo = {config, revision, {}};
  const QString key = (futures ? u'F' : u'S') + platform + u'|' + symbol + u'|' + mode;
  if (const auto found = memo.known.constFind(key); found != memo.known.cend()) return *found;
  const SymbolPrecision precision = lookUp(futures, platform, symbol, mode);
  memo.known.insert(key, precision);
  return precision;
}

}  // namespace kw
