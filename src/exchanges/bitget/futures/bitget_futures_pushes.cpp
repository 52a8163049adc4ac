#include "exchanges/bitget/futures/bitget_futures_pushes.h"

#include "common/models/order_rows.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/futures/bitget_futures_rows.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/diagnostics.h"
#include "services/platform/user_stream_order_port.h"

#include <cmath>
#include <map>
#include <vector>

namespace kw::bitget {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

const QString kPlatform = QStringLiteral("Bitget");
constexpr double kDust = 1e-8;

QString upper(const Value& value) { return valueText(value).trimmed().toUpper(); }
Value field(const Value& row, const char* key) { return row.value(QString::fromLatin1(key)); }

ValueList accountRows(const std::vector<Value>& list, const QString& accountKey) {
  ValueList out;
  for (const Value& row : list) {
    if (valueText(row.value(QStringLiteral("accountKey"))) == accountKey) out.push_back(row.shallowCopy());
  }
  return out;
}

ValueList decorated(const UserStreamOrderPort& orders, const ValueList& rows, const QString& accountKey) {
  return orders.decorateRows(rows, accountKey, kPlatform);
}

QString positionKeyOf(const Value& row) {
  return resolvePositionKey(field(row, "positionSide"), field(row, "side"), valueText(field(row, "symbol")));
}

void reprice(UserStreamOrderPort& orders, Value& row, const QString& accountKey) {
  const QString symbol = valueText(field(row, "symbol"));
  if (symbol.isEmpty()) return;
  orders.subscribePositionCandles(kPlatform, symbol);
  if (const std::optional<double> close = orders.lastCandleClose(symbol); close && *close > 0) {
    OrderRows::applyPriceToPosition(row, *close);
  }
  orders.setEquityMarginRatio(row, accountKey);
}

bool sameOrder(const Value& held, const Value& row) {
  const QString id = valueText(field(row, "orderId")).trimmed();
  const QString cid = valueText(field(row, "clientOrderId")).trimmed();
  return (!id.isEmpty() && valueText(field(held, "orderId")).trimmed() == id) ||
         (!cid.isEmpty() && valueText(field(held, "clientOrderId")).trimmed() == cid);
}

// What the order service already held of this order's fill.
double heldFill(UserStreamOrderPort& orders, const QString& accountKey, const Value& row) {
  double held = 0;
  for (const OrderRowList list : {OrderRowList::futuresOpenOrders, OrderRowList::futuresHistoryOrders}) {
    for (const Value& candidate : orders.rowsOf(list)) {
      if (valueText(field(candidate, "accountKey")) != accountKey || !sameOrder(candidate, row)) continue;
      held = std::max(held, orderFill(candidate));
    }
  }
  return held;
}

bool closes(const Value& row) {
  return field(row, "reduceOnly").toBool() || field(row, "closePosition").toBool() ||
         upper(field(row, "tradeSide")) == u"CLOSE";
}

bool applyOptimisticClose(UserStreamOrderPort& orders, const QString& accountKey, const Value& row, double increase) {
  if (!closes(row) || !(increase > 0)) return false;
  const QString symbol = upper(field(row, "symbol"));
  if (symbol.isEmpty()) return false;
  QString target = normalizeBitgetPositionSide(firstPresent(row, {"positionSide", "holdSide"}));
  if (target.isEmpty()) {
    const QString side = upper(field(row, "side"));
    target = side == u"SELL" ? QStringLiteral("LONG") : side == u"BUY" ? QStringLiteral("SHORT") : QString();
  }
  if (target.isEmpty()) return false;
  ValueList rows = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  const QString key = resolvePositionKey(Value(target), Value(), symbol);
  auto at = std::find_if(rows.begin(), rows.end(), [&](const Value& r) { return positionKeyOf(r) == key; });
  if (at == rows.end()) {
    int sameSymbol = 0;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      if (upper(field(*it, "symbol")) == symbol) {
        ++sameSymbol;
        at = it;
      }
    }
    if (sameSymbol != 1) return false;
  }
  const double before = std::abs(toDouble(field(*at, "qty")));
  const double remaining = std::max(0.0, before - increase);
  double written = 0;
  if (before > 0 && remaining > kDust) {
    const double ratio = remaining / before;
    Value shrunk = at->shallowCopy();
    shrunk.insert(QStringLiteral("qty"), remaining);
    for (const char* name : {"notional", "margin", "marginBalance", "maintMargin", "initialMargin", "unrealizedPnl"}) {
      const double x = toDouble(field(shrunk, name));
      if (x != 0) shrunk.insert(QString::fromLatin1(name), x * ratio);
    }
    *at = shrunk;
    written = remaining;
  } else {
    rows.erase(at);
  }
  orders.apply(MarkPositionUpdated{accountKey});
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, decorated(orders, rows, accountKey)});
  debugPrint(QStringLiteral("[Bitget][WS][position][optimistic-close] accountKey=%1 symbol=%2 targetPositionSide=%3 "
                            "filledQty=%4 beforeQty=%5 after=%6")
                 .arg(accountKey, symbol, target)
                 .arg(increase)
                 .arg(before)
                 .arg(written));
  return true;
}

bool applyOptimisticOpen(UserStreamOrderPort& orders, const QString& accountKey, const Value& row, double increase,
                         double fill) {
  if (closes(row) || !(increase > 0)) return false;
  const QString symbol = upper(field(row, "symbol"));
  if (symbol.isEmpty()) return false;
  QString side = normalizeBitgetPositionSide(firstPresent(row, {"positionSide", "holdSide"}));
  if (side.isEmpty()) {
    const QString s = upper(field(row, "side"));
    side = s == u"BUY" ? QStringLiteral("LONG") : s == u"SELL" ? QStringLiteral("SHORT") : QString();
  }
  if (side.isEmpty()) return false;
  ValueList rows = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  const QString key = resolvePositionKey(Value(side), field(row, "side"), symbol);
  const auto at = std::find_if(rows.begin(), rows.end(), [&](const Value& r) { return positionKeyOf(r) == key; });
  const Value held = at == rows.end() ? Value::map() : *at;
  Value next = held.shallowCopy();
  const double heldQty = std::abs(toDouble(field(held, "qty")));
  // The row this terminal wrote for this very order already counts its
  // size; any other held position grows by what was filled since.
  const bool ownOptimistic = sameOrder(Value::object({{QStringLiteral("orderId"), field(held, "optimisticOrderId")},
                                                      {QStringLiteral("clientOrderId"), field(held, "optimisticClientOrderId")}}),
                                       row);
  const double qty = ownOptimistic ? std::max(heldQty, fill) : heldQty + increase;
  const std::optional<double> close = orders.lastCandleClose(symbol);
  const double price = firstPositiveDouble({field(row, "avgPrice"), field(row, "price"), field(row, "currentPrice"),
                                            close ? Value(*close) : Value()});
  const double tp = toDouble(field(row, "takeProfitPrice"));
  const double sl = toDouble(field(row, "stopLossPrice"));
  const auto put = [&](const char* name, Value v) { next.insert(QString::fromLatin1(name), std::move(v)); };
  put("symbol", symbol);
  put("productType", valueText(field(row, "productType")).trimmed());
  put("side", side == u"LONG" ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  put("positionSide", side);
  put("qty", qty);
  if (price > 0) put("openAvgPrice", price);
  if (price > 0 && !(toDouble(field(row, "currentPrice")) > 0)) put("currentPrice", price);
  if (tp > 0) put("takeProfitPrice", tp);
  if (sl > 0) put("stopLossPrice", sl);
  const Value marginType = firstPresent(Value::object({{QStringLiteral("a"), field(row, "marginType")},
                                                       {QStringLiteral("b"), field(held, "marginType")}}),
                                        {"a", "b"});
  put("marginType", upper(marginType));
  const Value leverage = field(row, "leverage").isNull() ? field(held, "leverage") : field(row, "leverage");
  put("leverage", toDouble(leverage));
  put("isPerpetual", field(row, "isPerpetual").toBool() || field(held, "isPerpetual").toBool());
  const qint64 openTime = toInt(field(row, "openTime").isNull() ? field(row, "time") : field(row, "openTime"));
  const qint64 updateTime = toInt(field(row, "time").isNull() ? field(row, "openTime") : field(row, "time"));
  const auto firstTime = [](std::initializer_list<qint64> times) {
    for (const qint64 t : times) {
      if (t >= 1) return t;
    }
    return qint64(0);
  };
  put("openTime", firstTime({openTime, toInt(field(held, "openTime")), toInt(field(held, "time"))}));
  put("time", firstTime({updateTime, toInt(field(held, "time")), toInt(field(held, "openTime"))}));
  reprice(orders, next, accountKey);
  if (at == rows.end()) rows.push_back(next);
  else *at = next;
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, decorated(orders, rows, accountKey)});
  debugPrint(QStringLiteral("[Bitget][WS][position][optimistic-order-upsert] accountKey=%1 symbol=%2 side=%3 qty=%4 "
                            "avg=%5 tp=%6 sl=%7")
                 .arg(accountKey, symbol, side)
                 .arg(qty)
                 .arg(toDouble(field(next, "openAvgPrice")))
                 .arg(toDouble(field(next, "takeProfitPrice")))
                 .arg(toDouble(field(next, "stopLossPrice"))));
  return true;
}

void handlePositions(UserStreamOrderPort& orders, const QString& accountKey, const QString& productType, bool snapshot,
                     const ValueList& data) {
  const QString type = productType.trimmed().toUpper();
  const ValueList held = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  if (data.empty()) {
    if (!snapshot || type.isEmpty()) return;
    ValueList kept;
    for (const Value& row : held) {
      if (resolvePositionProductType(row) != type) kept.push_back(row);
    }
    orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, kept});
    orders.apply(MarkPositionUpdated{accountKey});
    return;
  }
  orders.apply(MarkPositionUpdated{accountKey});
  std::vector<std::pair<QString, Value>> byKey;  // in list order
  const auto find = [&](const QString& key) {
    return std::find_if(byKey.begin(), byKey.end(), [&](const auto& entry) { return entry.first == key; });
  };
  const auto put = [&](const QString& key, Value row) {
    if (auto it = find(key); it != byKey.end()) it->second = std::move(row);
    else byKey.emplace_back(key, std::move(row));
  };
  const auto drop = [&](const QString& key) {
    if (auto it = find(key); it != byKey.end()) byKey.erase(it);
  };
  for (const Value& row : held) {
    if (snapshot && !type.isEmpty() && resolvePositionProductType(row) == type) continue;
    put(positionKeyOf(row), row);
  }
  for (const Value& object : data) {
    const QString preKey = resolvePositionKey(Value(normalizeBitgetPositionSide(firstPresent(object, {"holdSide", "posSide"}))),
                                              Value(), valueText(firstPresent(object, {"symbol", "instId"})));
    const auto heldRow = find(preKey);
    const Value row = mapFuturesPositionFromWs(object, heldRow == byKey.end() ? nullptr : &heldRow->second, type);
    const QString key = positionKeyOf(row);
    if (toDouble(field(row, "qty")) != 0) {
      put(key, row);
    } else {
      drop(key);
      if (preKey != key) drop(preKey);
    }
  }
  ValueList rows;
  for (auto& [key, row] : byKey) {
    reprice(orders, row, accountKey);
    rows.push_back(row);
  }
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, decorated(orders, rows, accountKey)});
}

void handleOrders(UserStreamOrderPort& orders, const QString& accountKey, const QString& productType, bool isPlan,
                  const ValueList& data) {
  bool touched = false;
  for (const Value& object : data) {
    const Value row = decorated(orders, {mapFuturesOrder(object, isPlan, productType)}, accountKey).front();
    const QString status = upper(field(row, "status"));
    const double fill = orderFill(row);
    const double increase = fill - heldFill(orders, accountKey, row);
    if (applyOptimisticClose(orders, accountKey, row, increase) ||
        applyOptimisticOpen(orders, accountKey, row, increase, fill)) {
      touched = true;
    }
    if (status.contains(u"LIVE") || status.contains(u"NEW") || status.contains(u"PARTIALLY") ||
        status.contains(u"UNTRIGGER")) {
      orders.apply(UpsertOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
    } else {
      orders.apply(RemoveOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
      orders.apply(UpsertOrderRow{OrderRowList::futuresHistoryOrders, accountKey, row});
      orders.apply(ScheduleFuturesSnapshotRefresh{accountKey, true});
    }
  }
  orders.apply(SyncPositionsTpSl{accountKey, touched});
}

}  // namespace

double orderFill(const Value& row) {
  const double executed = toDouble(field(row, "executedQty"));
  if (executed > 0) return executed;
  const QString status = upper(field(row, "status"));
  if (status.contains(u"FILLED") || status.contains(u"PARTIALLY")) return std::abs(toDouble(field(row, "qty")));
  return 0;
}

void handleFuturesPush(const QString& accountKey, const Value& message, UserStreamOrderPort& orders) {
  if (!message.isMap()) return;
  const Value arg = message.value(QStringLiteral("arg"));
  const QString channel = valueText(arg.value(QStringLiteral("channel")));
  if (channel.isEmpty()) return;
  const QString productType = valueText(firstPresent(arg, {"instType", "productType"}));
  const bool snapshot =
      valueText(firstPresent(message, {"action", "eventType", "event"})).toLower() == QLatin1String("snapshot");
  const Value rawData = message.value(QStringLiteral("data"));
  ValueList data;
  if (rawData.isMap()) data.push_back(rawData);
  for (const Value& item : rawData.asList()) {
    if (item.isMap()) data.push_back(item);
  }
  if (channel == u"positions") handlePositions(orders, accountKey, productType, snapshot, data);
  else if (channel == u"orders") handleOrders(orders, accountKey, productType, false, data);
  else if (channel == u"orders-algo") handleOrders(orders, accountKey, productType, true, data);
}

}  // namespace kw::bitget
