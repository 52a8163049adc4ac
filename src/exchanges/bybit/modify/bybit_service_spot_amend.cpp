#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/bybit/futures/bybit_order_write.h"
#include "exchanges/bybit/market/bybit_spot_meta.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"

#include <cmath>

namespace kw {

namespace {

using value_readers::valueText;

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

QString rowText(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = row.find(literalKey(key));
    if (found && !found->isNull() && !valueText(*found).trimmed().isEmpty()) return valueText(*found).trimmed();
  }
  return {};
}

double rowNumber(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = row.find(literalKey(key));
    if (found && !found->isNull()) return bybit::toDouble(*found);
  }
  return 0;
}

QString triggerTypeOf(const QString& text) {
  const QString lower = text.trimmed().toLower();
  if (lower == u"last" || lower == u"latest" || lower == u"lastprice") return QStringLiteral("LastPrice");
  if (lower == u"mark" || lower == u"markprice") return QStringLiteral("MarkPrice");
  if (lower == u"index" || lower == u"indexprice") return QStringLiteral("IndexPrice");
  return {};
}

// What the look-up's row of an amended order means: the amend is done when
// the order still works and holds every price the amend sent (a leg of 0:
// none held).
OrderResult amendFound(const Value& sent, const Value& row) {
  const QString state = rowText(row, {"orderStatus"});
  bool holds = bybit::isActiveOrderStatus(state);
  for (const char* key : {"price", "triggerPrice", "takeProfit", "stopLoss"}) {
    const Value* wanted = sent.find(literalKey(key));
    if (!holds || !wanted) continue;
    holds = std::abs(bybit::toDouble(*wanted) - rowNumber(row, {key})) < 1e-12;
  }
  if (holds) return OrderResult::ok({}, row, {});
  return OrderResult::fail(tr(QStringLiteral("bybit_amend_not_applied"), {{QStringLiteral("state"), state}}), {}, {}, row);
}

}  // namespace

double ByBitService::resolveSpotTickSize(const QString& symbol) {
  const std::optional<bybit::SpotSymbolMeta> meta = bybit::catalogSpotSymbolMeta(symbol);
  return meta && meta->tickSize ? *meta->tickSize : 0;
}

double ByBitService::quantizeSpotPriceForAmend(const QString& symbol, double price) {
  if (!(price > 0)) return price;
  return *bybit::quantizeSpotPrice(bybit::catalogSpotSymbolMeta(symbol), price);
}

QCoro::Task<Value> ByBitService::amendSpotOrderByMap(SecretText apiKey, SecretText apiSecret, Value order,
                                                     std::optional<double> price, std::optional<double> stopLoss,
                                                     std::optional<double> takeProfit,
                                                     std::optional<double> triggerPrice) {
  const QString symbol = rowText(order, {"symbol"});
  const QString orderId = rowText(order, {"orderId"});
  const QString clientOrderId = rowText(order, {"clientOrderId"});
  if (symbol.isEmpty()) co_return failure(tr(QStringLiteral("missing_trading_pair")));
  if (orderId.isEmpty() && clientOrderId.isEmpty()) co_return failure(tr(QStringLiteral("missing_order_identifier")));
  if (!price && !stopLoss && !takeProfit && !triggerPrice) co_return failure(tr(QStringLiteral("modify_order_failed")));
  // A leg of 0 is a removal; below 0 it is no price, and a price the tick
  // floors to 0 is none either.
  const auto invalid = [](std::optional<double> value, bool zeroRemoves) {
    if (!value) return false;
    if (!std::isfinite(*value) || *value < 0) return true;
    return !zeroRemoves && *value == 0;
  };
  if (invalid(price, false) || invalid(triggerPrice, false)) co_return failure(tr(QStringLiteral("invalid_price_or_quantity")));
  if (invalid(takeProfit, true)) co_return failure(tr(QStringLiteral("invalid_take_profit_price")));
  if (invalid(stopLoss, true)) co_return failure(tr(QStringLiteral("invalid_stop_loss_price")));

  Value body = Value::object({{QStringLiteral("category"), QStringLiteral("spot")}, {QStringLiteral("symbol"), symbol}});
  if (!orderId.isEmpty()) body.insert(QStringLiteral("orderId"), orderId);
  else body.insert(QStringLiteral("orderLinkId"), clientOrderId);
  ValueMap effective;
  if (price) {
    const double sent = quantizeSpotPriceForAmend(symbol, *price);
    if (!(sent > 0)) co_return failure(tr(QStringLiteral("invalid_price_or_quantity")));
    body.insert(QStringLiteral("price"), bybit::orderNumberText(sent));
    effective[QStringLiteral("__effectivePrice")] = sent;
  }
  if (triggerPrice) {
    const double sent = quantizeSpotPriceForAmend(symbol, *triggerPrice);
    if (!(sent > 0)) co_return failure(tr(QStringLiteral("invalid_trigger_price")));
    body.insert(QStringLiteral("triggerPrice"), bybit::orderNumberText(sent));
    const QString type = triggerTypeOf(rowText(order, {"triggerBy", "triggerPriceType"}));
    if (!type.isEmpty()) body.insert(QStringLiteral("triggerBy"), type);
    effective[QStringLiteral("__effectiveTriggerPrice")] = sent;
  }
  const auto leg = [&](std::optional<double> wanted, const char* key, const char* triggerKey, const char* limitKey,
                       std::initializer_list<const char*> typeKeys, std::initializer_list<const char*> limitKeys,
                       const char* effectiveKey) -> bool {
    if (!wanted) return true;
    const double sent = *wanted > 0 ? quantizeSpotPriceForAmend(symbol, *wanted) : 0.0;
    if (*wanted > 0 && !(sent > 0)) return false;
    body.insert(QString::fromLatin1(key), bybit::orderNumberText(sent));
    if (sent > 0) {
      const QString type = triggerTypeOf(rowText(order, typeKeys));
      if (!type.isEmpty()) body.insert(QString::fromLatin1(triggerKey), type);
      const double limit = rowNumber(order, limitKeys);
      if (limit > 0) body.insert(QString::fromLatin1(limitKey), bybit::orderNumberText(quantizeSpotPriceForAmend(symbol, limit)));
    }
    effective[QString::fromLatin1(effectiveKey)] = sent;
    return true;
  };
  if (!leg(takeProfit, "takeProfit", "tpTriggerBy", "tpLimitPrice", {"tpTriggerBy", "tpTriggerPriceType", "triggerBy"},
           {"tpLimitPrice", "tpOrdPx"}, "__effectiveTakeProfitPrice"))
    co_return failure(tr(QStringLiteral("invalid_take_profit_price")));
  if (!leg(stopLoss, "stopLoss", "slTriggerBy", "slLimitPrice", {"slTriggerBy", "slTriggerPriceType", "triggerBy"},
           {"slLimitPrice", "slOrdPx"}, "__effectiveStopLossPrice"))
    co_return failure(tr(QStringLiteral("invalid_stop_loss_price")));

  debugPrint(QStringLiteral("[Bybit][Spot][REST][order.amend][send] body=") + json::writeText(body));
  BybitOrderRef ref{.apiKey = apiKey, .apiSecret = apiSecret, .symbol = symbol, .category = QStringLiteral("spot")};
  if (!orderId.isEmpty()) {
    ref.orderId = orderId;
  } else {
    ref.clientOrderId = clientOrderId;
  }
  exchange_shared::OrderWrite write{
      .labels = {QStringLiteral("ByBit"), QStringLiteral("bybit_amend_unconfirmed")},
      .tag = QStringLiteral("Amend"),
      .clientOrderId = orderId.isEmpty() ? clientOrderId : orderId,
      .requestId = {},
      // A dragged line waits on this answer: it rides a kept connection.
      .send = bybit::signedWrite(this, apiKey, apiSecret, body, QStringLiteral("/v5/order/amend"), true),
      .read = [](const exchange_shared::WriteAnswer& answer) {
        return bybit::readOrderWrite(answer, bybit::resolveApiError);
      },
      .lookUp = [this, ref] { return bybit::lookUpForWrite(this, ref); },
      .found = [body](const Value& row) { return amendFound(body, row); }};
  const LifetimeGuard alive = lifetime_.guard();
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult outcome = co_await std::move(writing);
  if (!alive) co_return failure(tr(QStringLiteral("unknown_error")));
  const Value answer = outcome.raw.value_or(Value());
  debugPrint(QStringLiteral("[Bybit][Spot][REST][order.amend][resp] success=") +
             (outcome.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" data=") +
             json::writeText(answer));
  Value result = answer.isMap() ? answer.deepCopy() : Value::map();
  result.insert(QStringLiteral("success"), outcome.success);
  if (outcome.success) {
    for (const auto& [key, value] : effective) result.insert(key, value);
  } else {
    result.insert(QStringLiteral("message"), outcome.message.value_or(tr(QStringLiteral("modify_order_failed"))));
  }
  co_return result;
}

}  // namespace kw
