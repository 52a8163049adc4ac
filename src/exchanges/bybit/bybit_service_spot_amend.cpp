#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/by_bit_service.h"
#include "exchanges/bybit/bybit_spot_meta.h"
#include "exchanges/bybit/bybit_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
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

  try {
    QString bodyText = json::writeText(body);
    debugPrint(QStringLiteral("[Bybit][Spot][REST][order.amend][send] body=") + bodyText);
    // A dragged line waits on this answer: it rides a kept connection.
    auto posting = signedPostText(apiKey, apiSecret, std::move(bodyText), QStringLiteral("/v5/order/amend"),
                                  CallContext().onKeptConnection());
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    if (response.statusCode != 200 || !response.data || !response.data->isMap())
      co_return failure(tr(QStringLiteral("modify_order_failed")));
    const Value& answer = *response.data;
    debugPrint(QStringLiteral("[Bybit][Spot][REST][order.amend][resp] data=") + json::writeText(answer));
    Value result = answer.deepCopy();
    const Value& code = answer.get(QStringLiteral("retCode"));
    if (code.isNumber() && code.toDouble() == 0) {
      result.insert(QStringLiteral("success"), true);
      for (const auto& [key, value] : effective) result.insert(key, value);
      co_return result;
    }
    result.insert(QStringLiteral("success"), false);
    result.insert(QStringLiteral("message"), bybit::resolveApiError(answer));
    co_return result;
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(QStringLiteral("Bybit amend spot order error: ") + error);
    co_return failure(error);
  }
}

}  // namespace kw
