#include "trading/trade_lines/trade_line_entity.h"

#include "common/utils/general_utils.h"
#include "common/models/order_rows.h"

namespace kw {

// Identities read as text, blank ones as "".
QString TradeLineEntity::accountKey() const { return OrderRows::text(row.value(QStringLiteral("accountKey"))).trimmed(); }

QString TradeLineEntity::platform() const { return OrderRows::upperText(row.value(QStringLiteral("platform"))); }

QString TradeLineEntity::symbol() const {
  return GeneralUtils::normalizeSymbolPair(Value(OrderRows::firstText(row, {"rawSymbol", "symbol"})));
}

QString TradeLineEntity::orderId() const { return OrderRows::firstText(row, {"orderId", "ordId"}); }
QString TradeLineEntity::clientOrderId() const { return OrderRows::firstText(row, {"clientOrderId", "clOrdId"}); }
QString TradeLineEntity::algoId() const { return OrderRows::firstText(row, {"algoId"}); }
QString TradeLineEntity::clientAlgoId() const { return OrderRows::firstText(row, {"clientAlgoId", "algoClOrdId"}); }
QString TradeLineEntity::groupKey() const { return OrderRows::firstText(row, {"groupKey"}); }
QString TradeLineEntity::positionSide() const { return OrderRows::firstText(row, {"positionSide"}); }

QString TradeLineEntity::orderPriceText() const {
  return OrderRows::firstText(row, {"price", "orderPrice", "orderPx", "ordPx", "px"});
}

QString TradeLineEntity::takeProfitPriceText() const {
  return OrderRows::firstText(row, {"takeProfitPrice", "tpOrdPx", "tpTriggerPx"});
}

QString TradeLineEntity::stopLossPriceText() const {
  return OrderRows::firstText(row, {"stopLossPrice", "slTriggerPx", "slOrdPx"});
}

}  // namespace kw
