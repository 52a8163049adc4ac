#pragma once

#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_lines/trade_line_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

// What a chart lets the trade-line coordinator do to it while a dragged or
// removed line reaches the exchange. The last two are set for removals only.
struct TradeLineInteractionCallbacks {
  std::function<void(const JovTradeLine& previousLine, const JovTradeLine& nextLine)> rememberPendingOverride;
  std::function<void(const JovTradeLine& line)> clearPendingOverride;
  std::function<void()> syncTradeLines;
  // A translation key or a text.
  std::function<void(const QString& text)> showLoading;
  std::function<void()> hideLoading;
  std::function<QCoro::Task<void>(QString message)> showError;
  std::function<void(const TradeLineEntity& row, std::optional<double> stopLossPrice,
                     std::optional<double> takeProfitPrice)>
      setPendingSpotTpSlDisplay;
  std::function<void(const TradeLineEntity& row, bool clearStopLoss, bool clearTakeProfit)> clearPendingSpotTpSlDisplay;
  std::function<void(const TradeLineEntity& row, std::optional<double> takeProfitPrice,
                     std::optional<double> stopLossPrice)>
      syncPendingSpotOverrides;
  std::function<void(int index)> removeLocalLine;
  std::function<void(int index)> forgetDragOrigin;
};

}  // namespace kw
