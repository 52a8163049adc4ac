#pragma once

#include "services/platform/order_platform_adapter.h"
#include "services/transport/web_socket_frame.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

class WebSocketService;

// One send-and-wait on an order socket: the record of delivery, the matching
// reply when one came, and the failure text otherwise.
struct OrderWsExchange {
  OrderWsDelivery delivery = OrderWsDelivery::notSent;
  std::optional<Value> reply{};
  QString failure;
};

// An order attempt over the socket: its result and how far its frame got.
struct OrderWsAttempt {
  OrderResult result;
  OrderWsDelivery delivery = OrderWsDelivery::notSent;
};

// Base of the adapters that place orders over an exchange's WebSocket order
// interface: request ids, the connection key, the socket address and one
// complete "send and wait for the matching reply". The message format is the
// exchange's, in the four abstract members.
class OrderWsAdapterBase : public OrderPlatformAdapter {
 public:
  static constexpr qint64 kReplyTimeoutMs = 8000;

  explicit OrderWsAdapterBase(WebSocketService& ws) : ws_(ws) {}

  // The built-in order socket address, used when the exchange table has none.
  virtual QString defaultWsUrl() const = 0;
  // The complete order message, carrying the request id the exchange echoes.
  virtual Value buildOrderPayload(const OrderAccount& account, const OrderRequest& request,
                                  const QString& requestId) = 0;
  // The request id a reply echoes; none for pushes and other frames.
  virtual std::optional<QString> extractResponseId(const Value& message) const = 0;
  virtual bool isSuccess(const Value& reply) const = 0;

  // Platform, "-", epoch ms, "-", a random number below 2^20.
  QString buildRequestId() const;
  // "order_ws_<platform>_<market>_<account key>": one connection per account
  // and market.
  QString buildConnectionKey(const OrderAccount& account, const OrderRequest& request) const;
  // The exchange table's "spot_order_ws" / "futures_order_ws", else
  // defaultWsUrl().
  QString resolveWsUrl(OrderMarketType marketType) const;
  // A map's "msg", else the value's text; "unknown_error" for none.
  virtual QString extractMessage(const Value& value) const;
  // JSON of a text frame or of UTF-8 bytes; the frame itself (as text or
  // bytes) when it is no JSON.
  static Value decodeWsPayload(const WebSocketFrame& frame);

  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  // submitOrder with the record of how far the frame got.
  QCoro::Task<OrderWsAttempt> submitOverSocket(OrderAccount account, OrderRequest request);

 protected:
  // Opens or reuses the keyed connection, sends the frame and waits up to
  // kReplyTimeoutMs for the reply echoing requestId; other frames are
  // skipped. Never throws.
  QCoro::Task<OrderWsExchange> exchangeOverSocket(QString connectionKey, QString url, Value frame,
                                                  QString requestId);

  WebSocketService& ws_;
};

}  // namespace kw
