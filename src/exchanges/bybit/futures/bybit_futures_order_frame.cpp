#include "exchanges/bybit/futures/bybit_futures_order_frame.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/market/bybit_futures_meta.h"
#include "foundation/errors.h"

#include <cmath>

namespace kw::bybit {

namespace {

using value_readers::valueText;

bool isStopKind(OrderTypeKind type) { return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss; }
bool isLimitKind(OrderTypeKind type) { return type == OrderTypeKind::limit || type == OrderTypeKind::limitStopLoss; }

}  // namespace

std::optional<int> resolveDirectionOverride(const Value& value) {
  std::optional<qint64> direction;
  if (value.isNumber()) {
    const double number = value.toDouble();
    if (std::isfinite(number)) direction = qint64(std::trunc(number));
  } else if (value.isString()) {
    bool ok = false;
    const qint64 parsed = value.stringRef().trimmed().toLongLong(&ok);
    if (ok) direction = parsed;
  }
  if (direction == 1 || direction == 2) return int(*direction);
  return std::nullopt;
}

Value buildFuturesOrderObject(const OrderRequest& request, const QString& category) {
  const bool stop = isStopKind(request.type);
  const bool limit = isLimitKind(request.type);
  const double price = request.price.value_or(0);
  const double trigger = request.triggerPrice.value_or(0);
  if (stop && !(trigger > 0)) throw Error(tr(QStringLiteral("bybit_stop_order_missing_trigger_price")));
  if (limit && !(price > 0)) throw Error(tr(QStringLiteral("bybit_limit_order_missing_price")));
  const Value& extra = request.extra;
  const QString triggerBy = valueText(extra.get(QStringLiteral("triggerPriceType"))).toLower() == u"mark"
                                ? QStringLiteral("MarkPrice")
                                : QStringLiteral("LastPrice");
  Value order = Value::object({{QStringLiteral("category"), category},
                               {QStringLiteral("symbol"), request.symbol},
                               {QStringLiteral("side"), request.side == OrderSide::buy ? QStringLiteral("Buy") : QStringLiteral("Sell")},
                               {QStringLiteral("orderType"), limit ? QStringLiteral("Limit") : QStringLiteral("Market")},
                               {QStringLiteral("qty"), formatNumber(request.quantity)}});
  if (limit) order.insert(QStringLiteral("price"), formatNumber(price));
  if (stop) {
    std::optional<int> direction = resolveDirectionOverride(extra.get(QStringLiteral("bybitTriggerDirection")));
    if (!direction) {
      const double reference = request.referencePrice.value_or(0);
      direction = reference > 0 ? (trigger >= reference ? 1 : 2) : (request.side == OrderSide::buy ? 1 : 2);
    }
    order.insert(QStringLiteral("triggerPrice"), formatNumber(trigger));
    order.insert(QStringLiteral("triggerDirection"), *direction);
    order.insert(QStringLiteral("triggerBy"), triggerBy);
  }
  const double takeProfit = request.attachedTpSlPrice(true).value_or(0);
  const double stopLoss = request.attachedTpSlPrice(false).value_or(0);
  if (takeProfit > 0 || stopLoss > 0) order.insert(QStringLiteral("tpslMode"), QStringLiteral("Full"));
  if (takeProfit > 0) {
    order.insert(QStringLiteral("takeProfit"), formatNumber(takeProfit));
    order.insert(QStringLiteral("tpTriggerBy"), triggerBy);
  }
  if (stopLoss > 0) {
    order.insert(QStringLiteral("stopLoss"), formatNumber(stopLoss));
    order.insert(QStringLiteral("slTriggerBy"), triggerBy);
  }
  if (const QString tif = request.timeInForce.value_or(QString()).trimmed(); !tif.isEmpty())
    order.insert(QStringLiteral("timeInForce"), tif);
  if (request.reduceOnly) order.insert(QStringLiteral("reduceOnly"), *request.reduceOnly);
  const Value& positionSide = extra.get(QStringLiteral("positionSide"));
  if (const QString side = positionSide.isNull() ? QString() : valueText(positionSide).toUpper(); !side.isEmpty())
    order.insert(QStringLiteral("positionIdx"), side == u"LONG" ? 1 : side == u"SHORT" ? 2 : 0);
  if (const QString linkId = request.clientOrderId.value_or(QString()).trimmed(); !linkId.isEmpty())
    order.insert(QStringLiteral("orderLinkId"), linkId);
  return order;
}

}  // namespace kw::bybit
