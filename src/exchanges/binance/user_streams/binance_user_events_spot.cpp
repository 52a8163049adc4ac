#include "exchanges/binance/user_streams/binance_user_events_spot.h"

#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/user_streams/binance_user_events_futures.h"
#include "services/platform/user_stream_order_port.h"

namespace kw {

namespace {

using binance::asDouble;
using binance::valueText;

double num(const Value& report, const char* key) { return asDouble(report.value(QString::fromLatin1(key))); }
QString upper(const Value& report, const char* key) { return valueText(report.value(QString::fromLatin1(key))).toUpper(); }

Value decorate(const UserStreamOrderPort& orders, const Value& row, const QString& accountKey) {
  return BinanceFuturesUserEvents::decorate(orders, row, accountKey);
}
qint64 timeOf(const Value& report, std::initializer_list<const char*> keys) {
  return BinanceFuturesUserEvents::firstTime(report, keys);
}

}  // namespace

Value BinanceSpotUserEvents::mapOrder(const Value& report) {
  const QString type = upper(report, "o");
  const double price = num(report, "p");
  const double qty = num(report, "q");
  const double quoteOrderQty = num(report, "Q");
  const double stop = num(report, "P");
  const double legPrice = stop > 0 ? stop : price;
  const bool takeProfit = type.contains(QLatin1String("TAKE_PROFIT"));
  const bool stopLoss = !takeProfit && (type.startsWith(QLatin1String("STOP")) || type.contains(QLatin1String("STOP_LOSS")));
  const QString status = upper(report, "X");
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), report.value(QStringLiteral("s")));
  row.insert(QStringLiteral("side"), upper(report, "S"));
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), binance::resolveSpotOrderTypeLabel(type));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("executedQty"), num(report, "z"));
  row.insert(QStringLiteral("filledQty"), num(report, "z"));
  row.insert(QStringLiteral("quoteQty"), quoteOrderQty > 0 ? quoteOrderQty : qty > 0 && price > 0 ? qty * price : 0.0);
  row.insert(QStringLiteral("quoteExecutedQty"), num(report, "Z"));
  row.insert(QStringLiteral("stopPrice"), stop);
  row.insert(QStringLiteral("triggerPrice"), stop);
  row.insert(QStringLiteral("takeProfitPrice"), takeProfit ? legPrice : 0.0);
  row.insert(QStringLiteral("stopLossPrice"), stopLoss ? legPrice : 0.0);
  row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), binance::resolveOrderStatusLabel(status));
  const qint64 time = timeOf(report, {"T", "E", "O"});
  row.insert(QStringLiteral("time"), time);
  // The push's own stamp: the lists keep a later one over it.
  row.insert(QStringLiteral("updateTime"), time);
  row.insert(QStringLiteral("orderId"), report.value(QStringLiteral("i")));
  row.insert(QStringLiteral("clientOrderId"), report.value(QStringLiteral("c")));
  // An order of an order list names its list ("g"; -1 outside any), so its
  // legs group with the list the refresh brings.
  if (const Value* list = report.find(QStringLiteral("g")); list && list->isNumber() && list->toDouble() > 0) {
    row.insert(QStringLiteral("orderListId"), *list);
  }
  row.insert(QStringLiteral("isPlan"), type.contains(QLatin1String("STOP")) || takeProfit);
  row.insert(QStringLiteral("planType"), type);
  return row;
}

Value BinanceSpotUserEvents::mapTrade(const Value& report) {
  const QString type = upper(report, "o");
  const double lastPrice = num(report, "L");
  const double lastQty = num(report, "l");
  const double lastQuote = num(report, "Y");
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), report.value(QStringLiteral("s")));
  row.insert(QStringLiteral("side"), upper(report, "S"));
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), binance::resolveSpotOrderTypeLabel(type));
  row.insert(QStringLiteral("price"), lastPrice > 0 ? lastPrice : num(report, "p"));
  row.insert(QStringLiteral("qty"), lastQty);
  row.insert(QStringLiteral("quoteQty"), lastQuote > 0 ? lastQuote : lastQty > 0 && lastPrice > 0 ? lastQty * lastPrice : 0.0);
  row.insert(QStringLiteral("fee"), num(report, "n"));
  row.insert(QStringLiteral("feeAsset"), report.value(QStringLiteral("N")));
  row.insert(QStringLiteral("time"), timeOf(report, {"T", "E"}));
  row.insert(QStringLiteral("orderId"), report.value(QStringLiteral("i")));
  row.insert(QStringLiteral("tradeId"), report.value(QStringLiteral("t")));
  return row;
}

void BinanceSpotUserEvents::handleExecutionReport(UserStreamOrderPort& orders, const QString& accountKey,
                                                  const Value& report) {
  const Value row = decorate(orders, mapOrder(report), accountKey);
  if (binance::isActiveSpotOrderStatus(row.value(QStringLiteral("status")))) {
    orders.apply(UpsertOrderRow{OrderRowList::spotOpenOrders, accountKey, row});
  } else {
    orders.apply(RemoveOrderRow{OrderRowList::spotOpenOrders, accountKey, row});
    orders.apply(UpsertOrderRow{OrderRowList::spotHistoryOrders, accountKey, row});
  }
  if (upper(report, "x") == QLatin1String("TRADE") && num(report, "l") > 0) {
    orders.apply(
        UpsertOrderRow{OrderRowList::spotHistoryTrades, accountKey, decorate(orders, mapTrade(report), accountKey)});
  }
}

}  // namespace kw
