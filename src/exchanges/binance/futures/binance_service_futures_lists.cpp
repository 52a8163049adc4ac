#include "common/utils/general_utils.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/futures/binance_futures_positions.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace kw {

namespace {

const QString kFuturesBase = QStringLiteral("futures_usdt_http");
constexpr qsizetype kAlgoSymbolLimit = 30;

Value field(const Value& entry, const char* key) { return entry.value(QLatin1String(key)); }
bool present(const Value& entry, const char* key) { return !field(entry, key).isNull(); }
double number(const Value& entry, const char* key) { return binance::asDouble(field(entry, key)); }
// The first field's number when it reads as one, else the second's.
double numberElse(const Value& entry, const char* first, const char* second) {
  const std::optional<double> value = binance::toDouble(field(entry, first));
  return value ? *value : number(entry, second);
}
QString upperText(const Value& entry, const char* key) { return binance::valueText(field(entry, key)).toUpper(); }
QString trimmedText(const Value& value) { return binance::valueText(value).trimmed(); }

double orderTakeProfit(const Value& entry) {
  return binance::firstReadableNumber(entry, {"tpTriggerPrice", "takeProfitPrice", "takeProfit", "tpPrice", "tp"});
}
double orderStopLoss(const Value& entry) {
  return binance::firstReadableNumber(entry, {"slTriggerPrice", "stopLossPrice", "stopLoss", "slPrice", "sl"});
}

bool closes(const Value& entry) {
  return binance::toBool(field(entry, "reduceOnly")) || binance::toBool(field(entry, "closePosition"));
}
bool isTakeProfitType(const QString& type) { return type.contains(QLatin1String("TAKE_PROFIT")); }
bool isStopType(const QString& type) { return type.startsWith(QLatin1String("STOP")); }

void insertTail(Value& row, const Value& entry, std::optional<double> leverage) {
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(field(entry, "symbol")));
  row.insert(QStringLiteral("leverage"), leverage.value_or(number(entry, "leverage")));
}
void insertMarginType(Value& row, const Value& entry) {
  if (const std::optional<QString> type = binance::futuresMarginType(entry))
    row.insert(QStringLiteral("marginType"), *type);
}
void insertStatus(Value& row, const Value& status) {
  if (!status.isNull()) row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), binance::resolveOrderStatusLabel(Value(binance::valueText(status))));
}

// The text of the first id present; "" when none is or it is blank.
QString algoIdentity(const Value& entry) {
  for (const char* key : {"algoId", "clientAlgoId", "orderId", "clientOrderId"})
    if (present(entry, key)) return trimmedText(field(entry, key));
  return {};
}

Value copyEntry(const Value& entry) { return entry.shallowCopy(); }

}  // namespace

void BinanceService::insertFuturesOrderState(Value& row, const Value& order, double takeProfit, double stopLoss,
                                             double margin, double marginRatio) {
  insertStatus(row, field(order, "status"));
  copyReceived(row, order, {"timeInForce", "stopPrice"});
  row.insert(QStringLiteral("takeProfitPrice"), takeProfit);
  row.insert(QStringLiteral("stopLossPrice"), stopLoss);
  copyFirstReceived(row, "time", order, "time", "updateTime");
  copyReceived(row, order, {"orderId", "clientOrderId", "reduceOnly", "positionSide"});
  insertTail(row, order, std::nullopt);
  insertMarginType(row, order);
  row.insert(QStringLiteral("margin"), margin);
  row.insert(QStringLiteral("marginRatio"), marginRatio);
}

Value BinanceService::mapFuturesLimitOrder(const Value& order) {
  const double price = number(order, "price");
  const double quantity = number(order, "origQty");
  const double stop = number(order, "stopPrice");
  const double leverage = number(order, "leverage");
  const QString type = upperText(order, "type");
  const bool closing = closes(order);
  double takeProfit = orderTakeProfit(order);
  if (takeProfit <= 0) takeProfit = closing && isTakeProfitType(type) ? stop : 0.0;
  double stopLoss = orderStopLoss(order);
  if (stopLoss <= 0) stopLoss = closing && isStopType(type) ? stop : 0.0;
  const double margin = leverage > 0 ? price * quantity / leverage : 0.0;

  Value row = Value::map();
  copyReceived(row, order, {"symbol", "side", "type"});
  row.insert(QStringLiteral("typeLabel"), binance::resolveFuturesOrderTypeLabel(type));
  copyReceived(row, order, {"price"});
  // The quote value over REST; pushes carry the base. Readers take "baseQty" first.
  row.insert(QStringLiteral("qty"), quantity * price);
  row.insert(QStringLiteral("baseQty"), quantity);
  if (present(order, "executedQty")) row.insert(QStringLiteral("filledQty"), field(order, "executedQty"));
  copyReceived(row, order, {"executedQty"});
  insertFuturesOrderState(row, order, takeProfit, stopLoss, margin,
                          price * quantity > 0 ? margin / (price * quantity) : 0.0);
  row.insert(QStringLiteral("isAlgo"), false);
  return row;
}

Value BinanceService::mapFuturesAlgoOpenOrder(const Value& order) {
  const QString type = present(order, "orderType") ? upperText(order, "orderType") : upperText(order, "type");
  const double trigger = numberElse(order, "triggerPrice", "stopPrice");
  const double price = number(order, "price");
  const bool closing = closes(order);
  const double fallback = trigger > 0 ? trigger : price;
  double takeProfit = closing && isTakeProfitType(type) ? fallback : 0.0;
  if (const double own = number(order, "tpTriggerPrice"); own > 0) takeProfit = own;
  double stopLoss = closing && isStopType(type) ? fallback : 0.0;
  if (const double own = number(order, "slTriggerPrice"); own > 0) stopLoss = own;
  const double quantity = numberElse(order, "quantity", "origQty");

  Value row = Value::map();
  copyReceived(row, order, {"symbol", "side"});
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), binance::resolveFuturesOrderTypeLabel(type));
  row.insert(QStringLiteral("price"), present(order, "price") ? field(order, "price") : Value(0.0));
  row.insert(QStringLiteral("qty"), quantity);
  row.insert(QStringLiteral("baseQty"), quantity);
  const Value actual = present(order, "actualQty") ? field(order, "actualQty") : Value(0.0);
  row.insert(QStringLiteral("filledQty"), actual);
  row.insert(QStringLiteral("executedQty"), actual);
  insertStatus(row, present(order, "algoStatus") ? field(order, "algoStatus") : field(order, "status"));
  copyReceived(row, order, {"timeInForce"});
  row.insert(QStringLiteral("stopPrice"), trigger);
  row.insert(QStringLiteral("takeProfitPrice"), takeProfit);
  row.insert(QStringLiteral("stopLossPrice"), stopLoss);
  copyFirstReceived(row, "time", order, "updateTime", "createTime");
  copyFirstReceived(row, "orderId", order, "algoId", "orderId");
  copyReceived(row, order, {"algoId"});
  copyFirstReceived(row, "clientOrderId", order, "clientAlgoId", "clientOrderId");
  copyReceived(row, order,
               {"clientAlgoId", "strategySubId", "firstDrivenId", "secondDrivenId", "reduceOnly", "closePosition",
                "positionSide"});
  insertTail(row, order, std::nullopt);
  insertMarginType(row, order);
  row.insert(QStringLiteral("isAlgo"), true);
  return row;
}

Value BinanceService::mapFuturesLimitHistoryOrder(const Value& order) {
  double price = number(order, "price");
  if (price == 0) price = number(order, "avgPrice");
  const double quantity = number(order, "origQty");
  const double stop = number(order, "stopPrice");
  const double leverage = number(order, "leverage");
  const QString type = upperText(order, "type");
  double notional = price * quantity;
  const double margin = leverage > 0 ? notional / leverage : 0.0;
  const double ratio = notional > 0 ? margin / notional : 0.0;
  if (price <= 0 || quantity <= 0) notional = 0;
  const double executed = number(order, "executedQty");
  const double cumQuote = number(order, "cumQuote");
  const double average = number(order, "avgPrice");
  double executedQuote = 0.0;
  if (cumQuote > 0) {
    executedQuote = cumQuote;
  } else if (const double p = average > 0 ? average : price; p > 0 && executed > 0) {
    executedQuote = p * executed;
  }
  double takeProfit = orderTakeProfit(order);
  if (takeProfit <= 0) takeProfit = isTakeProfitType(type) ? stop : 0.0;
  double stopLoss = orderStopLoss(order);
  if (stopLoss <= 0) stopLoss = isStopType(type) ? stop : 0.0;
  const std::optional<double> averageRead = binance::toDouble(field(order, "avgPrice"));

  Value row = Value::map();
  copyReceived(row, order, {"symbol", "side", "type"});
  row.insert(QStringLiteral("typeLabel"), binance::resolveFuturesOrderTypeLabel(type));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("avgPrice"),
             !averageRead || *averageRead == 0 ? QStringLiteral("--") : num::formatDouble(*averageRead));
  const double qty = notional > 0 ? notional : cumQuote;
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("quoteQty"), qty);
  row.insert(QStringLiteral("filledQty"), executed);
  row.insert(QStringLiteral("executedQty"), executedQuote);
  row.insert(QStringLiteral("quoteExecutedQty"), executedQuote);
  row.insert(QStringLiteral("baseQty"), quantity);
  row.insert(QStringLiteral("baseExecutedQty"), executed);
  insertFuturesOrderState(row, order, takeProfit, stopLoss, margin, ratio);
  return row;
}

QString BinanceService::normalizeAlgoGroupKey(const QString& clientId) {
  const QString id = clientId.trimmed();
  if (id.isEmpty()) return {};
  if (id.startsWith(QLatin1String("jv_otsl_"))) {
    const qsizetype cut = id.lastIndexOf(u'_');
    return id.left(cut);
  }
  const QString upper = id.toUpper();
  if (!upper.contains(QLatin1String("OCO"))) return {};  // "OTOCO" contains it too
  static const QRegularExpression tail(QStringLiteral("_(\\d+)$"));
  QString key = id;
  return key.remove(tail);
}

QString BinanceService::resolveGroupKey(const Value& row) {
  QString clientId = trimmedText(field(row, "clientAlgoId"));
  if (clientId.isEmpty()) clientId = trimmedText(field(row, "clientOrderId"));
  return normalizeAlgoGroupKey(clientId);
}

ValueList BinanceService::mergeFuturesOpenOrders(const ValueList& rows) {
  ValueList out;
  out.reserve(rows.size());
  for (const Value& row : rows) {
    Value copy = row.isMap() ? row.shallowCopy() : row;
    if (const QString key = resolveGroupKey(row); !key.isEmpty()) copy.insert(QStringLiteral("groupKey"), key);
    out.push_back(copy);
  }
  return out;
}

QCoro::Task<ValueList> BinanceService::fetchFuturesOpenAlgoOrders(SecretText apiKey, SecretText apiSecret,
                                                                  ValueList openOrders, CallContext context) {
  QStringList symbols;
  const auto add = [&](const Value& symbol) {
    const QString text = binance::valueText(symbol).trimmed().toUpper();
    if (!text.isEmpty() && !symbols.contains(text)) symbols.push_back(text);
  };
  for (const Value& order : openOrders)
    if (order.isMap()) add(field(order, "symbol"));
  for (const QString& symbol : resolveHistorySymbols(true)) add(Value(symbol));
  const LifetimeGuard guard = requestGuard();
  auto fetchingPositions =
      fetchSignedList(apiKey, apiSecret, kFuturesBase, QStringLiteral("/fapi/v3/positionRisk"), {}, context);
  const ValueList positions = co_await std::move(fetchingPositions);
  for (const Value& position : positions)
    if (position.isMap() && binance::isOpenFuturesPosition(position)) add(field(position, "symbol"));

  // A symbol the exchange does not list for algo orders answers 400.
  const QString algoPath = QStringLiteral("/fapi/v1/openAlgoOrders");
  throwIfClosed(guard, algoPath);
  auto fetchingAlgo = fetchPerSymbol(apiKey, apiSecret, kFuturesBase, algoPath, symbols.mid(0, kAlgoSymbolLimit),
                                     &copyEntry, context, On400::emptyQuiet);
  const ValueList answers = co_await std::move(fetchingAlgo);
  ValueList out;
  QSet<QString> seen;
  qint64 anonymous = 0;
  for (const Value& entry : answers) {
    QString identity = algoIdentity(entry);
    // An order without any id is never a repeat.
    if (identity.isEmpty()) identity = QStringLiteral("|anonymous|") + QString::number(++anonymous);
    if (seen.contains(identity)) continue;
    seen.insert(identity);
    out.push_back(entry);
  }
  co_return out;
}

QCoro::Task<ValueList> BinanceService::fetchFuturesOpenOrders(SecretText apiKey, SecretText, SecretText apiSecret,
                                                              CallContext context) {
  const LifetimeGuard guard = requestGuard();
  auto fetchingPlain =
      fetchSignedList(apiKey, apiSecret, kFuturesBase, QStringLiteral("/fapi/v1/openOrders"), {}, context);
  const ValueList plain = co_await std::move(fetchingPlain);
  throwIfClosed(guard, QStringLiteral("/fapi/v1/openAlgoOrders"));
  auto fetchingAlgo = fetchFuturesOpenAlgoOrders(apiKey, apiSecret, plain, context);
  const ValueList algo = co_await std::move(fetchingAlgo);
  ValueList rows = mapEntries(plain, &mapFuturesLimitOrder);
  for (Value& row : mapEntries(algo, &mapFuturesAlgoOpenOrder)) rows.push_back(std::move(row));
  co_return rows.empty() ? rows : mergeFuturesOpenOrders(rows);
}

// A symbol the exchange does not list answers 400: no rows for it.
QCoro::Task<ValueList> BinanceService::fetchFuturesOrderHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                                CallContext context) {
  return fetchPerSymbol(apiKey, apiSecret, kFuturesBase, QStringLiteral("/fapi/v1/allOrders"),
                        resolveHistorySymbols(true), &mapFuturesLimitHistoryOrder, context, On400::emptyQuiet);
}

QCoro::Task<ValueList> BinanceService::fetchFuturesPositions(SecretText apiKey, SecretText, SecretText apiSecret,
                                                             CallContext context) {
  const LifetimeGuard guard = requestGuard();
  auto fetch = fetchSignedList(apiKey, apiSecret, kFuturesBase, QStringLiteral("/fapi/v3/positionRisk"), {}, context);
  const ValueList entries = co_await std::move(fetch);
  ValueList open;
  for (const Value& entry : entries)
    if (entry.isMap() && binance::isOpenFuturesPosition(entry)) open.push_back(entry);
  if (open.empty()) co_return ValueList{};
  // This position list tells no leverage; the symbols' configuration does.
  // Without it a row works its leverage out from its margin, as before.
  const QString configPath = QStringLiteral("/fapi/v1/symbolConfig");
  throwIfClosed(guard, configPath);
  ValueList configs;
  try {
    auto fetchingConfigs = fetchSignedList(apiKey, apiSecret, kFuturesBase, configPath, {}, context);
    configs = co_await std::move(fetchingConfigs);
  } catch (const Error&) {
    configs.clear();
  }
  throwIfClosed(guard, configPath);
  const QHash<QString, double> leverages = binance::symbolConfigLeverages(configs);
  ValueList out;
  out.reserve(open.size());
  for (const Value& entry : open) {
    const auto found = leverages.constFind(binance::valueText(field(entry, "symbol")).trimmed().toUpper());
    out.push_back(binance::mapFuturesPosition(
        entry, found == leverages.cend() ? std::nullopt : std::optional<double>(*found)));
  }
  co_return out;
}

}  // namespace kw
