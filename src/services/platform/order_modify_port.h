#pragma once

#include "common/models/order_models.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/platform/trade_line_limit_modify_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

class OrderMoveGuard;
class OrderPlatformAdapter;
class TradePlatformService;

// The lists of the order service a change of an open order writes.
enum class OrderListRole { spotOpenOrders, futuresOpenOrders, futuresPositions };

// The account and exchange service a TP/SL change goes to.
struct TpSlTarget {
  Value account;
  QString platform;  // trimmed
  TradePlatformService* service = nullptr;
};

// What the order service lends an exchange's modify paths: its accounts,
// its order road, the lists and the marks a change leaves on them. The
// order service implements it; the paths never name the order service.
class OrderModifyPort {
 public:
  virtual ~OrderModifyPort() = default;

  // Taken before an await and checked after it: false once the order
  // service (and with it the paths) is gone.
  virtual LifetimeGuard lifetimeGuard() const = 0;

  // --- Accounts and adapters.
  virtual std::optional<Value> findAccount(const QString& accountKey) const = 0;
  virtual OrderAccount toOrderAccount(const QString& accountKey, const Value& account) const = 0;
  virtual std::shared_ptr<OrderPlatformAdapter> adapterOf(const QString& platform,
                                                          OrderMarketType marketType) const = 0;
  virtual std::optional<double> lastKlineClose(const QString& symbol) const = 0;

  // --- The order road.
  virtual std::optional<OrderResult> prepareOrderRequest(const OrderAccount& account, OrderRequest& request) const = 0;
  virtual QCoro::Task<OrderResult> submitOrderByAccountKey(QString accountKey, OrderRequest request) = 0;
  virtual QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request, bool prepared) = 0;
  virtual QCoro::Task<OrderResult> cancelFuturesOrderByAccountKey(QString accountKey, Value order) = 0;
  virtual QCoro::Task<OrderResult> cancelSingleFuturesOrderByAccountKey(Value account, QString accountKey,
                                                                        Value order,
                                                                        bool scheduleSnapshotRefresh) = 0;
  virtual QCoro::Task<OrderResult> cancelSpotOrderByAccountKey(QString accountKey, Value order) = 0;
  // Cancel and place again, the road every move falls back on.
  virtual QCoro::Task<OrderResult> modifyTradeLineLimitOrderByResubmit(TradeLineLimitModifyContext context,
                                                                       bool retryUnknownOrderOnce) = 0;
  // The new leg first, then the old one cancelled once it stands.
  virtual QCoro::Task<OrderResult> placeLegThenCancelOld(QString accountKey, Value cancelRow, OrderRequest request,
                                                         bool isTakeProfit) = 0;

  // --- What a move reports.
  virtual OrderResult moveInProgress(const QString& platform) const = 0;
  virtual OrderResult cancelOutcomeAfterClose(const OrderResult& cancel, const QString& platform) const = 0;
  virtual OrderResult cancelledNotReplaced(const QString& accountKey, bool isFutures, const OrderResult& refused) = 0;

  // --- The lists, and the marks a change leaves until the exchange confirms it.
  virtual ObservableList<Value>& rows(OrderListRole role) = 0;
  virtual ValueList currentAccountOrders(OrderListRole role, const QString& accountKey) const = 0;
  virtual void wsUpsertOrderByAccount(OrderListRole role, const QString& accountKey, const Value& row) = 0;
  virtual void removeOrderByAccount(OrderListRole role, const QString& accountKey, const Value& order) = 0;
  virtual void wsScheduleFuturesOpenOrdersRefresh(const QString& accountKey, bool allowEmptyOpenOrders) = 0;
  virtual void syncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing) = 0;
  virtual qint64 latestWsOpenOrderUpdateAt(const QString& accountKey) const = 0;
  virtual void optimisticallyUpdateFuturesPositionTpSl(const QString& accountKey, const Value& position,
                                                       std::optional<double> stopLoss,
                                                       std::optional<double> takeProfit) = 0;
  virtual void optimisticallyUpdateFuturesOpenOrderTpSl(const QString& accountKey, const Value& target,
                                                        std::optional<double> stopLoss,
                                                        std::optional<double> takeProfit) = 0;
  virtual void optimisticallyUpdateSpotOpenOrderTpSl(const QString& accountKey, const Value& target,
                                                     std::optional<double> stopLoss,
                                                     std::optional<double> takeProfit) = 0;
  virtual void rememberPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row,
                                           double price) = 0;
  virtual void clearPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row) = 0;
  virtual void rememberPendingPositionTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row,
                                              double price) = 0;
  virtual void rememberRecentAmendedOpenOrderPrice(const QString& accountKey, const Value& row, double price) = 0;
  virtual void clearRecentAmendedOpenOrderPriceCue(const QString& accountKey, const Value& row) = 0;
  virtual void rememberRecentLocalOpenOrderCancel(const QString& accountKey, const Value& row) = 0;
  virtual void clearRecentSuppressedOpenOrder(const QString& accountKey, const Value& row) = 0;

  // --- The move guard, the TP/SL target, the follow-ups of an accepted change and the list writes a rebuild leaves.
  virtual OrderMoveGuard& moveGuard() = 0;
  virtual std::optional<OrderResult> resolveTpSlTarget(const QString& accountKey, bool anyPrice,
                                                       const QString& emptyCode, TpSlTarget& target) const = 0;
  virtual void followUpAcceptedTpSl(const QString& accountKey, bool snapshot, bool allowEmptyOpenOrders) = 0;
  virtual QCoro::Task<void> refreshRecordsAfterAction(OrderAccount account, OrderMarketType marketType) = 0;
  // The list hooks the order service was given; each does nothing without its hook.
  virtual void runSyncPositionsTpSlHook(const QString& accountKey, bool preserveExistingWhenMissing) = 0;
  virtual void refreshSpotOrdersAfterCancel(const OrderAccount& account) = 0;
  virtual void setLatestWsOpenOrderUpdateAt(const QString& accountKey, qint64 atMs) = 0;
  virtual void writeAccountRowsAsTheyAre(OrderListRole role, const QString& accountKey, const ValueList& rows) = 0;
};

}  // namespace kw
