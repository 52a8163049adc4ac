// HtxService: what the private user sockets push, and the spot pushes:
// orders move between the open orders and the history, fills join the
// trades. Swap pushes go to handleFuturesUserWsEvent.
#include "common/models/order_rows.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/spot/htx_spot_ws_rows.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

namespace kw {
namespace {

// A finished order whose push does not tell what it filled takes the figure
// its open row showed, as it leaves the open orders for the history.
void keepListedFilledQuantity(Value& row, const std::vector<Value>& open, const QString& accountKey) {
  if (row.contains(QStringLiteral("executedQty"))) return;
  const QString key = OrderRows::resolveOrderKey(row);
  for (const Value& listed : open) {
    if (!OrderRows::isOfAccount(listed, accountKey) || !OrderRows::hasOrderKey(listed, key)) continue;
    if (!listed.contains(QStringLiteral("executedQty")) && !listed.contains(QStringLiteral("filledQty"))) return;
    const double filled = OrderRows::filledQuantity(listed);
    row.insert(QStringLiteral("executedQty"), filled);
    row.insert(QStringLiteral("filledQty"), filled);
    return;
  }
}

}  // namespace

void HtxService::handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) {
  const exchange_shared::WsPayload payload = htx::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (!message || !message->isMap() || accountKey.isEmpty()) return;
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders) return;
  if (!isFutures) {
    handleSpotUserWsEvent(accountKey, *orders, *message);
    return;
  }
  handleFuturesUserWsEvent(accountKey, *orders, *message);
}

// Open orders are upserted, finished ones leave the open orders for the
// history; any record that carries a fill adds its trade. Fills go in by
// trade id, so the order push and the trade-clearing push of one fill give
// one trade, and two fills of one order stay two.
void HtxService::handleSpotUserWsEvent(const QString& accountKey, UserStreamOrderPort& orders, const Value& message) {
  const QString topic = value_readers::valueText(exchange_shared::firstPresent(message, {"ch", "topic"})).trimmed().toLower();
  if (topic.isEmpty() || (!topic.contains(u"order") && !topic.contains(u"trade"))) return;
  const ValueList records = htx::extractSpotWsList(message);
  if (records.empty()) return;
  const bool tradePush = topic.contains(u"trade");
  const auto decorated = [&](const Value& row) -> std::optional<Value> {
    const ValueList rows = orders.decorateRows({row}, accountKey, kPlatformName);
    if (rows.empty()) return std::nullopt;
    return rows.front();
  };
  for (const Value& record : records) {
    if (!tradePush) {
      if (std::optional<Value> row = decorated(htx::mapSpotOrderFromWs(record))) {
        if (htx::isActiveSpotWsStatus(value_readers::valueText(row->get(QStringLiteral("status"))))) {
          orders.apply(UpsertOrderRow{OrderRowList::spotOpenOrders, accountKey, *row});
        } else {
          keepListedFilledQuantity(*row, orders.rowsOf(OrderRowList::spotOpenOrders), accountKey);
          orders.apply(RemoveOrderRow{OrderRowList::spotOpenOrders, accountKey, *row});
          orders.apply(UpsertOrderRow{OrderRowList::spotHistoryOrders, accountKey, *row});
        }
      }
    }
    const Value trade = htx::mapSpotTradeFromWs(record);
    if (htx::toDouble(trade.get(QStringLiteral("qty"))) <= 0) continue;
    if (const std::optional<Value> row = decorated(trade)) orders.apply(UpsertTradeRow{accountKey, *row});
  }
}

}  // namespace kw
