#include "exchanges/bitget/spot/bitget_spot_rows.h"

#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/futures/bitget_futures_rows.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/json_reader.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace kw::bitget {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

Value field(const Value& record, const char* key) { return record.value(QLatin1String(key)); }

double presentNumber(const Value& record, std::initializer_list<const char*> keys) {
  return toDouble(firstPresent(record, keys));
}

// The first field reading above 0, else 0.
double firstPositive(const Value& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double v = toDouble(field(record, key));
    if (v > 0) return v;
  }
  return 0;
}

QString trimmedText(const Value& record, const char* key) { return valueText(field(record, key)).trimmed(); }
QString upperText(const Value& value) { return valueText(value).trimmed().toUpper(); }

}  // namespace

bool isSpotQuoteSizedOrder(const Value& record) {
  if (trimmedText(record, "planType").toLower() == u"total") return true;
  const QString unit = valueText(firstPresent(record, {"sizeUnit", "szUnit", "quantityUnit", "amountUnit"})).trimmed().toLower();
  for (const char* part : {"quote", "total", "usdt", "usdc"}) {
    if (unit.contains(QLatin1String(part))) return true;
  }
  return false;
}

double resolveSpotBaseQty(const Value& record, bool quoteSized, double price) {
  const double base =
      firstPositive(record, {"newSize", "baseSize", "baseQty", "baseQuantity", "quantity", "orderSize", "orderQty", "qty"});
  if (base > 0) return base;
  const double size = firstPositive(record, {"size", "sz"});
  if (!quoteSized) return size;
  double quote = firstPositive(record, {"orderValue", "quoteVolume", "quoteQty", "amount", "quoteAmount"});
  if (quote <= 0) quote = size;
  return quote > 0 && price > 0 ? quote / price : size;
}

double resolveSpotQuoteQty(const Value& record, bool quoteSized, double price, double base) {
  double quote = firstPositive(record, {"orderValue", "quoteVolume", "quoteQty", "amount", "quoteAmount", "orderAmount"});
  if (quote <= 0 && toDouble(field(record, "newSize")) > 0) quote = firstPositive(record, {"size"});
  if (quote > 0) return quote;
  if (quoteSized) {
    const double size = firstPositive(record, {"size", "sz"});
    if (size > 0) return size;
  }
  return base > 0 && price > 0 ? base * price : 0;
}

double resolveSpotExecutedQuoteQty(const Value& record, double executed) {
  const double quote =
      firstPositive(record, {"fillTotalAmount", "quoteFilledQty", "quoteVolume", "filledAmount", "filledTotalAmount"});
  if (quote > 0) return quote;
  const double price =
      firstPositive(record, {"fillPrice", "priceAvg", "averagePrice", "avgPrice", "price", "orderPrice", "executePrice"});
  return executed > 0 && price > 0 ? executed * price : 0;
}

bool looksLikeSpotPlanOrder(const Value& record) {
  for (const char* key : {"algoId", "planId"}) {
    if (!field(record, key).isNull() && !trimmedText(record, key).isEmpty()) return true;
  }
  const QString filter = trimmedText(record, "orderFilter").toLower();
  return filter.contains(u"plan") || filter.contains(u"trigger") || filter.contains(u"algo");
}

QString spotTypeLabel(bool isPlan, const QString& type) {
  const bool limit = type.toUpper().contains(u"LIMIT");
  if (isPlan) return tr(limit ? QStringLiteral("conditional_limit_order_label") : QStringLiteral("conditional_market_order_label"));
  return tr(limit ? QStringLiteral("limit_label") : QStringLiteral("market_label"));
}

QString normalizeSpotStatus(const Value& status) {
  return valueText(status).toUpper().replace(u'-', u'_').replace(u' ', u'_').trimmed();
}

bool isActiveSpotOrderStatus(const QString& status) {
  static const QSet<QString> active{
      QStringLiteral("NEW"),          QStringLiteral("LIVE"),           QStringLiteral("INIT"),
      QStringLiteral("NOT_TRIGGER"),  QStringLiteral("TO_TRIGGER"),     QStringLiteral("WAIT_TRIGGER"),
      QStringLiteral("WAITING_TRIGGER"), QStringLiteral("PARTIALLY_FILLED"), QStringLiteral("PARTIAL_FILL"),
      QStringLiteral("PART_FILLED"),  QStringLiteral("UNTRIGGERED"),    QStringLiteral("TRIGGERED")};
  return active.contains(normalizeSpotStatus(Value(status)));
}

Value mapSpotOrder(const Value& record, bool isAlgo) {
  const QString type = valueText(firstPresent(record, {"orderType", "ordType"})).toUpper();
  const QString status = normalizeSpotStatus(firstPresent(record, {"status", "state"}));
  const double trigger = presentNumber(record, {"triggerPrice", "stopPrice"});
  const double price = firstPositive(record, {"price", "orderPrice", "executePrice", "orderPx", "px", "priceAvg",
                                              "averagePrice", "avgPrice", "fillPrice", "dealPrice"});
  const bool quoteSized = isSpotQuoteSizedOrder(record);
  const double base = resolveSpotBaseQty(record, quoteSized, price);
  const double executed = presentNumber(record, {"fillQuantity", "filledQty", "baseVolume", "accBaseVolume"});
  const bool isPlan = isAlgo || !trimmedText(record, "planType").isEmpty() || looksLikeSpotPlanOrder(record);
  const Value planType = field(record, "planType");
  return Value::object({
      {QStringLiteral("symbol"), firstPresent(record, {"symbol", "instId"})},
      {QStringLiteral("side"), valueText(field(record, "side")).toUpper()},
      {QStringLiteral("type"), type},
      {QStringLiteral("typeLabel"), spotTypeLabel(isPlan, type)},
      {QStringLiteral("price"), price},
      {QStringLiteral("qty"), base},
      {QStringLiteral("executedQty"), executed},
      {QStringLiteral("filledQty"), executed},
      {QStringLiteral("quoteQty"), resolveSpotQuoteQty(record, quoteSized, price, base)},
      {QStringLiteral("quoteExecutedQty"), resolveSpotExecutedQuoteQty(record, executed)},
      {QStringLiteral("triggerPrice"), isPlan ? trigger : 0.0},
      {QStringLiteral("stopPrice"), isPlan ? trigger : 0.0},
      {QStringLiteral("takeProfitPrice"),
       firstPositive(record, {"takeProfitPrice", "presetTakeProfitPrice", "presetStopSurplusPrice",
                              "stopSurplusTriggerPrice", "stopSurplusPrice", "takeProfitTriggerPrice",
                              "executeTakeProfitPrice", "tpTriggerPrice", "tpPrice", "takeProfit"})},
      {QStringLiteral("stopLossPrice"),
       firstPositive(record, {"stopLossPrice", "presetStopLossPrice", "stopLossTriggerPrice", "executeStopLossPrice",
                              "slTriggerPrice", "slPrice", "stopLoss"})},
      {QStringLiteral("status"), status},
      {QStringLiteral("statusLabel"), resolveOrderStatusLabel(status)},
      {QStringLiteral("time"), toInt(firstPresent(record, {"uTime", "cTime", "updateTime"}))},
      {QStringLiteral("orderId"), field(record, "orderId")},
      {QStringLiteral("clientOrderId"), firstPresent(record, {"clientOid", "clientOrderId"})},
      {QStringLiteral("planType"), planType.isNull() ? Value(QString()) : planType},
      {QStringLiteral("isPlan"), isPlan},
  });
}

Value mapSpotTrade(const Value& record) {
  const double qty = presentNumber(record, {"fillQuantity", "fillSize", "lastFillQty", "baseVolume", "accBaseVolume"});
  const double fillPrice = presentNumber(record, {"fillPrice", "priceAvg", "avgPrice", "price"});
  const double quote = presentNumber(record, {"fillTotalAmount", "quoteVolume", "filledTotalAmount", "quoteFilledQty"});
  const QString type = valueText(firstPresent(record, {"orderType", "ordType"})).toUpper();
  const Value feeAsset = firstPresent(record, {"feeCoin", "feeCcy", "feeCurrency", "fillFeeCoin"});
  return Value::object({
      {QStringLiteral("symbol"), firstPresent(record, {"symbol", "instId"})},
      {QStringLiteral("side"), valueText(field(record, "side")).toUpper()},
      {QStringLiteral("type"), type},
      {QStringLiteral("typeLabel"), spotTypeLabel(false, type)},
      {QStringLiteral("price"), fillPrice},
      {QStringLiteral("qty"), qty},
      {QStringLiteral("quoteQty"), quote > 0 ? quote : (qty > 0 && fillPrice > 0 ? qty * fillPrice : 0.0)},
      {QStringLiteral("fee"), presentNumber(record, {"fee", "fillFee", "transactionFee", "tradeFee", "fees", "totalFee",
                                                     "feeAmount", "feeAmt"})},
      {QStringLiteral("feeAsset"), feeAsset.isNull() ? Value(QString()) : feeAsset},
      {QStringLiteral("feeDetail"), field(record, "feeDetail")},
      {QStringLiteral("fillFeeDetail"), field(record, "fillFeeDetail")},
      {QStringLiteral("newFees"), field(record, "newFees")},
      {QStringLiteral("deduction"), field(record, "deduction")},
      {QStringLiteral("time"), toInt(firstPresent(record, {"uTime", "fillTime", "updateTime"}))},
      {QStringLiteral("orderId"), field(record, "orderId")},
      {QStringLiteral("tradeId"), firstPresent(record, {"tradeId", "fillId"})},
  });
}

AmendMatch spotAmendMatch(const QString& accountKey, const std::vector<Value>& held, const Value& pushed) {
  const QString id = trimmedText(pushed, "orderId");
  const QString clientId = trimmedText(pushed, "clientOrderId");
  const QString symbol = upperText(firstPresent(pushed, {"rawSymbol", "symbol"}));
  const QString side = upperText(pushed.value(QStringLiteral("side")));
  const QString type = upperText(pushed.value(QStringLiteral("type")));
  const double price = toDouble(firstPresent(pushed, {"price", "orderPrice", "executePrice"}));
  const double qty = toDouble(pushed.value(QStringLiteral("qty")));
  for (const Value& row : held) {
    if (trimmedText(row, "accountKey") != accountKey || upperText(row.value(QStringLiteral("platform"))) != u"BITGET" ||
        !OrderRows::isTrue(row.value(QStringLiteral("__localOptimisticAmend")))) {
      continue;
    }
    if (!id.isEmpty() && trimmedText(row, "orderId") == id) return AmendMatch::sameId;
    if (!clientId.isEmpty() && trimmedText(row, "clientOrderId") == clientId) return AmendMatch::sameId;
    if (symbol.isEmpty() || upperText(firstPresent(row, {"rawSymbol", "symbol"})) != symbol) continue;
    const QString heldSide = upperText(row.value(QStringLiteral("side")));
    const QString heldType = upperText(row.value(QStringLiteral("type")));
    if (!side.isEmpty() && !heldSide.isEmpty() && side != heldSide) continue;
    if (!type.isEmpty() && !heldType.isEmpty() && type != heldType) continue;
    const double heldPrice = toDouble(firstPresent(row, {"price", "orderPrice", "px"}));
    if (price > 0 && heldPrice > 0 && std::abs(price - heldPrice) > 1e-8) continue;
    // Without ids only a quantity that matches too makes it the same order.
    const double heldQty = toDouble(row.value(QStringLiteral("qty")));
    if (qty > 0 && heldQty > 0 && std::abs(qty - heldQty) <= 1e-8) return AmendMatch::sameValues;
  }
  return AmendMatch::none;
}

}  // namespace kw::bitget

namespace kw::bitget {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

QString label(const char* key) { return tr(QString::fromLatin1(key)); }

// A fee detail as a map: the map itself, or the map its JSON text holds.
Value detailMap(const Value& value) {
  if (value.isMap()) return value;
  if (!value.isString() || value.stringRef().trimmed().isEmpty()) return {};
  const json::ParseResult parsed = json::parseText(value.stringRef());
  return parsed.ok() && parsed.value.isMap() ? parsed.value : Value();
}

// A fee number: a number, or text that reads whole as a decimal.
std::optional<double> feeNumber(const Value& value) { return readDouble(value); }

}  // namespace

QString spotListStatusLabel(const QString& status) {
  const QString upper = status.toUpper();
  if (upper.contains(u"PARTIAL")) return label("partially_filled_label");
  if (upper.contains(u"FILLED")) return label("fully_filled_label");
  if (upper.contains(u"CANCEL")) return label("canceled_label");
  if (upper.contains(u"REJECT")) return label("rejected_label");
  if (upper.contains(u"EXPIRE")) return label("expired_label");
  if (upper.contains(u"TRIGGER")) return label("triggered_label");
  return label("new_label");
}

QString spotListTypeLabel(const QString& type, double triggerPrice, bool isPlan) {
  const bool limit = type.toUpper().contains(u"LIMIT");
  if (isPlan || triggerPrice > 0) return label(limit ? "conditional_limit_order_label" : "conditional_market_order_label");
  return label(limit ? "limit_label" : "market_label");
}

Value mapSpotListOrder(const Value& record, bool forcePlan) {
  const Value isPlanField = record.value(QStringLiteral("isPlan"));
  const bool isPlan = forcePlan || (isPlanField.isBool() && isPlanField.toBool()) ||
                      !valueText(record.value(QStringLiteral("planType"))).trimmed().isEmpty() ||
                      looksLikeSpotPlanOrder(record);
  // The pushed row's readers, with the lists' own labels, executed size and
  // blanks for absent identities.
  Value row = mapSpotOrder(record, isPlan);
  const QString type = row.value(QStringLiteral("type")).toString();
  const QString status = row.value(QStringLiteral("status")).toString();
  const QString planType = valueText(record.value(QStringLiteral("planType"))).trimmed();
  const double trigger = row.value(QStringLiteral("triggerPrice")).toDouble();
  const double executed = toDouble(firstPresent(record, {"baseVolume", "fillQuantity", "filledQty"}));
  const auto blankIfNull = [](const Value& v) { return v.isNull() ? Value(QString()) : v; };
  row.insert(QStringLiteral("symbol"), blankIfNull(record.value(QStringLiteral("symbol"))));
  row.insert(QStringLiteral("typeLabel"), spotListTypeLabel(type, trigger, isPlan));
  row.insert(QStringLiteral("executedQty"), executed);
  row.insert(QStringLiteral("filledQty"), executed);
  row.insert(QStringLiteral("quoteExecutedQty"), resolveSpotExecutedQuoteQty(record, executed));
  row.insert(QStringLiteral("statusLabel"), spotListStatusLabel(status));
  row.insert(QStringLiteral("orderId"), blankIfNull(record.value(QStringLiteral("orderId"))));
  row.insert(QStringLiteral("clientOrderId"), blankIfNull(row.value(QStringLiteral("clientOrderId"))));
  row.insert(QStringLiteral("planType"), planType);
  row.insert(QStringLiteral("rawPlanType"), planType);
  row.insert(QStringLiteral("isAlgo"), isPlan);
  return row;
}

std::optional<double> readSpotFee(const Value& record) {
  for (const char* key : {"fee", "fillFee"}) {
    if (const std::optional<double> fee = feeNumber(record.value(QLatin1String(key)))) return fee;
  }
  for (const char* key : {"feeDetail", "fillFeeDetail"}) {
    const Value detail = detailMap(record.value(QLatin1String(key)));
    if (!detail.isMap()) continue;
    if (const std::optional<double> fee = feeNumber(detail.value(QStringLiteral("totalFee")))) return fee;
    const Value newFees = detailMap(detail.value(QStringLiteral("newFees")));
    if (const std::optional<double> fee = feeNumber(newFees.value(QStringLiteral("t")))) return fee;
  }
  const Value newFees = detailMap(record.value(QStringLiteral("newFees")));
  return feeNumber(newFees.value(QStringLiteral("t")));
}

QString readSpotFeeAsset(const Value& record) {
  for (const char* key : {"feeCoin", "fillFeeCoin"}) {
    const QString coin = valueText(record.value(QLatin1String(key))).trimmed().toUpper();
    if (!coin.isEmpty()) return coin;
  }
  for (const char* key : {"feeDetail", "fillFeeDetail"}) {
    const Value detail = detailMap(record.value(QLatin1String(key)));
    if (!detail.isMap()) continue;
    const QString coin = valueText(detail.value(QStringLiteral("feeCoin"))).trimmed().toUpper();
    if (!coin.isEmpty()) return coin;
    // A history order's detail is keyed by the coin the fee was taken in.
    for (const auto& [name, value] : detail.asMap()) {
      const QString& coinName = name;
      if (value.isMap() && coinName != u"newFees") return coinName.trimmed().toUpper();
    }
  }
  return {};
}

Value mapSpotListTrade(const Value& record) {
  const QString type = valueText(firstPresent(record, {"orderType", "ordType"})).toUpper();
  const double trigger = toDouble(firstPresent(record, {"triggerPrice", "stopPrice"}));
  const double qty = toDouble(firstPresent(
      record, {"fillQuantity", "fillSize", "size", "quantity", "dealSize", "baseVolume", "lastFillQty", "accBaseVolume"}));
  const double price =
      toDouble(firstPresent(record, {"fillPrice", "price", "priceAvg", "averagePrice", "dealPrice", "avgPrice"}));
  const double amount = toDouble(firstPresent(record, {"fillTotalAmount", "quoteVolume", "amount", "quoteAmount",
                                                       "filledAmount", "filledTotalAmount", "quoteFilledQty"}));
  const std::optional<double> fee = readSpotFee(record);
  const Value symbol = record.value(QStringLiteral("symbol"));
  const Value orderId = record.value(QStringLiteral("orderId"));
  const Value tradeId = firstPresent(record, {"tradeId", "fillId"});
  Value row = Value::object({{QStringLiteral("symbol"), symbol.isNull() ? Value(QString()) : symbol},
                             {QStringLiteral("side"), valueText(record.value(QStringLiteral("side"))).toUpper()},
                             {QStringLiteral("type"), type}});
  if (!type.isEmpty()) row.insert(QStringLiteral("typeLabel"), spotListTypeLabel(type, trigger, false));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("quoteQty"), amount > 0 ? amount : (qty > 0 && price > 0 ? qty * price : 0.0));
  row.insert(QStringLiteral("fee"), fee ? Value(*fee) : Value());
  row.insert(QStringLiteral("feeAsset"), readSpotFeeAsset(record));
  for (const char* key : {"feeDetail", "fillFeeDetail", "newFees", "deduction", "fees"})
    row.insert(QLatin1String(key), record.value(QLatin1String(key)));
  row.insert(QStringLiteral("time"), toInt(firstPresent(record, {"uTime", "fillTime", "updateTime"})));
  row.insert(QStringLiteral("orderId"), orderId.isNull() ? Value(QString()) : orderId);
  row.insert(QStringLiteral("tradeId"), tradeId.isNull() ? Value(QString()) : tradeId);
  return row;
}

QString spotOpenOrderMergeKey(const Value& row) {
  const QString orderId = valueText(row.value(QStringLiteral("orderId"))).trimmed();
  if (!orderId.isEmpty()) return QStringLiteral("oid:") + orderId;
  const QString clientId = valueText(row.value(QStringLiteral("clientOrderId"))).trimmed();
  if (!clientId.isEmpty()) return QStringLiteral("coid:") + clientId;
  const auto part = [&](const char* key) { return valueText(row.value(QLatin1String(key))).trimmed(); };
  return QStringLiteral("fallback:") + part("symbol").toUpper() + u'|' + part("side").toUpper() + u'|' +
         part("type").toUpper() + u'|' + part("planType") + u'|' + part("time");
}

ValueList mergeSpotOpenOrders(const ValueList& normal, const ValueList& plan) {
  ValueList out;
  QHash<QString, qsizetype> places;
  for (const ValueList* rows : {&normal, &plan}) {
    for (const Value& row : *rows) {
      const QString key = spotOpenOrderMergeKey(row);
      if (const auto found = places.find(key); found != places.end()) {
        out[size_t(*found)] = row;
      } else {
        places.insert(key, qsizetype(out.size()));
        out.push_back(row);
      }
    }
  }
  return out;
}

ValueList spotListRecords(const Value& data) {
  Value list = data;
  if (data.isMap()) {
    list = Value();
    for (const char* key : {"list", "rows", "data", "orderList", "entrustedList", "fills", "fillList"}) {
      const Value candidate = data.value(QLatin1String(key));
      if (candidate.isList()) {
        list = candidate;
        break;
      }
    }
  }
  ValueList records;
  if (!list.isList()) return records;
  for (const Value& entry : list.asList()) {
    if (entry.isMap()) records.push_back(entry);
  }
  return records;
}

}  // namespace kw::bitget
