#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/platform/trade_line_limit_modify_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

class OrderModifyPort;

// One dragged take-profit or stop-loss line, checked by the order service
// (account found, price positive, symbol rules known, the move guard held)
// before an exchange's path sees it.
struct TpSlMove {
  Value account;
  QString accountKey;
  bool isTakeProfit = false;
  Value row;          // the order or position row the line belongs to
  QString symbol;
  double newPrice = 0.0;
  QString platform;   // the account's, trimmed
};

// A spot open order's legs as the positions panel's dialog changes them,
// with what placing the order again needs (the panel reads it from the row).
struct SpotTpSlPanelEdit {
  OrderAccount account;
  QString accountKey;
  QString platform;  // as the row names it
  Value row;
  QString symbol;
  QString side;  // "BUY" or "SELL"
  QString timeInForce;
  OrderTypeKind kind = OrderTypeKind::limit;  // the kind the order is placed again with
  double price = 0;
  double trigger = 0;
  double remaining = 0;
  double takeProfit = 0;  // as the leg is to be; 0: no leg
  double stopLoss = 0;
  bool takeProfitChanged = false;
  bool stopLossChanged = false;
  bool clearTakeProfit = false;
  bool clearStopLoss = false;
};

// How an exchange makes a panel's change of a spot order's legs: whether the
// panel shows the new legs as pending while it runs (taken back when it
// fails), and whether the chart's order lines show them once it is
// accepted, until the exchange's rows confirm them.
struct SpotTpSlPanelRoute {
  bool showsPending = true;
  bool linesFollow = true;
};

// An exchange's own ways of changing an open order or a position: its
// one-request modify of a limit or trigger price, and its changes of
// take-profit and stop-loss legs. The exchange's registration makes one per
// order service, handing it the order service's port. An entry the exchange
// does not offer keeps the default: not handled, so the order service
// cancels and places again, or refuses with its own "not supported".
class OrderModifyPaths {
 public:
  virtual ~OrderModifyPaths() = default;

  // The exchange's one-request move of a limit or trigger price; not
  // handled leaves the move to cancel and resubmit.
  virtual QCoro::Task<TradeLineFastPathResult> moveLimit(TradeLineLimitModifyContext /*context*/) {
    co_return TradeLineFastPathResult::notHandled();
  }
  // A futures open order's attached leg, a futures position's leg, a spot
  // open order's leg. None: the exchange has no such change.
  virtual QCoro::Task<std::optional<OrderResult>> changeFuturesOrderTpSl(TpSlMove /*move*/) { co_return std::nullopt; }
  virtual QCoro::Task<std::optional<OrderResult>> changeFuturesPositionTpSl(TpSlMove /*move*/) { co_return std::nullopt; }
  virtual QCoro::Task<std::optional<OrderResult>> changeSpotOrderTpSl(TpSlMove /*move*/) { co_return std::nullopt; }

  // Both legs of a futures open order set at once, as they are to be (0 or
  // less: no leg). None: the exchange has no such change.
  virtual QCoro::Task<std::optional<OrderResult>> setFuturesOrderTpSl(QString /*accountKey*/, Value /*row*/,
                                                                      QString /*symbol*/, double /*stopLoss*/,
                                                                      double /*takeProfit*/) {
    co_return std::nullopt;
  }
  // --- A spot order's two legs set at once, and the resubmit of a spot trigger order.
  // Both legs as they are to be (0 drops one); none: the exchange has no such change.
  virtual QCoro::Task<std::optional<OrderResult>> setSpotOrderTpSl(QString /*accountKey*/, Value /*row*/,
                                                                   QString /*symbol*/, double /*stopLoss*/,
                                                                   double /*takeProfit*/) {
    co_return std::nullopt;
  }
  // The trigger order shown at its new trigger while it is cancelled and
  // placed again; shown as it was when the cancel failed.
  virtual void markSpotTriggerResubmit(const TradeLineLimitModifyContext& /*context*/) {}
  virtual void restoreSpotTriggerAfterFailedCancel(const TradeLineLimitModifyContext& /*context*/) {}
  // The move's answer after a failed cancel of the trigger order, when the
  // exchange's own retry gives one; none leaves the failed cancel standing.
  virtual QCoro::Task<std::optional<OrderResult>> retrySpotTriggerResubmitAfterFailedCancel(
      TradeLineLimitModifyContext /*context*/, OrderResult /*cancel*/) {
    co_return std::nullopt;
  }

  // --- A spot order's legs changed from the positions panel: whether the exchange has such a change (without
  // one nothing is sent), how it makes an edit, and the change itself.
  virtual bool offersSpotPanelTpSl() const { return false; }
  virtual SpotTpSlPanelRoute spotPanelTpSlRoute(const SpotTpSlPanelEdit& /*edit*/) const { return {}; }
  // By default both legs as they are to be, through the exchange's own setting of them.
  virtual QCoro::Task<OrderResult> changeSpotTpSlFromPanel(SpotTpSlPanelEdit edit);

  // --- An exchange's own amends of TP/SL legs that screens ask for by the exchange's name: a futures open order's
  // legs, an algo order's triggers by its ids, a spot open order's legs. An absent price keeps its leg. None: the
  // exchange has no such amend.
  virtual QCoro::Task<std::optional<OrderResult>> amendFuturesOpenOrderTpSl(QString /*accountKey*/, Value /*order*/,
                                                                            std::optional<double> /*stopLoss*/,
                                                                            QString /*symbol*/,
                                                                            std::optional<double> /*takeProfit*/) {
    co_return std::nullopt;
  }
  virtual QCoro::Task<std::optional<OrderResult>> amendFuturesAlgoOrder(QString /*accountKey*/,
                                                                        std::optional<QString> /*algoId*/,
                                                                        std::optional<QString> /*clientAlgoId*/,
                                                                        std::optional<double> /*stopLoss*/,
                                                                        QString /*symbol*/,
                                                                        std::optional<double> /*takeProfit*/) {
    co_return std::nullopt;
  }
  virtual QCoro::Task<std::optional<OrderResult>> amendSpotOpenOrderTpSl(QString /*accountKey*/, Value /*row*/,
                                                                         std::optional<double> /*stopLoss*/,
                                                                         QString /*symbol*/,
                                                                         std::optional<double> /*takeProfit*/) {
    co_return std::nullopt;
  }
};

using OrderModifyPathsFactory = std::function<std::unique_ptr<OrderModifyPaths>(OrderModifyPort& port)>;

}  // namespace kw
