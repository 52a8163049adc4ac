#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/futures/bitget_futures_rows.h"
#include "exchanges/bitget/spot/bitget_spot_rows.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

namespace kw {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

}  // namespace

// Active orders go to the open orders, finished ones to the history (and
// out of the open orders unless an amendment here stands for them); a push
// with a fill adds its trade. A push of an order being amended here never
// overwrites the amended row: the amendment's own refresh settles it.
void BitGetService::handleSpotUserEvent(const QString& accountKey, const Value& message) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  const QString channel = valueText(message.value(QStringLiteral("arg")).value(QStringLiteral("channel")));
  const Value data = message.value(QStringLiteral("data"));
  if (!orders || !data.isList() || data.size() == 0) return;
  if (channel != u"orders" && channel != u"orders-algo") return;
  for (const Value& record : data.asList()) {
    if (!record.isMap()) continue;
    const ValueList decorated =
        orders->decorateRows({bitget::mapSpotOrder(record, channel == u"orders-algo")}, accountKey, kPlatformName);
    if (decorated.empty()) continue;
    const Value& row = decorated.front();
    const bitget::AmendMatch amend = bitget::spotAmendMatch(accountKey, orders->spotOpenOrderRows(), row);
    if (bitget::isActiveSpotOrderStatus(valueText(row.value(QStringLiteral("status"))))) {
      if (amend != bitget::AmendMatch::sameId)
        orders->apply(UpsertOrderRow{OrderRowList::spotOpenOrders, accountKey, row});
    } else {
      if (amend == bitget::AmendMatch::none)
        orders->apply(RemoveOrderRow{OrderRowList::spotOpenOrders, accountKey, row});
      orders->apply(UpsertOrderRow{OrderRowList::spotHistoryOrders, accountKey, row});
    }
    const double fill = bitget::toDouble(firstPresent(record, {"fillQuantity", "fillSize", "lastFillQty", "baseVolume"}));
    if (fill > 0) {
      const ValueList trade = orders->decorateRows({bitget::mapSpotTrade(record)}, accountKey, kPlatformName);
      if (!trade.empty()) orders->apply(UpsertOrderRow{OrderRowList::spotHistoryTrades, accountKey, trade.front()});
    }
  }
}

}  // namespace kw
