#pragma once

#include "exchanges/bybit/market/bybit_spot_meta.h"
#include "exchanges/bybit/spot/bybit_spot_order_frame.h"
#include "exchanges/bybit/user_streams/bybit_trade_socket.h"
#include "exchanges/shared/order_write.h"
#include "foundation/observable.h"
#include "services/platform/order_ws_adapter_base.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace kw {

class ConfigService;

// The order adapter of Bybit spot accounts. Orders and cancels go over the
// account's spot trade socket ("/v5/trade"), logged in after every
// connection by this adapter's own socket set; there is no REST road. Each
// order carries an orderLinkId (the caller's, else the request id) and is
// one write of the order road (exchange_shared::sendOrderWrite), so a frame
// that left without a reply (a drop, no reply within the order answer
// limit) is settled by looking that id up, never by sending it again. Quantities and
// prices are floored to the spot catalog's rules first, and an order below
// the minimum order value is refused before anything is sent. One instance
// serves every account.
class BybitSpotAdapter : public OrderWsAdapterBase {
 public:
  explicit BybitSpotAdapter(WebSocketService& ws);
  ~BybitSpotAdapter() override;

  QString platform() const override { return QStringLiteral("ByBit"); }
  QString defaultWsUrl() const override { return bybit::kTradeWsUrl; }
  // The "order.create" frame (bybit::buildSpotOrderFrame); throws for a
  // limit kind without price or a stop kind without trigger price.
  Value buildOrderPayload(const OrderAccount& account, const OrderRequest& request, const QString& requestId) override;
  std::optional<QString> extractResponseId(const Value& message) const override;
  bool isSuccess(const Value& reply) const override;
  // Bybit's code and message (bybit::spotReplyMessage); the base's rule
  // for a reply that is no map.
  QString extractMessage(const Value& value) const override;

  // The request id of the next order or cancel (bybit::spotRequestId), its
  // millisecond never one handed out before.
  QString nextRequestId();

  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  // "order.cancel" over the socket on the order road: a copy of Bybit's
  // reply with "success" true, else {"success": false, "message"[, "raw"]}.
  // No REST road; an unanswered cancel is settled by a REST query of the
  // order: success only once Bybit shows it cancelled, else a failure with
  // "cancelSettled" (the state found, or "unknown").
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;
  // Opens and logs in the account's spot trade socket; its key.
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount account, OrderMarketType marketType) override;
  // The warm-up, then the symbol's rules into the cache.
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol) override;

  // The rules of a symbol (upper-cased): cached once found, forgotten when
  // the spot catalog is loaded again; none without a catalog row (asked
  // again next time). `source` tells where they came from: "cache",
  // "catalog" or "none".
  std::optional<bybit::SpotSymbolMeta> symbolMeta(const QString& symbol, QString* source = nullptr);
  bool isTradeSocketReady(const OrderAccount& account) const;

  static inline const QString kSettleTag = QStringLiteral("Spot");

 private:
  // One placement over the socket on the order road: sent once, an open
  // outcome settled by looking its orderLinkId up.
  QCoro::Task<OrderResult> placeOverSocket(OrderAccount account, OrderRequest request, QString requestId);
  // One frame on the account's ready socket; not sent when the socket
  // cannot be readied or the frame did not leave.
  QCoro::Task<exchange_shared::WriteAnswer> sendFrame(OrderAccount account, Value frame, QString requestId,
                                                      CallContext context);
  void watchCatalog();

  bybit::BybitTradeSocket socket_;
  std::map<QString, bybit::SpotSymbolMeta> metaCache_;
  const ConfigService* watchedConfig_ = nullptr;
  Lifetime catalogWatch_;
  qint64 lastRequestMs_ = 0;
  Lifetime lifetime_;
};

namespace bybit {
// The spot adapter the Bybit registration hands the order service; none
// while no socket service is registered.
std::shared_ptr<OrderPlatformAdapter> makeSpotAdapter();
}  // namespace bybit

}  // namespace kw
