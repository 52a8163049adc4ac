#pragma once

#include "trading/trade_lines/trade_line_entity.h"

namespace kw {

enum class TradeLineResolvedTargetKind { openOrder, position };

// What a dragged take-profit or stop-loss line stands for: an open order's
// leg or a position's own TP/SL, with the row behind it.
class TradeLineResolvedTarget {
 public:
  static TradeLineResolvedTarget openOrder(TradeLineEntity entity) {
    return {TradeLineResolvedTargetKind::openOrder, std::move(entity)};
  }
  static TradeLineResolvedTarget position(TradeLineEntity entity) {
    return {TradeLineResolvedTargetKind::position, std::move(entity)};
  }
  TradeLineResolvedTargetKind kind() const { return kind_; }
  const TradeLineEntity& entity() const { return entity_; }
  QString platform() const { return entity_.platform(); }
  QString accountKey() const { return entity_.accountKey(); }
  QString orderId() const;
  QString clientOrderId() const;
  QString takeProfitPriceText() const { return entity_.takeProfitPriceText(); }
  QString stopLossPriceText() const { return entity_.stopLossPriceText(); }
  // "order" or "position", for diagnostics.
  QString debugType() const;
  Value toMutableRow() const { return entity_.toMutableMap(); }

 private:
  TradeLineResolvedTarget(TradeLineResolvedTargetKind kind, TradeLineEntity entity)
      : kind_(kind), entity_(std::move(entity)) {}
  TradeLineResolvedTargetKind kind_;
  TradeLineEntity entity_;
};

}  // namespace kw
