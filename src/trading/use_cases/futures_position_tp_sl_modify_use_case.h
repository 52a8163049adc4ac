#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

class OrderService;

// A change of a futures position's take profit and stop loss from the
// positions panel's editor.
struct FuturesPositionTpSlModifyIntent {
  Value row;                     // the position row as the order service lists it
  std::optional<double> tp{};    // the wanted take-profit trigger; absent: not touched
  std::optional<double> sl{};    // the wanted stop-loss trigger; absent: not touched
  bool clearTp = false;
  bool clearSl = false;
};

// Pending take-profit and stop-loss prices of a position; an absent price
// leaves that leg as it is shown, 0 shows it removed.
struct PendingFuturesTpSl {
  std::optional<double> takeProfit{};
  std::optional<double> stopLoss{};
};

// Which pending legs of a position to drop.
struct PendingFuturesTpSlClear {
  bool takeProfit = false;
  bool stopLoss = false;
};

// What the positions panel lends a change while it runs.
struct FuturesPositionTpSlModifyPanel {
  // Shows the values as pending on the row at once.
  std::function<void(const Value& row, PendingFuturesTpSl values)> onPendingTpSl;
  std::function<void(const Value& row, PendingFuturesTpSlClear clear)> onPendingTpSlCleared;
  // Shows a failure text; completes once it has been dismissed.
  std::function<QCoro::Task<void>(QString message)> onMessage;
};

// Sets, changes or clears the take profit and stop loss of one open futures
// position: Bybit's trading stop, an amend of OKX's algo orders, or (Binance,
// Bitget, HTX and the rest) replacing the protective orders with reduce-only
// conditional ones, one leg at a time. Every wanted leg passes the order
// road's checks before any old leg is cancelled, a refused leg never leaves
// the position with less protection than it had, and the position's legs
// are held against any other change (a dragged line, a second run) until
// the run ends.
// The full-window mask shows the order card meanwhile.
class FuturesPositionTpSlModifyUseCase {
 public:
  explicit FuturesPositionTpSlModifyUseCase(OrderService& orderService) : orderService_(orderService) {}

  // True when the change was made or there was nothing to change.
  QCoro::Task<bool> execute(FuturesPositionTpSlModifyIntent intent, FuturesPositionTpSlModifyPanel panel);

  // The placement of one new leg.
  static OrderRequest buildLegRequest(const Value& row, bool isTakeProfit, double triggerPrice, const QString& groupId);

 private:
  struct Run;
  QCoro::Task<void> runBybit(const Run& run);
  QCoro::Task<void> runOkx(Run& run);
  QCoro::Task<void> runByReplacement(Run& run);
  // One leg: where the exchange holds two of a kind the new one is placed
  // before the old one is cancelled; elsewhere the old one goes first.
  QCoro::Task<void> replaceLeg(Run& run, bool isTakeProfit);
  QCoro::Task<void> cancelOldLeg(const Run& run, bool isTakeProfit);
  QCoro::Task<OrderResult> submitLeg(const Run& run, bool isTakeProfit, double triggerPrice);
  void precheckLeg(const Run& run, bool isTakeProfit) const;

  OrderService& orderService_;
};

}  // namespace kw
