#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/spot/binance_spot_order_list_legs.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>
#include <QSet>

namespace kw {

namespace {

const QString kSpotBase = QStringLiteral("spot_http");
constexpr qsizetype kHistorySymbolLimit = 20;

bool present(const Value& map, const QString& key) { return !map.value(key).isNull(); }

void copyAs(Value& row, const QString& to, const Value& from, const QString& key) {
  if (present(from, key)) row.insert(to, from.value(key));
}

QString trimmedText(const Value& value) { return binance::valueText(value).trimmed(); }

// Built outside the coroutines: g++ 12 mishandles an initializer list there.
ValueMap symbolQuery(const QString& symbol) {
  ValueMap query;
  query[QStringLiteral("symbol")] = Value(symbol);
  return query;
}

}  // namespace

void BinanceService::copyReceived(Value& row, const Value& from, std::initializer_list<const char*> keys) {
  for (const char* key : keys) copyAs(row, QLatin1String(key), from, QLatin1String(key));
}

void BinanceService::copyFirstReceived(Value& row, const char* to, const Value& from, const char* first,
                                       const char* second) {
  copyAs(row, QLatin1String(to), from,
         present(from, QLatin1String(first)) ? QLatin1String(first) : QLatin1String(second));
}

ValueList BinanceService::mapEntries(const ValueList& entries, Value (*map)(const Value&)) {
  ValueList out;
  out.reserve(entries.size());
  for (const Value& entry : entries)
    if (entry.isMap()) out.push_back(map(entry));
  return out;
}

Value BinanceService::mapSpotOrder(const Value& order) {
  const QString type = trimmedText(order.value(QStringLiteral("type")));
  Value row = Value::map();
  copyReceived(row, order, {"symbol", "side"});
  row.insert(QStringLiteral("type"), type);
  if (!type.isEmpty()) row.insert(QStringLiteral("typeLabel"), binance::resolveSpotOrderTypeLabel(Value(type)));
  copyReceived(row, order, {"price"});
  copyAs(row, QStringLiteral("qty"), order, QStringLiteral("origQty"));
  copyAs(row, QStringLiteral("filledQty"), order, QStringLiteral("executedQty"));
  copyReceived(row, order, {"executedQty", "stopPrice"});
  copyAs(row, QStringLiteral("triggerPrice"), order, QStringLiteral("stopPrice"));
  copyReceived(row, order, {"origQuoteOrderQty"});
  copyFirstReceived(row, "quoteQty", order, "origQuoteOrderQty", "cummulativeQuoteQty");
  copyAs(row, QStringLiteral("quoteExecutedQty"), order, QStringLiteral("cummulativeQuoteQty"));
  copyReceived(row, order, {"status"});
  row.insert(QStringLiteral("statusLabel"),
             binance::resolveOrderStatusLabel(Value(binance::valueText(order.value(QStringLiteral("status"))))));
  copyFirstReceived(row, "time", order, "time", "updateTime");
  copyReceived(
      row, order,
      {"updateTime", "timeInForce", "orderId", "clientOrderId", "orderListId", "listClientOrderId", "contingencyType"});
  const QString upperType = type.toUpper();
  const bool conditional =
      upperType.contains(QLatin1String("STOP")) || upperType.contains(QLatin1String("TAKE_PROFIT"));
  row.insert(QStringLiteral("isAlgo"), conditional);
  row.insert(QStringLiteral("isPlan"), conditional);
  return row;
}

Value BinanceService::mapSpotTrade(const Value& trade) {
  const Value buyer = trade.value(QStringLiteral("isBuyer"));
  const QString typeKey = present(trade, QStringLiteral("type")) ? QStringLiteral("type") : QStringLiteral("orderType");
  const QString type = present(trade, typeKey) ? binance::valueText(trade.value(typeKey)).toUpper() : QString();
  Value row = Value::map();
  copyReceived(row, trade, {"symbol"});
  row.insert(QStringLiteral("side"), buyer.isBool() && buyer.toBool() ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  row.insert(QStringLiteral("type"), type);
  if (!type.isEmpty()) row.insert(QStringLiteral("typeLabel"), binance::resolveSpotOrderTypeLabel(Value(type)));
  copyReceived(row, trade, {"price", "qty", "quoteQty"});
  copyAs(row, QStringLiteral("fee"), trade, QStringLiteral("commission"));
  copyAs(row, QStringLiteral("feeAsset"), trade, QStringLiteral("commissionAsset"));
  copyReceived(row, trade, {"time", "orderId"});
  copyAs(row, QStringLiteral("tradeId"), trade, QStringLiteral("id"));
  return row;
}

std::optional<Value> BinanceService::mapSpotOpenOrderList(const Value& list) {
  const Value reports = list.value(QStringLiteral("orderReports"));
  if (!reports.isList()) return std::nullopt;
  ValueList legs;
  for (const Value& report : reports.asList()) {
    if (!report.isMap()) continue;
    Value leg = mapSpotOrder(report);
    for (const char* key : {"orderListId", "listClientOrderId", "contingencyType"}) {
      if (present(list, QLatin1String(key))) leg.insert(QLatin1String(key), list.value(QLatin1String(key)));
    }
    legs.push_back(leg);
  }
  if (legs.empty()) return std::nullopt;
  // One key for the list whichever of its rows names it first.
  const QString groupKey =
      binance::spotOrderListGroupKey(binance::valueText(list.value(QStringLiteral("orderListId"))),
                                     binance::valueText(list.value(QStringLiteral("listClientOrderId"))));
  Value row = binance::buildSpotOrderListRow(legs, groupKey);
  copyReceived(row, list, {"orderListId", "listClientOrderId", "contingencyType"});
  row.insert(QStringLiteral("binanceSpotOrderList"), true);
  return row;
}

ValueList BinanceService::mergeSpotOrderListsIntoOpenOrders(const ValueList& rows, const ValueList& lists) {
  if (lists.empty()) return rows;
  ValueList out;
  out.reserve(rows.size() + lists.size());
  QHash<QString, size_t> byOrderId;
  QHash<QString, size_t> byClientId;
  const auto index = [&](const Value& row, size_t at) {
    const QString orderId = trimmedText(row.value(QStringLiteral("orderId")));
    const QString clientId = trimmedText(row.value(QStringLiteral("clientOrderId")));
    if (!orderId.isEmpty()) byOrderId.insert(orderId, at);
    if (!clientId.isEmpty()) byClientId.insert(clientId, at);
  };
  for (const Value& row : rows) {
    out.push_back(row.isMap() ? row.shallowCopy() : row);
    index(out.back(), out.size() - 1);
  }
  for (const Value& list : lists) {
    if (!list.isMap()) continue;
    const std::optional<Value> listRow = mapSpotOpenOrderList(list);
    if (!listRow) continue;
    const QString orderId = trimmedText(listRow->value(QStringLiteral("orderId")));
    const QString clientId = trimmedText(listRow->value(QStringLiteral("clientOrderId")));
    std::optional<size_t> match;
    if (!orderId.isEmpty()) {
      if (byOrderId.contains(orderId)) match = byOrderId.value(orderId);
    } else if (!clientId.isEmpty() && byClientId.contains(clientId)) {
      match = byClientId.value(clientId);
    }
    if (!match) {
      out.push_back(*listRow);
      index(out.back(), out.size() - 1);
      continue;
    }
    Value merged = out[*match].shallowCopy();
    for (const auto& [key, value] : listRow->asMap()) merged.insert(key, value);
    out[*match] = merged;
  }
  return out;
}

QStringList BinanceService::resolveHistorySymbols(bool futures) {
  ConfigService& config = ConfigService::to();
  QStringList out;
  if (!futures) {
    // Repeats would fetch and list the same history twice.
    for (const QString& entry : config.chartSymbols().items()) {
      const QString symbol = entry.trimmed().toUpper();
      if (symbol.isEmpty() || out.contains(symbol)) continue;
      out.push_back(symbol);
      if (out.size() == kHistorySymbolLimit) break;
    }
    return out;
  }
  static const QRegularExpression plain(QStringLiteral("^[A-Z0-9]+$"));
  const auto normalized = [](const Value& entry, const char* key) {
    return binance::valueText(entry.value(QLatin1String(key))).trimmed().toUpper();
  };
  const auto qualifies = [&](const Value& entry) {
    const QString symbol = normalized(entry, "symbol");
    const QString mode = normalized(entry, "mode");
    return !symbol.isEmpty() && !symbol.contains(u'_') && plain.match(symbol).hasMatch() &&
           symbol.endsWith(QLatin1String("USDT")) && (mode.isEmpty() || mode == u"USDT");
  };
  QSet<QString> catalog;
  for (const Value& row : config.futuresSymbolCatalog().items())
    if (qualifies(row)) catalog.insert(normalized(row, "symbol"));
  for (const Value& entry : config.futuresChartSymbols().items()) {
    if (!qualifies(entry)) continue;
    const QString symbol = normalized(entry, "symbol");
    if ((!catalog.isEmpty() && !catalog.contains(symbol)) || out.contains(symbol)) continue;
    out.push_back(symbol);
    if (out.size() == kHistorySymbolLimit) break;
  }
  return out;
}

QCoro::Task<ValueList> BinanceService::fetchSpotOpenOrders(SecretText apiKey, SecretText, SecretText apiSecret,
                                                           CallContext context) {
  const LifetimeGuard guard = requestGuard();
  auto fetchingOrders =
      fetchSignedList(apiKey, apiSecret, kSpotBase, QStringLiteral("/api/v3/openOrders"), {}, context);
  const ValueList orders = co_await std::move(fetchingOrders);
  const QString listPath = QStringLiteral("/api/v3/openOrderList");
  throwIfClosed(guard, listPath);
  auto fetchingLists = fetchSignedList(apiKey, apiSecret, kSpotBase, listPath, {}, context);
  const ValueList lists = co_await std::move(fetchingLists);
  co_return binance::collapseSpotGroupedOpenOrders(
      mergeSpotOrderListsIntoOpenOrders(mapEntries(orders, &mapSpotOrder), lists));
}

QCoro::Task<ValueList> BinanceService::fetchPerSymbol(SecretText apiKey, SecretText apiSecret, QString baseKey,
                                                      QString path, QStringList symbols, Value (*map)(const Value&),
                                                      CallContext context, On400 on400) {
  const LifetimeGuard guard = requestGuard();
  ValueList out;
  for (const QString& symbol : symbols) {
    throwIfClosed(guard, path);
    auto fetching = fetchSignedList(apiKey, apiSecret, baseKey, path, symbolQuery(symbol), context, on400);
    const ValueList entries = co_await std::move(fetching);
    for (Value& row : mapEntries(entries, map)) out.push_back(std::move(row));
  }
  co_return out;
}

// A symbol the exchange does not list answers 400: no rows for it, and a line.
QCoro::Task<ValueList> BinanceService::fetchSpotOrderHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                             CallContext context) {
  return fetchPerSymbol(apiKey, apiSecret, kSpotBase, QStringLiteral("/api/v3/allOrders"), resolveHistorySymbols(false),
                        &mapSpotOrder, context, On400::emptyLogged);
}

QCoro::Task<ValueList> BinanceService::fetchSpotTradeHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                             CallContext context) {
  return fetchPerSymbol(apiKey, apiSecret, kSpotBase, QStringLiteral("/api/v3/myTrades"), resolveHistorySymbols(false),
                        &mapSpotTrade, context, On400::emptyLogged);
}

}  // namespace kw
