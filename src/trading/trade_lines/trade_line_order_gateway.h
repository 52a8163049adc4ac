#pragma once

#include "jov_view_chart/core/jov_trade_line.h"

#include <QString>

#include <memory>

namespace kw {

// What the pending line overrides ask of the order state.
class TradeLineOrderGateway {
 public:
  virtual ~TradeLineOrderGateway() = default;
  // The line's order was cancelled here a moment ago, so a line kept for it
  // must go.
  virtual bool shouldSuppressPendingTradeLineOverride(const JovTradeLine& line, const QString& mode,
                                                      const QString& symbol, const QString& marketType) = 0;
};

// Answers through the registered order service; without one, nothing was
// cancelled.
class OrderServiceTradeLineOrderGateway : public TradeLineOrderGateway {
 public:
  static std::shared_ptr<TradeLineOrderGateway> shared();
  bool shouldSuppressPendingTradeLineOverride(const JovTradeLine& line, const QString& mode, const QString& symbol,
                                              const QString& marketType) override;
};

}  // namespace kw
