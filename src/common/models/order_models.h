#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// The records that cross the whole order road and the exchange boundary:
// what to place, whose credentials place it and what came of it.
namespace kw {

enum class OrderMarketType { spot, futures };
enum class OrderSide { buy, sell };
// Adapters switch on the position: 0 market, 1 limit, 2 stop at market,
// 3 stop with a limit price.
enum class OrderTypeKind { market, limit, marketStopLoss, limitStopLoss };
enum class OrderQuantityUnit { base, quote };

// Member names ("spot", "limitStopLoss") as rows, diagnostics and frames
// spell them.
QString name(OrderMarketType value);
QString name(OrderSide value);
QString name(OrderTypeKind value);
QString name(OrderQuantityUnit value);
// "OrderMarketType.spot": the enumeration name, a point and the member.
QString textForm(OrderMarketType value);
QString textForm(OrderSide value);
QString textForm(OrderTypeKind value);
QString textForm(OrderQuantityUnit value);

// The credentials view of one account. Key, secret and passphrase print as
// "***" everywhere; only header and signing code call reveal().
struct OrderAccount {
  QString platform{};
  SecretText apiKey{};
  SecretText apiSecret{};
  SecretText apiPassphrase{};
  QString accountKey{};
  bool operator==(const OrderAccount&) const = default;
};

struct OrderRequest;

// The fields OrderRequest::copyWith may replace; an absent one keeps the old
// value, so a copy never clears a field.
struct OrderRequestChanges {
  std::optional<QString> platform{};
  std::optional<QString> symbol{};
  std::optional<OrderTypeKind> type{};
  std::optional<double> quantity{};
  std::optional<OrderQuantityUnit> quantityUnit{};
  std::optional<double> referencePrice{};
  std::optional<double> price{};
  std::optional<double> triggerPrice{};
  std::optional<QString> clientOrderId{};
  std::optional<QString> mode{};
  std::optional<Value> extra{};
};

// An order to place. Changed only through copyWith; marketType, side,
// timeInForce and reduceOnly always carry over.
struct OrderRequest {
  QString platform{};
  QString symbol{};
  OrderMarketType marketType = OrderMarketType::spot;
  OrderSide side = OrderSide::buy;
  OrderTypeKind type = OrderTypeKind::market;
  double quantity = 0.0;
  OrderQuantityUnit quantityUnit = OrderQuantityUnit::base;
  std::optional<double> referencePrice{};
  std::optional<double> price{};
  std::optional<double> triggerPrice{};
  std::optional<QString> timeInForce{};
  std::optional<bool> reduceOnly{};
  std::optional<QString> clientOrderId{};
  std::optional<QString> mode{};
  // Exchange-specific additions; always a map. The copy shares it: build a
  // new map before changing a value.
  Value extra = Value::map();

  OrderRequest copyWith(const OrderRequestChanges& changes) const;
  // The take-profit (or stop-loss) price attached to the order, the one
  // reading of every adapter and row: `extra` "tp_trigger_price" (or
  // "sl_trigger_price"), else its camel-case spelling "tpTriggerPrice" (or
  // "slTriggerPrice"). A value that reads as no number counts as absent.
  std::optional<double> attachedTpSlPrice(bool takeProfit) const;
  bool operator==(const OrderRequest&) const = default;
};

// The outcome of any order operation. requestId holds the request or order
// id on success and the kebab-case failure code on failure ("adapter-missing");
// message is already translated.
struct OrderResult {
  bool success = false;
  QString platform{};
  QString requestId{};
  std::optional<QString> message{};
  std::optional<Value> raw{};

  static OrderResult ok(QString platform, std::optional<Value> raw, QString requestId,
                        std::optional<QString> message = std::nullopt);
  static OrderResult fail(QString message, QString platform, QString requestId,
                          std::optional<Value> raw = std::nullopt);
  bool operator==(const OrderResult&) const = default;
};

}  // namespace kw
