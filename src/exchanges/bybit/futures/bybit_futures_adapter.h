#pragma once

#include "exchanges/bybit/market/bybit_futures_meta.h"
#include "exchanges/bybit/futures/bybit_order_watch.h"
#include "exchanges/bybit/user_streams/bybit_trade_socket.h"
#include "exchanges/shared/order_write.h"
#include "foundation/observable.h"
#include "exchanges/bybit/futures/bybit_futures_order_check.h"
#include "services/platform/order_ws_adapter_base.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kw {

class ByBitService;

// The order adapter of Bybit contract accounts, linear and inverse. Each
// account has its own trade socket ("/v5/trade", bybit_trade_socket.h),
// opened by the warm-ups or the first order and logged in after every
// connection. Every order carries an orderLinkId (the caller's client id,
// else one made here), so it is never placed twice: each placement is one
// write of the order road (exchange_shared::sendOrderWrite). REST places it
// only when its frame never reached the socket or Bybit answered that the
// socket does not take the operation; an open outcome (no reply or answer
// in time, a cut or unreadable one, Bybit's refusal of a duplicate
// orderLinkId) is settled by looking the order up by its orderLinkId. Leverage is set before an
// order once per account, category, symbol and value, and again after each
// warm-up and after a refusal that names the leverage. Cancels go over the
// socket too, with the REST cancel when the socket cannot be used. One
// instance serves every account.
class BybitFuturesAdapter : public OrderWsAdapterBase, public BybitFuturesOrderCheck {
 public:
  // Where a symbol's metadata comes from after the request's extra and the
  // cache: the settings' catalog, the local symbols table and the maker's
  // "/exchangeInfo" answer (its decoded body; by default, without the
  // service or when it fails, Bybit's own contract lists in that form).
  // Each gives none when it has nothing; the defaults are the application's
  // own.
  struct MetaSources {
    std::function<std::optional<Value>(bool futures, const QString& symbol, const QString& mode)> catalog;
    std::function<QCoro::Task<std::optional<Value>>(bool futures, QString mode, QString symbol)> database;
    std::function<QCoro::Task<std::optional<Value>>()> exchangeInfo;
  };

  explicit BybitFuturesAdapter(WebSocketService& ws, MetaSources sources = {});
  ~BybitFuturesAdapter() override;

  QString platform() const override { return QStringLiteral("ByBit"); }
  QString defaultWsUrl() const override { return bybit::kTradeWsUrl; }
  // The "order.create" frame of the request as it stands (no metadata
  // applied); throws for a limit kind without a price or a stop kind
  // without a trigger price.
  Value buildOrderPayload(const OrderAccount& account, const OrderRequest& request, const QString& requestId) override;
  std::optional<QString> extractResponseId(const Value& message) const override { return bybit::tradeReplyId(message); }
  bool isSuccess(const Value& reply) const override { return bybit::isTradeReplySuccess(reply); }
  // "retMsg", else "msg", else "message", else the base's rule.
  QString extractMessage(const Value& value) const override;

  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  QCoro::Task<std::optional<OrderResult>> checkOrderSize(OrderRequest request) override;
  // Opens and logs in the account's futures trade socket; its key. The
  // account's leverage is set again before its next orders.
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount account, OrderMarketType marketType) override;
  // The warm-up, and the contract's metadata loaded into the cache.
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol) override;
  // "order.cancel" over the socket, on the order road: no reply in time is
  // settled by looking the order up (bybit::cancelFound), never by a second
  // cancel. The service's REST cancel when the socket is not ready, the
  // frame did not leave or the socket does not take the op. A refusal on
  // the socket is final. With
  // "strictCancelVerify" an accepted cancel counts once the order is seen
  // terminal on the private stream or by a look-up; a look-up that fails
  // proves nothing.
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;

  bool isTradeSocketReady(const OrderAccount& account) const {
    return socket_.isReady(bybit::tradeSocketKey(account, OrderMarketType::futures));
  }
  const bybit::BybitTradeSocket& tradeSocket() const { return socket_; }

  // The contract's metadata and where it came from ("request-extra",
  // "cache", "catalog", "database", "exchange-info", "none").
  struct MetaLookup {
    std::optional<bybit::BybitSymbolMeta> meta;
    QString source;
  };
  QCoro::Task<MetaLookup> resolveSymbolMeta(QString category, QString symbol, Value requestExtra);

  static constexpr qint64 kCancelWatchMs = 1200;
  static constexpr int kCancelPollAttempts = 4;
  static constexpr qint64 kCancelPollDelayMs = 200;
  static constexpr qint64 kClosePositionRefreshMs[] = {0, 120, 360, 900};
  // A close is followed to its final state: on the account's private
  // stream for this long after Bybit took it, then by as many look-ups,
  // this far apart.
  static constexpr qint64 kCloseWatchMs = 800;
  static constexpr int kClosePollAttempts = 2;
  static constexpr qint64 kClosePollDelayMs = 200;

 private:
  // The submit's refusal of a size the symbol's rules bring to nothing.
  OrderResult sizeRefused(const QString& requestId) const;
  struct Placement;
  QCoro::Task<OrderResult> place(Placement& placement);
  // The placement on the order road: sent once (sendPlacement), an open
  // outcome settled by looking the orderLinkId up.
  QCoro::Task<OrderResult> write(Placement& placement);
  // Over the trade socket, else (not ready, the frame did not leave, the
  // socket does not take the op) over REST.
  QCoro::Task<exchange_shared::WriteAnswer> sendPlacement(Placement& placement, CallContext context);
  QCoro::Task<exchange_shared::WriteAnswer> sendOverRest(Placement& placement, CallContext context);
  // A failed result when the leverage could not be set; none to go on.
  QCoro::Task<std::optional<OrderResult>> ensureLeverage(Placement& placement);
  // A close Bybit took, followed until it is filled (the result) or ends
  // otherwise (a failure saying why): the stream's push, else the look-ups.
  QCoro::Task<OrderResult> confirmClose(const Placement& placement, Value placed, bybit::OrderStateWatch& watch);
  OrderResult successOf(const Placement& placement, const Value& raw, const QString& channel);
  void logResult(const Placement& placement, const OrderResult& result, const QString& channel) const;
  QCoro::Task<MetaLookup> lookUpMeta(QString category, QString symbol);
  QCoro::Task<std::optional<bybit::BybitSymbolMeta>> metaFromExchangeInfo(QString category, QString symbol);
  // One "order.cancel" frame on the socket; `byRest` names why the REST
  // cancel must carry it instead, when the socket could not.
  QCoro::Task<exchange_shared::WriteAnswer> sendCancelFrame(QString key, Value frame, QString requestId,
                                                            std::shared_ptr<QString> byRest, CallContext context);
  QCoro::Task<bool> cancelConfirmedByRest(OrderAccount account, QString category, QString orderId,
                                          QString clientOrderId, ByBitService& service, QString symbol);

  bybit::BybitTradeSocket socket_;
  MetaSources sources_;
  std::map<QString, bybit::BybitSymbolMeta> metaCache_;  // category|SYMBOL
  std::map<QString, qint64> leverageCache_;              // account part|CATEGORY|SYMBOL
  Lifetime lifetime_;
};

}  // namespace kw
