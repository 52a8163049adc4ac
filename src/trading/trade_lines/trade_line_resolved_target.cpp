#include "trading/trade_lines/trade_line_resolved_target.h"

#include "common/models/order_rows.h"

namespace kw {

QString TradeLineResolvedTarget::orderId() const { return OrderRows::firstText(entity_.row, {"orderId", "ordId"}); }

QString TradeLineResolvedTarget::clientOrderId() const {
  return OrderRows::firstText(entity_.row, {"clientOrderId", "clOrdId"});
}

QString TradeLineResolvedTarget::debugType() const {
  return kind_ == TradeLineResolvedTargetKind::openOrder ? QStringLiteral("order") : QStringLiteral("position");
}

}  // namespace kw
