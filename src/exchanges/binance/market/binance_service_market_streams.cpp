#include "common/utils/trade_platform.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/async.h"
#include "exchanges/shared/public_sockets.h"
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

// The service's public sockets by role.
const exchange_shared::PublicSockets& publicSockets() {
  static const exchange_shared::PublicSockets sockets(
      BinanceService::kSpotMarketWsKey, BinanceService::kFuturesMarketWsKey, BinanceService::kSpotKlineWsKey,
      BinanceService::kFuturesKlineWsKey);
  return sockets;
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

const QString& BinanceService::socketKey(SocketRole role) { return publicSockets().keyOf(role); }

QCoro::Task<void> BinanceService::connectSocket(SocketRole role, OnConnected onConnected) {
  const QString url = TradePlatform::getPlatformValue(socketUrlKey(role), kPlatform);
  auto opening = publicSockets().connect(role, url, std::move(onConnected));
  co_await std::move(opening);
}

std::shared_ptr<WebSocketFrameStream> BinanceService::socketStream(SocketRole role) {
  return publicSockets().stream(role);
}

QCoro::Task<void> BinanceService::sendOnSocket(SocketRole role, Value payload) {
  auto sending = publicSockets().send(role, std::move(payload));
  co_await std::move(sending);
}

QCoro::Task<void> BinanceService::closeSocket(SocketRole role) {
  auto closing = publicSockets().close(role);
  co_await std::move(closing);
}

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
