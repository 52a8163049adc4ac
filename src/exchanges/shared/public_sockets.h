#pragma once

#include "foundation/value.h"
#include "services/platform/socket_role.h"
#include "services/platform/trade_platform_service.h"
#include "services/transport/web_socket_frame.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <memory>

namespace kw::exchange_shared {

// An exchange's public sockets, one WebSocketService key per role.
class PublicSockets {
 public:
  PublicSockets(QString market, QString futuresMarket, QString candles, QString futuresCandles);

  const QString& keyOf(SocketRole role) const;
  // Opens the role's socket on the address; onConnected runs after every
  // (re)connection.
  QCoro::Task<void> connect(SocketRole role, QString url, TradePlatformService::OnConnected onConnected) const;
  std::shared_ptr<WebSocketFrameStream> stream(SocketRole role) const;
  // The payload as it is; WebSocketService drops a message for a key it does
  // not know.
  QCoro::Task<void> send(SocketRole role, Value payload) const;
  QCoro::Task<void> close(SocketRole role) const;

 private:
  std::array<QString, 4> keys_;
};

}  // namespace kw::exchange_shared
