/*
 * Works out the gateway context of a step from blueprint metadata, its nested "execution" map, the
 * run's state and the caller's fallbacks. The resolver reads first and writes afterwards: what it
 * settles on goes back into the state, where a later call finds the account key, mount id and
 * symbol again. Which source wins differs by setting, so the order of the candidates matters at
 * each one. Small helpers give the market type's text, the candle series key and a rejected order
 * result.
 */
#include "blueprint_core/services/runtime/blueprint_runtime_gateway_service.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/errors.h"

#include <algorithm>

namespace kw::runtime {

QString name(OrderMarketType type) {
  return type == OrderMarketType::futures ? QStringLiteral("futures") : QStringLiteral("spot");
}

// Upper and lower casing make differently typed requests share one key: "btcusdt", "1H" and 200
// give "BTCUSDT|1h|200".
QString BlueprintRuntimeMarketSnapshot::ohlcvKey(const QString& timeframe, qint64 count, const QString& symbol) {
  return symbol.toUpper() + u'|' + timeframe.toLower() + u'|' + QString::number(count);
}

BlueprintRuntimeLiveOrderResult BlueprintRuntimeLiveOrderResult::rejected(const QString& reason) {
  return {false, QStringLiteral("LIVE_REJECTED"), reason, {}, {}};
}

namespace {

QString trimmedText(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed(); }

// The first of the values that is a text not blank after trimming.
QString firstText(std::initializer_list<Value> values) {
  // Order is precedence: a null or blank candidate is passed over, and the result is empty when
  // none has text.
  for (const auto& value : values) {
    QString text = trimmedText(value);
    if (!text.isEmpty()) return text;
  }
  return {};
}

}  // namespace

BlueprintRuntimeGatewayContext resolveGatewayContextFromMetadata(const Value& metadata, const QString& runtimeMode,
                                                                 Value& state,
                                                                 const GatewayContextFallbacks& fallbacks) {
  Value execution = metadata.value(QStringLiteral("execution"));
  if (execution.isNull()) {
    execution = Value::map();
  } else if (!execution.isMap()) {
    // Thrown before the first write, so the state keeps its entries when the map is malformed.
    throw Error(QStringLiteral("Blueprint metadata \"execution\" must be a map"));
  }
  auto read = [&](const char* key) {
    const QString k = QString::fromLatin1(key);
    return std::pair{metadata.value(k), execution.value(k)};
  };

  BlueprintRuntimeGatewayContext context;
  context.runtimeMode = runtimeMode;
  {
    auto [meta, exec] = read("interval");
    context.interval = firstText({meta, exec});
    if (context.interval.isEmpty()) context.interval = fallbacks.interval;
  }
  {
    auto [meta, exec] = read("marketType");
    // Here "execution" comes before the top level, the reverse of the interval; text other than
    // "futures" in any casing means spot.
    const QString type = firstText({exec, meta}).toLower();
    context.marketType = type == QStringLiteral("futures") ? OrderMarketType::futures : OrderMarketType::spot;
  }
  {
    auto [meta, exec] = read("contractMode");
    const QString mode = firstText({exec, meta});
    if (!mode.isEmpty()) context.contractMode = mode;
  }
  {
    auto [meta, exec] = read("leverage");
    // Chosen by null alone: a blank "execution" value still hides the top-level one.
    const Value raw = exec.isNull() ? meta : exec;
    // Held to 1 to 125, so 200 becomes 125 and 0 becomes 1.
    context.leverage = std::clamp(toDouble(raw, 1.0), 1.0, 125.0);
    // NaN passes through the clamp and is the one value unequal to itself.
    if (!(context.leverage == context.leverage)) context.leverage = 1.0;
  }
  {
    auto [meta, exec] = read("accountKey");
    context.accountKey = firstText({meta, exec, state.value(keys::contextAccountKey)});
    if (context.accountKey.isEmpty()) context.accountKey = fallbacks.accountKey;
  }
  {
    auto [meta, exec] = read("mountId");
    context.mountId = firstText({meta, exec, state.value(keys::contextMountId)});
  }
  context.platform = fallbacks.platform.trimmed().toUpper();

  // An empty value is not written, so an entry already in the state stays.
  if (!context.accountKey.isEmpty()) state.insert(keys::contextAccountKey, context.accountKey);
  if (!context.mountId.isEmpty()) state.insert(keys::contextMountId, context.mountId);
  if (!context.platform.isEmpty()) state.insert(keys::contextPlatform, context.platform);
  state.insert(keys::contextInterval, context.interval);
  state.insert(keys::contextMarketType, name(context.marketType));
  state.insert(keys::contextLeverage, context.leverage);
  if (context.contractMode) state.insert(keys::contextContractMode, *context.contractMode);

  // The state's symbol wins over the metadata, so a run keeps the one it started with.
  QString symbol = normalizeSymbol(trimmedText(state.value(keys::contextSymbol)));
  if (symbol.isEmpty()) {
    auto [meta, exec] = read("symbol");
    symbol = normalizeSymbol(firstText({meta}));
    // Normalized separately, so a top-level symbol that normalizes to nothing still gives way to
    // the one in "execution".
    if (symbol.isEmpty()) symbol = normalizeSymbol(firstText({exec}));
  }
  if (!symbol.isEmpty()) state.insert(keys::contextSymbol, symbol);
  return context;
}

}  // namespace kw::runtime
