#include "common/models/order_models.h"

#include "common/utils/value_readers.h"

#include <array>

namespace kw {

QString name(OrderMarketType value) {
  return value == OrderMarketType::spot ? QStringLiteral("spot") : QStringLiteral("futures");
}

QString name(OrderSide value) { return value == OrderSide::buy ? QStringLiteral("buy") : QStringLiteral("sell"); }

QString name(OrderTypeKind value) {
  switch (value) {
    case OrderTypeKind::market: return QStringLiteral("market");
    case OrderTypeKind::limit: return QStringLiteral("limit");
    case OrderTypeKind::marketStopLoss: return QStringLiteral("marketStopLoss");
    case OrderTypeKind::limitStopLoss: return QStringLiteral("limitStopLoss");
  }
  return {};
}

QString name(OrderQuantityUnit value) {
  return value == OrderQuantityUnit::base ? QStringLiteral("base") : QStringLiteral("quote");
}

QString textForm(OrderMarketType value) { return QStringLiteral("OrderMarketType.") + name(value); }
QString textForm(OrderSide value) { return QStringLiteral("OrderSide.") + name(value); }
QString textForm(OrderTypeKind value) { return QStringLiteral("OrderTypeKind.") + name(value); }
QString textForm(OrderQuantityUnit value) { return QStringLiteral("OrderQuantityUnit.") + name(value); }

OrderRequest OrderRequest::copyWith(const OrderRequestChanges& changes) const {
  OrderRequest next = *this;
  if (changes.platform) next.platform = *changes.platform;
  if (changes.symbol) next.symbol = *changes.symbol;
  if (changes.type) next.type = *changes.type;
  if (changes.quantity) next.quantity = *changes.quantity;
  if (changes.quantityUnit) next.quantityUnit = *changes.quantityUnit;
  if (changes.referencePrice) next.referencePrice = changes.referencePrice;
  if (changes.price) next.price = changes.price;
  if (changes.triggerPrice) next.triggerPrice = changes.triggerPrice;
  if (changes.clientOrderId) next.clientOrderId = changes.clientOrderId;
  if (changes.mode) next.mode = changes.mode;
  if (changes.extra && !changes.extra->isNull()) next.extra = *changes.extra;
  return next;
}

std::optional<double> OrderRequest::attachedTpSlPrice(bool takeProfit) const {
  static constexpr std::array<const char*, 2> kTakeProfitKeys{"tp_trigger_price", "tpTriggerPrice"};
  static constexpr std::array<const char*, 2> kStopLossKeys{"sl_trigger_price", "slTriggerPrice"};
  for (const char* key : takeProfit ? kTakeProfitKeys : kStopLossKeys) {
    const Value value = extra.value(QString::fromLatin1(key));
    if (value.isNull()) continue;
    if (std::optional<double> number = value_readers::toDouble(value)) return number;
  }
  return std::nullopt;
}

OrderResult OrderResult::ok(QString platform, std::optional<Value> raw, QString requestId,
                            std::optional<QString> message) {
  return OrderResult{true, std::move(platform), std::move(requestId), std::move(message), std::move(raw)};
}

OrderResult OrderResult::fail(QString message, QString platform, QString requestId, std::optional<Value> raw) {
  return OrderResult{false, std::move(platform), std::move(requestId), std::move(message), std::move(raw)};
}

}  // namespace kw
