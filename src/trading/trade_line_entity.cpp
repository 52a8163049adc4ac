#include "trading/trade_line_entity.h"

#include "services/order/order_rows.h"

namespace kw {

// Identities read as text, blank ones as "".
QString TradeLineEntity::accountKey() const { return OrderRows::text(row.value(QStringLiteral("accountKey"))).trimmed(); }

QString TradeLineEntity::platform() const { return OrderRows::upperText(row.value(QStringLiteral("platform"))); }

QString TradeLineEntity::positionSide() const { return OrderRows::firstText(row, {"positionSide"}); }

QString TradeLineEntity::takeProfitPriceText() const {
  return OrderRows::firstText(row, {"takeProfitPrice", "tpOrdPx", "tpTriggerPx"});
}

QString TradeLineEntity::stopLossPriceText() const {
  return OrderRows::firstText(row, {"stopLossPrice", "slTriggerPx", "slOrdPx"});
}

QString TradeLineEntity::orderPriceText() const {
  return OrderRows::firstText(row, {"price", "orderPrice", "orderPx", "ordPx", "px"});
}

}  // namespace kw
