#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

class OrderService;

// One in-place edit of a futures open order in the positions panel: its
// price, its take-profit and stop-loss triggers, or a cleared TP or SL.
struct FuturesOpenOrderModifyIntent {
  Value row;                      // as the panel shows it, maybe its pending overlay row
  std::optional<double> price{};  // absent: unchanged
  std::optional<double> tp{};     // absent: unchanged
  std::optional<double> sl{};     // absent: unchanged
  bool clearTp = false;
  bool clearSl = false;
};

// The edited values the panel shows on the row while the change runs.
struct FuturesOpenOrderModifyOverlay {
  Value row;
  double price = 0;
  double qty = 0;
  double takeProfitPrice = 0;  // 0: none
  double stopLossPrice = 0;    // 0: none
  bool tpChanged = false;
  bool slChanged = false;
  // The exchange keeps the order's identity (an amend): the overlay may
  // apply to the same ids.
  bool allowSameIdentityApply = false;
};

// What the positions panel lends an edit while it runs.
struct FuturesOpenOrderModifyPanel {
  // The open-order sub-tab of the row: 0 market and limit, 1 TP/SL,
  // 2 conditional.
  std::function<int(const Value& row)> resolveFuturesOpenOrderType;
  std::function<void(const FuturesOpenOrderModifyOverlay& overlay)> setPendingFuturesOpenOrderModify;
  // Moves the overlay of `row` onto the replacement order's identity.
  std::function<void(const Value& row, const Value& nextRow)> updatePendingFuturesOpenOrderModifyIdentity;
  std::function<void(const Value& row)> clearPendingFuturesOpenOrderModify;
  // True once the panel's controller has been closed.
  std::function<bool()> isClosed;
  // Shows an error alert; completes once it has been dismissed.
  std::function<QCoro::Task<void>(QString message, std::optional<QString> title)> onError;
};

// Carries one edit out on the exchange: OKX's own TP/SL change, Bitget's,
// a replacement of single Binance protective legs of a conditional order,
// or cancelling the order and placing it again with the new values. Every
// new order and leg passes the order road's checks (and Binance's trigger
// check) before anything is cancelled; a placement the exchange refuses
// after a cancel says what was removed and not replaced. The order and its
// legs are held against any other change until the edit ends. The
// full-window mask shows the order card meanwhile.
class FuturesOpenOrderModifyUseCase {
 public:
  explicit FuturesOpenOrderModifyUseCase(OrderService& orderService) : orderService_(orderService) {}

  // True when nothing had to change or every exchange step succeeded.
  QCoro::Task<bool> execute(FuturesOpenOrderModifyIntent intent, FuturesOpenOrderModifyPanel panel);

  struct Run;

 private:
  QCoro::Task<void> runOkx(const Run& run);
  QCoro::Task<void> runBitget(const Run& run);
  QCoro::Task<void> runCancelAndResubmit(Run& run, const FuturesOpenOrderModifyPanel& panel);
  QCoro::Task<void> runBinanceLegReplacement(Run& run);
  QCoro::Task<void> cancelLegOrderIfNeeded(const Run& run, const std::optional<Value>& leg);
  QCoro::Task<void> submitLeg(Run& run, bool isTp, const OrderRequest& request);
  void registerDeferredBinanceTriggeredTpSl(const Run& run, const std::optional<Value>& raw,
                                            const Value& fallbackOrder);
  // The road's refusal of a request, as the failure; nothing when it passes.
  void precheck(const Run& run, const OrderRequest& request, const char* failureKey) const;

  OrderService& orderService_;
};

}  // namespace kw
