#include "exchanges/shared/public_sockets.h"

#include "services/transport/web_socket_service.h"

namespace kw::exchange_shared {

PublicSockets::PublicSockets(QString market, QString futuresMarket, QString candles, QString futuresCandles)
    : keys_{std::move(market), std::move(futuresMarket), std::move(candles), std::move(futuresCandles)} {}

const QString& PublicSockets::keyOf(SocketRole role) const { return keys_[static_cast<size_t>(role)]; }

QCoro::Task<void> PublicSockets::connect(SocketRole role, QString url,
                                         TradePlatformService::OnConnected onConnected) const {
  // A named options object: g++ 12 destroys an aggregate temporary in a
  // co_await operand twice.
  WebSocketConnectOptions options;
  options.onConnected = std::move(onConnected);
  auto connecting = WebSocketService::to().connect(keyOf(role), std::move(url), std::move(options));
  co_await std::move(connecting);
}

std::shared_ptr<WebSocketFrameStream> PublicSockets::stream(SocketRole role) const {
  return WebSocketService::to().stream(keyOf(role));
}

QCoro::Task<void> PublicSockets::send(SocketRole role, Value payload) const {
  auto sending = WebSocketService::to().send(keyOf(role), std::move(payload));
  co_await std::move(sending);
}

QCoro::Task<void> PublicSockets::close(SocketRole role) const {
  auto closing = WebSocketService::to().close(keyOf(role));
  co_await std::move(closing);
}

}  // namespace kw::exchange_shared
