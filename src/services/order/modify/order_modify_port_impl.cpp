#include "services/order/modify/order_modify_port_impl.h"

#include "services/order/order_service.h"

namespace kw {

LifetimeGuard OrderServiceModifyPort::lifetimeGuard() const { return orders_.lifetime_.guard(); }

std::optional<Value> OrderServiceModifyPort::findAccount(const QString& accountKey) const {
  return OrderService::findAccount(accountKey);
}

OrderAccount OrderServiceModifyPort::toOrderAccount(const QString& accountKey, const Value& account) const {
  return OrderService::toOrderAccount(accountKey, account);
}

std::shared_ptr<OrderPlatformAdapter> OrderServiceModifyPort::adapterOf(const QString& platform,
                                                                        OrderMarketType marketType) const {
  return orders_.adapterOf(platform, marketType);
}

std::optional<double> OrderServiceModifyPort::lastKlineClose(const QString& symbol) const {
  return orders_.lastKlineClose(symbol);
}

std::optional<OrderResult> OrderServiceModifyPort::prepareOrderRequest(const OrderAccount& account,
                                                                       OrderRequest& request) const {
  return orders_.prepareOrderRequest(account, request);
}

QCoro::Task<OrderResult> OrderServiceModifyPort::submitOrderByAccountKey(QString accountKey, OrderRequest request) {
  return orders_.submitOrderByAccountKey(std::move(accountKey), std::move(request));
}

QCoro::Task<OrderResult> OrderServiceModifyPort::submitOrder(OrderAccount account, OrderRequest request,
                                                             bool prepared) {
  return orders_.submitOrder(std::move(account), std::move(request), prepared);
}

QCoro::Task<OrderResult> OrderServiceModifyPort::cancelFuturesOrderByAccountKey(QString accountKey, Value order) {
  return orders_.cancelFuturesOrderByAccountKey(std::move(accountKey), std::move(order));
}

QCoro::Task<OrderResult> OrderServiceModifyPort::cancelSingleFuturesOrderByAccountKey(Value account,
                                                                                      QString accountKey, Value order,
                                                                                      bool scheduleSnapshotRefresh) {
  return orders_.cancelSingleFuturesOrderByAccountKey(std::move(account), std::move(accountKey), std::move(order),
                                                      scheduleSnapshotRefresh);
}

QCoro::Task<OrderResult> OrderServiceModifyPort::cancelSpotOrderByAccountKey(QString accountKey, Value order) {
  return orders_.cancelSpotOrderByAccountKey(std::move(accountKey), std::move(order));
}

QCoro::Task<OrderResult> OrderServiceModifyPort::modifyTradeLineLimitOrderByResubmit(
    TradeLineLimitModifyContext context, bool retryUnknownOrderOnce) {
  return orders_.modifyTradeLineLimitOrderByResubmit(std::move(context), retryUnknownOrderOnce);
}

QCoro::Task<OrderResult> OrderServiceModifyPort::placeLegThenCancelOld(QString accountKey, Value cancelRow,
                                                                       OrderRequest request, bool isTakeProfit) {
  return orders_.placeLegThenCancelOld(std::move(accountKey), std::move(cancelRow), std::move(request),
                                       isTakeProfit);
}

OrderResult OrderServiceModifyPort::moveInProgress(const QString& platform) const {
  return OrderService::moveInProgress(platform);
}

OrderResult OrderServiceModifyPort::cancelOutcomeAfterClose(const OrderResult& cancel,
                                                            const QString& platform) const {
  return OrderService::cancelOutcomeAfterClose(cancel, platform);
}

OrderResult OrderServiceModifyPort::cancelledNotReplaced(const QString& accountKey, bool isFutures,
                                                         const OrderResult& refused) {
  return orders_.cancelledNotReplaced(accountKey, isFutures, refused);
}

ObservableList<Value>& OrderServiceModifyPort::rows(OrderRowList list) { return orders_.listOf(list); }

ValueList OrderServiceModifyPort::currentAccountOrders(OrderRowList list, const QString& accountKey) const {
  return OrderService::currentAccountOrders(const_cast<OrderServiceModifyPort*>(this)->rows(list), accountKey);
}

void OrderServiceModifyPort::wsUpsertOrderByAccount(OrderRowList list, const QString& accountKey,
                                                    const Value& row) {
  orders_.wsUpsertOrderByAccount(rows(list), accountKey, row);
}

void OrderServiceModifyPort::removeOrderByAccount(OrderRowList list, const QString& accountKey, const Value& order) {
  orders_.removeOrderByAccount(rows(list), accountKey, order);
}

void OrderServiceModifyPort::wsScheduleFuturesOpenOrdersRefresh(const QString& accountKey,
                                                                bool allowEmptyOpenOrders) {
  orders_.wsScheduleFuturesOpenOrdersRefresh(accountKey, allowEmptyOpenOrders);
}

void OrderServiceModifyPort::syncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing) {
  orders_.syncPositionsTpSl(accountKey, preserveExistingWhenMissing);
}

qint64 OrderServiceModifyPort::latestWsOpenOrderUpdateAt(const QString& accountKey) const {
  return orders_.latestWsOpenOrderUpdateAt(accountKey);
}

void OrderServiceModifyPort::optimisticallyUpdateFuturesPositionTpSl(const QString& accountKey,
                                                                     const Value& position,
                                                                     std::optional<double> stopLoss,
                                                                     std::optional<double> takeProfit) {
  orders_.optimisticallyUpdateFuturesPositionTpSl(accountKey, position, stopLoss, takeProfit);
}

void OrderServiceModifyPort::optimisticallyUpdateFuturesOpenOrderTpSl(const QString& accountKey,
                                                                      const Value& target,
                                                                      std::optional<double> stopLoss,
                                                                      std::optional<double> takeProfit) {
  orders_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, target, stopLoss, takeProfit);
}

void OrderServiceModifyPort::optimisticallyUpdateSpotOpenOrderTpSl(const QString& accountKey, const Value& target,
                                                                   std::optional<double> stopLoss,
                                                                   std::optional<double> takeProfit) {
  orders_.optimisticallyUpdateSpotOpenOrderTpSl(accountKey, target, stopLoss, takeProfit);
}

void OrderServiceModifyPort::rememberPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit,
                                                         const Value& row, double price) {
  orders_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, row, price);
}

void OrderServiceModifyPort::clearPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit,
                                                      const Value& row) {
  orders_.clearPendingOrderTpSlCue(accountKey, isTakeProfit, row);
}

void OrderServiceModifyPort::rememberPendingPositionTpSlCue(const QString& accountKey, bool isTakeProfit,
                                                            const Value& row, double price) {
  orders_.rememberPendingPositionTpSlCue(accountKey, isTakeProfit, row, price);
}

void OrderServiceModifyPort::rememberRecentAmendedOpenOrderPrice(const QString& accountKey, const Value& row,
                                                                 double price) {
  orders_.rememberRecentAmendedOpenOrderPrice(accountKey, row, price);
}

void OrderServiceModifyPort::clearRecentAmendedOpenOrderPriceCue(const QString& accountKey, const Value& row) {
  orders_.clearRecentAmendedOpenOrderPriceCue(accountKey, row);
}

void OrderServiceModifyPort::rememberRecentLocalOpenOrderCancel(const QString& accountKey, const Value& row) {
  orders_.rememberRecentLocalOpenOrderCancel(accountKey, row);
}

void OrderServiceModifyPort::clearRecentSuppressedOpenOrder(const QString& accountKey, const Value& row) {
  orders_.clearRecentSuppressedOpenOrder(accountKey, row);
}

// --- Stamps, the list writer, the move guard, order lists and pending entry legs.
OrderMoveGuard& OrderServiceModifyPort::moveGuard() { return orders_.moveGuard(); }

void OrderServiceModifyPort::markLatestWsOpenOrderUpdate(const QString& accountKey, qint64 atMs) {
  orders_.latestWsOpenOrderAtMs_.insert(accountKey, atMs);
}

ValueList OrderServiceModifyPort::replaceByAccount(OrderRowList role, const QString& accountKey,
                                                   const ValueList& rows) {
  return orders_.replaceByAccount(this->rows(role), accountKey, rows);
}

QString OrderServiceModifyPort::resolveSpotTriggerMainTradeLineGroupKey(const Value& order) const {
  return OrderService::resolveBinanceSpotTriggerMainTradeLineGroupKey(order);
}

bool OrderServiceModifyPort::canCancelSpotOrderList() const {
  return static_cast<bool>(orders_.hooks_.cancelBinanceSpotOrderList);
}

QCoro::Task<Value> OrderServiceModifyPort::cancelSpotOrderList(OrderAccount account, QString symbol,
                                                               QString orderListId, QString listClientOrderId) {
  return orders_.hooks_.cancelBinanceSpotOrderList(std::move(account), std::move(symbol), std::move(orderListId),
                                                   std::move(listClientOrderId));
}

std::optional<OrderResult> OrderServiceModifyPort::updatePendingTriggeredTpSlOfOrder(const Value& account,
                                                                                    const QString& accountKey,
                                                                                    bool isTakeProfit,
                                                                                    const Value& row,
                                                                                    double newPrice) {
  return orders_.updatePendingTriggeredTpSlOfOrder(account, accountKey, isTakeProfit, row, newPrice);
}

std::optional<OrderResult> OrderServiceModifyPort::updatePendingTriggeredTpSlOfPosition(const Value& account,
                                                                                       const QString& accountKey,
                                                                                       bool isTakeProfit,
                                                                                       const Value& position,
                                                                                       double newPrice) {
  return orders_.updatePendingTriggeredTpSlOfPosition(account, accountKey, isTakeProfit, position, newPrice);
}

QCoro::Task<OrderResult> OrderServiceModifyPort::updateFuturesPositionTpSlByAccountKey(
    QString accountKey, Value position, QString positionSide, std::optional<double> stopLossPrice, QString symbol,
    std::optional<double> takeProfitPrice, QString category) {
  return orders_.updateFuturesPositionTpSlByAccountKey(std::move(accountKey), std::move(position),
                                                       std::move(positionSide), stopLossPrice, std::move(symbol),
                                                       takeProfitPrice, std::move(category));
}

void OrderServiceModifyPort::listHookScheduleFuturesOpenOrdersRefresh(const QString& accountKey,
                                                                      bool allowEmptyOpenOrders) {
  if (orders_.hooks_.scheduleFuturesOpenOrdersRefresh) {
    orders_.hooks_.scheduleFuturesOpenOrdersRefresh(accountKey, allowEmptyOpenOrders);
  }
}

void OrderServiceModifyPort::listHookSyncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing) {
  if (orders_.hooks_.syncPositionsTpSl) orders_.hooks_.syncPositionsTpSl(accountKey, preserveExistingWhenMissing);
}

void OrderServiceModifyPort::listHookRefreshSpotOrdersAfterCancel(const OrderAccount& account) {
  if (orders_.hooks_.refreshSpotOrdersAfterCancel) orders_.hooks_.refreshSpotOrdersAfterCancel(account);
}

std::optional<OrderResult> OrderServiceModifyPort::resolveTpSlTarget(const QString& accountKey, bool anyPrice,
                                                                     const QString& emptyCode,
                                                                     TpSlTarget& target) const {
  return OrderService::resolveTpSlTarget(accountKey, anyPrice, emptyCode, target);
}

void OrderServiceModifyPort::followUpAcceptedTpSl(const QString& accountKey, bool snapshot,
                                                  bool allowEmptyOpenOrders) {
  orders_.followUpAcceptedTpSl(accountKey, snapshot, allowEmptyOpenOrders);
}

QCoro::Task<void> OrderServiceModifyPort::refreshRecordsAfterAction(OrderAccount account,
                                                                    OrderMarketType marketType) {
  return orders_.refreshRecordsAfterAction(std::move(account), marketType);
}

void OrderServiceModifyPort::writeAccountRowsAsTheyAre(OrderRowList role, const QString& accountKey,
                                                       const ValueList& rows) {
  orders_.writeAccountRowsAsTheyAre(this->rows(role), accountKey, rows);
}

}  // namespace kw
