#pragma once

#include "exchanges/binance/spot/binance_order_look_up.h"
#include "exchanges/binance/market/binance_spot_symbol_rules.h"
#include "services/platform/order_ws_adapter_base.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

// Binance spot orders: "order.place" over the WebSocket API, REST
// "/api/v3/order" only when nothing can have been placed (the frame never
// reached the socket, the method is unknown to the exchange, or a quote
// amount had too many decimals), and a look-up by client order id when a
// sent frame or a REST post went unanswered. An order is never resent
// blindly and never enlarged to the minimum notional. OTO/OTOCO lists go
// over REST alone; every placement shows at once as an open-order row.
class BinanceSpotOrderAdapter : public OrderWsAdapterBase {
 public:
  static constexpr int kMaxRestAttempts = 12;

  BinanceSpotOrderAdapter(WebSocketService& ws, binance::BinanceSpotSymbolRules::RowLookup lookup);
  // The adapter on the registered socket service, reading symbol rules from
  // the settings' spot catalog; none while no socket service is registered.
  static std::shared_ptr<BinanceSpotOrderAdapter> create();

  QString platform() const override { return QStringLiteral("Binance"); }
  QString defaultWsUrl() const override;
  Value buildOrderPayload(const OrderAccount& account, const OrderRequest& request,
                          const QString& requestId) override;
  std::optional<QString> extractResponseId(const Value& message) const override;
  bool isSuccess(const Value& reply) const override;
  // The "error" map's "msg" (else "message"), else the reply's own, else
  // the base's rule.
  QString extractMessage(const Value& value) const override;

  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  // The row's "rawSymbol" (else "symbol") and its order id, else its client
  // id, through BinanceService::cancelSpotOrder (REST).
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;
  // A new price and quantity for an open limit order in one
  // "order.cancelReplace" on the account's spot order socket
  // (STOP_ON_FAILURE: nothing is placed when the cancel fails); never REST.
  // The new order takes the old client id normalised, else a fresh one, so
  // a missing reply is settled by looking that id up, never by a resend.
  QCoro::Task<OrderResult> cancelReplaceSpotLimitOrderByWs(OrderAccount account, QString clientOrderId, QString orderId,
                                                           OrderSide side, QString symbol, double price,
                                                           double quantity, QString timeInForce);
  // The same with how far its frame got and the price it carried; a
  // replacement settled by look-up comes in the reply's own form.
  QCoro::Task<std::optional<LimitOrderAmendAnswer>> amendLimitOrderByWs(OrderAccount account,
                                                                       LimitOrderAmend amend) override;

  // The adapter's built-in addresses by role ("spot_order_ws"), each
  // replaced by KWELT_ENDPOINT_BINANCE_<ROLE> or its host by
  // KWELT_ENDPOINT_BINANCE_HOST, as the exchange table's are.
  static QString endpoint(const QString& role);

  // Letters, digits, "-" and "_" only; "bsd" and epoch ms when nothing is
  // left; above 36 characters the first 27, "_" and 8 hex digits of the
  // MD5 of the cleaned id.
  static QString normalizeSpotClientOrderId(const QString& id);
  // A fresh id inside Binance's pattern for an order that came without one.
  static QString makeClientOrderId();
  // "MARKET", "LIMIT", "STOP_LOSS(_LIMIT)", "TAKE_PROFIT(_LIMIT)".
  static QString resolveSpotOrderType(const OrderRequest& request);
  // The first reason to refuse the order before anything is sent: a
  // symbol or client id outside Binance's patterns, an unknown
  // time-in-force or order-list kind, a number that is not finite.
  static std::optional<QString> refusal(const OrderRequest& request);
  // Binance's {"code","msg"} as the translated "Binance error: code msg".
  static QString errorText(const Value& error);

  // The signed parameters without "apiKey"; the failure text instead when
  // the quantity rounds to nothing.
  struct Params {
    ValueMap values;
    QString failure;
  };
  Params buildBaseParams(const OrderRequest& request);

  // Where the optimistic open-order rows go; the registered order service
  // when none is set (and nowhere without one).
  using OptimisticRowSink = std::function<void(const QString& accountKey, const Value& row)>;
  void setOptimisticRowSink(OptimisticRowSink sink);

 private:
  // Order lists and optimistic rows (binance_spot_order_lists.cpp).
  // One signed POST, no socket and no retry; an unanswered list is settled
  // by looking up its working order.
  QCoro::Task<OrderResult> submitSpotOrderListByRest(OrderAccount account, OrderRequest request);
  // After a placement that succeeded: the row of the order, shown before the
  // exchange's own rows confirm it. Never changes the placement's result.
  void registerOptimisticSpotOpenOrderIfPossible(const OrderAccount& account, const OrderRequest& request,
                                                 const Value& answer);

  // One signed REST look-up (a GET) on "spot_http" through BinanceService,
  // waiting binance::kOrderAnswerLimitMs for its answer: the HTTP status (0
  // without an answer), the decoded body, and a 429's or 418's Retry-After
  // in whole seconds. Also the form the order road's REST answers are read in.
  struct RestAnswer {
    int status = 0;
    Value body;
    QString retryAfter;
    QString failureText;
    // A 2xx map without a Binance error code.
    bool accepted() const;
    // No answer, an unreadable 2xx or a server fault: the order may exist.
    bool mayHavePlaced() const;
    // -2010 "Duplicate order sent.": an open order holds this client id,
    // after a lost answer most likely this very one.
    bool refusedAsDuplicate() const;
  };
  QCoro::Task<RestAnswer> signedRest(const OrderAccount& account, QString method, QString path, ValueMap params);
  // What an order-socket send of the order road did, for the reading of its
  // answer: the attempt, and whether REST carried the write instead.
  struct SocketLeg {
    OrderWsAttempt attempt;
    bool byRest = false;
  };
  // A placement on the order road, its send left to the caller: `request`
  // reads the answer (and its optimistic row), `lookUpAs` is the order
  // looked up (and shown) when the answer leaves it open. With a `leg`
  // that the socket carried, its reply is read instead of a REST answer.
  // `sent` is the order as its parameters went: a look-up row that is not
  // that order is another order holding the client id.
  exchange_shared::OrderWrite placementWrite(const OrderAccount& account, const OrderRequest& request,
                                             const OrderRequest& lookUpAs, const QString& requestId,
                                             const exchange_shared::OrderShape& sent,
                                             std::shared_ptr<SocketLeg> leg = nullptr);
  // The placement's one send: over the order socket, or by REST (POST
  // `params` with the road's context) when the frame never left, the method
  // is unknown, or a quote amount had too many decimals.
  QCoro::Task<exchange_shared::WriteAnswer> sendPlacement(OrderAccount account, OrderRequest request, ValueMap params,
                                                          bool quoteSized, std::shared_ptr<SocketLeg> leg,
                                                          CallContext context);
  std::optional<OrderResult> readSocketPlacement(const OrderRequest& request, const OrderWsAttempt& attempt);
  // An unreadable 200, a server fault and -2010 "Duplicate order sent."
  // leave the placement open.
  std::optional<OrderResult> readRestPlacement(const OrderRequest& request, const exchange_shared::WriteAnswer& answer);
  // After a REST refusal of the quote amount's precision: the amount again
  // at fewer decimals, then the market buy by quantity, each a placement of
  // its own, up to kMaxRestAttempts posts in all.
  QCoro::Task<OrderResult> repairQuotePrecision(OrderAccount account, OrderRequest request, ValueMap params,
                                                OrderResult result);
  // One GET of the order by its client id.
  QCoro::Task<binance::OrderLookUpAnswer> lookUpByClientId(OrderAccount account, QString symbol, QString clientId);
  QCoro::Task<LimitOrderAmendAnswer> cancelReplaceOverSocket(OrderAccount account, LimitOrderAmend amend);
  // The cancel-replace's send on the order road: the signed frame, once
  // more only after a clock refusal; `leg` keeps the last attempt.
  QCoro::Task<exchange_shared::WriteAnswer> sendCancelReplace(OrderAccount account, QString key, QString url,
                                                              ValueMap params, QString requestId,
                                                              std::shared_ptr<SocketLeg> leg);
  OrderResult readCancelReplace(const SocketLeg& leg) const;
  // The look-up of a cancel-replace: the order found under the new client
  // id counts only when it is not the old order and carries the sent price
  // and quantity.
  QCoro::Task<binance::OrderLookUpAnswer> lookUpReplacement(OrderAccount account, QString symbol, QString newClientId,
                                                            QString oldOrderId, QString price, QString quantity);
  // A refusal's result: the clock marked on -1021, the minimum named on a
  // notional refusal, the retry time on 429/418.
  OrderResult rejection(const OrderRequest& request, const RestAnswer& answer, const QString& requestId);

  binance::BinanceSpotSymbolRules rules_;
  OptimisticRowSink optimisticRowSink_;
};

}  // namespace kw
