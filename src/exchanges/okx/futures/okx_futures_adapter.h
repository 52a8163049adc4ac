#pragma once

#include "exchanges/okx/modify/okx_order_writes.h"
#include "exchanges/okx/futures/okx_swap_order_frame.h"
#include "exchanges/okx/signing/okx_ws_login.h"
#include "exchanges/shared/order_write.h"
#include "foundation/observable.h"
#include "services/platform/order_ws_adapter_base.h"
#include "services/platform/order_ws_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kw {

class OkxService;

// The order adapter of OKX swap accounts. Each set of credentials has its
// own trade socket on "/ws/v5/private", opened by the warm-ups, logged in
// after every connection and subscribed to the account's "orders" channel;
// orders, amends and cancels go over it once it is logged in. REST places
// an order only when its frame never reached the socket or OKX answered
// that the socket does not offer the operation. Once a frame left, a
// missing reply is settled by the orders push naming the client id, then by
// looking the order up by it over REST: an order is never sent twice. One
// instance serves every account.
class OkxFuturesAdapter : public OrderWsAdapterBase {
 public:
  // The catalog row of an instrument (futures or spot catalog, OKX rows,
  // the contract mode of catalogModeOf); the settings' catalog by default.
  using CatalogLookup = std::function<std::optional<Value>(bool futures, const QString& instId, const QString& mode)>;

  explicit OkxFuturesAdapter(WebSocketService& ws, CatalogLookup catalog = {});
  ~OkxFuturesAdapter() override;

  // The order service's OKX swap adapter, else a fresh one for one call
  // (whose socket is not logged in, so its socket roads answer "not
  // ready"); none without a socket service.
  static std::shared_ptr<OkxFuturesAdapter> resolveShared();

  QString platform() const override { return QStringLiteral("OKX"); }
  // OkxService::resolveUserWsUrl(): the exchange table's private socket.
  QString defaultWsUrl() const override;
  // buildSwapOrderFrame of the request; throws for what it refuses.
  Value buildOrderPayload(const OrderAccount& account, const OrderRequest& request, const QString& requestId) override;
  // A map's non-null "id" as text.
  std::optional<QString> extractResponseId(const Value& message) const override;
  // "code" empty or "0", and a first "data" item's "sCode" "0" when it has
  // one; a frame with neither fails.
  bool isSuccess(const Value& reply) const override;
  // The first "data" item's "sMsg" when present (even empty), else "msg",
  // else "message", else the base's rule.
  QString extractMessage(const Value& value) const override;

  // "order_ws_OKX_futures_" (or "_spot_") + OrderWsSession::accountPart:
  // one socket per set of credentials and market, for warm-ups, orders,
  // amends and cancels alike.
  static QString tradeSocketKey(const OrderAccount& account, OrderMarketType marketType);
  // Connects the account's trade socket; after every connection it logs in
  // (3 s for the answer, no second frame) and subscribes the orders
  // channel. Never throws; the key.
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount account, OrderMarketType marketType) override;
  bool isTradeSocketReady(const QString& wsKey) const { return session_.isReady(wsKey); }

  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  // Opens the trade socket, refreshes the position mode and reads the
  // instrument's rules, once at a time per account, symbol, market and
  // leverage.
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol) override;

  // The instrument's rules: a strong "symbolMeta" of the request's extra,
  // else the cache, else the catalog (cached when strong).
  std::optional<okx::SwapSymbolMeta> symbolMeta(const QString& instId, OrderMarketType marketType,
                                                const Value& requestExtra = {});
  // The account's position mode ("net_mode", "long_short_mode"); fetched
  // from GET /api/v5/account/config unless cached (refresh asks again),
  // one request at a time per account. Empty when it cannot be read.
  QCoro::Task<QString> positionMode(OrderAccount account, bool refresh = false);
  QString cachedPositionMode(const OrderAccount& account) const;

  // --- Amends and cancels over the trade socket (okx_futures_adapter_amends.cpp).
  // "amend-order" of a resting limit order's price; no REST road.
  QCoro::Task<std::optional<LimitOrderAmendAnswer>> amendLimitOrderByWs(OrderAccount account,
                                                                       LimitOrderAmend amend) override;
  // A plain order's "cancel-order" over the socket, REST when the socket
  // is not ready, the frame never left or OKX says the socket lacks the
  // operation; algo orders over REST only. Sent once: an unanswered cancel
  // is settled by the order's row. An order no longer open is
  // "order_no_longer_open", never success.
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;

  // One trade-socket operation ({"id", "op", "args": [args]}) as the order
  // road's send, waiting the context's answer limit; how far the frame got
  // goes to `delivery` when given. With `rest`, the operation goes over
  // REST instead when the socket is not ready, the frame never left or OKX
  // says the socket lacks the operation.
  QCoro::Task<exchange_shared::WriteAnswer> sendOperation(QString wsKey, QString op, Value args, QString requestId,
                                                          CallContext context,
                                                          std::shared_ptr<OrderWsDelivery> delivery,
                                                          okx::WriteSend rest);

 private:
  struct PlacementContext;
  QCoro::Task<QString> resolvePositionSide(OrderAccount account, const OrderRequest& request);
  // The placement on the order road: its send, OKX's reading and the
  // look-up by client id.
  QCoro::Task<OrderResult> place(PlacementContext context);
  // One send of the frame: over the socket when it is ready, else (or when
  // the frame never left, or OKX says the socket lacks the operation) over
  // REST.
  QCoro::Task<exchange_shared::WriteAnswer> sendPlacement(PlacementContext context, CallContext callContext);
  void registerOptimisticRow(const PlacementContext& context, const Value& answer);
  QCoro::Task<void> warmupContext(OrderAccount account, OrderMarketType marketType, QString symbol);
  QCoro::Task<void> subscribeOrders(QString wsKey, OrderMarketType marketType);

  OrderWsSession session_;
  okx::OkxWsLogin login_;
  CatalogLookup catalog_;
  std::map<QString, okx::SwapSymbolMeta> metaCache_;  // market name + "::" + instId
  std::map<QString, QString> positionModes_;          // by accountPart
  struct Shared;
  std::map<QString, std::shared_ptr<Shared>> positionModeTasks_;
  std::map<QString, std::shared_ptr<Shared>> warmupTasks_;
  Lifetime lifetime_;
};

}  // namespace kw
