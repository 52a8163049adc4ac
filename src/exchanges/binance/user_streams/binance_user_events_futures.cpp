/*
 * Turns decoded Binance futures user-stream events into neutral rows and hands them to the order
 * service as commands through UserStreamOrderPort. Order and algo events share one path: check
 * "o", tell the entry TP/SL hold, map the payload to a row, then file that row under open orders
 * or history by its status. Account events instead load the account's current position rows into a
 * keyed working map, merge each pushed entry over its earlier row, and replace the account's whole
 * list at the end. The code keeps no state between events; whatever must survive a push is read
 * back from the port's rows. A snapshot refresh is scheduled when an order ends or when a position
 * row still lacks figures the push could not supply.
 */
#include "exchanges/binance/user_streams/binance_user_events_futures.h"

#include "common/models/order_rows.h"
#include "common/utils/general_utils.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/user_streams/binance_futures_order_reader.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "services/platform/entry_tpsl_hold.h"
#include "services/platform/user_stream_order_port.h"

#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

using binance::asDouble;
using binance::parseTimeToInt;
using binance::toBool;
using binance::valueText;

const QString kBinance = QStringLiteral("Binance");

// The first of the keys whose value is present and not null; null for none.
Value firstPresent(const Value& map, std::initializer_list<const char*> keys) {
  // Only null moves the search on. A key holding "0" or an empty text still wins over the later
  // keys, so the order of the list is the order of preference.
  for (const char* key : keys) {
    const Value v = map.value(QString::fromLatin1(key));
    if (!v.isNull()) return v;
  }
  return {};
}

// The key is chosen before the conversion, so a value that is present but unreadable does not fall
// through to the next key.
double number(const Value& map, std::initializer_list<const char*> keys) { return asDouble(firstPresent(map, keys)); }
QString textOf(const Value& map, std::initializer_list<const char*> keys) {
  return valueText(firstPresent(map, keys));
}

// "R", "cp", "reduceOnly" or "closePosition" true.
bool isProtectivePayload(const Value& payload) {
  // Both spellings are tried because mapOrder and mapAlgo pass their raw payloads here, and
  // mapAlgo accepts short and long key names.
  for (const char* key : {"R", "cp", "reduceOnly", "closePosition"}) {
    if (toBool(payload.value(QString::fromLatin1(key)))) return true;
  }
  return false;
}

// Take-profit and stop-loss of a protective order: the trigger, else the
// order price; zero for an order that protects nothing.
void writeTpSl(Value& row, const Value& payload, double trigger, double price) {
  // The type comes from the row, so a mapper must insert "type" before calling this. The
  // protective flags come from the payload, because the mappers write "reduceOnly" and
  // "closePosition" to the row only later.
  const binance::FuturesOrderTpSl tpSl = binance::futuresOrderTpSl(
      valueText(row.value(QStringLiteral("type"))).toUpper(), isProtectivePayload(payload), trigger, price);
  row.insert(QStringLiteral("takeProfitPrice"), tpSl.takeProfit);
  row.insert(QStringLiteral("stopLossPrice"), tpSl.stopLoss);
}


// A position's own number reading: the value's text as a decimal.
double entryNumber(const Value& map, const char* key) {
  // Text that does not read as a number becomes 0, so callers cannot tell a missing figure from a
  // zero one. That is why mapPosition tests its inputs with > 0 before using them.
  return binance::toDouble(Value(valueText(map.value(QString::fromLatin1(key))))).value_or(0.0);
}

// Without a previous row the answer is 0, which the > 0 tests in mapPosition treat as unknown,
// just like a stored zero.
double previousNumber(const std::optional<Value>& previous, const char* key) {
  return previous ? asDouble(previous->value(QString::fromLatin1(key))) : 0.0;
}

bool isOneWaySide(const QString& positionSide) {
  const QString token = positionSide.trimmed().toUpper();
  return token.isEmpty() || token == QLatin1String("BOTH") || token == QLatin1String("NET");
}

// "o" of an order or algo event: none when absent or null, a type error
// when it is no map.
std::optional<Value> orderPayload(const Value& event) {
  // Both order handlers call this first, so a malformed event throws before the hold is told and
  // before any row is written.
  const Value o = event.value(QStringLiteral("o"));
  if (o.isNull()) return std::nullopt;
  if (!o.isMap()) throw Error(QStringLiteral("Binance user event: \"o\" is not an object"));
  return o;
}

// Active: the open row; terminal: out of the open orders into history, and
// the positions fetched again. Position TP/SL values no order gives any
// more are cleared only when a protective order ended.
void writeFuturesOrderRow(UserStreamOrderPort& orders, const QString& accountKey, const Value& mapped) {
  // Decoration comes first so that the open list and the history receive the same finished row.
  const Value row = BinanceFuturesUserEvents::decorate(orders, mapped, accountKey);
  const bool active = binance::isActiveOrderStatus(row.value(QStringLiteral("status")));
  if (active) {
    orders.apply(UpsertOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
  } else {
    orders.apply(RemoveOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
    orders.apply(UpsertOrderRow{OrderRowList::futuresHistoryOrders, accountKey, row});
    // Any ended order schedules this, protective or not, which is why it stands before the early
    // return below.
    orders.apply(ScheduleFuturesSnapshotRefresh{accountKey});
  }
  // Only TP/SL-like orders feed the positions' TP/SL, so another order's
  // change leaves them as they are and the account-wide sync is skipped.
  if (!BinanceFuturesUserEvents::isProtectiveTpSlLike(row)) return;
  orders.apply(SyncPositionsTpSl{accountKey, active});
}

}  // namespace

Value BinanceFuturesUserEvents::decorate(const UserStreamOrderPort& orders, const Value& row,
                                         const QString& accountKey) {
  // The port decorates lists, so the single row is wrapped in one. If the port returns an empty
  // list, the row goes on undecorated instead of being lost.
  const ValueList rows = orders.decorateRows({row}, accountKey, kBinance);
  return rows.empty() ? row : rows.front();
}

qint64 BinanceFuturesUserEvents::firstTime(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    // A time that parses to 0 counts as missing, unlike in firstPresent where only null does. With
    // "T" at 0 and "E" at 1700000000000 the result is the "E" time.
    if (const qint64 t = parseTimeToInt(map.value(QString::fromLatin1(key)))) return t;
  }
  return 0;
}

// Fallback mapper: handleOrderTradeUpdate uses it only when readFuturesOrderRow gives no row. It
// reads the short stream keys alone, while mapAlgo also accepts long names.
Value BinanceFuturesUserEvents::mapOrder(const Value& o) {
  Value row = Value::map();
  const QString symbol = valueText(o.value(QStringLiteral("s")));
  const QString type = valueText(o.value(QStringLiteral("o"))).toUpper();
  const Value status = Value(valueText(o.value(QStringLiteral("X"))));
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("side"), valueText(o.value(QStringLiteral("S"))));
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), binance::resolveFuturesOrderTypeLabel(type));
  const double price = asDouble(o.value(QStringLiteral("p")));
  row.insert(QStringLiteral("price"), price);
  const double qty = asDouble(o.value(QStringLiteral("q")));
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("baseQty"), qty);
  const double executed = asDouble(o.value(QStringLiteral("z")));
  row.insert(QStringLiteral("executedQty"), executed);
  row.insert(QStringLiteral("filledQty"), executed);
  row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), binance::resolveOrderStatusLabel(status));
  row.insert(QStringLiteral("timeInForce"), valueText(o.value(QStringLiteral("f"))));
  const double stop = asDouble(o.value(QStringLiteral("sp")));
  row.insert(QStringLiteral("stopPrice"), stop);
  // Needs "type" already in the row. The stop price is passed as the trigger and the order price
  // as the value to fall back on.
  writeTpSl(row, o, stop, price);
  const qint64 time = firstTime(o, {"T", "E", "O"});
  row.insert(QStringLiteral("time"), time);
  // The push's own stamp: the lists keep a later one over it.
  row.insert(QStringLiteral("updateTime"), time);
  // The ids and flags from here on are stored as the payload's own values, not turned into text
  // first.
  row.insert(QStringLiteral("orderId"), o.value(QStringLiteral("i")));
  row.insert(QStringLiteral("clientOrderId"), o.value(QStringLiteral("c")));
  row.insert(QStringLiteral("reduceOnly"), o.value(QStringLiteral("R")));
  row.insert(QStringLiteral("closePosition"), o.value(QStringLiteral("cp")));
  row.insert(QStringLiteral("positionSide"), o.value(QStringLiteral("ps")));
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(symbol));
  // Leverage and margin type are not read from the payload; 0 and the empty text hold their places
  // in the row.
  row.insert(QStringLiteral("leverage"), 0);
  row.insert(QStringLiteral("marginType"), QString());
  return row;
}

// Builds the same row shape as mapOrder, plus the algo ids and the "isAlgo" mark. Most fields list
// a short stream key first and a long name after it, so the short one wins when both are present.
Value BinanceFuturesUserEvents::mapAlgo(const Value& o) {
  Value row = Value::map();
  const QString symbol = valueText(o.value(QStringLiteral("s")));
  const QString type = textOf(o, {"o", "type"}).toUpper();
  const Value status = Value(textOf(o, {"X", "status"}));
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("side"), valueText(o.value(QStringLiteral("S"))));
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), binance::resolveFuturesOrderTypeLabel(type));
  const double price = number(o, {"p", "price"});
  row.insert(QStringLiteral("price"), price);
  const double qty = number(o, {"q", "quantity"});
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("baseQty"), qty);
  const double executed = number(o, {"z", "executedQty"});
  row.insert(QStringLiteral("executedQty"), executed);
  row.insert(QStringLiteral("filledQty"), executed);
  row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), binance::resolveOrderStatusLabel(status));
  row.insert(QStringLiteral("timeInForce"), textOf(o, {"f", "timeInForce"}));
  // In an algo payload "tp" is read as the trigger price and feeds "stopPrice"; whether it is a
  // take-profit or a stop-loss is settled by writeTpSl from the order type. In a position entry
  // the same key is read as the take-profit price itself.
  const double stop = number(o, {"tp", "sp", "triggerPrice"});
  row.insert(QStringLiteral("stopPrice"), stop);
  writeTpSl(row, o, stop, price);
  // handleAlgoUpdate has already copied the event's "E" and "T" into this map, so the create and
  // update times count only when neither of those gives a time.
  const qint64 time = firstTime(o, {"T", "E", "createTime", "updateTime"});
  row.insert(QStringLiteral("time"), time);
  row.insert(QStringLiteral("updateTime"), time);
  const QString algoId = textOf(o, {"aid", "algoId", "i"});
  row.insert(QStringLiteral("algoId"), algoId);
  // The algo id doubles as the order id, so code that looks at "orderId" finds a value on algo
  // rows too. With "aid" as "42" and "i" as "7", both fields hold "42" and the "7" is not used for
  // either.
  row.insert(QStringLiteral("orderId"), !algoId.isEmpty() ? Value(algoId) : firstPresent(o, {"i", "algoId"}));
  // Same pattern as the algo id: the client algo id also fills "clientOrderId" unless its text is
  // empty.
  const QString clientAlgoId = textOf(o, {"caid", "clientAlgoId", "c", "clientOrderId"});
  row.insert(QStringLiteral("clientAlgoId"), clientAlgoId);
  row.insert(QStringLiteral("clientOrderId"),
             !clientAlgoId.isEmpty() ? Value(clientAlgoId) : firstPresent(o, {"c", "clientOrderId"}));
  row.insert(QStringLiteral("strategySubId"), firstPresent(o, {"strategySubId", "sid"}));
  row.insert(QStringLiteral("firstDrivenId"), firstPresent(o, {"firstDrivenId", "fid"}));
  row.insert(QStringLiteral("secondDrivenId"), firstPresent(o, {"secondDrivenId", "sdid"}));
  row.insert(QStringLiteral("reduceOnly"), firstPresent(o, {"R", "reduceOnly"}));
  row.insert(QStringLiteral("closePosition"), firstPresent(o, {"cp", "closePosition"}));
  row.insert(QStringLiteral("positionSide"), firstPresent(o, {"ps", "positionSide"}));
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(symbol));
  row.insert(QStringLiteral("leverage"), 0);
  row.insert(QStringLiteral("marginType"), QString());
  row.insert(QStringLiteral("isAlgo"), true);
  return row;
}

// Merges one pushed entry with the row the account already had under the same key. Figures the
// entry gives win, others are derived from them, and what remains is carried over from the
// previous row. Without a previous row those remainders are 0 or empty.
Value BinanceFuturesUserEvents::mapPosition(const Value& entry, const std::optional<Value>& previous) {
  const double amount = entryNumber(entry, "pa");
  const double entryPrice = entryNumber(entry, "ep");
  const double markPrice = entryNumber(entry, "mp");
  const double isolatedWallet = entryNumber(entry, "iw");
  const double unrealized = entryNumber(entry, "up");
  // The entry price stands in when no mark price is given, so the notional and the ratios built on
  // it can still be worked out.
  const double price = markPrice > 0 ? markPrice : entryPrice;
  const double notional = std::abs(amount) * price;

  double leverage = previousNumber(previous, "leverage");
  const double previousMargin = previousNumber(previous, "margin");
  const double previousInitialMargin = previousNumber(previous, "initialMargin");
  // Each step runs only if leverage is still unknown, so a leverage held by the previous row is
  // kept. Otherwise, an amount of -0.5 at 20000 gives a notional of 10000, and an isolated wallet
  // of 1000 then gives leverage 10.
  if (leverage <= 0 && isolatedWallet > 0 && notional > 0) leverage = notional / isolatedWallet;
  if (leverage <= 0 && previousMargin > 0 && notional > 0) leverage = notional / previousMargin;
  if (leverage <= 0 && previousInitialMargin > 0 && notional > 0) leverage = notional / previousInitialMargin;
  // Still none: unknown until the snapshot the incomplete row asks for tells it.

  double margin = 0;
  // An isolated wallet is taken as the margin directly. Otherwise a notional of 10000 at leverage
  // 20 gives 500. Where leverage was itself derived from a previous margin above, this division
  // returns that same margin. With no usable notional or leverage the old margin stays.
  if (isolatedWallet > 0) {
    margin = isolatedWallet;
  } else if (notional > 0 && leverage > 0) {
    margin = notional / leverage;
  } else {
    margin = previousMargin > 0 ? previousMargin : previousInitialMargin;
  }

  // A push without a margin type must not blank the known one, so the previous row's type is used,
  // and its label too when no type is left.
  QString marginType = binance::resolveMarginType(entry.value(QStringLiteral("mt")));
  if (marginType.isEmpty() && previous) marginType = valueText(previous->value(QStringLiteral("marginType")));
  const QString marginLabel = !marginType.isEmpty()    ? binance::marginTypeLabel(marginType)
                              : previous               ? valueText(previous->value(QStringLiteral("marginTypeLabel")))
                                                       : QString();

  const double maintenance = entryNumber(entry, "ma") > 0 ? entryNumber(entry, "ma") : previousNumber(previous, "maintMargin");
  // This ratio is a plain fraction: maintenance of 50 on a notional of 10000 gives 0.005. The pnl
  // ratio below is in percent.
  double marginRatio = notional != 0 ? maintenance / std::abs(notional) : previousNumber(previous, "marginRatio");
  // Written as a negated comparison so that NaN also falls back to the previous ratio, as zero and
  // negative results do.
  if (!(marginRatio > 0)) marginRatio = previousNumber(previous, "marginRatio");
  // Percent of margin: a profit of 25 on a margin of 500 gives 5. The zero check avoids the
  // division, and the next line replaces any result that is not finite.
  double pnlRatio = margin != 0 ? unrealized / std::abs(margin) * 100 : previousNumber(previous, "pnlRatio");
  if (!std::isfinite(pnlRatio)) pnlRatio = previousNumber(previous, "pnlRatio");

  qint64 openSource = 0;
  if (previous) {
    // The opening time belongs to the earlier row; its plain "time" serves when no opening time
    // was stored.
    openSource = parseTimeToInt(previous->value(QStringLiteral("openTime")));
    if (openSource == 0) openSource = parseTimeToInt(previous->value(QStringLiteral("time")));
  }
  const qint64 updateTime = firstTime(entry, {"T", "E", "updateTime", "uTime"});

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), entry.value(QStringLiteral("s")));
  // The sign of the amount survives only in "side", since "qty" is stored without it. A zero
  // amount would read as "BUY".
  row.insert(QStringLiteral("side"), amount >= 0 ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  const QString positionSide = valueText(entry.value(QStringLiteral("ps"))).trimmed();
  row.insert(QStringLiteral("positionSide"), !positionSide.isEmpty() ? Value(positionSide)
                                             : previous           ? previous->value(QStringLiteral("positionSide"))
                                                                  : Value());
  row.insert(QStringLiteral("qty"), std::abs(amount));
  row.insert(QStringLiteral("openAvgPrice"), entryPrice);
  // The entry's price keys do not feed this field. A new position therefore starts with 0 here,
  // which handleAccountUpdate counts as incomplete unless applying the candle close fills it.
  row.insert(QStringLiteral("closePrice"), previousNumber(previous, "closePrice"));
  row.insert(QStringLiteral("marginRatio"), marginRatio);
  row.insert(QStringLiteral("margin"), margin);
  row.insert(QStringLiteral("maintMargin"), maintenance);
  row.insert(QStringLiteral("notional"), notional);
  row.insert(QStringLiteral("leverage"), leverage);
  row.insert(QStringLiteral("pnlRatio"), pnlRatio);
  row.insert(QStringLiteral("marginType"), marginType);
  row.insert(QStringLiteral("marginTypeLabel"), marginLabel);
  // Unlike the notional, this does not fall back to the entry price; the last known current price
  // is kept instead.
  row.insert(QStringLiteral("currentPrice"), markPrice > 0 ? markPrice : previousNumber(previous, "currentPrice"));
  row.insert(QStringLiteral("unrealizedPnl"), unrealized);
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(entry.value(QStringLiteral("s"))));
  // A leg the entry does not name keeps the previous row's price.
  const auto leg = [&](std::initializer_list<const char*> keys, const char* rowKey) -> Value {
    // The first key that reads as a number wins, zero included, so an explicit 0 replaces the
    // previous price while an absent or unreadable value keeps it.
    for (const char* key : keys) {
      if (const std::optional<double> v = binance::toDouble(entry.value(QString::fromLatin1(key)))) return *v;
    }
    return previous ? previous->value(QString::fromLatin1(rowKey)) : Value();
  };
  row.insert(QStringLiteral("takeProfitPrice"), leg({"tp", "takeProfit", "takeProfitPrice"}, "takeProfitPrice"));
  row.insert(QStringLiteral("stopLossPrice"), leg({"sl", "stopLoss", "stopLossPrice"}, "stopLossPrice"));
  // A position with no known opening time is taken as opened at this update. With a stored 400 and
  // an update at 1000, "openTime" stays 400 and "time" becomes 1000; with nothing stored both are
  // 1000.
  row.insert(QStringLiteral("openTime"), openSource < 1 && updateTime > 0 ? updateTime : openSource);
  row.insert(QStringLiteral("time"), updateTime < 1 ? openSource : updateTime);
  return row;
}

bool BinanceFuturesUserEvents::isProtectiveTpSlLike(const Value& row) {
  // Works on the mapped row, so it needs the neutral field names and not the stream's short keys.
  // The flags, a positive TP/SL price or the type are each enough on their own.
  if (toBool(row.value(QStringLiteral("reduceOnly"))) || toBool(row.value(QStringLiteral("closePosition")))) return true;
  if (asDouble(row.value(QStringLiteral("takeProfitPrice"))) > 0 || asDouble(row.value(QStringLiteral("stopLossPrice"))) > 0) {
    return true;
  }
  const QString type = valueText(row.value(QStringLiteral("type"))).trimmed().toUpper();
  // "STOP" must begin the type: STOP_MARKET matches, while a TRAILING_STOP_MARKET row qualifies
  // only through its flags or prices above.
  return type.contains(QLatin1String("TAKE_PROFIT")) || type.startsWith(QLatin1String("STOP"));
}

QString BinanceFuturesUserEvents::resolvePositionKey(const QString& positionSide, const QString& side,
                                                     const QString& symbol) {
  QString token = positionSide.trimmed().toUpper();
  // A one-way position is told apart by its side: "BOTH" with "SELL" and "btcusdt" gives
  // "BTCUSDT|SELL". A hedge "LONG" gives "BTCUSDT|BUY", the same key as a one-way buy, so callers
  // that care about the mode must look at the row's "positionSide" as well.
  if (isOneWaySide(token)) token = side.trimmed().toUpper();
  if (token == QLatin1String("LONG")) token = QStringLiteral("BUY");
  if (token == QLatin1String("SHORT")) token = QStringLiteral("SELL");
  return symbol.toUpper() + QLatin1Char('|') + token;
}

void BinanceFuturesUserEvents::handleOrderTradeUpdate(UserStreamOrderPort& orders, const QString& accountKey,
                                                      const Value& event) {
  const std::optional<Value> o = orderPayload(event);
  if (!o) return;
  debugPrint(QStringLiteral("[WS][ORDER_TRADE_UPDATE] ") + json::writeText(event));
  // A fill of an entry order arms its pending TP/SL legs.
  if (EntryTpSlHold* hold = orders.entryTpSlHold(kBinance)) hold->onEntryOrderUpdate(accountKey, *o);
  // The shared order reader is tried first; mapOrder covers payloads it gives no row for.
  std::optional<Value> row = binance::readFuturesOrderRow(*o);
  writeFuturesOrderRow(orders, accountKey, row ? *row : mapOrder(*o));
}

void BinanceFuturesUserEvents::handleAlgoUpdate(UserStreamOrderPort& orders, const QString& accountKey,
                                                const Value& event) {
  const std::optional<Value> o = orderPayload(event);
  if (!o) return;
  debugPrint(QStringLiteral("[WS][ALGO_UPDATE] ") + json::writeText(event));
  // The hold sees the payload as it arrived, without the event times added below. It is optional,
  // and a null one is skipped.
  if (EntryTpSlHold* hold = orders.entryTpSlHold(kBinance)) hold->onEntryAlgoUpdate(accountKey, *o);
  // Copied so that adding the times does not change the map inside the caller's event.
  Value copy = o->shallowCopy();
  // The event's times replace any the payload has under the same keys; a null one leaves the
  // payload's value in place.
  for (const char* key : {"E", "T"}) {
    const Value v = event.value(QString::fromLatin1(key));
    if (!v.isNull()) copy.insert(QString::fromLatin1(key), v);
  }
  writeFuturesOrderRow(orders, accountKey, mapAlgo(copy));
}

void BinanceFuturesUserEvents::handleAccountUpdate(UserStreamOrderPort& orders, const QString& accountKey,
                                                   const Value& event) {
  const Value a = event.value(QStringLiteral("a"));
  if (a.isNull()) return;
  if (!a.isMap()) throw Error(QStringLiteral("Binance user event: \"a\" is not an object"));
  const Value entries = a.value(QStringLiteral("P"));
  if (entries.isNull()) return;
  if (!entries.isList()) throw Error(QStringLiteral("Binance user event: \"a\".\"P\" is not a list"));

  // Starts from the rows already held because the list is replaced as a whole at the end: a
  // position this push does not name has to be in here to survive.
  ValueMap working;
  for (const Value& row : orders.rowsOf(OrderRowList::futuresPositions)) {
    // Rows of other accounts stay out, since the final replacement is made for this account alone.
    if (!row.isMap() || valueText(row.value(QStringLiteral("accountKey"))) != accountKey) continue;
    working.insert_or_assign(resolvePositionKey(valueText(row.value(QStringLiteral("positionSide"))),
                                                valueText(row.value(QStringLiteral("side"))),
                                                valueText(row.value(QStringLiteral("symbol")))),
                             row.shallowCopy());
  }
  // Returns an optional of its own rather than an iterator, so the result stays usable after the
  // entry is erased or replaced in the map.
  const auto rowAt = [&](const QString& key) -> std::optional<Value> {
    const auto it = working.find(key);
    return it == working.end() ? std::nullopt : std::optional<Value>(it->second);
  };
  // A zero push may not take a row this terminal just inserted for an
  // opening order.
  const auto removeUnlessOptimistic = [&](const QString& key) {
    const std::optional<Value> row = rowAt(key);
    if (!row) return;
    if (orders.keepsRecentOptimisticPositionOnZero(accountKey, row)) {
      debugPrint(QStringLiteral("[Binance][WS][position][keep-optimistic-on-zero] accountKey=") + accountKey +
                 QStringLiteral(" symbol=") + valueText(row->value(QStringLiteral("symbol"))) +
                 QStringLiteral(" positionSide=") + valueText(row->value(QStringLiteral("positionSide"))));
      return;
    }
    working.erase(key);
  };
  const auto isOneWayRow = [&](const QString& key) {
    const std::optional<Value> row = rowAt(key);
    return row && isOneWaySide(valueText(row->value(QStringLiteral("positionSide"))));
  };

  for (const Value& entry : entries.asList()) {
    if (!entry.isMap()) continue;
    const double amount = entryNumber(entry, "pa");
    const QString symbol = valueText(entry.value(QStringLiteral("s")));
    const QString positionSide = valueText(entry.value(QStringLiteral("ps")));
    // Zero counts as "BUY" here, so a flat one-way push looks under the "BUY" key first and
    // reaches a short through the opposite key.
    const QString side = amount >= 0 ? QStringLiteral("BUY") : QStringLiteral("SELL");
    const QString key = resolvePositionKey(positionSide, side, symbol);
    const bool oneWay = isOneWaySide(positionSide);
    // One-way rows of a symbol key by their side, so a flat push or a sign
    // flip must reach the row of the other side too.
    const QString oppositeKey =
        resolvePositionKey(QString(), side == QLatin1String("BUY") ? QStringLiteral("SELL") : QStringLiteral("BUY"), symbol);
    if (amount != 0) {
      // On a one-way flip from 2 to -1 the key is the symbol with "SELL", and the old "BUY" row is
      // dropped at once, without the optimistic check. The one-way test on the row keeps a hedge
      // leg that shares the key format from being erased.
      if (oneWay && isOneWayRow(oppositeKey)) working.erase(oppositeKey);
      // Read before the new row takes its place, because both mapPosition and the hold need the
      // earlier state. After a flip there is usually none under the new key, so the old side's
      // margin and leverage are not carried across.
      const std::optional<Value> previous = rowAt(key);
      const Value next = mapPosition(entry, previous);
      working.insert_or_assign(key, next);
      // The hold is told while the port still has the old list; the new rows are applied only
      // after all entries are merged.
      if (EntryTpSlHold* hold = orders.entryTpSlHold(kBinance)) {
        hold->onPositionDelta(accountKey, next, previous);
      }
    } else {
      // A hedge push clears just its own leg; only a one-way push goes on to the other side.
      removeUnlessOptimistic(key);
      if (oneWay && isOneWayRow(oppositeKey)) removeUnlessOptimistic(oppositeKey);
    }
  }

  ValueList rows;
  bool incomplete = false;
  // Runs over all the account's rows, not just the pushed ones, so untouched positions are
  // repriced as well.
  for (const auto& entry : working) {
    Value row = entry.second;
    const QString symbol = valueText(row.value(QStringLiteral("symbol")));
    if (!symbol.isEmpty()) {
      orders.subscribePositionCandles(kBinance, symbol);
      // Repricing comes before the equity margin ratio is set, so that step works on the row with
      // the latest close. Without a positive close the row keeps the prices it has.
      if (const std::optional<double> close = orders.lastCandleClose(symbol); close && *close > 0) {
        OrderRows::applyPriceToPosition(row, *close);
      }
      orders.setEquityMarginRatio(row, accountKey);
    }
    // Checked after the candle price had its chance to fill the gaps. The negated comparison also
    // catches NaN, and one lacking value in one row is enough to ask for a refresh.
    for (const char* needed : {"closePrice", "leverage", "margin"}) {
      if (!(asDouble(row.value(QString::fromLatin1(needed))) > 0)) incomplete = true;
    }
    rows.push_back(row);
  }
  // Applied even when no rows are left, which is how an account's last closed position disappears
  // from the list.
  orders.apply(
      ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, orders.decorateRows(rows, accountKey, kBinance)});
  // Scheduled once per event however many rows lack figures, and after the replacement, so the
  // rows known so far are already in place.
  if (incomplete) orders.apply(ScheduleFuturesSnapshotRefresh{accountKey});
}

}  // namespace kw
