#pragma once

#include "common/models/order_models.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_lines/trade_line_builder.h"
#include "trading/trade_lines/trade_line_entity.h"
#include "trading/trade_lines/trade_line_interaction_callbacks.h"
#include "trading/trade_lines/trade_line_interaction_context.h"
#include "trading/trade_lines/trade_line_mutation_gateway.h"
#include "trading/trade_lines/trading_snapshot.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// Turns a dropped or closed chart trade line into an order change: finds
// the order or position behind the line in one snapshot taken at the drop,
// keeps the line where the user left it while the exchange answers, plays
// the cue and, on a failure, puts the line back and shows the reason.
// Registered at start-up; current() is the registered one.
class TradeLineInteractionCoordinator : public Service {
 public:
  // A gateway left out is looked up at each gesture: the registered
  // mutation gateway and the order service's snapshots.
  explicit TradeLineInteractionCoordinator(TradeLineMutationGateway* mutations = nullptr,
                                           const TradingSnapshotGateway* snapshots = nullptr)
      : mutations_(mutations), snapshots_(snapshots) {}

  // The registered coordinator, else one over the registered gateways.
  static TradeLineInteractionCoordinator& current();

  // `lines` holds the dragged line at its new price already; the order is
  // looked up with `previousLine`.
  virtual QCoro::Task<void> commitTradeLine(TradeLineInteractionContext context, std::vector<JovTradeLine> lines,
                                            JovTradeLineChangeDetails details, JovTradeLine previousLine,
                                            TradeLineInteractionCallbacks callbacks);
  // A close mark: cancels the line's order, or clears one leg of an OKX or
  // Binance spot order's take-profit/stop-loss.
  virtual QCoro::Task<void> removeTradeLine(TradeLineInteractionContext context, std::vector<JovTradeLine> lines,
                                            JovTradeLineRemoveDetails details, TradeLineInteractionCallbacks callbacks);

  // The price the exchange accepted: the answer's "__localNewPrice" when it
  // is above 0, else the submitted price.
  static double resolveCommittedTradeLinePrice(const OrderResult& result, double submittedPrice);
  // Pending spot TP/SL values are shown in the positions panel for open
  // orders of spot charts on OKX, Bitget, Bybit and Binance.
  static bool shouldTrackPendingSpotOpenOrderTpSl(bool isFutures, bool isOpenOrder, const QString& platform);
  // Whether two rows are the same order: group key, else order id, client
  // order id, algo id or client algo id of the first row.
  static bool isSameOrder(const TradeLineEntity& order, const TradeLineEntity& other);

 private:
  // The rows one gesture reads: its account's snapshot, taken once.
  struct GestureRows {
    std::optional<TradeLineRuntimeContext> runtime;
    TradingSnapshot snapshot;
    QString currentAccountKey;
  };

  GestureRows takeSnapshot(const TradeLineInteractionContext& context) const;
  TradeLineMutationGateway* mutationGateway() const;

  QCoro::Task<void> commitLimitOrder(TradeLineInteractionContext context, std::vector<JovTradeLine> lines,
                                     JovTradeLineChangeDetails details, JovTradeLine previousLine,
                                     TradeLineInteractionCallbacks callbacks);
  QCoro::Task<void> commitTpSl(TradeLineInteractionContext context, JovTradeLineChangeDetails details,
                               JovTradeLine previousLine, TradeLineInteractionCallbacks callbacks);
  // Pins the order's other TP and SL lines while it is cancelled and placed
  // again, so they do not vanish meanwhile; the pinned lines are returned.
  // The pins last until the exchange answers: a replacement lists its legs
  // under its own ids, and a pin left behind would double them (or show the
  // legs of a cancelled order).
  static std::vector<JovTradeLine> pinSiblingTpSlLinesDuringResubmit(const std::vector<JovTradeLine>& lines,
                                                                     const TradeLineEntity& order,
                                                                     const GestureRows& rows,
                                                                     const TradeLineInteractionCallbacks& callbacks);

  TradeLineMutationGateway* mutations_;
  const TradingSnapshotGateway* snapshots_;
};

}  // namespace kw
