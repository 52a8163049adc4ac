#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/market/bybit_market_rules.h"
#include "foundation/scheduler.h"
#include "services/settings/config_service.h"
#include "exchanges/shared/public_sockets.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

const QString kSubscribe = QStringLiteral("SUBSCRIBE");
const QString kUnsubscribe = QStringLiteral("UNSUBSCRIBE");

// The URL key of a futures socket: the inverse endpoint while the futures
// chart list is all coin-margined, else the linear one.
QString futuresUrlKey(bool kline) {
  const bool coin = bybit::isCoinMarginedChartList(ConfigService::to().futuresChartSymbols().items());
  if (kline) return coin ? QStringLiteral("futures_kline_coin_ws") : QStringLiteral("futures_kline_usdt_ws");
  return coin ? QStringLiteral("futures_coin_ws") : QStringLiteral("futures_usdt_ws");
}

// The categories the futures ticker socket serves: Bybit refuses topics of
// another category on it.
QStringList futuresCategories() {
  return {futuresUrlKey(false) == QLatin1String("futures_coin_ws") ? QStringLiteral("inverse")
                                                                   : QStringLiteral("linear")};
}

QCoro::Task<void> nothing() { co_return; }

// Whether a futures catalog row is coin-margined: by its "mode" when it has
// one, else by the symbol's margin family.
bool isCoinMarginedRow(const Value& row, const QString& symbol) {
  const QString mode = value_readers::valueText(row.value(QStringLiteral("mode"))).trimmed().toUpper();
  if (!mode.isEmpty()) return mode.contains(QLatin1String("COIN"));
  return TradePlatform::futuresMarginFamily(symbol) == QLatin1String("COIN");
}

// The service's public sockets by role.
const exchange_shared::PublicSockets& publicSockets() {
  static const exchange_shared::PublicSockets sockets(
      ByBitService::kSpotMarketWsKey, ByBitService::kFuturesMarketWsKey, ByBitService::kSpotKlineWsKey,
      ByBitService::kFuturesKlineWsKey);
  return sockets;
}

}  // namespace

void ByBitService::onClose() { lifetime_.release(); }

QCoro::Task<QStringList> ByBitService::resolveTickerSymbols(bool futures, QStringList categories) {
  ConfigService& config = ConfigService::to();
  const auto& catalog = futures ? config.futuresSymbolCatalog().items() : config.spotSymbolCatalog().items();
  const QString type = futures ? QStringLiteral("FUTURES") : QStringLiteral("SPOT");
  const bool coin = futures && categories == QStringList{QStringLiteral("inverse")};
  QStringList symbols;
  for (const Value& row : catalog) {
    if (value_readers::valueText(row.value(QStringLiteral("platform"))).trimmed() != QLatin1String("ByBit")) continue;
    if (value_readers::valueText(row.value(QStringLiteral("type"))).trimmed().toUpper() != type) continue;
    const QString symbol = value_readers::valueText(row.value(QStringLiteral("symbol")));
    // A futures socket serves one category: the rows of its margin family.
    if (futures && isCoinMarginedRow(row, symbol) != coin) continue;
    symbols.append(symbol);
  }
  symbols = bybit::uniqueSymbols(symbols);
  if (!symbols.isEmpty()) co_return symbols;
  const LifetimeGuard guard = lifetime_.guard();
  for (const QString& category : categories) {
    const ValueList rows = co_await fetchTickerList(category);
    if (!guard) co_return {};
    for (const Value& row : rows) symbols.append(row.value(QStringLiteral("symbol")).toString());
  }
  co_return bybit::uniqueSymbols(symbols);
}

QCoro::Task<void> ByBitService::subscribeTickers(QString key, bool futures) {
  const LifetimeGuard guard = lifetime_.guard();
  auto resolving = resolveTickerSymbols(futures, futures ? futuresCategories() : QStringList{QStringLiteral("spot")});
  const QStringList symbols = co_await std::move(resolving);
  if (!guard || symbols.isEmpty()) co_return;
  const int batch = bybit::tickerBatchSize(key);
  for (qsizetype at = 0; at < symbols.size(); at += batch) {
    if (at > 0) {
      co_await scheduler().delay(kTickerBatchPauseMs);
      if (!guard) co_return;
    }
    QStringList topics;
    for (const QString& symbol : symbols.mid(at, batch)) topics.append(bybit::tickerTopic(symbol));
    auto awaited = WebSocketService::to().send(key, bybit::subscribeFrame(topics));
    co_await std::move(awaited);
    if (!guard) co_return;
  }
}

const QString& ByBitService::socketKey(SocketRole role) { return publicSockets().keyOf(role); }

QCoro::Task<void> ByBitService::connectSocket(SocketRole role, OnConnected onConnected) {
  const QString& key = socketKey(role);
  const bool futures = isFuturesSocket(role);
  const QString urlKey = futures ? futuresUrlKey(isCandleSocket(role)) : socketUrlKey(role);
  if (!isCandleSocket(role)) {
    onConnected = [this, guard = lifetime_.guard(), key, futures] {
      return guard ? subscribeTickers(key, futures) : nothing();
    };
  }
  // Bybit's own row: a socket under a ByBit key never reaches another
  // exchange, whichever is the data source.
  const QString url = TradePlatform::getPlatformValue(urlKey, QStringLiteral("ByBit"));
  auto connecting = publicSockets().connect(role, url, std::move(onConnected));
  co_await std::move(connecting);
}

std::shared_ptr<WebSocketFrameStream> ByBitService::socketStream(SocketRole role) {
  return publicSockets().stream(role);
}

QCoro::Task<void> ByBitService::sendOnSocket(SocketRole role, Value payload) {
  auto awaited = publicSockets().send(role, bybit::toBybitFrame(payload));
  co_await std::move(awaited);
}

QCoro::Task<void> ByBitService::closeSocket(SocketRole role) {
  auto closing = publicSockets().close(role);
  co_await std::move(closing);
}

Value ByBitService::buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) {
  const std::optional<QString> code = bybit::intervalCode(interval);
  if (!code) return {};
  return bybit::commonFrame(kSubscribe, bybit::klineTopic(*code, symbol), requestId);
}

Value ByBitService::buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) {
  const std::optional<QString> code = bybit::intervalCode(interval);
  if (!code) return {};
  return bybit::commonFrame(kUnsubscribe, bybit::klineTopic(*code, symbol), requestId);
}

Value ByBitService::buildAggTradeSubscribe(const QString& requestId, const QString& symbol) {
  return bybit::commonFrame(kSubscribe, bybit::tradeTopic(symbol), requestId);
}

Value ByBitService::buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) {
  return bybit::commonFrame(kUnsubscribe, bybit::tradeTopic(symbol), requestId);
}

QCoro::Task<void> ByBitService::depthSubscribe(QString, QString symbol, QString marketType) {
  co_await sendDepthFrame(kSubscribe, std::move(symbol), std::move(marketType));
}

QCoro::Task<void> ByBitService::depthUnsubscribe(QString, QString symbol, QString marketType) {
  co_await sendDepthFrame(kUnsubscribe, std::move(symbol), std::move(marketType));
}

QCoro::Task<void> ByBitService::sendDepthFrame(QString method, QString symbol, QString marketType) {
  const QString& key = marketType == QLatin1String("Futures") ? kFuturesKlineWsKey : kSpotKlineWsKey;
  auto awaited = WebSocketService::to().send(
      key, bybit::toBybitFrame(bybit::commonFrame(method, bybit::depthTopic(symbol), std::nullopt)));
  co_await std::move(awaited);
}

}  // namespace kw
