#include "common/utils/trade_platform.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/async.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

const QString kPlatform = QStringLiteral("Binance");
const QString kSubscribe = QStringLiteral("SUBSCRIBE");
const QString kUnsubscribe = QStringLiteral("UNSUBSCRIBE");

// Binance's raw-stream frame: one stream of the lower-cased symbol.
Value streamFrame(const QString& method, const QString& stream, const QString& id) {
  return Value::object({{QStringLiteral("method"), method},
                        {QStringLiteral("params"), ValueList{Value(stream)}},
                        {QStringLiteral("id"), id}});
}

QString klineStream(const QString& symbol, const QString& interval) {
  return symbol.toLower() + QStringLiteral("@kline_") + interval;
}

QString aggTradeStream(const QString& symbol) { return symbol.toLower() + QStringLiteral("@aggTrade"); }

QCoro::Task<void> connectSocket(QString key, QString urlKey, TradePlatformService::OnConnected onConnected) {
  const QString url = TradePlatform::getPlatformValue(urlKey, kPlatform);
  // A named options object: g++ 12 destroys an aggregate temporary in a
  // co_await operand twice.
  WebSocketConnectOptions options;
  options.onConnected = std::move(onConnected);
  co_await WebSocketService::to().connect(std::move(key), url, std::move(options));
}

}  // namespace

void BinanceService::onClose() {
  // Signed GETs waiting out a rate-limit hold end with the service, and so
  // do the futures listen-key timer and the user-socket subscription.
  lifetime_.release();
  closeUserData();

  // close() forgets the client before it first suspends, so the sockets are
  // gone when onClose returns.
  auto* sockets = tryFind<WebSocketService>();
  if (!sockets) return;
  spawn(sockets->close(kSpotMarketWsKey));
  spawn(sockets->close(kFuturesMarketWsKey));
}

QCoro::Task<void> BinanceService::connectMarketWs() {
  auto connectSocketTask = connectSocket(kSpotMarketWsKey, QStringLiteral("spot_ws"), {});
  co_await std::move(connectSocketTask);
}

QCoro::Task<void> BinanceService::connectFuturesWs() {
  auto connectSocketTask = connectSocket(kFuturesMarketWsKey, QStringLiteral("futures_usdt_ws"), {});
  co_await std::move(connectSocketTask);
}

QCoro::Task<void> BinanceService::connectKlineWs(OnConnected onConnected) {
  auto connectSocketTask = connectSocket(kSpotKlineWsKey, QStringLiteral("spot_kline_ws"), std::move(onConnected));
  co_await std::move(connectSocketTask);
}

QCoro::Task<void> BinanceService::connectFuturesKlineWs(OnConnected onConnected) {
  auto connectSocketTask =
      connectSocket(kFuturesKlineWsKey, QStringLiteral("futures_kline_usdt_ws"), std::move(onConnected));
  co_await std::move(connectSocketTask);
}

std::shared_ptr<WebSocketFrameStream> BinanceService::marketStream() {
  return WebSocketService::to().stream(kSpotMarketWsKey);
}

std::shared_ptr<WebSocketFrameStream> BinanceService::futuresStream() {
  return WebSocketService::to().stream(kFuturesMarketWsKey);
}

std::shared_ptr<WebSocketFrameStream> BinanceService::kLineStream() {
  return WebSocketService::to().stream(kSpotKlineWsKey);
}

std::shared_ptr<WebSocketFrameStream> BinanceService::futuresKlineStream() {
  return WebSocketService::to().stream(kFuturesKlineWsKey);
}

// WebSocketService drops a message for a key it does not know.
QCoro::Task<void> BinanceService::sendKline(Value payload) {
  co_await WebSocketService::to().send(kSpotKlineWsKey, std::move(payload));
}

QCoro::Task<void> BinanceService::sendFuturesKline(Value payload) {
  co_await WebSocketService::to().send(kFuturesKlineWsKey, std::move(payload));
}

QCoro::Task<void> BinanceService::closeSpotWs() { co_await WebSocketService::to().close(kSpotMarketWsKey); }

QCoro::Task<void> BinanceService::closeFuturesWs() { co_await WebSocketService::to().close(kFuturesMarketWsKey); }

QCoro::Task<void> BinanceService::closeKlineWs() { co_await WebSocketService::to().close(kSpotKlineWsKey); }

QCoro::Task<void> BinanceService::closeFuturesKlineWs() { co_await WebSocketService::to().close(kFuturesKlineWsKey); }

Value BinanceService::buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) {
  return streamFrame(kSubscribe, klineStream(symbol, interval), requestId);
}

Value BinanceService::buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) {
  return streamFrame(kUnsubscribe, klineStream(symbol, interval), requestId);
}

Value BinanceService::buildAggTradeSubscribe(const QString& requestId, const QString& symbol) {
  return streamFrame(kSubscribe, aggTradeStream(symbol), requestId);
}

Value BinanceService::buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) {
  return streamFrame(kUnsubscribe, aggTradeStream(symbol), requestId);
}

QCoro::Task<void> BinanceService::depthSubscribe(QString, QString symbol, QString marketType) {
  co_await sendDepthFrame(kSubscribe, std::move(symbol), std::move(marketType));
}

QCoro::Task<void> BinanceService::depthUnsubscribe(QString, QString symbol, QString marketType) {
  co_await sendDepthFrame(kUnsubscribe, std::move(symbol), std::move(marketType));
}

QCoro::Task<void> BinanceService::sendDepthFrame(QString method, QString symbol, QString marketType) {
  // Taken and advanced before any await, so concurrent frames differ.
  const QString id = QString::number(subscribeId_++);
  Value frame = streamFrame(method, symbol.toLower() + QStringLiteral("@depth"), id);
  const QString& key = marketType == QLatin1String("Spot") ? kSpotKlineWsKey : kFuturesKlineWsKey;
  co_await WebSocketService::to().send(key, std::move(frame));
}

}  // namespace kw
