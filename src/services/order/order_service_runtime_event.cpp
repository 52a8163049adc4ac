/*
 * Turns an event kind into text, either the bare member name or that name behind its enum's name.
 */
#include "services/order/order_service_runtime_event.h"

namespace kw {

QString name(OrderServiceRuntimeEventKind value) {
  switch (value) {
    case OrderServiceRuntimeEventKind::rawUserWs: return QStringLiteral("rawUserWs");
    case OrderServiceRuntimeEventKind::orderUpdate: return QStringLiteral("orderUpdate");
    case OrderServiceRuntimeEventKind::orderRemoved: return QStringLiteral("orderRemoved");
    case OrderServiceRuntimeEventKind::orderSnapshot: return QStringLiteral("orderSnapshot");
    case OrderServiceRuntimeEventKind::tradeUpdate: return QStringLiteral("tradeUpdate");
    case OrderServiceRuntimeEventKind::positionUpdate: return QStringLiteral("positionUpdate");
  }
  // Reached only by a value outside the enum, such as a cast integer; textForm then ends at the
  // dot.
  return {};
}

QString textForm(OrderServiceRuntimeEventKind value) {
  return QStringLiteral("OrderServiceRuntimeEventKind.") + name(value);
}

}  // namespace kw
