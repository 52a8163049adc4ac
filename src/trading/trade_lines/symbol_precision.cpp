#include "trading/trade_lines/symbol_precision.h"

#include "common/utils/number_format_utils.h"
#include "foundation/service_registry.h"
#include "services/order/symbol_lot_step.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/trade_line_tick.h"

#include <QHash>

namespace kw {

SymbolPrecision SymbolPrecision::ofRow(const Value& row) {
  SymbolPrecision out;
  if (!row.isMap()) return out;
  if (const std::optional<double> tick = TradeLineTick::ofRow(row)) out.price = NumberFormatUtils::decimalsOfStep(*tick);
  const Value extra = ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra")));
  // The lot in base units: an order step in contracts counts their value.
  const QString platform = row.value(QStringLiteral("platform")).isString()
                               ? row.value(QStringLiteral("platform")).stringRef()
                               : QString();
  if (const std::optional<double> step = SymbolLotStep::read(platform, extra).baseStep()) {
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
  const QString wantedMode = futures ? mode : QString();
  // Lists ask once per cell and paint: answers are kept until the market's
  // catalog changes.
  struct Memo {
    const ConfigService* config = nullptr;
    quint64 revision = 0;
    QHash<QString, SymbolPrecision> known;
  };
  static Memo memos[2];
  Memo& memo = memos[futures ? 1 : 0];
  const quint64 revision = config->symbolCatalogRevision(futures);
  if (memo.config != config || memo.revision != revision) memo = {config, revision, {}};
  const QString key = platform + u'|' + symbol + u'|' + wantedMode;
  if (const auto found = memo.known.constFind(key); found != memo.known.cend()) return *found;
  const std::optional<Value> row = config->findSymbolCatalogItem(futures, platform, symbol, wantedMode);
  const SymbolPrecision precision = row ? ofRow(*row) : SymbolPrecision{};
  memo.known.insert(key, precision);
  return precision;
}

SymbolPrecision SymbolPrecision::ofActiveMarket(const QString& symbol, const QString& mode) {
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return {};
  const bool futures = config->marketMode().current().trimmed() == QLatin1String("Futures");
  return lookUp(futures, ConfigService::resolveActiveExchangePlatform(), symbol, mode);
}

}  // namespace kw
