#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/transport/web_socket_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// What the swap and spot trade sockets share on "/ws/v5/private": the
// keep-alive, the login, the orders subscription and how a reply is read.
namespace kw::okx {

class OkxWsLogin;

// How long a trade socket's login waits for its reply; one frame only.
inline constexpr qint64 kTradeLoginReplyMs = 3000;

// "ping" every 25 s, "pong" awaited for 40 s.
WebSocketConnectOptions tradeSocketOptions();

// The id a reply echoes, trimmed; none for a frame without one (an error
// event without an id answers no operation).
std::optional<QString> tradeReplyId(const Value& frame);

// {"op": "subscribe", "args": [{"channel": "orders", "instType": instType}]}.
Value ordersSubscription(const QString& instType);

// The account's login on the socket of key, under the one login rule
// (okx_ws_login.h); the label names the socket in failure texts. False on
// any failure, which goes to the diagnostics without the credentials.
QCoro::Task<bool> logInTradeSocket(OkxWsLogin& login, QString key, OrderAccount account, QString label);

// An accepted reply: a map with no "code" or first item's "sCode" other
// than "0", and one of them "0".
bool isAcceptedTradeReply(const Value& reply);


}  // namespace kw::okx
