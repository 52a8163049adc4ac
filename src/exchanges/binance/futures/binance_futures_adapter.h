#pragma once

#include "exchanges/binance/spot/binance_order_look_up.h"
#include "exchanges/binance/market/binance_futures_symbol_rules.h"
#include "services/platform/order_ws_adapter_base.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace kw {

class BinanceService;

// The order adapter of Binance USDT-M futures accounts: placements over the
// account's order socket, REST only when nothing can have been placed, a
// missing reply settled by looking the order up by its client order id;
// cancels, in-place modifies and the socket warm-up. One instance serves
// every account.
class BinanceFuturesAdapter : public OrderWsAdapterBase {
 public:
  static inline const QString kBaseKey = QStringLiteral("futures_usdt_http");

  BinanceFuturesAdapter(WebSocketService& ws, binance::BinanceFuturesSymbolRules::RowLookup catalogRow = {});

  QString platform() const override { return QStringLiteral("Binance"); }
  QString defaultWsUrl() const override;
  Value buildOrderPayload(const OrderAccount& account, const OrderRequest& request, const QString& requestId) override;
  std::optional<QString> extractResponseId(const Value& message) const override;
  bool isSuccess(const Value& reply) const override;
  QString extractMessage(const Value& value) const override;

  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount account, OrderMarketType marketType) override;

  // The socket cancel; conditional when an algo id or client algo id is given.
  QCoro::Task<OrderResult> cancelFuturesOrder(OrderAccount account, std::optional<QString> algoId,
                                              std::optional<QString> clientAlgoId,
                                              std::optional<QString> clientOrderId, std::optional<QString> orderId,
                                              std::optional<QString> symbol);
  // Changes price and quantity of an open limit order in place; never REST.
  QCoro::Task<OrderResult> modifyFuturesLimitOrderByWs(OrderAccount account, QString clientOrderId, QString orderId,
                                                       QString positionSide, OrderSide side, double price,
                                                       double quantity, QString symbol);
  // The same "order.modify" with how far its frame got and the price it
  // carried. A frame sent without an answer is settled by querying the
  // order (it counts as modified when it holds the sent price and
  // quantity), never by sending it again.
  QCoro::Task<std::optional<LimitOrderAmendAnswer>> amendLimitOrderByWs(OrderAccount account,
                                                                       LimitOrderAmend amend) override;
  // One GET of the order (or conditional order) by its client id.
  QCoro::Task<std::optional<Value>> lookUpOrderByClientId(OrderAccount account, OrderRequest request) override;

  // A built-in address of the adapter by role ("futures_order_ws"), with the
  // exchange table's overrides KWELT_ENDPOINT_BINANCE_<ROLE> and _HOST.
  static QString builtInAddress(const QString& role);
  // A client order id within Binance's pattern, unique within the process.
  static QString makeClientOrderId();
  // The order parameters (with "apiKey"), or the refusal text when a value
  // does not fit what the exchange accepts; nothing is sent then.
  std::variant<ValueMap, QString> buildParams(const OrderAccount& account, const OrderRequest& request);
  static bool isConditional(OrderTypeKind type);
  // Whether a reply or failure text names a method the socket lacks.
  static bool isWsMethodUnsupported(const QString& lowerText);

 private:
  struct SocketCall {
    QString method;
    ValueMap params;  // without "apiKey", "timestamp", "recvWindow", "signature"
  };
  // Up to two socket attempts under one request id; a clock error on the
  // first resynchronises and repeats. timeoutText names the time-out failure.
  QCoro::Task<OrderWsAttempt> runSocketCall(OrderAccount account, SocketCall call, QString timeoutTag,
                                            QString timeoutText);
  QCoro::Task<OrderWsAttempt> cancelOverSocket(OrderAccount account, std::optional<QString> algoId,
                                               std::optional<QString> clientAlgoId, std::optional<QString> clientOrderId,
                                               std::optional<QString> orderId, std::optional<QString> symbol);
  QCoro::Task<LimitOrderAmendAnswer> modifyOverSocket(OrderAccount account, LimitOrderAmend amend);
  // One GET of the order being modified; a row only when it holds the sent
  // price and quantity.
  QCoro::Task<binance::OrderLookUpAnswer> lookUpModified(OrderAccount account, LimitOrderAmend amend,
                                                         QString price, QString quantity);
  // The one send of a placement on the order road: over the order socket,
  // or by REST (POST with the road's context) when the frame never left or
  // the socket lacks the method. `leg` keeps the socket's attempt, `byRest`
  // which road carried it, for the reading of the answer.
  QCoro::Task<exchange_shared::WriteAnswer> sendPlacement(OrderAccount account, OrderRequest request,
                                                          std::shared_ptr<OrderWsAttempt> leg,
                                                          std::shared_ptr<bool> byRest, CallContext context);
  // Binance's reading of a placement's answer: the socket's reply, or the
  // REST answer (an unreadable 200, a server error and -4116 leave it open).
  static std::optional<OrderResult> readSocketPlacement(const OrderWsAttempt& attempt);
  static std::optional<OrderResult> readRestPlacement(const exchange_shared::WriteAnswer& answer);
  // runSocketCall as the order road's send; `leg` keeps the attempt.
  QCoro::Task<exchange_shared::WriteAnswer> sendOverSocket(OrderAccount account, SocketCall call, QString timeoutTag,
                                                           QString timeoutText, std::shared_ptr<OrderWsAttempt> leg);
  // One GET of the order (or conditional order) by its client id.
  QCoro::Task<binance::OrderLookUpAnswer> lookUpByClientId(OrderAccount account, OrderRequest request);
  Value signedFrame(const OrderAccount& account, const QString& requestId, const QString& method,
                    ValueMap params) const;

  binance::BinanceFuturesSymbolRules rules_;
};

}  // namespace kw
