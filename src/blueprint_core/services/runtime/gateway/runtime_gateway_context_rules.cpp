#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kw::runtime {

namespace gateway {

namespace {

QString trimmedText(const Value& value) { return valueText(value).trimmed(); }

// The first value that is not null, as text: an empty text ends the search.
std::optional<QString> firstPresent(std::initializer_list<Value> values) {
  for (const Value& value : values)
    if (!value.isNull()) return valueText(value);
  return std::nullopt;
}

bool isContainer(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::list:
    case Value::Kind::map:
    case Value::Kind::realSeries:
    case Value::Kind::intSeries:
    case Value::Kind::object:
      return true;
    default:
      return false;
  }
}

}  // namespace

QString normalizeSymbolPair(const Value& value) {
  QString symbol = GeneralUtils::normalizeSymbolPair(value);
  if (symbol.endsWith(QLatin1String("SWAP"))) symbol.chop(4);
  return symbol;
}

QString normalizeInterval(const GatewayServiceView& view, const Value& value) {
  const QString text = trimmedText(value);
  if (!text.isEmpty()) return text;
  if (view.defaultInterval) {
    const QString fallback = view.defaultInterval->trimmed();
    if (!fallback.isEmpty()) return fallback;
  }
  return QStringLiteral("15m");
}

double toDouble(const Value& value, double fallback) {
  if (value.isNull() || isContainer(value)) return fallback;
  return indicators::parseDouble(value, fallback);
}

qint64 toInt(const Value& value) {
  if (value.isNull() || isContainer(value)) return 0;
  return indicators::parseInt(value, 0);
}

double firstPositive(std::initializer_list<Value> values) {
  for (const Value& value : values) {
    const double number = toDouble(value);
    if (number > 0) return number;
  }
  return 0.0;
}

std::optional<double> positiveOrNull(const Value& value) {
  const double number = toDouble(value);
  if (number > 0) return number;
  return std::nullopt;
}

QString firstNonEmptyText(std::initializer_list<Value> values) {
  for (const Value& value : values) {
    const QString text = trimmedText(value);
    if (!text.isEmpty()) return text;
  }
  return {};
}

std::optional<Value> findAccountByKey(const ValueList& accounts, const QString& accountKey,
                                      const QString& platformHint) {
  const QString key = accountKey.trimmed();
  if (key.isEmpty()) return std::nullopt;
  for (const Value& row : accounts)
    if (row.isMap() && AccountKeyUtils::matchesAccount(row, key, platformHint)) return row;
  return std::nullopt;
}

QString resolveDefaultActiveAccountKey(const ValueList& accounts) {
  ValueList candidates;
  for (const Value& row : accounts)
    if (row.isMap() && toInt(row.value(QStringLiteral("status"))) == 1) candidates.push_back(row);
  if (candidates.empty()) {
    for (const Value& row : accounts)
      if (row.isMap()) candidates.push_back(row);
  }
  if (candidates.empty()) return {};
  for (const Value& row : candidates)
    if (toInt(row.value(QStringLiteral("isDefault"))) == 1) return AccountKeyUtils::resolve(row);
  return AccountKeyUtils::resolve(candidates.front());
}

namespace {

struct AssetAmount {
  QString asset;
  double amount = 0.0;
};

AssetAmount readAssetAmount(const Value& map) {
  const auto asset = firstPresent({map.value(QStringLiteral("asset")), map.value(QStringLiteral("symbol")),
                                   map.value(QStringLiteral("currency"))});
  return {asset.value_or(QString()).trimmed().toUpper(),
          firstPositive({map.value(QStringLiteral("amount")), map.value(QStringLiteral("balance")),
                         map.value(QStringLiteral("total")), map.value(QStringLiteral("available")),
                         map.value(QStringLiteral("equity"))})};
}

}  // namespace

double resolveBalanceAmount(const Value& value, const QString& preferredAsset) {
  const QString preferred = preferredAsset.trimmed().toUpper();
  if (value.isNull()) return 0.0;
  if (value.isNumber() || value.isString()) return toDouble(value);
  if (value.isMap()) {
    const AssetAmount read = readAssetAmount(value);
    if (!(read.amount > 0)) return 0.0;
    if (!preferred.isEmpty() && read.asset != preferred) return 0.0;
    return read.amount;
  }
  if (value.isList()) {
    for (const Value& element : value.asList()) {
      if (!element.isMap()) continue;
      const AssetAmount read = readAssetAmount(element);
      if (!(read.amount > 0)) continue;
      if (preferred.isEmpty() || read.asset == preferred) return read.amount;
    }
  }
  return 0.0;
}

double extractAccountBalance(const std::optional<Value>& account) {
  if (!account) return 0.0;
  const Value balance = account->value(QStringLiteral("balance"));
  return firstPositive({resolveBalanceAmount(balance, QStringLiteral("USDT")), resolveBalanceAmount(balance),
                        account->value(QStringLiteral("walletBalance")),
                        account->value(QStringLiteral("totalWalletBalance")), account->value(QStringLiteral("equity")),
                        account->value(QStringLiteral("available"))});
}

bool rowBelongsToAccount(const Value& row, const QString& accountKey) {
  return AccountKeyUtils::keysReferToSameAccount(trimmedText(row.value(QStringLiteral("accountKey"))), accountKey,
                                                 trimmedText(row.value(QStringLiteral("platform"))));
}

QString normalizedPositionSide(const Value& row) {
  const QString side =
      firstNonEmptyText({row.value(QStringLiteral("positionSide")), row.value(QStringLiteral("side"))}).toUpper();
  if (side == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (side == QLatin1String("SELL")) return QStringLiteral("SHORT");
  return side;
}

QString expectedPositionSideForCloseSide(const QString& closeSide) {
  const QString side = closeSide.trimmed().toUpper();
  if (side == QLatin1String("SELL")) return QStringLiteral("LONG");
  if (side == QLatin1String("BUY")) return QStringLiteral("SHORT");
  return {};
}

namespace {

bool isOpenRow(const Value& row) { return std::abs(toDouble(row.value(QStringLiteral("qty")))) != 0.0; }

QString rowSymbol(const Value& row) { return normalizeSymbolPair(row.value(QStringLiteral("symbol"))); }

}  // namespace

std::optional<Value> findAnyPosition(const ValueList& positions, const QString& accountKey,
                                     const QStringList& symbols) {
  std::optional<Value> first;
  for (const Value& row : positions) {
    if (!row.isMap() || !rowBelongsToAccount(row, accountKey) || !isOpenRow(row)) continue;
    if (symbols.contains(rowSymbol(row))) return row;
    if (!first) first = row;
  }
  if (symbols.isEmpty()) return first;
  return std::nullopt;
}

std::optional<Value> findFuturesPosition(const ValueList& positions, const QString& accountKey,
                                         const QString& symbol, const QString& closeSide) {
  const QString wanted = normalizeSymbolPair(symbol);
  const QString expected = expectedPositionSideForCloseSide(closeSide);
  std::optional<Value> first;
  for (const Value& row : positions) {
    if (!row.isMap() || !rowBelongsToAccount(row, accountKey) || rowSymbol(row) != wanted || !isOpenRow(row))
      continue;
    if (expected.isEmpty()) return row;
    if (normalizedPositionSide(row) == expected) return row;
    if (!first) first = row;
  }
  return first;
}

}  // namespace gateway

using gateway::extractAccountBalance;
using gateway::findAccountByKey;
using gateway::findAnyPosition;
using gateway::firstPositive;
using gateway::firstPresent;
using gateway::normalizeInterval;
using gateway::normalizeSymbolPair;
using gateway::resolveDefaultActiveAccountKey;
using gateway::trimmedText;

namespace {

Value readKey(const Value& map, const char* key) { return map.value(QString::fromLatin1(key)); }

OrderMarketType resolveMarketType(const GatewayServiceView& view, const Value& metadata, const Value& execution) {
  const QString fallback = view.marketMode.value_or(QStringLiteral("Futures"));
  const QString type = firstPresent({readKey(metadata, "marketType"), readKey(execution, "marketType"),
                                     readKey(metadata, "type")})
                           .value_or(fallback)
                           .trimmed()
                           .toLower();
  return type == QLatin1String("futures") || type == QLatin1String("future") ? OrderMarketType::futures
                                                                              : OrderMarketType::spot;
}

std::optional<QString> resolveContractMode(OrderMarketType type, const Value& metadata, const Value& execution) {
  if (type != OrderMarketType::futures) return std::nullopt;
  const QString mode = firstPresent({readKey(metadata, "contractMode"), readKey(metadata, "mode"),
                                     readKey(execution, "mode")})
                           .value_or(QString())
                           .trimmed();
  if (mode.isEmpty()) return std::nullopt;
  return mode.toUpper();
}

double resolveContextLeverage(OrderMarketType type, const Value& state) {
  if (type != OrderMarketType::futures) return 1.0;
  const double leverage = firstPositive({state.value(keys::contextMountLeverage), state.value(keys::riskMountLeverage),
                                         state.value(keys::contextLeverage), state.value(keys::riskLeverage)});
  return leverage > 0 ? std::clamp(leverage, 1.0, 125.0) : 1.0;
}

}  // namespace

BlueprintRuntimeGatewayContext resolveGatewayContext(const GatewayServiceView& view, const Value& metadata,
                                                     const QString& runtimeMode, Value& state) {
  const Value meta = metadata.isMap() ? metadata : Value::map();
  const Value rawExecution = meta.value(QStringLiteral("execution"));
  const Value execution = rawExecution.isMap() ? rawExecution : Value::map();

  BlueprintRuntimeGatewayContext context;
  context.runtimeMode = runtimeMode;
  context.interval = normalizeInterval(
      view, firstPresent({readKey(meta, "interval"), readKey(execution, "interval")}).value_or(QString()));
  context.marketType = resolveMarketType(view, meta, execution);
  context.accountKey = firstPresent({readKey(meta, "accountKey"), readKey(execution, "accountKey"),
                                     state.value(keys::contextAccountKey)})
                           .value_or(QString())
                           .trimmed();
  // A live step trades only on an account it was given.
  if (context.accountKey.isEmpty() && runtimeMode != QLatin1String("live"))
    context.accountKey = resolveDefaultActiveAccountKey(view.accounts);
  const QString platformHint = trimmedText(state.value(keys::contextPlatform));
  if (const auto account = findAccountByKey(view.accounts, context.accountKey, platformHint))
    context.platform = trimmedText(account->value(QStringLiteral("platform"))).toUpper();
  context.contractMode = resolveContractMode(context.marketType, meta, execution);
  context.leverage = resolveContextLeverage(context.marketType, state);
  if (!context.accountKey.isEmpty()) state.insert(keys::contextAccountKey, context.accountKey);
  context.mountId = firstPresent({readKey(meta, "mountId"), readKey(execution, "mountId"),
                                  state.value(keys::contextMountId)})
                        .value_or(QString())
                        .trimmed();
  if (!context.mountId.isEmpty()) state.insert(keys::contextMountId, context.mountId);
  if (!context.platform.isEmpty()) state.insert(keys::contextPlatform, context.platform);
  state.insert(keys::contextInterval, context.interval);
  state.insert(keys::contextMarketType, name(context.marketType));
  state.insert(keys::contextLeverage, context.leverage);
  if (context.contractMode && !context.contractMode->trimmed().isEmpty())
    state.insert(keys::contextContractMode, *context.contractMode);

  QString symbol = normalizeSymbolPair(valueText(state.value(keys::contextSymbol)));
  if (symbol.isEmpty()) {
    symbol = normalizeSymbolPair(readKey(meta, "symbol"));
    if (symbol.isEmpty()) symbol = normalizeSymbolPair(readKey(execution, "symbol"));
  }
  if (!symbol.isEmpty()) state.insert(keys::contextSymbol, symbol);
  return context;
}

Value defaultAccountSnapshot() {
  return Value::object({{QStringLiteral("balance"), Value::object({{QStringLiteral("usdt"), 0.0}})},
                        {QStringLiteral("position"),
                         Value::object({{QStringLiteral("size"), 0.0}, {QStringLiteral("side"), "flat"}})}});
}

Value buildGatewayAccountSnapshot(const GatewayServiceView& view, const BlueprintRuntimeGatewayContext& context,
                                  const QStringList& symbols) {
  if (!context.hasAccount()) return defaultAccountSnapshot();
  const double balance = extractAccountBalance(findAccountByKey(view.accounts, context.accountKey));
  Value position = Value::object({{QStringLiteral("size"), 0.0}, {QStringLiteral("side"), "flat"}});
  if (view.futuresPositions) {
    if (const auto row = findAnyPosition(*view.futuresPositions, context.accountKey, symbols)) {
      const Value rawSide = row->value(QStringLiteral("side"));
      QString side = (rawSide.isNull() ? QStringLiteral("flat") : valueText(rawSide)).trimmed().toLower();
      if (side.isEmpty()) side = QStringLiteral("flat");
      position = Value::object(
          {{QStringLiteral("symbol"), normalizeSymbolPair(row->value(QStringLiteral("symbol")))},
           {QStringLiteral("size"), std::abs(gateway::toDouble(row->value(QStringLiteral("qty"))))},
           {QStringLiteral("side"), side},
           {QStringLiteral("entryPrice"), gateway::toDouble(row->value(QStringLiteral("openAvgPrice")))},
           {QStringLiteral("unrealizedPnl"), gateway::toDouble(row->value(QStringLiteral("unrealizedPnl")))}});
    }
  }
  return Value::object({{QStringLiteral("balance"), Value::object({{QStringLiteral("usdt"), balance}})},
                        {QStringLiteral("position"), position}});
}

GatewayOhlcvPayload GatewayOhlcvPayload::tail(qint64 limit) const {
  const auto count = static_cast<qint64>(close.size());
  const qint64 start = limit >= 1 && limit < count ? count - limit : 0;
  auto cut = [start](const auto& list) {
    using List = std::decay_t<decltype(list)>;
    const auto from = static_cast<size_t>(std::min<qint64>(start, static_cast<qint64>(list.size())));
    return List(list.begin() + static_cast<std::ptrdiff_t>(from), list.end());
  };
  return {cut(open), cut(high), cut(low), cut(close), cut(volume), cut(time)};
}

namespace {

Value realList(const std::vector<double>& values) {
  ValueList out;
  out.reserve(values.size());
  for (double v : values) out.emplace_back(v);
  return Value(std::move(out));
}

}  // namespace

Value GatewayOhlcvPayload::closeList() const { return realList(close); }

Value GatewayOhlcvPayload::barsMap() const {
  ValueList times;
  times.reserve(time.size());
  for (qint64 t : time) times.emplace_back(static_cast<long long>(t));
  return Value::object({{QStringLiteral("open"), realList(open)},
                        {QStringLiteral("high"), realList(high)},
                        {QStringLiteral("low"), realList(low)},
                        {QStringLiteral("close"), realList(close)},
                        {QStringLiteral("volume"), realList(volume)},
                        {QStringLiteral("time"), Value(std::move(times))}});
}

GatewayOhlcvPayload GatewayOhlcvPayload::fromCandles(const std::vector<KLineEntity>& candles) {
  GatewayOhlcvPayload payload;
  for (const KLineEntity& candle : candles) {
    const double close = candle.close;
    if (!(close > 0)) continue;
    // A candle's missing prices read as its close.
    auto orClose = [close](double v) { return std::isnan(v) ? close : v; };
    payload.open.push_back(orClose(candle.open));
    payload.high.push_back(orClose(candle.high));
    payload.low.push_back(orClose(candle.low));
    payload.close.push_back(close);
    payload.volume.push_back(std::isnan(candle.volume) ? 0.0 : candle.volume);
    payload.time.push_back(candle.timestamp);
  }
  return payload;
}

QStringList normalizedGatewaySymbols(const QStringList& symbols) {
  QStringList out;
  for (const QString& raw : symbols) {
    const QString symbol = normalizeSymbolPair(raw);
    if (!symbol.isEmpty() && !out.contains(symbol)) out.push_back(symbol);
  }
  return out;
}

namespace {

QCoro::Task<GatewayOhlcvPayload> fetchOrEmpty(const GatewayMarketSources& sources,
                                              std::optional<QString> contractMode, QString interval, qint64 limit,
                                              OrderMarketType marketType, QString symbol) {
  try {
    if (!sources.fetch) co_return GatewayOhlcvPayload{};
    auto task = sources.fetch(std::move(contractMode), std::move(interval), limit, marketType, std::move(symbol));
    co_return co_await std::move(task);
  } catch (const std::exception& e) {
    debugPrint(QStringLiteral("[BlueprintGateway] fetchOhlcvSeries failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    debugPrint(QStringLiteral("[BlueprintGateway] fetchOhlcvSeries failed: unknown error"));
  }
  co_return GatewayOhlcvPayload{};
}

}  // namespace

QCoro::Task<BlueprintRuntimeMarketSnapshot> buildGatewayMarketData(GatewayServiceView view,
                                                                   BlueprintRuntimeGatewayContext context,
                                                                   OhlcvRequests requests, QStringList symbols,
                                                                   GatewayMarketSources sources) {
  BlueprintRuntimeMarketSnapshot snapshot;
  if (context.runtimeMode == QLatin1String("backtest")) co_return snapshot;
  const QStringList set = normalizedGatewaySymbols(symbols);
  for (const QString& symbol : set) {
    if (!sources.cachedPrice) break;
    const std::optional<double> price = sources.cachedPrice(symbol);
    if (price && *price > 0) snapshot.prices.insert(symbol, *price);
  }
  if (requests.empty()) requests.push_back({context.interval, {200}});
  auto hasPrice = [&](const QString& symbol) { return gateway::toDouble(snapshot.prices.value(symbol)) > 0; };
  for (const QString& symbol : set) {
    std::optional<std::vector<double>> contextCloses;
    for (const OhlcvRequest& request : requests) {
      const QString interval = normalizeInterval(view, request.timeframe);
      std::vector<qint64> limits;
      for (qint64 count : request.counts) {
        const qint64 limit = std::clamp<qint64>(count, 20, 500);
        if (std::find(limits.begin(), limits.end(), limit) == limits.end()) limits.push_back(limit);
      }
      if (limits.empty()) limits.push_back(200);
      const qint64 fetchLimit = *std::max_element(limits.begin(), limits.end());
      auto pending = fetchOrEmpty(sources, context.contractMode, interval, fetchLimit, context.marketType, symbol);
      const GatewayOhlcvPayload payload = co_await std::move(pending);
      if (payload.isEmpty()) continue;
      if (interval == context.interval) contextCloses = payload.close;
      for (qint64 limit : limits) {
        const GatewayOhlcvPayload part = payload.tail(limit);
        const QString key = BlueprintRuntimeMarketSnapshot::ohlcvKey(interval, limit, symbol);
        snapshot.closeSeries.insert(key, part.closeList());
        snapshot.candlePayloads.insert(key, part.barsMap());
      }
      if (interval == context.interval && !snapshot.prices.contains(symbol))
        snapshot.prices.insert(symbol, payload.close.back());
    }
    if (hasPrice(symbol)) continue;
    if (contextCloses && !contextCloses->empty()) {
      snapshot.prices.insert(symbol, contextCloses->back());
      continue;
    }
    auto pending = fetchOrEmpty(sources, context.contractMode, context.interval, 1, context.marketType, symbol);
    const GatewayOhlcvPayload last = co_await std::move(pending);
    if (!last.isEmpty()) snapshot.prices.insert(symbol, last.close.back());
  }
  co_return snapshot;
}

}  // namespace kw::runtime
