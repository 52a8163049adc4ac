#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/settings/config_service.h"
#include "exchanges/shared/public_sockets.h"
#include "services/transport/web_socket_service.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace kw {

namespace {

// The candle channels by interval code, exact and case-sensitive, as the
// v2 public socket names them (spot and futures alike). Bitget has no
// 3-minute, 2-hour or 8-hour channel.
constexpr std::pair<const char*, const char*> kCandleChannels[] = {
    {"1m", "candle1m"},   {"5m", "candle5m"},   {"15m", "candle15m"}, {"30m", "candle30m"},
    {"1h", "candle1H"},   {"4h", "candle4H"},   {"6h", "candle6H"},   {"12h", "candle12H"},
    {"1d", "candle1D"},   {"3d", "candle3D"},   {"1w", "candle1W"},   {"1M", "candle1M"}};

QString upperText(const Value& value) { return value_readers::valueText(value).trimmed().toUpper(); }

Value argument(const QString& instType, const QString& channel, const QString& instId) {
  return Value::object({{QStringLiteral("instType"), instType},
                        {QStringLiteral("channel"), channel},
                        {QStringLiteral("instId"), instId}});
}

Value neutralFrame(const char* method, Value argument, const QString& id) {
  return Value::object({{QStringLiteral("method"), QString::fromLatin1(method)},
                        {QStringLiteral("params"), Value(ValueList{std::move(argument)})},
                        {QStringLiteral("id"), id}});
}

Value exchangeFrame(const QString& op, ValueList arguments) {
  return Value::object({{QStringLiteral("op"), op}, {QStringLiteral("args"), Value(std::move(arguments))}});
}

// Every socket of the service pings with the text "ping" every 30 s.
QCoro::Task<void> connectCandleSocket(QString key, QString urlKey, TradePlatformService::OnConnected onConnected) {
  const QString url = TradePlatform::getTradePlatformUrl(urlKey);
  // A named options object: g++ 12 destroys an aggregate temporary in a
  // co_await operand twice.
  WebSocketConnectOptions options = BitGetService::socketOptions(true);
  options.onConnected = std::move(onConnected);
  co_await WebSocketService::to().connect(std::move(key), url, std::move(options));
}

// The service's public sockets by role.
const exchange_shared::PublicSockets& publicSockets() {
  static const exchange_shared::PublicSockets sockets(
      BitGetService::kMarketWsKey, BitGetService::kFuturesWsKey, BitGetService::kKlineWsKey,
      BitGetService::kFuturesKlineWsKey);
  return sockets;
}

}  // namespace

WebSocketConnectOptions BitGetService::socketOptions(bool forwardPongs) {
  WebSocketConnectOptions options;
  options.appPingInterval = std::chrono::milliseconds(kPingIntervalMs);
  options.appPingMessage = QStringLiteral("ping");
  options.appPongMessage = QStringLiteral("pong");
  options.appPongTimeout = std::chrono::milliseconds(kPongTimeoutMs);
  options.forwardAppPongToStream = forwardPongs;
  return options;
}

BitGetService::BitGetService()
    : ExchangeService(kPlatformName, QStringLiteral("_bitget")),
      spotTickerBroadcast_(std::make_shared<WebSocketFrameStream>()),
      futuresTickerBroadcast_(std::make_shared<WebSocketFrameStream>()) {}

void BitGetService::onClose() {
  // The shard lists and subscriptions end here, with the service; each
  // close() forgets its client before it first suspends, so the sockets
  // are gone when onClose returns.
  QStringList keys = std::exchange(spotTickerShardKeys_, QStringList()) << kMarketWsKey;
  keys << std::exchange(futuresTickerShardKeys_, QStringList()) << kFuturesWsKey;
  spotShardSubscriptions_.clear();
  futuresShardSubscriptions_.clear();
  auto* sockets = ServiceRegistry::instance().tryFind<WebSocketService>();
  if (!sockets) return;
  for (const QString& key : keys) spawn(sockets->close(key));
}

BitGetService::TickerShards BitGetService::spotShards() {
  return {kMarketWsKey, &spotTickerShardKeys_, &spotShardSubscriptions_, spotTickerBroadcast_,
          "Bitget spot market shard connect failed("};
}

BitGetService::TickerShards BitGetService::futuresShards() {
  return {kFuturesWsKey, &futuresTickerShardKeys_, &futuresShardSubscriptions_, futuresTickerBroadcast_,
          "Bitget futures market shard connect failed("};
}

QCoro::Task<void> BitGetService::connectSpotTickers() {
  const QString url = TradePlatform::getTradePlatformUrl(QStringLiteral("spot_ws"));
  const QStringList symbols = resolveSpotSymbols();
  if (symbols.isEmpty()) co_return;
  ValueList arguments;
  arguments.reserve(static_cast<size_t>(symbols.size()));
  for (const QString& symbol : symbols) {
    arguments.push_back(argument(QStringLiteral("SPOT"), QStringLiteral("ticker"), symbol));
  }
  auto opening = openTickerShards(spotShards(), url, std::move(arguments));
  co_await std::move(opening);
}

QCoro::Task<void> BitGetService::connectFuturesTickers() {
  const QString url = TradePlatform::getTradePlatformUrl(QStringLiteral("futures_coin_ws"));
  ValueList arguments = co_await resolveFuturesTickerArgs();
  if (arguments.empty()) co_return;
  auto opening = openTickerShards(futuresShards(), url, std::move(arguments));
  co_await std::move(opening);
}

QCoro::Task<void> BitGetService::openTickerShards(TickerShards shards, QString url, ValueList arguments) {
  co_await closeTickerShards(shards);
  WebSocketService& sockets = WebSocketService::to();
  const size_t count = arguments.size();
  for (size_t start = 0, n = 0; start < count; start += kTickerShardSize, ++n) {
    const size_t end = std::min(count, start + size_t(kTickerShardSize));
    ValueList slice(arguments.begin() + qsizetype(start), arguments.begin() + qsizetype(end));
    const QString key = n == 0 ? shards.baseKey : shards.baseKey + QLatin1Char('_') + QString::number(n);
    shards.keys->append(key);
    // Shards connect side by side; each is registered before its first
    // suspension, so its frames are listened to from the start.
    spawn(connectShard(key, url, std::move(slice), QString::fromLatin1(shards.failureLine)));
    shards.subscriptions->erase(key);
    if (const auto stream = sockets.stream(key)) {
      auto subscription = std::make_unique<Lifetime>();
      stream->listen(
          [broadcast = std::weak_ptr<WebSocketFrameStream>(shards.broadcast)](const WebSocketFrame& frame) {
            if (const auto target = broadcast.lock(); target && !target->isClosed()) target->add(frame);
          },
          *subscription);
      (*shards.subscriptions)[key] = std::move(subscription);
    }
  }
}

QCoro::Task<void> BitGetService::connectShard(QString key, QString url, ValueList arguments, QString failureLine) {
  try {
    WebSocketConnectOptions options = socketOptions(false);
    // After every (re)connection the shard subscribes its own slice.
    options.onConnected =
        [key, frame = exchangeFrame(QStringLiteral("subscribe"), std::move(arguments))]() -> QCoro::Task<void> {
      co_await WebSocketService::to().send(key, frame);
    };
    co_await WebSocketService::to().connect(key, url, std::move(options));
  } catch (...) {
    debugPrint(failureLine + key + QStringLiteral("): ") + describeException(std::current_exception()));
  }
}

QCoro::Task<void> BitGetService::closeTickerShards(TickerShards shards) {
  const QStringList keys = std::exchange(*shards.keys, QStringList());
  QStringList closing = keys;
  // The base key goes too, listed or not.
  closing.append(shards.baseKey);
  for (const QString& key : closing) {
    shards.subscriptions->erase(key);
    if (auto* sockets = ServiceRegistry::instance().tryFind<WebSocketService>()) co_await sockets->close(key);
  }
}

QCoro::Task<ValueList> BitGetService::resolveFuturesTickerArgs() {
  ValueList arguments;
  for (const Value& row : ConfigService::to().futuresSymbolCatalog().items()) {
    if (value_readers::valueText(row.value(QStringLiteral("platform"))).trimmed() != kPlatformName) continue;
    if (upperText(row.value(QStringLiteral("type"))) != QLatin1String("FUTURES")) continue;
    const QString symbolText = value_readers::valueText(row.value(QStringLiteral("symbol")));
    const QString symbol = symbolText.trimmed().toUpper();
    const QString instType =
        resolveProductType(value_readers::valueText(row.value(QStringLiteral("mode"))), symbolText);
    if (symbol.isEmpty() || instType.isEmpty()) continue;
    arguments.push_back(argument(instType, QStringLiteral("ticker"), symbol));
  }
  if (arguments.empty()) arguments = co_await buildFuturesTickerArgsFromRemote();
  co_return arguments;
}

QCoro::Task<ValueList> BitGetService::buildFuturesTickerArgsFromRemote() {
  ValueList arguments;
  QSet<QString> seen;
  for (const QString& productType : futuresProductTypes()) {
    const ValueList tickers = co_await fetchFuturesTickers(productType);
    for (const Value& row : tickers) {
      const QString symbol = upperText(row.value(QStringLiteral("symbol")));
      if (symbol.isEmpty()) continue;
      const QString instType = resolveProductType(value_readers::valueText(row.value(QStringLiteral("mode"))), symbol);
      const QString entry = instType + QStringLiteral("::") + symbol;
      if (seen.contains(entry)) continue;
      seen.insert(entry);
      arguments.push_back(argument(instType, QStringLiteral("ticker"), symbol));
    }
  }
  co_return arguments;
}

const QString& BitGetService::socketKey(SocketRole role) { return publicSockets().keyOf(role); }

QCoro::Task<void> BitGetService::connectSocket(SocketRole role, OnConnected onConnected) {
  if (role == SocketRole::market) {
    auto connecting = connectSpotTickers();
    co_await std::move(connecting);
  } else if (role == SocketRole::futuresMarket) {
    auto connecting = connectFuturesTickers();
    co_await std::move(connecting);
  } else {
    auto connecting = connectCandleSocket(socketKey(role), socketUrlKey(role), std::move(onConnected));
    co_await std::move(connecting);
  }
}

std::shared_ptr<WebSocketFrameStream> BitGetService::socketStream(SocketRole role) {
  if (role == SocketRole::market) return spotTickerBroadcast_;
  if (role == SocketRole::futuresMarket) return futuresTickerBroadcast_;
  return publicSockets().stream(role);
}

QCoro::Task<void> BitGetService::closeSocket(SocketRole role) {
  if (isCandleSocket(role)) {
    auto closing = publicSockets().close(role);
    co_await std::move(closing);
    co_return;
  }
  auto closing = closeTickerShards(role == SocketRole::market ? spotShards() : futuresShards());
  co_await std::move(closing);
}

QCoro::Task<void> BitGetService::sendOnSocket(SocketRole role, Value payload) {
  auto awaited = publicSockets().send(role, normalizeWsPayload(payload));
  co_await std::move(awaited);
}

std::optional<QString> BitGetService::wsCandleChannel(const QString& interval) {
  for (const auto& [code, channel] : kCandleChannels) {
    if (interval == QLatin1String(code)) return QString::fromLatin1(channel);
  }
  return std::nullopt;
}

QString BitGetService::resolveWsInstType(const QString& symbol) {
  if (ConfigService::to().marketMode().current() == QLatin1String("Futures")) return resolveProductType({}, symbol);
  return QStringLiteral("SPOT");
}

Value BitGetService::buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) {
  const std::optional<QString> channel = wsCandleChannel(interval);
  if (!channel) return {};
  return neutralFrame("SUBSCRIBE",
                      argument(resolveWsInstType(symbol), *channel, GeneralUtils::normalizeSymbolPair(Value(symbol))),
                      requestId);
}

Value BitGetService::buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) {
  const std::optional<QString> channel = wsCandleChannel(interval);
  if (!channel) return {};
  return neutralFrame("UNSUBSCRIBE",
                      argument(resolveWsInstType(symbol), *channel, GeneralUtils::normalizeSymbolPair(Value(symbol))),
                      requestId);
}

Value BitGetService::buildAggTradeSubscribe(const QString& requestId, const QString& symbol) {
  return neutralFrame(
      "SUBSCRIBE",
      argument(resolveWsInstType(symbol), QStringLiteral("trade"), GeneralUtils::normalizeSymbolPair(Value(symbol))),
      requestId);
}

Value BitGetService::buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) {
  return neutralFrame(
      "UNSUBSCRIBE",
      argument(resolveWsInstType(symbol), QStringLiteral("trade"), GeneralUtils::normalizeSymbolPair(Value(symbol))),
      requestId);
}

Value BitGetService::normalizeWsPayload(const Value& frame) {
  const QString method = frame.isMap() ? upperText(frame.value(QStringLiteral("method"))) : QString();
  const Value params = frame.isMap() ? frame.value(QStringLiteral("params")) : Value();
  if (method.isEmpty() || !params.isList() || params.asList().empty()) return frame;
  return exchangeFrame(
      method == QLatin1String("UNSUBSCRIBE") ? QStringLiteral("unsubscribe") : QStringLiteral("subscribe"),
      params.asList());
}

QCoro::Task<void> BitGetService::depthSubscribe(QString mode, QString symbol, QString marketType) {
  auto sending = sendBooksFrame(QStringLiteral("subscribe"), std::move(mode), std::move(symbol), std::move(marketType));
  co_await std::move(sending);
}

QCoro::Task<void> BitGetService::depthUnsubscribe(QString mode, QString symbol, QString marketType) {
  auto sending =
      sendBooksFrame(QStringLiteral("unsubscribe"), std::move(mode), std::move(symbol), std::move(marketType));
  co_await std::move(sending);
}

QCoro::Task<void> BitGetService::sendBooksFrame(QString op, QString mode, QString symbol, QString marketType) {
  const bool futures = marketType == QLatin1String("Futures");
  const QString instType = futures ? resolveProductType(mode, symbol) : QStringLiteral("SPOT");
  const QString instId = GeneralUtils::normalizeSymbolPair(Value(symbol)).toUpper();
  Value frame = exchangeFrame(op, ValueList{argument(instType, QStringLiteral("books"), instId)});
  auto awaited = WebSocketService::to().send(futures ? kFuturesKlineWsKey : kKlineWsKey, std::move(frame));
  co_await std::move(awaited);
}

}  // namespace kw
