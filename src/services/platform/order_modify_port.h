#pragma once

#include "common/models/order_models.h"
#include "common/models/order_stream_updates.h"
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
  virtual ObservableList<Value>& rows(OrderRowList list) = 0;
  virtual ValueList currentAccountOrders(OrderRowList list, const QString& accountKey) const = 0;
  virtual void wsUpsertOrderByAccount(OrderRowList list, const QString& accountKey, const Value& row) = 0;
  virtual void removeOrderByAccount(OrderRowList list, const QString& accountKey, const Value& order) = 0;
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

  // --- Stamps, the list writer, the move guard, order lists and pending entry legs.
  virtual void markLatestWsOpenOrderUpdate(const QString& accountKey, qint64 atMs) = 0;
  virtual ValueList replaceByAccount(OrderRowList role, const QString& accountKey, const ValueList& rows) = 0;
  virtual OrderMoveGuard& moveGuard() = 0;
  virtual QString resolveSpotTriggerMainTradeLineGroupKey(const Value& order) const = 0;
  // The exchange's order-list cancel by list id, else list client id; an
  // answer map as the cancels give. Only when it can: else "not available".
  virtual bool canCancelSpotOrderList() const = 0;
  virtual QCoro::Task<Value> cancelSpotOrderList(OrderAccount account, QString symbol, QString orderListId,
                                                 QString listClientOrderId) = 0;
  // The TP/SL legs an entry order keeps until it fires, rewritten at the new
  // price; none when the order or position has no such record.
  virtual std::optional<OrderResult> updatePendingTriggeredTpSlOfOrder(const Value& account, const QString& accountKey,
                                                                       bool isTakeProfit, const Value& row,
                                                                       double newPrice) = 0;
  virtual std::optional<OrderResult> updatePendingTriggeredTpSlOfPosition(const Value& account,
                                                                          const QString& accountKey, bool isTakeProfit,
                                                                          const Value& position, double newPrice) = 0;
  // --- A position's own TP/SL and the list hooks (empty: nothing).
  virtual QCoro::Task<OrderResult> updateFuturesPositionTpSlByAccountKey(QString accountKey, Value position,
                                                                         QString positionSide,
                                                                         std::optional<double> stopLossPrice,
                                                                         QString symbol,
                                                                         std::optional<double> takeProfitPrice,
                                                                         QString category) = 0;
  virtual void listHookScheduleFuturesOpenOrdersRefresh(const QString& accountKey, bool allowEmptyOpenOrders) = 0;
  virtual void listHookSyncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing) = 0;
  virtual void listHookRefreshSpotOrdersAfterCancel(const OrderAccount& account) = 0;
  // --- The move guard, the TP/SL target, the follow-ups of an accepted change and the list writes a rebuild leaves.
  virtual std::optional<OrderResult> resolveTpSlTarget(const QString& accountKey, bool anyPrice,
                                                       const QString& emptyCode, TpSlTarget& target) const = 0;
  virtual void followUpAcceptedTpSl(const QString& accountKey, bool snapshot, bool allowEmptyOpenOrders) = 0;
  virtual QCoro::Task<void> refreshRecordsAfterAction(OrderAccount account, OrderMarketType marketType) = 0;
  virtual void writeAccountRowsAsTheyAre(OrderRowList role, const QString& accountKey, const ValueList& rows) = 0;
};

}  // namespace kw
