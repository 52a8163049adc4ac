/*
 * Turns the separate open-order rows of a spot order list into one row per list. The collapse step
 * buckets rows by group key, hands each bucket of two or more to the row builder, and sorts the
 * outcome by time. The builder copies the main leg and writes the list's take-profit and stop-loss
 * prices onto that copy. Each price is looked for first by leg type and, failing that, by the side
 * of the main price on which a plain limit leg lies. No state is kept between calls.
 */
#include "exchanges/binance/spot/binance_spot_order_list_legs.h"

#include "exchanges/binance/binance_value_readers.h"

#include <algorithm>
#include <vector>

namespace kw::binance {

namespace {

QString trimmedText(const Value& value) { return valueText(value).trimmed(); }

QString legType(const Value& leg) { return trimmedText(leg.value(QStringLiteral("type"))).toUpper(); }

// An empty type counts as not conditional, so a row without a type can still be picked as the main
// leg.
bool isConditional(const QString& type) {
  return type.contains(QLatin1String("STOP")) || type.contains(QLatin1String("TAKE_PROFIT"));
}

// Must stay false for TAKE_PROFIT and TAKE_PROFIT_LIMIT, or the stop-loss lookup would return the
// take-profit leg's trigger.
bool isStopType(const QString& type) {
  return type.startsWith(QLatin1String("STOP")) || type.contains(QLatin1String("STOP_LOSS"));
}

// Exact match on purpose of the price fallback: STOP_LOSS_LIMIT and TAKE_PROFIT_LIMIT also end in
// LIMIT but must not pass.
bool isPlainLimit(const QString& type) { return type == u"LIMIT_MAKER" || type == u"LIMIT"; }

// The first of the fields that reads above 0, else 0.
double firstPositive(const Value& leg, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double value = asDouble(leg.value(QLatin1String(key)));
    if (value > 0) return value;
  }
  return 0.0;
}

struct MainLeg {
  qsizetype index = 0;
  QString side;
  double price = 0.0;
};

// Legs must not be empty: the resolver answers 0 for an empty list and that element is read here.
// Both price lookups return early on an empty list before calling this.
MainLeg mainLegOf(const ValueList& legs) {
  const qsizetype index = resolveSpotOrderListMainOrder(legs);
  const Value& main = legs[size_t(index)];
  return {index, trimmedText(main.value(QStringLiteral("side"))).toUpper(),
          asDouble(main.value(QStringLiteral("price")))};
}

// A "time" that parses to 0 counts as missing, and "updateTime" takes its place.
qint64 rowTime(const Value& row) {
  const qint64 time = parseTimeToInt(row.value(QStringLiteral("time")));
  return time != 0 ? time : parseTimeToInt(row.value(QStringLiteral("updateTime")));
}

}  // namespace

QString spotOrderListGroupKey(const QString& orderListId, const QString& listClientOrderId) {
  const QString listId = orderListId.trimmed();
  if (!listId.isEmpty() && listId != u"-1" && listId != u"0") return kSpotOrderListGroupPrefix + listId;
  const QString clientId = listClientOrderId.trimmed();
  return clientId.isEmpty() ? QString() : kSpotOrderListGroupPrefix + clientId;
}

QString resolveSpotOrderListGroupKey(const Value& row) {
  const QString key = spotOrderListGroupKey(valueText(row.value(QStringLiteral("orderListId"))),
                                            valueText(row.value(QStringLiteral("listClientOrderId"))));
  if (!key.isEmpty()) return key;
  const QString own = trimmedText(row.value(QStringLiteral("groupKey")));
  // The optimistic row of a single order carries its bare client id as "groupKey". Without the
  // prefix test such a row would be taken for a list member.
  return own.startsWith(kSpotOrderListGroupPrefix) ? own : QString();
}

qsizetype resolveSpotOrderListMainOrder(const ValueList& legs) {
  const auto find = [&](auto&& test) -> qsizetype {
    for (size_t i = 0; i < legs.size(); ++i)
      if (test(legs[i])) return qsizetype(i);
    return -1;
  };
  // Matches the "_main" ending that planSpotOrderList gives the working order, in either letter
  // case.
  qsizetype found = find([](const Value& leg) {
    return trimmedText(leg.value(QStringLiteral("clientOrderId"))).toLower().endsWith(QLatin1String("main"));
  });
  // Pending legs have a workingTime of -1 until they reach the book, so the first plain leg at 0
  // or above is preferred.
  if (found < 0) {
    found = find([](const Value& leg) {
      return parseTimeToInt(leg.value(QStringLiteral("workingTime"))) >= 0 && !isConditional(legType(leg));
    });
  }
  if (found < 0) found = find([](const Value& leg) { return !isConditional(legType(leg)); });
  return found < 0 ? 0 : found;
}

double resolveSpotOrderListTakeProfitPrice(const ValueList& legs) {
  if (legs.empty()) return 0.0;
  for (const Value& leg : legs) {
    if (!legType(leg).contains(QLatin1String("TAKE_PROFIT"))) continue;
    if (const double value = firstPositive(leg, {"stopPrice", "price"}); value > 0) return value;
  }
  // No typed leg gave a price, so a plain limit leg is judged by its place. With a BUY main at
  // 100, a limit leg at 110 is the take-profit; with a SELL main at 100, one at 90 is.
  const MainLeg main = mainLegOf(legs);
  for (size_t i = 0; i < legs.size(); ++i) {
    const QString type = legType(legs[i]);
    if (qsizetype(i) == main.index || isStopType(type) || !isPlainLimit(type)) continue;
    const double price = asDouble(legs[i].value(QStringLiteral("price")));
    if (price <= 0 || main.price <= 0 || main.side.isEmpty()) continue;
    if (main.side == u"BUY" ? price > main.price : price < main.price) return price;
  }
  return 0.0;
}

double resolveSpotOrderListStopLossPrice(const ValueList& legs) {
  if (legs.empty()) return 0.0;
  for (const Value& leg : legs) {
    if (!isStopType(legType(leg))) continue;
    // The trigger comes before the limit price: a STOP_LOSS_LIMIT leg with stopPrice 95 and price
    // 94 reads as 95.
    if (const double value = firstPositive(leg, {"stopPrice", "price"}); value > 0) return value;
  }
  const MainLeg main = mainLegOf(legs);
  for (size_t i = 0; i < legs.size(); ++i) {
    const QString type = legType(legs[i]);
    if (qsizetype(i) == main.index || type.contains(QLatin1String("TAKE_PROFIT")) || !isPlainLimit(type)) continue;
    const double price = firstPositive(legs[i], {"stopPrice", "price"});
    if (price <= 0 || main.price <= 0 || main.side.isEmpty()) continue;
    // The mirror of the take-profit test: below a BUY main or above a SELL main. A price equal to
    // the main one matches neither.
    if (main.side == u"BUY" ? price < main.price : price > main.price) return price;
  }
  return 0.0;
}

Value buildSpotOrderListRow(const ValueList& legs, const QString& groupKey) {
  Value row = legs[size_t(resolveSpotOrderListMainOrder(legs))].shallowCopy();
  // A price of 0 means none was found and is not written, so whatever the main leg already held
  // under these keys stays.
  if (const double takeProfit = resolveSpotOrderListTakeProfitPrice(legs); takeProfit > 0) {
    row.insert(QStringLiteral("takeProfitPrice"), takeProfit);
    row.insert(QStringLiteral("tp"), takeProfit);
  }
  if (const double stopLoss = resolveSpotOrderListStopLossPrice(legs); stopLoss > 0) {
    row.insert(QStringLiteral("stopLossPrice"), stopLoss);
    row.insert(QStringLiteral("sl"), stopLoss);
  }
  if (!groupKey.isEmpty()) row.insert(QStringLiteral("groupKey"), groupKey);
  row.insert(QStringLiteral("isGrouped"), true);
  row.insert(QStringLiteral("groupedOrderCount"), qint64(legs.size()));
  row.insert(QStringLiteral("groupedOrders"), Value(legs));
  row.insert(QStringLiteral("binanceSpotOrderList"), true);
  return row;
}

ValueList collapseSpotGroupedOpenOrders(const ValueList& rows) {
  if (rows.empty()) return rows;
  ValueList ungrouped;
  std::vector<std::pair<QString, ValueList>> groups;
  for (const Value& row : rows) {
    const QString key = resolveSpotOrderListGroupKey(row);
    if (key.isEmpty()) {
      ungrouped.push_back(row);
      continue;
    }
    // A vector searched in order, not a map, keeps the groups in the order their first row
    // appeared.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (group == groups.end()) group = groups.insert(groups.end(), {key, {}});
    group->second.push_back(row);
  }
  // Without a single group key the input goes back as it came, unsorted.
  if (groups.empty()) return rows;
  ValueList out;
  out.reserve(ungrouped.size() + groups.size());
  for (const Value& row : ungrouped) out.push_back(row.isMap() ? row.shallowCopy() : row);
  for (const auto& [key, members] : groups) {
    // A lone member stays an ordinary row, without the grouped marks.
    if (members.size() == 1) {
      out.push_back(members.front().shallowCopy());
      continue;
    }
    ValueList legs;
    legs.reserve(members.size());
    for (const Value& member : members) legs.push_back(member.shallowCopy());
    out.push_back(buildSpotOrderListRow(legs, key));
  }
  // Rows of equal time keep their order: ungrouped rows first, then groups.
  std::stable_sort(out.begin(), out.end(), [](const Value& a, const Value& b) { return rowTime(a) > rowTime(b); });
  return out;
}

}  // namespace kw::binance
