#include "common/models/order_rows.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/account/bybit_account_rows.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

#include <cmath>
#include <map>
#include <set>
#include <variant>

namespace kw {

namespace {

using value_readers::valueText;

const QString kByBit = QStringLiteral("ByBit");
const QString kQty = QStringLiteral("qty");

// "data" as a list: a map as a list of one, anything else as none.
ValueList dataOf(const Value& message) {
  const Value& data = message.get(QStringLiteral("data"));
  if (data.isList()) return data.asList();
  if (data.isMap()) return {data};
  return {};
}

QString textOf(const Value& row, const char* key) { return valueText(row.get(literalKey(key))); }
QString upperOf(const Value& row, const char* key) { return textOf(row, key).trimmed().toUpper(); }
double numberOf(const Value& row, const char* key) { return bybit::toDouble(row.get(literalKey(key))); }

ValueList accountRows(const std::vector<Value>& list, const QString& accountKey) {
  ValueList rows;
  for (const Value& row : list)
    if (OrderRows::isOfAccount(row, accountKey)) rows.push_back(row.deepCopy());
  return rows;
}

Value decorate(const UserStreamOrderPort& orders, const Value& row, const QString& accountKey) {
  const ValueList rows = orders.decorateRows({row}, accountKey, kByBit);
  return rows.empty() ? row : rows.front();
}

ValueList decorateAll(const UserStreamOrderPort& orders, const ValueList& rows, const QString& accountKey) {
  return orders.decorateRows(rows, accountKey, kByBit);
}

QString positionKeyOf(const Value& row) {
  return bybit::resolvePositionKey(textOf(row, "positionSide"), textOf(row, "side"), textOf(row, "symbol"));
}

QString orderStatusOf(const Value& order) {
  const Value* status = order.find(QStringLiteral("orderStatus"));
  if (!status || status->isNull()) status = order.find(QStringLiteral("status"));
  return status ? valueText(*status).trimmed().toUpper() : QString();
}

bool isPositionAffecting(const QString& status) {
  return status == u"FILLED" || status == u"PARTIALLYFILLED" || status == u"PARTIALLY_FILLED" || status == u"TRIGGERED";
}

bool namesTpSl(const QString& text) {
  return text.contains(QLatin1String("TAKEPROFIT")) || text.contains(QLatin1String("STOPLOSS"));
}

bool closesPosition(const Value& order) {
  return bybit::toBool(order.get(QStringLiteral("reduceOnly"))) ||
         bybit::toBool(order.get(QStringLiteral("closeOnTrigger"))) || namesTpSl(upperOf(order, "createType")) ||
         namesTpSl(upperOf(order, "stopOrderType"));
}

// The filled quantity: "cumExecQty", else "qty", as a magnitude.
double filledQty(const Value& order) {
  const Value* filled = order.find(QStringLiteral("cumExecQty"));
  if (!filled || filled->isNull()) filled = order.find(QStringLiteral("qty"));
  return filled ? std::fabs(bybit::toDouble(*filled)) : 0.0;
}

double firstNumber(const Value& order, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = order.find(literalKey(key));
    if (found && !found->isNull()) return bybit::toDouble(*found);
  }
  return 0;
}

// The position a filled opening order stands for; none for any other order.
std::optional<Value> optimisticPosition(const Value& order, const QString& category) {
  const QString symbol = textOf(order, "symbol");
  if (symbol.isEmpty() || !isPositionAffecting(orderStatusOf(order))) return std::nullopt;
  if (bybit::toBool(order.get(QStringLiteral("reduceOnly"))) ||
      bybit::toBool(order.get(QStringLiteral("closeOnTrigger"))))
    return std::nullopt;
  if (namesTpSl(textOf(order, "createType").toUpper()) || namesTpSl(textOf(order, "stopOrderType").toUpper()))
    return std::nullopt;
  const double qty = filledQty(order);
  const QString side = textOf(order, "side").toUpper();
  if (!(qty > 0) || (side != u"BUY" && side != u"SELL")) return std::nullopt;
  const double price = firstNumber(order, {"avgPrice", "execPrice", "price"});
  const double leverage = numberOf(order, "leverage");
  const double notional = price > 0 ? price * qty : 0;
  const double margin = notional > 0 && leverage > 0 ? notional / leverage : 0;
  const qint64 openTime = bybit::firstPositiveInt(order, {"createdTime", "updatedTime", "cTime", "uTime", "transactTime"});
  const qint64 time = bybit::firstPositiveInt(order, {"updatedTime", "createdTime", "uTime", "cTime", "transactTime"});
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("productType"), category.toUpper());
  row.insert(QStringLiteral("marginCoin"), bybit::resolveFuturesMarginCoin(category, symbol, textOf(order, "settleCoin")));
  row.insert(QStringLiteral("side"), side);
  row.insert(QStringLiteral("positionSide"),
             bybit::resolvePositionSide(bybit::toInt(order.get(QStringLiteral("positionIdx"))), side));
  row.insert(kQty, qty);
  row.insert(QStringLiteral("openAvgPrice"), price);
  row.insert(QStringLiteral("closePrice"), 0);
  row.insert(QStringLiteral("currentPrice"), price);
  row.insert(QStringLiteral("unrealizedPnl"), 0);
  row.insert(QStringLiteral("pnlRatio"), 0);
  row.insert(QStringLiteral("margin"), margin);
  row.insert(QStringLiteral("marginBalance"), 0);
  row.insert(QStringLiteral("maintMargin"), 0);
  row.insert(QStringLiteral("initialMargin"), margin);
  row.insert(QStringLiteral("notional"), notional);
  row.insert(QStringLiteral("marginRatio"), 0);
  row.insert(QStringLiteral("leverage"), leverage);
  row.insert(QStringLiteral("marginType"), QString());
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(symbol)));
  row.insert(QStringLiteral("takeProfitPrice"), numberOf(order, "takeProfit"));
  row.insert(QStringLiteral("stopLossPrice"), numberOf(order, "stopLoss"));
  row.insert(QStringLiteral("openTime"), openTime);
  row.insert(QStringLiteral("time"), time > 0 ? time : openTime);
  return row;
}

// Plan-like: "isPlan", a trigger above 0, or a stop type.
bool planLike(const Value& row, double trigger) {
  return bybit::toBool(row.get(QStringLiteral("isPlan"))) || trigger > 0 ||
         textOf(row, "type").toUpper().contains(QLatin1String("STOP"));
}

double triggerOf(const Value& row) {
  const Value* stop = row.find(QStringLiteral("stopPrice"));
  if (!stop || stop->isNull()) stop = row.find(QStringLiteral("triggerPrice"));
  return stop ? bybit::toDouble(*stop) : 0.0;
}

// Removes the account's open rows a removal by identity missed: rows of the
// same ids, and rows the terminal added itself before the exchange named
// the order (no order id yet) that look the same. Rows that carry an
// exchange id of their own are other orders, however alike they look.
void removeLookAlikeOpenOrders(UserStreamOrderPort& orders, OrderRowList list, const QString& accountKey,
                               const Value& target) {
  ValueList rows = accountRows(orders.rowsOf(list), accountKey);
  if (rows.empty()) return;
  const QString orderId = OrderRows::text(target.get(QStringLiteral("orderId"))).trimmed();
  const QString clientId = OrderRows::text(target.get(QStringLiteral("clientOrderId"))).trimmed();
  const QString symbol = upperOf(target, "symbol");
  const QString side = upperOf(target, "side");
  const double qty = numberOf(target, "qty");
  const double trigger = triggerOf(target);
  const bool plan = planLike(target, trigger);
  const auto matches = [&](const Value& row) {
    const QString rowId = OrderRows::text(row.get(QStringLiteral("orderId"))).trimmed();
    if (!orderId.isEmpty() && rowId == orderId) return true;
    if (!clientId.isEmpty() && OrderRows::text(row.get(QStringLiteral("clientOrderId"))).trimmed() == clientId)
      return true;
    if (!rowId.isEmpty()) return false;
    const double rowTrigger = triggerOf(row);
    if (upperOf(row, "symbol") != symbol || upperOf(row, "side") != side) return false;
    if (std::fabs(numberOf(row, "qty") - qty) > 1e-8) return false;
    if ((trigger > 0 || rowTrigger > 0) && std::fabs(rowTrigger - trigger) > 1e-8) return false;
    return planLike(row, rowTrigger) == plan;
  };
  const size_t before = rows.size();
  rows.erase(std::remove_if(rows.begin(), rows.end(), matches), rows.end());
  if (rows.size() != before) orders.apply(ReplaceAccountRows{list, accountKey, rows});
}

void refreshPositionPrices(UserStreamOrderPort& orders, const QString& accountKey, Value& row) {
  const QString symbol = textOf(row, "symbol");
  if (symbol.isEmpty()) return;
  orders.subscribePositionCandles(kByBit, symbol);
  if (const std::optional<double> close = orders.lastCandleClose(symbol); close && *close > 0)
    OrderRows::applyPriceToPosition(row, *close);
  orders.setEquityMarginRatio(row, accountKey);
}

}  // namespace

void ByBitService::handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) {
  if (UserStreamOrderPort* orders = UserStreamOrderPort::installed())
    handleUserWsEvent(*orders, accountKey, frame, isFutures);
}

void ByBitService::handleUserWsEvent(UserStreamOrderPort& orders, const QString& accountKey,
                                     const WebSocketFrame& frame, bool isFutures) {
  const exchange_shared::WsPayload payload = exchange_shared::decodeWsPayload(frame);
  const Value* decoded = std::get_if<Value>(&payload);
  if (!decoded || !decoded->isMap()) return;
  const Value& message = *decoded;
  const QString topic = valueText(message.get(QStringLiteral("topic")));
  // The wallet: the account's positions get fresh margin ratios.
  if (isFutures && topic == u"wallet") {
    ValueList rows = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
    if (rows.empty()) return;
    for (Value& row : rows) orders.setEquityMarginRatio(row, accountKey);
    orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, rows});
    return;
  }
  if (topic.isEmpty()) return;
  const ValueList data = dataOf(message);
  if (!isFutures) return handleSpotEvent(orders, accountKey, data, topic);
  if (topic.startsWith(u"position")) return handleFuturesPositions(orders, accountKey, data, topic);
  if (topic.startsWith(u"order")) return handleFuturesOrders(orders, accountKey, data);
  if (topic.startsWith(u"execution")) {
    for (const Value& fill : data) {
      if (!fill.isMap() || numberOf(fill, "closedSize") > 0) continue;
      // An opening fill: its position push may not come.
      schedulePositionFallbackRefresh(orders, accountKey);
      return;
    }
  }
}

void ByBitService::notePositionWrite(UserStreamOrderPort& orders, const QString& accountKey) {
  lastPositionWriteAtMs_[accountKey] = clock().nowMs();
  orders.apply(MarkPositionUpdated{accountKey});
}

void ByBitService::handleFuturesPositions(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& data,
                                          const QString& topic) {
  notePositionWrite(orders, accountKey);
  if (data.empty()) return;
  const ValueList held = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  std::set<QString> heldPositive, batchPositive;
  for (const Value& row : held) {
    const QString symbol = upperOf(row, "symbol");
    if (!symbol.isEmpty() && numberOf(row, "qty") > 0) heldPositive.insert(symbol);
  }
  ValueList mapped;
  for (const Value& element : data) {
    if (!element.isMap()) continue;
    mapped.push_back(bybit::mapFuturesPosition(element, bybit::resolveCategoryFromTopic(element, topic)));
    const QString symbol = upperOf(mapped.back(), "symbol");
    if (!symbol.isEmpty() && numberOf(mapped.back(), "qty") > 0) batchPositive.insert(symbol);
  }
  // Held rows by position key, in first-seen order.
  std::vector<std::pair<QString, Value>> keyed;
  const auto find = [&](const QString& key) {
    return std::find_if(keyed.begin(), keyed.end(), [&](const auto& entry) { return entry.first == key; });
  };
  for (const Value& row : held) {
    const QString key = positionKeyOf(row);
    if (auto at = find(key); at != keyed.end()) at->second = row;
    else keyed.emplace_back(key, row);
  }
  for (const Value& row : mapped) {
    const QString key = positionKeyOf(row);
    const auto at = find(key);
    const Value merged = bybit::mergePushedPosition(row, at == keyed.end() ? nullptr : &at->second);
    if (numberOf(merged, "qty") > 0) {
      if (at != keyed.end()) at->second = merged;
      else keyed.emplace_back(key, merged);
      continue;
    }
    const QString symbol = upperOf(row, "symbol");
    const QString positionSide = upperOf(row, "positionSide");
    const bool oneWay = positionSide.isEmpty() || positionSide == u"BOTH";
    if (!symbol.isEmpty() && oneWay && upperOf(row, "side").isEmpty() &&
        (batchPositive.count(symbol) || heldPositive.count(symbol))) {
      // A one-way account's empty slot beside a real position: kept out.
      const bool inBatch = batchPositive.count(symbol) > 0;
      debugPrint(QStringLiteral("[Bybit][WS][position][skip-zero-placeholder] accountKey=") + accountKey +
                 QStringLiteral(" symbol=") + symbol + QStringLiteral(" hasPositiveInBatch=") +
                 (inBatch ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" hasExistingPositive=") +
                 (heldPositive.count(symbol) ? QStringLiteral("true") : QStringLiteral("false")));
      if (!inBatch) orders.apply(ScheduleFuturesPositionFastRefresh{accountKey, true});
      continue;
    }
    keyed.erase(std::remove_if(keyed.begin(), keyed.end(),
                               [&](const auto& entry) {
                                 if (entry.first == key) return true;
                                 if (upperOf(entry.second, "symbol") != symbol) return false;
                                 return oneWay || upperOf(entry.second, "positionSide") == positionSide;
                               }),
                keyed.end());
  }
  ValueList rows;
  for (auto& [key, row] : keyed) {
    refreshPositionPrices(orders, accountKey, row);
    rows.push_back(row);
  }
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, decorateAll(orders, rows, accountKey)});
  orders.apply(SyncPositionsTpSl{accountKey, true});
}

void ByBitService::handleFuturesOrders(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& data) {
  if (data.empty()) return;
  bool fallback = false;
  for (const Value& element : data) {
    if (!element.isMap()) continue;
    const Value* own = element.find(QStringLiteral("category"));
    const QString category = own && !own->isNull() ? valueText(*own).toLower() : QStringLiteral("linear");
    const bool closed = applyOptimisticClose(orders, accountKey, element);
    if (!closed) upsertOptimisticPosition(orders, accountKey, category, element);
    const Value row = decorate(orders, bybit::mapFuturesOrder(element, category, false), accountKey);
    const QString status = valueText(row.get(QStringLiteral("status"))).toUpper();
    if (!closed && isPositionAffecting(status)) fallback = true;
    if (bybit::isActiveOrderStatus(status)) {
      orders.apply(UpsertOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
    } else {
      orders.apply(RemoveOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
      removeLookAlikeOpenOrders(orders, OrderRowList::futuresOpenOrders, accountKey, row);
      orders.apply(UpsertOrderRow{OrderRowList::futuresHistoryOrders, accountKey, row});
      orders.apply(ScheduleFuturesSnapshotRefresh{accountKey, true});
    }
  }
  orders.apply(SyncPositionsTpSl{accountKey, true});
  orders.apply(ScheduleFuturesOpenOrdersRefresh{accountKey});
  if (fallback) schedulePositionFallbackRefresh(orders, accountKey);
}

void ByBitService::handleSpotEvent(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& data,
                                   const QString& topic) {
  const QString lower = topic.toLower();
  const auto ofSpot = [](const Value& element) {
    const QString category = textOf(element, "category").toLower();
    return category.isEmpty() || category == u"spot";
  };
  if (lower.contains(u"order") && !lower.contains(u"execution")) {
    for (const Value& element : data) {
      if (!element.isMap() || !ofSpot(element)) continue;
      const Value row = decorate(orders, bybit::mapSpotOrderFromWs(element), accountKey);
      if (bybit::isActiveSpotStatus(row.get(QStringLiteral("status")))) {
        orders.apply(UpsertOrderRow{OrderRowList::spotOpenOrders, accountKey, row});
      } else {
        orders.apply(RemoveOrderRow{OrderRowList::spotOpenOrders, accountKey, row});
        removeLookAlikeOpenOrders(orders, OrderRowList::spotOpenOrders, accountKey, row);
        orders.apply(UpsertOrderRow{OrderRowList::spotHistoryOrders, accountKey, row});
      }
    }
    return;
  }
  if (lower.startsWith(u"execution") || lower.contains(u"execution.")) {
    for (const Value& element : data) {
      if (!element.isMap() || !ofSpot(element)) continue;
      if (!(firstNumber(element, {"execQty", "execSize"}) > 0)) continue;
      orders.apply(UpsertOrderRow{OrderRowList::spotHistoryTrades, accountKey,
                                  decorate(orders, bybit::mapSpotTradeFromWs(element), accountKey)});
    }
  }
}

bool ByBitService::applyOptimisticClose(UserStreamOrderPort& orders, const QString& accountKey, const Value& order) {
  if (accountKey.isEmpty() || orderStatusOf(order) != u"FILLED" || !closesPosition(order)) return false;
  const QString symbol = upperOf(order, "symbol");
  const double closedQty = filledQty(order);
  if (symbol.isEmpty() || !(closedQty > 0)) return false;
  const QString side = upperOf(order, "side");
  const qint64 index = bybit::toInt(order.get(QStringLiteral("positionIdx")));
  const QString target = index == 1 ? QStringLiteral("LONG")
                         : index == 2 ? QStringLiteral("SHORT")
                         : side == u"SELL" ? QStringLiteral("LONG")
                         : side == u"BUY"  ? QStringLiteral("SHORT")
                                           : QString();
  const QString keySide = target == u"LONG" ? QStringLiteral("BUY") : target == u"SHORT" ? QStringLiteral("SELL") : QString();
  if (keySide.isEmpty()) return false;
  ValueList rows = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  auto taken = std::find_if(rows.begin(), rows.end(), [&](const Value& row) {
    return upperOf(row, "symbol") == symbol && positionKeyOf(row) == symbol + QLatin1Char('|') + keySide;
  });
  if (taken == rows.end()) {
    const auto ofSymbol = [&](const Value& row) { return upperOf(row, "symbol") == symbol; };
    if (std::count_if(rows.begin(), rows.end(), ofSymbol) != 1) return false;
    taken = std::find_if(rows.begin(), rows.end(), ofSymbol);
  }
  const double held = std::fabs(numberOf(*taken, "qty"));
  const double remaining = std::max(0.0, held - closedQty);
  if (held > 0 && remaining > 1e-8) {
    const double ratio = remaining / held;
    Value shrunk = taken->deepCopy();
    shrunk.insert(kQty, remaining);
    for (const char* key : {"notional", "margin", "marginBalance", "maintMargin", "initialMargin", "unrealizedPnl"}) {
      const double value = numberOf(shrunk, key);
      if (value > 0) shrunk.insert(QString::fromLatin1(key), value * ratio);
    }
    *taken = shrunk;
  } else {
    rows.erase(taken);
  }
  notePositionWrite(orders, accountKey);
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, decorateAll(orders, rows, accountKey)});
  return true;
}

void ByBitService::upsertOptimisticPosition(UserStreamOrderPort& orders, const QString& accountKey,
                                            const QString& category, const Value& order) {
  if (accountKey.isEmpty()) return;
  std::optional<Value> position = optimisticPosition(order, category);
  if (!position) return;
  ValueList rows = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  const QString key = positionKeyOf(*position);
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const Value& row) { return positionKeyOf(row) == key; });
  // A position that exists is left to the exchange's push.
  if (found != rows.end() && numberOf(*found, "qty") > 0) return;
  const QString symbol = textOf(*position, "symbol");
  orders.subscribePositionCandles(kByBit, symbol);
  double price = firstNumber(order, {"lastPriceOnCreated", "avgPrice", "price"});
  if (const std::optional<double> close = orders.lastCandleClose(symbol); close && *close > 0) price = *close;
  if (price > 0) OrderRows::applyPriceToPosition(*position, price);
  orders.setEquityMarginRatio(*position, accountKey);
  if (found != rows.end()) *found = *position;
  else rows.push_back(*position);
  notePositionWrite(orders, accountKey);
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, decorateAll(orders, rows, accountKey)});
}

void ByBitService::schedulePositionFallbackRefresh(UserStreamOrderPort& orders, const QString& accountKey) {
  if (accountKey.isEmpty() || pendingPositionFallback_.count(accountKey)) return;
  pendingPositionFallback_.insert(accountKey);
  spawn(runPositionFallback(this, lifetime_.guard(), &orders, accountKey, clock().nowMs()));
}

QCoro::Task<void> ByBitService::runPositionFallback(ByBitService* self, LifetimeGuard guard,
                                                    UserStreamOrderPort* orders, QString accountKey, qint64 startMs) {
  for (const qint64 waitMs : kPositionFallbackWaitsMs) {
    co_await scheduler().delay(waitMs);
    if (!guard) co_return;
    const auto written = self->lastPositionWriteAtMs_.find(accountKey);
    if (written != self->lastPositionWriteAtMs_.end() && written->second >= startMs) break;
    orders->apply(ScheduleFuturesPositionFastRefresh{accountKey});
  }
  self->pendingPositionFallback_.erase(accountKey);
}

}  // namespace kw
