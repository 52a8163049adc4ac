#pragma once

#include "exchanges/okx/market/okx_spot_symbols.h"
#include "exchanges/okx/modify/okx_tpsl_amends.h"
#include "exchanges/shared/order_write.h"
#include "services/platform/order_platform_adapter.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

class OrderWsSession;
class WebSocketService;
namespace okx {
class OkxWsLogin;
}

// OKX spot orders. Placement goes over signed REST ("/api/v5/trade/order",
// the stop types "/api/v5/trade/order-algo") on the order road, each POST
// carrying the order's client id: an answer that never came or cannot be
// read, or OKX's refusal of a client id it already holds, is settled by
// looking that id up (a row counts in a placed state only), never by
// sending the order again. Plain cancels and limit-price amends go over the
// account's logged-in trade socket ("/ws/v5/private"), algo cancels over
// REST; neither falls back to another road. Take-profit/stop-loss amends
// go over REST. Instruments are brought to the spot catalog's precision
// first; every placement shows at once as an open-order row.
class OkxSpotAdapter : public OrderPlatformAdapter {
 public:
  // The spot catalog's OKX row of an instrument; none when unknown.
  using RowLookup = std::function<std::optional<Value>(const QString& instId)>;
  using OptimisticRowSink = std::function<void(const QString& accountKey, const Value& row)>;

  OkxSpotAdapter(WebSocketService* ws, RowLookup lookup);
  ~OkxSpotAdapter() override;
  OkxSpotAdapter(const OkxSpotAdapter&) = delete;
  OkxSpotAdapter& operator=(const OkxSpotAdapter&) = delete;

  // The adapter on the registered socket service (none without one),
  // reading the settings' spot catalog.
  static std::shared_ptr<OkxSpotAdapter> create();
  // The order service's OKX spot adapter, else a fresh one for one call.
  static std::shared_ptr<OkxSpotAdapter> resolveShared();

  QString platform() const override { return QStringLiteral("OKX"); }

  // --- Instruments (okx_spot_adapter.cpp). The meta of an instrument,
  // cached for the adapter's life; a miss is asked again next time.
  std::optional<okx::OkxSpotSymbolMeta> symbolMeta(const QString& instId);
  void clearSymbolMeta() { metaCache_.clear(); }

  // --- Take-profit/stop-loss amends over REST, with this adapter's meta.
  QCoro::Task<Value> amendAttachedTpSlOrderByRest(OrderAccount account, okx::OkxTpSlAmend amend);
  QCoro::Task<Value> amendAlgoTpSlOrderByRest(OrderAccount account, okx::OkxTpSlAmend amend);

  // --- Placement (okx_spot_placement.cpp).
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  // Rows go to the registered order service unless a sink is set.
  void setOptimisticRowSink(OptimisticRowSink sink) { optimisticRowSink_ = std::move(sink); }

  // --- The trade socket (okx_spot_trade_socket.cpp): one per set of
  // credentials, logged in after every connection (3 s for the answer)
  // and subscribed to the spot "orders" channel; an operation goes only on
  // a logged-in socket, and a reply counts only when it echoes the
  // operation's id.

  // "order_ws_OKX_spot_" + the account key, else a digest of the API key:
  // a socket never serves two sets of credentials.
  static QString tradeSocketKey(const OrderAccount& account);
  // Connects the account's trade socket. Never throws; the key.
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount account, OrderMarketType marketType) override;
  bool isTradeSocketReady(const QString& key) const;
  // One operation ("cancel-order", "amend-order") of args (a list) on the
  // account's ready socket, as the order road's send, waiting the
  // context's answer limit; how far the frame got goes to `delivery` when
  // given. Not ready: nothing is sent, and no other road is taken.
  QCoro::Task<exchange_shared::WriteAnswer> sendOperation(OrderAccount account, QString op, Value args,
                                                          QString requestId, CallContext context,
                                                          std::shared_ptr<OrderWsDelivery> delivery = nullptr);

  // --- Cancels and the limit amend (okx_spot_cancels.cpp).
  // A plain order over the trade socket ("cancel-order"), an algo order
  // (trigger, conditional, OCO, trailing) over REST ("cancel-algos"); an
  // order no longer open answers "order_no_longer_open", never success.
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;
  static bool shouldCancelAsAlgo(const Value& row);
  QCoro::Task<Value> cancelOrderOverSocket(OrderAccount account, Value row);
  QCoro::Task<Value> cancelAlgoOrderByRest(OrderAccount account, QString algoId, QString clientAlgoId, QString symbol);
  // "amend-order" of a resting limit order's price, floored to the tick,
  // over the trade socket only: {"success", "id", "orderId", "raw"} or
  // {"success": false, "message"[, "raw"]}.
  QCoro::Task<Value> amendLimitOrderOverSocket(OrderAccount account, QString clientOrderId, QString orderId,
                                               double newPrice, QString symbol);
  QCoro::Task<std::optional<LimitOrderAmendAnswer>> amendLimitOrderByWs(OrderAccount account,
                                                                       LimitOrderAmend amend) override;

 private:
  // One POST of the order (ordinary or algo) and what its answer means.
  QCoro::Task<OrderResult> place(OrderAccount account, OrderRequest request, QString requestId, bool algo);
  void registerOptimisticRow(const OrderAccount& account, const OrderRequest& request, const Value& answer);

  QCoro::Task<bool> ensureTradeSocketReady(OrderAccount account);
  // The limit amend on the order road, its price already fitted.
  QCoro::Task<OrderResult> amendLimitOrder(OrderAccount account, QString clientOrderId, QString orderId, double price,
                                           QString symbol, QString requestId, std::shared_ptr<OrderWsDelivery> delivery);

  WebSocketService* ws_;
  std::unique_ptr<OrderWsSession> session_;  // none without a socket service
  std::unique_ptr<okx::OkxWsLogin> login_;
  RowLookup lookup_;
  QHash<QString, okx::OkxSpotSymbolMeta> metaCache_;
  OptimisticRowSink optimisticRowSink_;
};

namespace okx {
// The spot adapter the OKX registration hands the order service; none
// while no socket service is registered.
std::shared_ptr<OrderPlatformAdapter> makeOkxSpotAdapter();
}  // namespace okx

}  // namespace kw
