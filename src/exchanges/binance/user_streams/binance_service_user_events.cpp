// BinanceService: the private user streams' pushes, routed by event type to
// the spot and futures handlers.
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/market/binance_payload_decoding.h"
#include "exchanges/binance/user_streams/binance_user_events_futures.h"
#include "exchanges/binance/user_streams/binance_user_events_spot.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

#include <QSet>

namespace kw {

namespace {

// Documented user-stream events that other code reads (balances, the
// session's listen-key expiry) or that change no order row.
bool isQuietEventType(const QString& type) {
  static const QSet<QString> quiet{
      QStringLiteral("outboundAccountPosition"), QStringLiteral("balanceUpdate"), QStringLiteral("listStatus"),
      QStringLiteral("listenKeyExpired"), QStringLiteral("eventStreamTerminated"), QStringLiteral("externalLockUpdate"),
      QStringLiteral("TRADE_LITE"), QStringLiteral("ACCOUNT_CONFIG_UPDATE"), QStringLiteral("MARGIN_CALL"),
      QStringLiteral("CONDITIONAL_ORDER_TRIGGER_REJECT"), QStringLiteral("GRID_UPDATE"),
      QStringLiteral("STRATEGY_UPDATE")};
  return quiet.contains(type);
}

}  // namespace

void BinanceService::handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (orders) handleUserWsEvent(*orders, accountKey, frame, isFutures);
}

void BinanceService::handleUserWsEvent(UserStreamOrderPort& orders, const QString& accountKey,
                                       const WebSocketFrame& frame, bool isFutures) {
  const QString stream = isFutures ? QStringLiteral("futures") : QStringLiteral("spot");
  // The frame's text is never printed here: a malformed one may carry
  // anything, and the user-stream address holds the listen key.
  try {
    const std::optional<Value> event = binance::binanceUserEventPayload(frame);
    if (!event) {
      debugPrint(QStringLiteral("[Binance][WS][user-event][skip] stream=") + stream + QStringLiteral(" reason=not-an-object"));
      return;
    }
    const QString type = binance::valueText(event->value(QStringLiteral("e")));
    if (type.isEmpty()) return;
    if (!isFutures && type == QLatin1String("executionReport")) {
      BinanceSpotUserEvents::handleExecutionReport(orders, accountKey, *event);
    } else if (isFutures && type == QLatin1String("ORDER_TRADE_UPDATE")) {
      BinanceFuturesUserEvents::handleOrderTradeUpdate(orders, accountKey, *event);
    } else if (isFutures && type == QLatin1String("ALGO_UPDATE")) {
      BinanceFuturesUserEvents::handleAlgoUpdate(orders, accountKey, *event);
    } else if (isFutures && type == QLatin1String("ACCOUNT_UPDATE")) {
      BinanceFuturesUserEvents::handleAccountUpdate(orders, accountKey, *event);
    } else if (!isQuietEventType(type)) {
      // The other stream's events and unknown ones change nothing.
      debugPrint(QStringLiteral("[Binance][WS][user-event][skip] stream=") + stream + QStringLiteral(" type=") +
                 type.left(64));
    }
  } catch (...) {
    debugPrint(QStringLiteral("[Binance][WS][user-event][failed] stream=") + stream + QStringLiteral(" accountKey=") +
               accountKey + QStringLiteral(" error=") + describeException(std::current_exception()));
  }
}

}  // namespace kw
