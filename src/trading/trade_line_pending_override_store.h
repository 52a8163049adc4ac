#pragma once

#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_line_entity.h"
#include "trading/trade_line_query.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// The dragged or removed line values a chart shows until the exchange
// confirms them, kept per scope ("home", "window"). A stand-in until the
// trade-line rules are written: it keeps no value, so apply hands the
// built lines on unchanged.
class TradeLinePendingOverrideStore {
 public:
  explicit TradeLinePendingOverrideStore(QString scope) : scope_(std::move(scope)) {}

  const QString& scope() const { return scope_; }

  std::vector<JovTradeLine> apply(std::vector<JovTradeLine> lines, const TradeLineQuery& query) const;
  void remember(const JovTradeLine& previousLine, const JovTradeLine& nextLine);
  void clear(const JovTradeLine& line);
  // The pending take-profit and stop-loss values of a spot open order.
  void syncPendingSpotOpenOrderTradeLineOverrides(const std::vector<JovTradeLine>& lines, const TradeLineQuery& query,
                                                  const TradeLineEntity& row, std::optional<double> stopLossPrice,
                                                  std::optional<double> takeProfitPrice);
  // Forgets everything.
  void dispose();

 private:
  QString scope_;
};

}  // namespace kw
