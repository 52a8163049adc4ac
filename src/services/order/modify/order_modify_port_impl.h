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

  ObservableList<Value>& rows(OrderRowList list) override;
  ValueList currentAccountOrders(OrderRowList list, const QString& accountKey) const override;
  void wsUpsertOrderByAccount(OrderRowList list, const QString& accountKey, const Value& row) override;
  void removeOrderByAccount(OrderRowList list, const QString& accountKey, const Value& order) override;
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

  // --- Stamps, the list writer, the move guard, order lists and pending entry legs.
  void markLatestWsOpenOrderUpdate(const QString& accountKey, qint64 atMs) override;
  ValueList replaceByAccount(OrderRowList role, const QString& accountKey, const ValueList& rows) override;
  OrderMoveGuard& moveGuard() override;
  QString resolveSpotTriggerMainTradeLineGroupKey(const Value& order) const override;
  bool canCancelSpotOrderList() const override;
  QCoro::Task<Value> cancelSpotOrderList(OrderAccount account, QString symbol, QString orderListId,
                                         QString listClientOrderId) override;
  std::optional<OrderResult> updatePendingTriggeredTpSlOfOrder(const Value& account, const QString& accountKey,
                                                               bool isTakeProfit, const Value& row,
                                                               double newPrice) override;
  std::optional<OrderResult> updatePendingTriggeredTpSlOfPosition(const Value& account, const QString& accountKey,
                                                                  bool isTakeProfit, const Value& position,
                                                                  double newPrice) override;
  QCoro::Task<OrderResult> updateFuturesPositionTpSlByAccountKey(QString accountKey, Value position,
                                                                 QString positionSide,
                                                                 std::optional<double> stopLossPrice, QString symbol,
                                                                 std::optional<double> takeProfitPrice,
                                                                 QString category) override;
  void listHookScheduleFuturesOpenOrdersRefresh(const QString& accountKey, bool allowEmptyOpenOrders) override;
  void listHookSyncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing) override;
  void listHookRefreshSpotOrdersAfterCancel(const OrderAccount& account) override;
  std::optional<OrderResult> resolveTpSlTarget(const QString& accountKey, bool anyPrice, const QString& emptyCode,
                                               TpSlTarget& target) const override;
  void followUpAcceptedTpSl(const QString& accountKey, bool snapshot, bool allowEmptyOpenOrders) override;
  QCoro::Task<void> refreshRecordsAfterAction(OrderAccount account, OrderMarketType marketType) override;
  void writeAccountRowsAsTheyAre(OrderRowList role, const QString& accountKey, const ValueList& rows) override;

 private:
  OrderService& orders_;
};

}  // namespace kw
