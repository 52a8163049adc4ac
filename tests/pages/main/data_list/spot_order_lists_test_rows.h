// Spot rows for the spot tables' tests: a Binance account's open orders (a
// merged TP/SL group among plain orders), order history, trades and assets.
// The open orders are written as the table's display rows are, so that the
// cells show exact texts.
#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace kw::test::spot_rows {

// 2023-11-15 06:13:31 in the tests' zone.
inline constexpr qint64 kTime = 1'700'000'011'000;

using Fields = std::initializer_list<std::pair<const char*, Value>>;

// Takes the row by value and hands back the changed one, so mergedOrder can derive two legs from
// the same const entry. The builders below count on insert replacing a field that is already
// there. Fields is an initializer_list, which does not own its elements: pass it straight down a
// call, never store it.
inline Value with(Value row, Fields fields) {
  for (const auto& [name, value] : fields) row.insert(QString::fromLatin1(name), value);
  return row;
}

// The platform and account name are fixed whatever the key, so rows built for two accounts differ
// only in accountKey unless the fields say otherwise. The fields go in last and can override all
// three.
inline Value base(const QString& accountKey, Fields fields) {
  return with(Value::object({{"accountKey", Value(accountKey)},
                             {"platform", Value("Binance")},
                             {"account", Value("Main")}}),
              fields);
}

// A plain limit order, nothing attached.
inline Value limitOrder(const QString& key, const QString& id, Fields more = {}) {
  // The numbers agree with each other: 0.2 at 3600 gives the order value of 720, and 0.05 of 0.2
  // is a quarter filled. Zero prices, an empty groupKey and an empty list stand for nothing
  // attached.
  Value row = base(key, {{"symbol", Value("ETHUSDT")},
                         {"rawSymbol", Value("ETHUSDT")},
                         {"baseAsset", Value("ETH")},
                         {"quoteAsset", Value("USDT")},
                         {"orderId", Value(id)},
                         {"clientOrderId", Value("web_" + id)},
                         {"type", Value("LIMIT")},
                         {"typeLabel", Value("Limit order")},
                         {"side", Value("SELL")},
                         {"price", Value(3600)},
                         {"qty", Value(0.2)},
                         {"executedQty", Value(0.05)},
                         {"orderValue", Value(720)},
                         {"triggerPrice", Value(0)},
                         {"stopPrice", Value(0)},
                         {"takeProfitPrice", Value(0)},
                         {"stopLossPrice", Value(0)},
                         {"status", Value("NEW")},
                         {"time", Value(kTime - 200'000)},
                         {"groupKey", Value("")},
                         {"isGrouped", Value(false)},
                         {"groupedOrderCount", Value(0)},
                         {"groupedOrders", Value::list()}});
  // Overrides are applied last and nothing is recomputed, so a caller that changes price or qty
  // has to pass a matching orderValue too.
  return with(row, more);
}

// A market buy whose price shows "Market price".
inline Value marketOrder(const QString& key, const QString& id) {
  // Fields not listed keep the limit order's values, among them quoteAsset, status and an
  // executedQty of 0.05. Its time is 100 seconds after limitOrder's, which fixes their order when
  // sorted by time.
  return limitOrder(key, id,
                    {{"symbol", Value("SOLUSDT")},
                     {"rawSymbol", Value("SOLUSDT")},
                     {"baseAsset", Value("SOL")},
                     {"type", Value("MARKET")},
                     {"typeLabel", Value("Market order")},
                     {"side", Value("BUY")},
                     {"price", Value(0)},
                     {"qty", Value(2)},
                     {"orderValue", Value(0)},
                     {"time", Value(kTime - 100'000)}});
}

// The terminal's own TP/SL group on BTC, its legs merged into the entry.
inline Value mergedOrder(const QString& key, Fields more = {}) {
  // Shared by the three legs as the stem of their clientOrderId and by the merged row as its
  // groupKey, so the two must stay in step.
  const QString group = QStringLiteral("jv_spot_tpsl_1700000000000");
  const Value entry = base(key, {{"symbol", Value("BTCUSDT")},
                                 {"orderId", Value("5001")},
                                 {"clientOrderId", Value(group + "_main")},
                                 {"type", Value("LIMIT")},
                                 {"side", Value("BUY")},
                                 {"price", Value(59000)},
                                 {"qty", Value(0.01)}});
  // Account, symbol and qty carry over from the entry; the side flips to SELL because this leg
  // closes the buy.
  const Value tp = with(entry, {{"orderId", Value("5002")},
                                {"clientOrderId", Value(group + "_tp")},
                                {"type", Value("TAKE_PROFIT_LIMIT")},
                                {"side", Value("SELL")},
                                {"price", Value(68000)}});
  const Value sl = with(entry, {{"orderId", Value("5003")},
                                {"clientOrderId", Value(group + "_sl")},
                                {"type", Value("STOP_LOSS_LIMIT")},
                                {"side", Value("SELL")},
                                {"price", Value(55000)}});
  // The merged row keeps the entry's id, price and qty, while the legs' prices move into
  // takeProfitPrice and stopLossPrice. The order value is 59000 * 0.01 = 590, and
  // groupedOrderCount has to match the length of groupedOrders.
  Value row = limitOrder(key, "5001",
                         {{"symbol", Value("BTCUSDT")},
                          {"rawSymbol", Value("BTCUSDT")},
                          {"baseAsset", Value("BTC")},
                          {"clientOrderId", Value(group + "_main")},
                          {"side", Value("BUY")},
                          {"price", Value(59000)},
                          {"qty", Value(0.01)},
                          {"executedQty", Value(0)},
                          {"orderValue", Value(590)},
                          {"takeProfitPrice", Value(68000)},
                          {"stopLossPrice", Value(55000)},
                          {"time", Value(kTime - 300'000)},
                          {"groupKey", Value(group)},
                          {"isGrouped", Value(true)},
                          {"groupedOrderCount", Value(3)},
                          {"groupedOrders", Value(ValueList{entry, tp, sl})}});
  // Overrides reach the merged row only; the legs inside groupedOrders keep their own values.
  return with(row, more);
}

inline Value historyOrder(const QString& key, const QString& id, Fields more = {}) {
  // Filled means executedQty equals the default qty of 0.2. The caller's fields go on afterwards,
  // so a test can still choose another status or amount.
  return with(limitOrder(key, id, {{"status", Value("FILLED")}, {"executedQty", Value(0.2)}}), more);
}

// One id yields both keys: "7" gives orderId "7" and tradeId "t7". Two trades of one order
// therefore need a tradeId override.
inline Value trade(const QString& key, const QString& id, Fields more = {}) {
  // Matches limitOrder's filled part: 0.05 at 3600 is 180, the fee of 0.18 is 0.1% of that, and
  // the time is 50 seconds after the order's.
  return with(base(key, {{"symbol", Value("ETHUSDT")},
                         {"orderId", Value(id)},
                         {"tradeId", Value("t" + id)},
                         {"side", Value("SELL")},
                         {"price", Value(3600)},
                         {"qty", Value(0.05)},
                         {"quoteQty", Value(180)},
                         {"fee", Value(0.18)},
                         {"feeAsset", Value("USDT")},
                         {"time", Value(kTime - 150'000)}}),
              more);
}

inline Value asset(const QString& key, const char* name, double amount) {
  return base(key, {{"asset", Value(name)}, {"amount", Value(amount)}});
}

}  // namespace kw::test::spot_rows
