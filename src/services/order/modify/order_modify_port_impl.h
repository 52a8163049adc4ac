#pragma once

#include "services/platform/order_modify_port.h"

namespace kw {

class OrderService;

// The order service's port as the exchanges' modify paths see it: each
// entry forwards to the order service's own member of that name.
class OrderServiceModifyPort final : public OrderModifyPort {
 public:
  explicit OrderServiceModifyPort(OrderService& orders) : orders_(orders) {}

  LifetimeGuard lifetimeGuard() const override;
  std::optional<Value> findAccount(const QString& accountKey) const override;
  OrderAccount toOrderAccount(const QString& accountKey, const Value& account) const override;
  std::shared_ptr<OrderPlatformAdapter> adapterOf(const QString& platform, OrderMarketType marketType) const override;
  std::optional<double> lastKlineClose(const QString& symbol) const override;

  std::optional<OrderResult> prepareOrderRequest(const OrderAccount& account, OrderRequest& request) const override;
  QCoro::Task<OrderResult> submitOrderByAccountKey(QString accountKey, OrderRequest request) override;
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request, bool prepared) override;
  QCoro::Task<OrderResult> cancelFuturesOrderByAccountKey(QString accountKey, Value order) override;
  QCoro::Task<OrderResult> cancelSingleFuturesOrderByAccountKey(Value account, QString accountKey, Value order,
                                                                bool scheduleSnapshotRefresh) override;
  QCoro::Task<OrderResult> cancelSpotOrderByAccountKey(QString accountKey, Value order) override;
  QCoro::Task<OrderResult> modifyTradeLineLimitOrderByResubmit(TradeLineLimitModifyContext context,
                                                               bool retryUnknownOrderOnce) override;
  QCoro::Task<OrderResult> placeLegThenCancelOld(QString accountKey, Value cancelRow, OrderRequest request,
                                                 bool isTakeProfit) override;

  OrderResult moveInProgress(const QString& platform) const override;
  OrderResult cancelOutcomeAfterClose(const OrderResult& cancel, const QString& platform) const override;
  OrderResult cancelledNotReplaced(const QString& accountKey, bool isFutures, const OrderResult& refused) override;

  ObservableList<Value>& rows(OrderListRole role) override;
  ValueList currentAccountOrders(OrderListRole role, const QString& accountKey) const override;
  void wsUpsertOrderByAccount(OrderListRole role, const QString& accountKey, const Value& row) override;
  void removeOrderByAccount(OrderListRole role, const QString& accountKey, const Value& order) override;
  void wsScheduleFuturesOpenOrdersRefresh(const QString& accountKey, bool allowEmptyOpenOrders) override;
  void syncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing) override;
  qint64 latestWsOpenOrderUpdateAt(const QString& accountKey) const override;
  void optimisticallyUpdateFuturesPositionTpSl(const QString& accountKey, const Value& position,
                                               std::optional<double> stopLoss,
                                               std::optional<double> takeProfit) override;
  void optimisticallyUpdateFuturesOpenOrderTpSl(const QString& accountKey, const Value& target,
                                                std::optional<double> stopLoss,
                                                std::optional<double> takeProfit) override;
  void optimisticallyUpdateSpotOpenOrderTpSl(const QString& accountKey, const Value& target,
                                             std::optional<double> stopLoss,
                                             std::optional<double> takeProfit) override;
  void rememberPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row,
                                   double price) override;
  void clearPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row) override;
  void rememberPendingPositionTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row,
                                      double price) override;
  void rememberRecentAmendedOpenOrderPrice(const QString& accountKey, const Value& row, double price) override;
  void clearRecentAmendedOpenOrderPriceCue(const QString& accountKey, const Value& row) override;
  void rememberRecentLocalOpenOrderCancel(const QString& accountKey, const Value& row) override;
  void clearRecentSuppressedOpenOrder(const QString& accountKey, const Value& row) override;

  OrderMoveGuard& moveGuard() override;
  std::optional<OrderResult> resolveTpSlTarget(const QString& accountKey, bool anyPrice, const QString& emptyCode,
                                               TpSlTarget& target) const override;
  void followUpAcceptedTpSl(const QString& accountKey, bool snapshot, bool allowEmptyOpenOrders) override;
  QCoro::Task<void> refreshRecordsAfterAction(OrderAccount account, OrderMarketType marketType) override;
  void runSyncPositionsTpSlHook(const QString& accountKey, bool preserveExistingWhenMissing) override;
  void refreshSpotOrdersAfterCancel(const OrderAccount& account) override;
  void setLatestWsOpenOrderUpdateAt(const QString& accountKey, qint64 atMs) override;
  void writeAccountRowsAsTheyAre(OrderListRole role, const QString& accountKey, const ValueList& rows) override;

 private:
  OrderService& orders_;
};

}  // namespace kw
