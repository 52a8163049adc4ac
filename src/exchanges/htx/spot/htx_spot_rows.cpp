#include "exchanges/htx/spot/htx_spot_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "foundation/literal_key.h"

#include <QSet>

#include <map>

namespace kw::htx {

namespace {

using value_readers::valueText;

// Integer reading: none stays none, a number truncated (none beyond an
// integer's range), text read whole.
std::optional<qint64> nullableInt(const Value& value) { return value_readers::toInt(value); }

qint64 timeOf(const Value& row) { return nullableInt(row.get(QStringLiteral("time"))).value_or(0); }

QString typeLabel(bool conditional, const QString& type, double stopLoss, double takeProfit, double trigger) {
  const bool limit = type.toUpper().contains(u"LIMIT");
  if (takeProfit > 0 || stopLoss > 0)
    return tr(limit ? QStringLiteral("limit_take_profit_stop_loss_label")
                    : QStringLiteral("market_take_profit_stop_loss_label"));
  if (conditional || trigger > 0 || type.toUpper().contains(u"TRIGGER"))
    return tr(limit ? QStringLiteral("conditional_limit_order_label") : QStringLiteral("conditional_market_order_label"));
  if (type.toUpper().contains(u"STOP"))
    return tr(limit ? QStringLiteral("stop_loss_limit_label") : QStringLiteral("stop_loss_market_label"));
  return tr(limit ? QStringLiteral("limit_label") : QStringLiteral("market_label"));
}

}  // namespace

double decimalField(const Value& raw, std::initializer_list<const char*> keys) {
  return toDouble(firstPresent(raw, keys));
}

QString upperField(const Value& raw, std::initializer_list<const char*> keys) {
  return valueText(firstPresent(raw, keys)).trimmed().toUpper();
}

ValueList mapElements(const Value& list) {
  ValueList out;
  for (const Value& item : list.asList())
    if (item.isMap()) out.push_back(item.shallowCopy());
  return out;
}

QString firstNonEmptyText(std::initializer_list<Value> values) {
  for (const Value& value : values) {
    const QString text = value.isNull() ? QString() : valueText(value).trimmed();
    if (!text.isEmpty() && text.compare(u"null", Qt::CaseInsensitive) != 0) return text;
  }
  return {};
}

QString firstNonEmptyField(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = firstNonEmptyText({map.get(literalKey(key))});
    if (!text.isEmpty()) return text;
  }
  return {};
}

QString resolveSpotOrderType(const Value& raw) {
  const QString own = upperField(raw, {"orderType", "order-type", "type"});
  if (!own.isEmpty()) return own;
  const QString side = upperField(raw, {"side"});
  const bool priced = decimalField(raw, {"price", "orderPrice", "order-price"}) > 0;
  if (side == u"BUY") return priced ? QStringLiteral("BUY-LIMIT") : QStringLiteral("BUY-MARKET");
  if (side == u"SELL") return priced ? QStringLiteral("SELL-LIMIT") : QStringLiteral("SELL-MARKET");
  return {};
}

QString resolveSpotOrderSide(const Value& raw, const QString& type) {
  const QString side = upperField(raw, {"side", "direction", "orderSide"});
  if (side == u"BUY" || side == u"SELL") return side;
  const QString lower = type.toLower();
  if (lower.startsWith(u"buy")) return QStringLiteral("BUY");
  if (lower.startsWith(u"sell")) return QStringLiteral("SELL");
  return side;
}

QString resolveSpotOrderStatus(const Value& raw) {
  QString status = upperField(raw, {"state", "status", "order-state", "orderStatus", "order-status"});
  status.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
  return status.isEmpty() ? QStringLiteral("NEW") : status;
}

QString resolveSpotStatusLabel(const QString& status) {
  const QString upper = status.toUpper();
  if (upper.contains(u"PARTIAL") && upper.contains(u"FILL")) return tr(QStringLiteral("partially_filled_label"));
  if (upper.contains(u"FILLED")) return tr(QStringLiteral("fully_filled_label"));
  if (upper.contains(u"CANCEL")) return tr(QStringLiteral("canceled_label"));
  if (upper.contains(u"REJECT")) return tr(QStringLiteral("rejected_label"));
  if (upper.contains(u"FAIL")) return tr(QStringLiteral("failed_status_label"));
  if (upper.contains(u"TRIGGER")) return tr(QStringLiteral("triggered_label"));
  return tr(QStringLiteral("new_label"));
}

int resolveSpotTypeTab(const Value& raw) {
  const QString type = resolveSpotOrderType(raw);
  for (const char* word : {"TAKE_PROFIT", "STOP_LOSS", "TPSL"})
    if (type.contains(QLatin1String(word))) return 1;
  const QString plan = upperField(raw, {"algoType", "planType", "orderType"});
  for (const char* word : {"TAKE_PROFIT", "STOP_LOSS", "PROFIT", "LOSS", "TPSL"})
    if (plan.contains(QLatin1String(word))) return 1;
  return 2;
}

bool isSpotActiveStatus(const QString& status) {
  static const QSet<QString> open{QStringLiteral("SUBMITTED"), QStringLiteral("PRE_SUBMITTED"),
                                  QStringLiteral("CREATED"),   QStringLiteral("NEW"),
                                  QStringLiteral("PARTIAL_FILLED"), QStringLiteral("EFFECTIVE"),
                                  QStringLiteral("ORDERING")};
  return open.contains(status.toUpper());
}

Value mapSpotOrder(const Value& raw, const SpotOrderSource& source) {
  const QString type = resolveSpotOrderType(raw);
  const QString side = resolveSpotOrderSide(raw, type);
  const double price = decimalField(raw, {"price", "orderPrice", "order-price"});
  const double qty = decimalField(raw, {"amount", "orderSize", "order-size", "orderAmt", "order-amount"});
  const double executed = decimalField(raw, {"filledAmount", "filled-amount", "field-amount", "filledQty"});
  const double value = decimalField(raw, {"orderValue", "order-value", "cashAmount"});
  const double filledValue = decimalField(raw, {"field-cash-amount", "filled-cash-amount", "filledCashAmount"});
  const double trigger = decimalField(raw, {"triggerPrice", "trigger-price", "stopPrice", "stop-price"});
  const double takeProfit = decimalField(raw, {"tpTriggerPrice", "tp-price", "take-profit-price"});
  const double stopLoss = decimalField(raw, {"slTriggerPrice", "sl-price", "stop-loss-price"});
  const Value operatorValue = firstPresent(raw, {"operator", "triggerCondition", "trigger-condition"});
  const QString status = resolveSpotOrderStatus(raw);
  const Value timeValue = source.preferCreatedTime ? firstPresent(raw, {"created-at", "createdAt", "orderCreateTime", "ts"})
                                                   : firstPresent(raw, {"ts", "updated-at", "updatedAt", "created-at"});
  const QString orderId = firstNonEmptyField(raw, {"order-id", "orderId", "algoId", "algo-order-id", "id"});
  const QString clientId = firstNonEmptyField(
      raw, {"client-order-id", "clientOrderId", "client-algo-id", "clientAlgoId", "clientOid", "client-oid"});
  const Value planSource = firstPresent(raw, {"algoType", "orderType"});
  const bool isPlan = source.conditional || trigger > 0 || type.contains(u"STOP") || type.contains(u"TRIGGER");

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), firstPresent(raw, {"symbol", "symbolCode", "contract_code"}));
  row.insert(QStringLiteral("side"), side);
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), typeLabel(source.conditional, type, stopLoss, takeProfit, trigger));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("executedQty"), executed);
  row.insert(QStringLiteral("filledQty"), executed);
  row.insert(QStringLiteral("quoteQty"), value > 0 ? value : (qty > 0 && price > 0 ? qty * price : 0.0));
  row.insert(QStringLiteral("quoteExecutedQty"),
             filledValue > 0 ? filledValue : (executed > 0 && price > 0 ? executed * price : 0.0));
  row.insert(QStringLiteral("triggerPrice"), trigger);
  row.insert(QStringLiteral("stopPrice"), trigger);
  row.insert(QStringLiteral("operator"), operatorValue.isNull() ? QString() : valueText(operatorValue).trimmed().toLower());
  row.insert(QStringLiteral("takeProfitPrice"), takeProfit);
  row.insert(QStringLiteral("stopLossPrice"), stopLoss);
  row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), resolveSpotStatusLabel(status));
  row.insert(QStringLiteral("time"), nullableInt(timeValue).value_or(0));
  row.insert(QStringLiteral("orderId"), orderId);
  row.insert(QStringLiteral("algoId"), orderId);
  row.insert(QStringLiteral("clientOrderId"), clientId);
  row.insert(QStringLiteral("clientAlgoId"), clientId);
  row.insert(QStringLiteral("planType"), planSource.isNull() ? type : valueText(planSource));
  row.insert(QStringLiteral("isPlan"), isPlan);
  row.insert(QStringLiteral("isAlgo"), source.conditional);
  row.insert(QStringLiteral("htxHistoryTypeTab"), source.typeTab);
  if (source.typeTab == 1) {
    row.insert(QStringLiteral("isTpSl"), true);
    row.insert(QStringLiteral("algoSubType"), QStringLiteral("TPSL"));
  } else if (source.typeTab == 2) {
    row.insert(QStringLiteral("algoSubType"), QStringLiteral("TRIGGER"));
  }
  return row;
}

bool looksLikeSpotOrderMap(const Value& map) {
  if (!map.isMap()) return false;
  for (const char* key : {"order-id", "orderId", "id", "symbol"})
    if (map.contains(literalKey(key))) return true;
  return false;
}

ValueList extractSpotRows(const Value& answer) {
  const Value& data = answer.get(QStringLiteral("data"));
  if (data.isList()) return mapElements(data);
  if (!data.isMap()) return {};
  for (const char* key : {"orders", "order", "list", "rows", "data", "result"}) {
    ValueList found = mapElements(data.get(literalKey(key)));
    if (!found.empty()) return found;
  }
  if (data.size() > 0 && looksLikeSpotOrderMap(data)) return {data.shallowCopy()};
  return {};
}

QString spotOrderDedupKey(const Value& row) {
  const QString orderId = valueText(row.get(QStringLiteral("orderId"))).trimmed();
  if (!orderId.isEmpty()) return QStringLiteral("ord:") + orderId;
  const QString clientId = valueText(row.get(QStringLiteral("clientOrderId"))).trimmed();
  if (!clientId.isEmpty()) return QStringLiteral("cl:") + clientId;
  const QString symbol = valueText(row.get(QStringLiteral("symbol"))).trimmed().toUpper();
  const QString side = valueText(row.get(QStringLiteral("side"))).trimmed().toUpper();
  const qint64 time = timeOf(row);
  if (symbol.isEmpty() && side.isEmpty() && time <= 0) return {};
  return QStringLiteral("fallback:") + symbol + QLatin1Char('|') + side + QLatin1Char('|') + QString::number(time);
}

ValueList dedupeSpotOrders(const ValueList& rows) {
  ValueList kept;
  std::map<QString, size_t> at;
  for (const Value& row : rows) {
    const QString key = spotOrderDedupKey(row);
    if (key.isEmpty()) continue;
    const auto found = at.find(key);
    if (found == at.end()) {
      at.emplace(key, kept.size());
      kept.push_back(row);
    } else if (timeOf(row) >= timeOf(kept[found->second])) {
      kept[found->second] = row;
    }
  }
  return kept;
}

Value spotTradeRow(const SpotTradeFields& fields) {
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), fields.symbol);
  row.insert(QStringLiteral("side"), fields.side);
  row.insert(QStringLiteral("type"), fields.type);
  if (fields.typeLabel) row.insert(QStringLiteral("typeLabel"), *fields.typeLabel);
  row.insert(QStringLiteral("price"), fields.price);
  row.insert(QStringLiteral("qty"), fields.qty);
  row.insert(QStringLiteral("quoteQty"), fields.turnover > 0                         ? fields.turnover
                                         : fields.qty > 0 && fields.price > 0 ? fields.qty * fields.price
                                                                              : 0.0);
  row.insert(QStringLiteral("fee"), fields.fee);
  row.insert(QStringLiteral("feeAsset"), fields.feeAsset.isNull() ? Value(QString()) : fields.feeAsset);
  row.insert(QStringLiteral("time"), fields.time);
  row.insert(QStringLiteral("orderId"), fields.orderId);
  row.insert(QStringLiteral("tradeId"), fields.tradeId);
  return row;
}

double spotTradeFee(const Value& raw) { return decimalField(raw, {"filled-fees", "filledFees", "fee", "trade-fee", "tradeFee"}); }

Value spotTradeFeeAsset(const Value& raw) { return firstPresent(raw, {"fee-currency", "feeCurrency", "symbolQuote"}); }

Value mapSpotTrade(const Value& raw) {
  const QString type = resolveSpotOrderType(raw);
  return spotTradeRow({
      .symbol = firstPresent(raw, {"symbol", "symbolCode", "contract_code"}),
      .side = resolveSpotOrderSide(raw, type),
      .type = type,
      .typeLabel = std::nullopt,
      .price = decimalField(raw, {"tradePrice", "price", "field-price", "match-price"}),
      .qty = decimalField(raw, {"tradeVolume", "filledAmount", "filled-amount", "field-amount", "match-amount"}),
      .turnover = decimalField(raw, {"tradeTurnover", "field-cash-amount", "filled-cash-amount", "match-cash-amount"}),
      .fee = spotTradeFee(raw),
      .feeAsset = spotTradeFeeAsset(raw),
      .time = nullableInt(firstPresent(raw, {"tradeTime", "trade-time", "created-at", "ts"})).value_or(0),
      .orderId = firstPresent(raw, {"order-id", "orderId", "id"}),
      .tradeId = firstPresent(raw, {"trade-id", "tradeId", "match-id", "id"}),
  });
}

QString spotTradeDedupKey(const Value& row) {
  const QString tradeId = valueText(row.get(QStringLiteral("tradeId"))).trimmed();
  if (!tradeId.isEmpty()) return QStringLiteral("trade:") + tradeId;
  return QStringLiteral("ord:") + valueText(row.get(QStringLiteral("orderId"))).trimmed() + QLatin1Char('|') +
         valueText(row.get(QStringLiteral("symbol"))).trimmed().toUpper() + QLatin1Char('|') +
         QString::number(timeOf(row));
}

ValueList dedupeSpotTrades(const ValueList& rows) {
  ValueList kept;
  std::map<QString, size_t> at;
  for (const Value& row : rows) {
    const auto [found, inserted] = at.try_emplace(spotTradeDedupKey(row), kept.size());
    if (inserted) {
      kept.push_back(row);
    } else {
      kept[found->second] = row;
    }
  }
  return kept;
}

std::optional<QString> pickSpotAccountId(const Value& answer) {
  const ValueList& entries = answer.get(QStringLiteral("data")).asList();
  if (entries.empty()) return std::nullopt;
  for (const Value& entry : entries) {
    if (!entry.isMap()) continue;
    const QString id = valueText(entry.get(QStringLiteral("id"))).trimmed();
    if (valueText(entry.get(QStringLiteral("type"))).trimmed().toLower() == u"spot" && !id.isEmpty() &&
        !entry.get(QStringLiteral("id")).isNull())
      return id;
  }
  if (!entries.front().isMap()) return std::nullopt;
  const Value& first = entries.front().get(QStringLiteral("id"));
  const QString id = first.isNull() ? QString() : valueText(first).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

}  // namespace kw::htx
