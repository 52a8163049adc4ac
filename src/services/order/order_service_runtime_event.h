#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

// What the order service announces on its runtime stream.
namespace kw {

enum class OrderServiceRuntimeEventKind { rawUserWs, orderUpdate, orderRemoved, orderSnapshot, tradeUpdate, positionUpdate };

// The member name ("rawUserWs"), as diagnostics spell it.
QString name(OrderServiceRuntimeEventKind value);
// "OrderServiceRuntimeEventKind.rawUserWs".
QString textForm(OrderServiceRuntimeEventKind value);

// One event of the service's runtime stream; payload is a copy of one row or
// of a raw user-stream message.
struct OrderServiceRuntimeEvent {
  OrderServiceRuntimeEventKind kind = OrderServiceRuntimeEventKind::orderUpdate;
  QString platform{};
  QString accountKey{};
  OrderMarketType marketType = OrderMarketType::spot;
  Value payload{};
  qint64 eventTimeMs = 0;
  bool operator==(const OrderServiceRuntimeEvent&) const = default;
};

}  // namespace kw
