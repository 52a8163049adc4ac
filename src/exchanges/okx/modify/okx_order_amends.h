#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

class TradePlatformService;

// The OKX service's two take-profit/stop-loss amends. Each answers the
// exchange's map; an absent price leaves that leg as it is.
class OkxTpSlAmends {
 public:
  virtual ~OkxTpSlAmends() = default;
  // The legs attached to an ordinary spot or swap order ("attachAlgoOrds"),
  // by order id, else client order id.
  virtual QCoro::Task<Value> amendAttachedTpSlOrder(QString accountKey, SecretText apiKey, SecretText apiPassphrase,
                                                    SecretText apiSecret, QString clOrdId, Value order, QString ordId,
                                                    std::optional<double> stopLoss, QString symbol,
                                                    std::optional<double> takeProfit) = 0;
  // The trigger prices of an algo order, by algo id, else algo client id.
  virtual QCoro::Task<Value> amendAlgoOrder(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                            std::optional<QString> algoId, std::optional<QString> algoClOrdId,
                                            std::optional<double> stopLoss, QString symbol,
                                            std::optional<double> takeProfit) = 0;
  // A spot order's attached legs together with its new limit price. An
  // answer refused before anything went out carries "sent" false.
  virtual QCoro::Task<Value> amendSpotAttachedTpSlOrderWithPrice(OrderAccount account, QString clOrdId, Value order,
                                                                 QString ordId, std::optional<double> stopLoss,
                                                                 QString symbol, std::optional<double> takeProfit,
                                                                 double newPrice);
  // A spot algo order's legs, by algo id, else client algo id; a leg not
  // given keeps the row's price.
  virtual QCoro::Task<Value> amendSpotAlgoTpSlOrder(OrderAccount account, QString algoId, QString clientAlgoId,
                                                    Value order, std::optional<double> stopLoss, QString symbol,
                                                    std::optional<double> takeProfit);
};

// Which of OKX's two TP/SL forms an open-order row has, and the amends
// reached through the exchange service. Never throws: an exception becomes
// {"success": false, "message"}.
class OrderOkxAmends {
 public:
  // Each identifier trimmed, "" when absent.
  struct Identity {
    QString orderId, clientOrderId, algoId, algoClientId;
    bool hasOrderIdentity = false;  // an ordinary order, not an algo row
    bool hasAlgoIdentity = false;
    bool hasAttachedLegs = false;   // "attachAlgoOrds" is a non-empty list
    bool operator==(const Identity&) const = default;
  };
  static Identity readIdentity(const Value& order);

  // A service without the amends answers "not available".
  static QCoro::Task<Value> amendOkxSpotAttachedTpSlOrder(TradePlatformService& service, QString accountKey,
                                                          SecretText apiKey, SecretText apiPassphrase,
                                                          SecretText apiSecret, QString clOrdId, Value order,
                                                          QString ordId, std::optional<double> stopLoss,
                                                          QString symbol, std::optional<double> takeProfit);
  // The spot amends of the OKX service; a service without them answers
  // "not available" and sends nothing.
  static QCoro::Task<Value> amendOkxSpotAttachedTpSlOrderWithPrice(TradePlatformService& service, OrderAccount account,
                                                                   QString clOrdId, Value order, QString ordId,
                                                                   std::optional<double> stopLoss, QString symbol,
                                                                   std::optional<double> takeProfit, double newPrice);
  static QCoro::Task<Value> amendOkxSpotAlgoTpSlOrder(TradePlatformService& service, OrderAccount account,
                                                      QString algoId, QString clientAlgoId, Value order,
                                                      std::optional<double> stopLoss, QString symbol,
                                                      std::optional<double> takeProfit);
  // An account of another exchange answers the service mismatch.
  static QCoro::Task<Value> amendOkxFuturesAlgoOrderByContext(Value account, std::optional<QString> algoId,
                                                              std::optional<QString> algoClOrdId,
                                                              TradePlatformService& service,
                                                              std::optional<double> stopLoss, QString symbol,
                                                              std::optional<double> takeProfit);
};

}  // namespace kw
