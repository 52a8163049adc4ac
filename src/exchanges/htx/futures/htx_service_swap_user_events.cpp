// HtxService: the swap notification socket's pushes. Positions are merged
// into the account's rows, orders move between the open orders and the
// history, and an order's fill moves the account's position at once until
// the exchange's next position push confirms it.
#include "common/models/order_rows.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_positions.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

#include <cmath>

namespace kw {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

QString textOf(const Value& map, std::initializer_list<const char*> keys) {
  return valueText(firstPresent(map, keys)).trimmed();
}

double numberOf(const Value& map, std::initializer_list<const char*> keys) {
  return htx::toDouble(firstPresent(map, keys));
}

bool isTrue(const Value& row, const char* key) {
  const Value& value = row.get(QLatin1String(key));
  return value.isBool() && value.toBool();
}

ValueList accountRows(const std::vector<Value>& list, const QString& accountKey) {
  ValueList rows;
  for (const Value& row : list)
    if (valueText(row.get(QStringLiteral("accountKey"))) == accountKey) rows.push_back(row.shallowCopy());
  return rows;
}

ValueList decorate(const UserStreamOrderPort& orders, const ValueList& rows, const QString& accountKey) {
  return orders.decorateRows(rows, accountKey, QStringLiteral("HTX"));
}

void reprice(UserStreamOrderPort& orders, const QString& accountKey, Value& row) {
  const QString symbol = valueText(row.get(QStringLiteral("symbol")));
  if (symbol.isEmpty()) return;
  orders.subscribePositionCandles(QStringLiteral("HTX"), symbol);
  if (const std::optional<double> close = orders.lastCandleClose(symbol); close && *close > 0)
    OrderRows::applyPriceToPosition(row, *close);
  orders.setEquityMarginRatio(row, accountKey);
}

bool recordsCarryTpSl(const ValueList& records) {
  for (const Value& record : records) {
    for (const char* key : {"tp_trigger_price", "tpTriggerPrice", "sl_trigger_price", "slTriggerPrice",
                            "take_profit_price", "takeProfitPrice", "stop_loss_price", "stopLossPrice"}) {
      if (record.contains(QLatin1String(key))) return true;
    }
    if (!textOf(record, {"tp_order_id", "tpOrderId"}).isEmpty() || !textOf(record, {"sl_order_id", "slOrderId"}).isEmpty())
      return true;
  }
  return false;
}

bool isTpSlRecord(const Value& record) {
  const QString kind = textOf(record, {"algo_order_type", "algoOrderType", "order_type"}).toUpper();
  const bool linked = !textOf(record, {"relation_order_id", "relationOrderId"}).isEmpty() ||
                      !textOf(record, {"relation_client_order_id", "relationClientOrderId"}).isEmpty() ||
                      !textOf(record, {"source_order_id", "sourceOrderId"}).isEmpty() ||
                      !textOf(record, {"source_client_order_id", "sourceClientOrderId"}).isEmpty() ||
                      !textOf(record, {"tpsl_order_id", "tpslOrderId"}).isEmpty();
  return !textOf(record, {"tpsl_order_type"}).isEmpty() || numberOf(record, {"tp_trigger_price", "tpTriggerPrice"}) > 0 ||
         numberOf(record, {"sl_trigger_price", "slTriggerPrice"}) > 0 ||
         numberOf(record, {"take_profit_price", "takeProfitPrice"}) > 0 ||
         numberOf(record, {"stop_loss_price", "stopLossPrice"}) > 0 || linked || kind.contains(u"TAKE_PROFIT") ||
         kind.contains(u"STOP_LOSS") || kind == u"TP" || kind == u"SL";
}

QString number(double value) { return QString::number(value, 'g', 12); }

constexpr size_t kAppliedFillsCap = 20000;

}  // namespace

bool HtxService::isActiveHtxOrderStatus(const QString& status) {
  const QString upper = status.toUpper();
  return upper.contains(u"NEW") || upper.contains(u"PARTIALLY");
}

bool HtxService::shouldKeepInOpenOrdersFromWs(bool triggerTopic, const QString& status, const Value& record) {
  const QString upper = status.toUpper();
  if (upper == u"FILLED" || upper == u"CANCELED" || upper == u"FAILED" || upper == u"TRIGGERED") return false;
  if (isActiveHtxOrderStatus(upper)) return true;
  const qint64 code = htx::toInt(firstPresent(record, {"status", "order_status", "state"}));
  if (!triggerTopic) return !(code == 5 || code == 6 || code == 7 || code == 11);
  if (!textOf(record, {"tpsl_order_type"}).isEmpty()) {
    if (code == 1 || code == 2 || code == 3 || code == 11) return true;
    if ((code >= 4 && code <= 10) || code == 12) return false;
  }
  return !(code == 2 || code == 3 || code == 4);
}

double HtxService::contractsOfFill(const QString& symbol, double fill) const {
  if (!(fill > 0)) return 0;
  if (fill >= 1) return std::floor(fill);
  // Below one: a base amount, counted in contracts of the cached size. With
  // no size known it cannot be counted: 0, so nothing moves until the
  // exchange's position push.
  const double size = resolveCachedContractSize(symbol.toUpper());
  if (!(size > 0)) return 0;
  const double contracts = fill / size;
  return contracts >= 1 ? std::floor(contracts + 1e-9) : 1;
}

void HtxService::handleFuturesUserWsEvent(const QString& accountKey, UserStreamOrderPort& orders,
                                          const Value& message) {
  const Value& op = message.get(QStringLiteral("op"));
  if (!op.isNull() && valueText(op) != u"notify") return;
  const QString topic = valueText(message.get(QStringLiteral("topic"))).trimmed().toLower();
  if (topic.startsWith(u"positions_") || topic.startsWith(u"positions.")) return applyPositionPush(accountKey, orders, message);
  if (topic.startsWith(u"orders_") || topic.startsWith(u"orders.") || topic.startsWith(u"trigger_order_") ||
      topic.startsWith(u"trigger_order."))
    return applyOrderPush(accountKey, orders, message, topic.contains(u"trigger_order"));
  if (topic.contains(u"order")) orders.apply(ScheduleFuturesOpenOrdersRefresh{accountKey, true});
}

void HtxService::applyPositionPush(const QString& accountKey, UserStreamOrderPort& orders, const Value& message) {
  const ValueList records = htx::extractPositionWsList(message);
  if (records.empty()) return;
  const bool hasTpSlFields = recordsCarryTpSl(records);
  const ValueList before = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  std::vector<std::pair<QString, Value>> byKey;
  const auto find = [&byKey](const QString& key) {
    return std::find_if(byKey.begin(), byKey.end(), [&key](const auto& entry) { return entry.first == key; });
  };
  for (const Value& row : before) {
    const QString key = htx::resolvePositionKey(row);
    if (!key.isEmpty() && find(key) == byKey.end()) byKey.emplace_back(key, row);
  }
  for (const Value& record : records) {
    const QString code = textOf(record, {"contract_code", "symbol"}).toUpper();
    const double size = resolveCachedContractSize(code);
    Value row = htx::mapFuturesPosition(record, code.contains(u"USDT") || code.contains(u"USDC"),
                                        size > 0 ? std::optional<double>(size) : std::nullopt);
    htx::applyOpenTimeHintToPosition(positionOpenTimeHints_, accountKey, row);
    const QString key = htx::resolvePositionKey(row);
    if (key.isEmpty()) continue;
    const auto held = find(key);
    if (htx::toDouble(row.get(QStringLiteral("qty"))) != 0) {
      if (held != byKey.end()) {
        held->second = std::move(row);
      } else {
        byKey.emplace_back(key, std::move(row));
      }
    } else if (held != byKey.end()) {
      byKey.erase(held);
    }
  }
  ValueList merged;
  for (auto& [key, row] : byKey) merged.push_back(std::move(row));
  ValueList decorated = decorate(orders, merged, accountKey);
  for (Value& row : decorated) reprice(orders, accountKey, row);
  syncTpSlPollingByPositions(accountKey, decorated);
  const bool changed = htx::positionsSignature(before) != htx::positionsSignature(decorated);
  orders.apply(MarkPositionUpdated{accountKey});
  if (changed) {
    orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, decorated});
    orders.apply(SyncPositionsTpSl{accountKey, true});
  }
  if (hasTpSlFields) orders.apply(ScheduleFuturesOpenOrdersRefresh{accountKey, true});
}

void HtxService::applyOrderPush(const QString& accountKey, UserStreamOrderPort& orders, const Value& message,
                                bool triggerTopic) {
  const ValueList records = htx::extractOrderWsList(message);
  if (records.empty()) {
    orders.apply(ScheduleFuturesOpenOrdersRefresh{accountKey, true});
    return;
  }
  ValueList pushed;
  pushed.reserve(records.size());
  for (const Value& record : records) {
    const Value mapped = htx::mapFuturesOrder(record, {.algo = triggerTopic, .isTpSl = isTpSlRecord(record)});
    const ValueList one = decorate(orders, {mapped}, accountKey);
    const Value& row = one.front();
    pushed.push_back(row);
    const bool keep =
        shouldKeepInOpenOrdersFromWs(triggerTopic, valueText(row.get(QStringLiteral("status"))).toUpper(), record);
    if (keep) {
      orders.apply(UpsertOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
    } else {
      orders.apply(RemoveOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
      orders.apply(UpsertOrderRow{OrderRowList::futuresHistoryOrders, accountKey, row});
      // The order ended: its sent client id names nothing any more.
      forgetClientOrderIdAlias(valueText(record.get(QStringLiteral("client_order_id"))).trimmed());
    }
    applyOptimisticPositionFromOrderWs(accountKey, row, orders, record);
  }
  orders.apply(SyncPositionsTpSlForOrders{accountKey, pushed});
}

bool HtxService::applyOptimisticPositionFromOrderWs(const QString& accountKey, const Value& row,
                                                    UserStreamOrderPort& orders, const Value& record) {
  if (accountKey.isEmpty() || isTrue(row, "isTpSl") || (isTrue(row, "isPlan") && isTrue(row, "reduceOnly"))) return false;
  // Pushes carry the order's executed quantity so far: only its increase
  // since the last push of that order moves the position.
  const QString orderId = textOf(row, {"orderId", "clientOrderId"});
  if (orderId.isEmpty()) return false;
  const QString fillKey = accountKey + QLatin1Char('|') + orderId;
  const double executed = [&] {
    for (const double candidate : {numberOf(row, {"executedQty"}), numberOf(row, {"filledQty"}),
                                   numberOf(record, {"trade_volume"}), numberOf(record, {"filled_volume"}),
                                   numberOf(record, {"trade_amount"})}) {
      if (candidate != 0) return candidate;
    }
    return 0.0;
  }();
  const auto applied = appliedFills_.find(fillKey);
  const double before = applied == appliedFills_.end() ? 0.0 : applied->second;
  const double fill = executed - before;
  // Ended orders stay recorded too: HTX may tell an order's end twice. The
  // record is bounded; past the bound it starts afresh.
  if (executed > before) {
    if (applied == appliedFills_.end() && appliedFills_.size() >= kAppliedFillsCap) appliedFills_.clear();
    appliedFills_[fillKey] = executed;
  }
  if (!(fill > 1e-12)) return false;
  const QString offset = textOf(record, {"offset"}).toUpper();
  const bool closing = isTrue(row, "reduceOnly") || offset == u"CLOSE" || valueText(record.get(QStringLiteral("reduce_only"))) == u"1";
  if (offset == u"OPEN" && !closing) return upsertPositionFromOrderFill(accountKey, row, orders, record, fill);
  if (closing) return reducePositionFromOrderFill(accountKey, row, orders, fill);
  return false;
}

bool HtxService::upsertPositionFromOrderFill(const QString& accountKey, const Value& row, UserStreamOrderPort& orders,
                                             const Value& record, double fill) {
  const QString symbol = textOf(row, {"symbol"});
  const QString side = textOf(row, {"positionSide"}).toUpper();
  if (symbol.isEmpty() || side.isEmpty()) return false;
  ValueList rows = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  for (const Value& held : rows) {
    // A held position is the exchange's to change: its next push says how.
    if (textOf(held, {"symbol"}) == symbol && textOf(held, {"positionSide"}).toUpper() == side) return false;
  }
  const double qty = contractsOfFill(symbol, fill);
  if (!(qty > 0)) return false;
  double openAvg = numberOf(record, {"trade_avg_price", "tradePrice", "trade_price", "price"});
  if (firstPresent(record, {"trade_avg_price", "tradePrice", "trade_price", "price"}).isNull())
    openAvg = numberOf(row, {"price"});
  double current = numberOf(record, {"last_price", "mark_price"});
  if (!(current > 0)) current = orders.lastCandleClose(symbol).value_or(0);
  if (!(current > 0)) current = openAvg;
  Value position = Value::map();
  position.insert(QStringLiteral("symbol"), symbol);
  position.insert(QStringLiteral("side"), side == u"LONG" ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  position.insert(QStringLiteral("positionSide"), side);
  position.insert(QStringLiteral("qty"), qty);
  position.insert(QStringLiteral("qtyUnit"), QStringLiteral("contract"));
  position.insert(QStringLiteral("quantityInContract"), true);
  position.insert(QStringLiteral("htxQuantityInContract"), true);
  if (const double size = resolveCachedContractSize(symbol.toUpper()); size > 0) {
    position.insert(QStringLiteral("contractSize"), size);
    position.insert(QStringLiteral("htxContractSize"), size);
  }
  position.insert(QStringLiteral("openAvgPrice"), openAvg);
  position.insert(QStringLiteral("currentPrice"), current);
  position.insert(QStringLiteral("leverage"), numberOf(record, {"lever_rate", "leverRate"}));
  position.insert(QStringLiteral("marginType"), QStringLiteral("CROSS"));
  position.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(symbol)));
  position.insert(QStringLiteral("mode"), QStringLiteral("USDT-M"));
  position.insert(QStringLiteral("takeProfitPrice"), numberOf(row, {"takeProfitPrice"}));
  position.insert(QStringLiteral("stopLossPrice"), numberOf(row, {"stopLossPrice"}));
  position.insert(QStringLiteral("openTime"), htx::toInt(firstPresent(record, {"create_date", "created_at", "createTime", "ts"})));
  position.insert(QStringLiteral("time"), htx::toInt(firstPresent(record, {"update_time", "updated_at", "updateTime", "ts"})));
  rows.push_back(std::move(position));
  applyDecoratedHtxPositions(accountKey, orders, rows);
  debugPrint(QStringLiteral("[HTX][WS][position][optimistic-upsert] accountKey=") + accountKey + QStringLiteral(" symbol=") +
             symbol + QStringLiteral(" side=") + side + QStringLiteral(" qty=") + number(qty) +
             QStringLiteral(" rawQty=") + number(fill) + QStringLiteral(" openAvg=") + number(openAvg));
  return true;
}

bool HtxService::reducePositionFromOrderFill(const QString& accountKey, const Value& row, UserStreamOrderPort& orders,
                                             double fill) {
  const QString symbol = textOf(row, {"symbol"});
  const QString side = textOf(row, {"positionSide"}).toUpper();
  if (symbol.isEmpty() || side.isEmpty()) return false;
  ValueList rows = accountRows(orders.rowsOf(OrderRowList::futuresPositions), accountKey);
  const auto held = std::find_if(rows.begin(), rows.end(), [&](const Value& position) {
    return textOf(position, {"symbol"}) == symbol && textOf(position, {"positionSide"}).toUpper() == side;
  });
  if (held == rows.end()) return false;
  const double current = std::fabs(numberOf(*held, {"qty"}));
  const bool inContracts = isTrue(*held, "quantityInContract") || isTrue(*held, "htxQuantityInContract") ||
                           textOf(*held, {"qtyUnit"}).toLower() == u"contract";
  const double closeQty = inContracts ? contractsOfFill(symbol, fill) : fill;
  if (!(closeQty > 0)) return false;
  if (current - closeQty > 1e-8) {
    held->insert(QStringLiteral("qty"), current - closeQty);
    held->insert(QStringLiteral("time"), kw::clock().nowMs());
    applyDecoratedHtxPositions(accountKey, orders, rows);
    debugPrint(QStringLiteral("[HTX][WS][position][optimistic-reduce] accountKey=") + accountKey +
               QStringLiteral(" symbol=") + symbol + QStringLiteral(" side=") + side + QStringLiteral(" from=") +
               number(current) + QStringLiteral(" closeQty=") + number(closeQty) + QStringLiteral(" rawQty=") +
               number(fill) + QStringLiteral(" to=") + number(current - closeQty));
  } else {
    rows.erase(held);
    applyDecoratedHtxPositions(accountKey, orders, rows);
    debugPrint(QStringLiteral("[HTX][WS][position][optimistic-close] accountKey=") + accountKey +
               QStringLiteral(" symbol=") + symbol + QStringLiteral(" side=") + side + QStringLiteral(" qty=0"));
  }
  return true;
}

void HtxService::applyDecoratedHtxPositions(const QString& accountKey, UserStreamOrderPort& orders,
                                            const ValueList& rows) {
  ValueList decorated = decorate(orders, rows, accountKey);
  for (Value& row : decorated) reprice(orders, accountKey, row);
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, decorated});
  orders.apply(MarkPositionUpdated{accountKey});
  orders.apply(SyncPositionsTpSl{accountKey, true});
}

}  // namespace kw
