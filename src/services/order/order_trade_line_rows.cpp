/*
 * Reads take-profit and stop-loss prices from order rows, writes new ones into them, and tells
 * Binance protective and trigger orders apart. Reading tries the row's own fields first and then
 * its attachAlgoOrds entries, while writing touches only the map it is given, so attached entries
 * have their own writers. The take-profit writers deal with a cleared price before calling
 * writeTakeProfitLeg, whereas writeStopLossLeg does the clearing itself. For Binance trigger rows
 * it also builds identity tokens, in which a slot made from the order's terms stands beside the
 * real ids. Nothing is remembered between calls.
 */
#include "services/order/order_trade_line_rows.h"

#include "common/utils/general_utils.h"
#include "foundation/number_format.h"
#include "services/order/order_rows.h"

#include <initializer_list>

namespace kw {

namespace {

// Strict on purpose of type: a text "true" or a number 1 does not count.
bool isTrue(const Value& value) { return value.isBool() && value.toBool(); }

QString trimmed(const Value& value) { return OrderRows::text(value).trimmed(); }

// Zero, negative and unusable values fall through to the next key, so tpOrdPx "-1" with
// tpTriggerPx 50 gives 50. A result of 0 means no price was found.
double firstPositive(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double price = OrderTradeLineRows::number(row.value(QString::fromLatin1(key)));
    if (price > 0) return price;
  }
  return 0;
}

// Attached entries are searched only when the row itself has no positive price, and the first
// entry that has one wins.
double inlinePrice(const Value& row, std::initializer_list<const char*> own, std::initializer_list<const char*> attached) {
  if (const double price = firstPositive(row, own); price > 0) return price;
  const Value orders = row.value(QStringLiteral("attachAlgoOrds"));
  if (!orders.isList()) return 0;
  for (const Value& order : orders.asList()) {
    if (!order.isMap()) continue;
    if (const double price = firstPositive(order, attached); price > 0) return price;
  }
  return 0;
}

bool isClosing(const Value& row) {
  return isTrue(row.value(QStringLiteral("reduceOnly"))) || isTrue(row.value(QStringLiteral("closePosition")));
}

// Lowercased so that the suffix tests for "_tp" and "_sl" also match ids written in capitals.
QString clientIdLower(const Value& row) {
  QString id = trimmed(row.value(QStringLiteral("clientAlgoId")));
  if (id.isEmpty()) id = trimmed(row.value(QStringLiteral("clientOrderId")));
  return id.toLower();
}

QString typeOf(const Value& row) {
  const QString type = OrderRows::upperText(row.value(QStringLiteral("type")));
  return type.isEmpty() ? OrderRows::upperText(row.value(QStringLiteral("orderType"))) : type;
}

}  // namespace

double OrderTradeLineRows::number(const Value& value) { return OrderRows::toDouble(value); }

// A stated kind decides at once. Without one, an order price with no trigger means limit: tpOrdPx
// 105 alone is true, while tpOrdPx 105 with tpTriggerPx 104 is false.
bool OrderTradeLineRows::isOkxLimitTpForLocalUpdate(const Value& row) {
  const QString kind = trimmed(row.value(QStringLiteral("tpOrdKind"))).toLower();
  if (kind == QLatin1String("limit")) return true;
  if (kind == QLatin1String("condition")) return false;
  return number(row.value(QStringLiteral("tpOrdPx"))) > 0 && !(number(row.value(QStringLiteral("tpTriggerPx"))) > 0);
}

// "-1" is tested separately because it is not positive, yet it is what writeTakeProfitLeg stores
// when a triggered leg has no order price of its own.
bool OrderTradeLineRows::hasOkxTpAttachForLocalUpdate(const Value& entry) {
  return !trimmed(entry.value(QStringLiteral("tpOrdKind"))).isEmpty() ||
         number(entry.value(QStringLiteral("tpTriggerPx"))) > 0 || number(entry.value(QStringLiteral("tpOrdPx"))) > 0 ||
         trimmed(entry.value(QStringLiteral("tpOrdPx"))) == QLatin1String("-1");
}

bool OrderTradeLineRows::hasOkxSlAttachForLocalUpdate(const Value& entry) {
  return number(entry.value(QStringLiteral("slTriggerPx"))) > 0 || number(entry.value(QStringLiteral("slOrdPx"))) > 0 ||
         trimmed(entry.value(QStringLiteral("slOrdPx"))) == QLatin1String("-1") ||
         !trimmed(entry.value(QStringLiteral("amendPxOnTriggerType"))).isEmpty();
}

// NaN clears the leg here, since it fails price > 0; applyTakeProfitPriceToOpenOrderRow treats it
// differently.
void OrderTradeLineRows::applyTakeProfitPriceToAttachedEntry(Value& entry, double price) {
  if (!(price > 0)) {
    entry.insert(QStringLiteral("tpOrdPx"), 0);
    entry.insert(QStringLiteral("tpTriggerPx"), 0);
    return;
  }
  writeTakeProfitLeg(entry, price);
}

void OrderTradeLineRows::applyStopLossPriceToAttachedEntry(Value& entry, double price) {
  writeStopLossLeg(entry, price);
  // The default is added only for a live price and only if the entry names no type, so a type
  // already chosen survives.
  if (price > 0 && !entry.contains(QStringLiteral("slTriggerPxType"))) entry.insert(QStringLiteral("slTriggerPxType"), QStringLiteral("last"));
}

void OrderTradeLineRows::writeTakeProfitLeg(Value& row, double price) {
  const QString ordPx = QStringLiteral("tpOrdPx");
  const QString triggerPx = QStringLiteral("tpTriggerPx");
  // An OKX limit take profit is its order price; the trigger follows only
  // where one was set.
  if (isOkxLimitTpForLocalUpdate(row)) {
    // For a limit leg moved to 110, a row with a trigger of 104 gets 110 in both fields, and a row
    // without one gets it in tpOrdPx alone, which keeps it free of a trigger.
    const bool triggerSet = number(row.value(triggerPx)) > 0;
    row.insert(ordPx, price);
    if (triggerSet) row.insert(triggerPx, price);
    return;
  }
  row.insert(triggerPx, price);
  // An order price already present is kept; only a missing one is filled in.
  if (!row.contains(ordPx)) row.insert(ordPx, QStringLiteral("-1"));
}

// The order price comes before the trigger here, and the reverse holds for the stop loss. tpOrdPx
// 105 with tpTriggerPx 104 gives 105, but slOrdPx 94 with slTriggerPx 95 gives 95.
double OrderTradeLineRows::resolveInlineTakeProfitPrice(const Value& row) {
  return inlinePrice(row, {"takeProfitPrice", "tpOrdPx", "tpTriggerPx", "tp"}, {"tpOrdPx", "tpTriggerPx"});
}

double OrderTradeLineRows::resolveInlineStopLossPrice(const Value& row) {
  return inlinePrice(row, {"stopLossPrice", "slTriggerPx", "slOrdPx", "sl"}, {"slTriggerPx", "slOrdPx"});
}

// takeProfitPrice is the first key resolveInlineTakeProfitPrice reads, so a positive price written
// here is the one it returns next.
void OrderTradeLineRows::applyTakeProfitPriceToOpenOrderRow(Value& row, double price) {
  row.insert(QStringLiteral("takeProfitPrice"), price);
  row.insert(QStringLiteral("tp"), price);
  // Only a price at or below 0 clears: a price that is no number is set.
  if (price <= 0) {
    row.insert(QStringLiteral("tpOrdPx"), 0);
    row.insert(QStringLiteral("tpTriggerPx"), 0);
    return;
  }
  writeTakeProfitLeg(row, price);
}

void OrderTradeLineRows::applyStopLossPriceToOpenOrderRow(Value& row, double price) {
  row.insert(QStringLiteral("stopLossPrice"), price);
  row.insert(QStringLiteral("sl"), price);
  writeStopLossLeg(row, price);
}

void OrderTradeLineRows::writeStopLossLeg(Value& row, double price) {
  if (!(price > 0)) {
    row.insert(QStringLiteral("slTriggerPx"), 0);
    row.insert(QStringLiteral("slOrdPx"), 0);
    return;
  }
  row.insert(QStringLiteral("slTriggerPx"), price);
  if (!row.contains(QStringLiteral("slOrdPx"))) row.insert(QStringLiteral("slOrdPx"), QStringLiteral("-1"));
}

// The row must close a position; after that the type, the id suffix or the prices can decide.
// Prices count only when the take profit stands alone, so a row with both legs and no other sign
// is not matched by them.
bool OrderTradeLineRows::isBinanceTpProtectiveOrder(const Value& row) {
  if (!isClosing(row)) return false;
  return OrderRows::upperText(row.value(QStringLiteral("type"))).contains(QLatin1String("TAKE_PROFIT")) ||
         clientIdLower(row).endsWith(QLatin1String("_tp")) ||
         (resolveInlineTakeProfitPrice(row) > 0 && !(resolveInlineStopLossPrice(row) > 0));
}

bool OrderTradeLineRows::isBinanceSlProtectiveOrder(const Value& row) {
  if (!isClosing(row)) return false;
  const QString type = OrderRows::upperText(row.value(QStringLiteral("type")));
  return type.startsWith(QLatin1String("STOP")) || type.contains(QLatin1String("STOP_LOSS")) ||
         clientIdLower(row).endsWith(QLatin1String("_sl")) ||
         (resolveInlineStopLossPrice(row) > 0 && !(resolveInlineTakeProfitPrice(row) > 0));
}

// A listed type is enough without any price. Other rows must be flagged as plan or algo and also
// yield a trigger price.
bool OrderTradeLineRows::isBinanceSpotTriggerTradeLineRow(const Value& row) {
  if (isTrue(row.value(QStringLiteral("binanceSpotOrderList")))) return false;
  static const QSet<QString> triggerTypes{QStringLiteral("STOP_MARKET"),     QStringLiteral("TAKE_PROFIT_MARKET"),
                                          QStringLiteral("STOP_LOSS"),       QStringLiteral("TAKE_PROFIT"),
                                          QStringLiteral("STOP_LOSS_LIMIT"), QStringLiteral("TAKE_PROFIT_LIMIT")};
  if (triggerTypes.contains(typeOf(row))) return true;
  if (!isTrue(row.value(QStringLiteral("isPlan"))) && !isTrue(row.value(QStringLiteral("isAlgo")))) return false;
  double trigger = firstPositive(row, {"stopPrice", "triggerPrice"});
  if (!(trigger > 0)) {
    const double tp = resolveInlineTakeProfitPrice(row);
    const double sl = resolveInlineStopLossPrice(row);
    // Used only when exactly one leg has a price. With a TP of 110 and an SL of 90 neither can
    // stand for the trigger, and the row is turned down.
    if ((tp > 0) != (sl > 0)) trigger = tp > 0 ? tp : sl;
  }
  return trigger > 0;
}

// Ids from all fields go into one set without their field names, so an id held as clOrdId in one
// row and as clientOrderId in another gives the same token.
QSet<QString> OrderTradeLineRows::resolveBinanceSpotTriggerIdentityTokens(const Value& row) {
  QSet<QString> tokens;
  for (const char* key : {"groupKey", "clientAlgoId", "algoClOrdId", "clOrdId", "clientOrderId", "algoId", "ordId",
                          "orderId"}) {
    const QString id = trimmed(row.value(QString::fromLatin1(key)));
    if (id.isEmpty()) continue;
    tokens.insert(id);
    // 6 is the length of "group:". "group:42" adds both itself and "42", while a bare "group:"
    // adds no empty token.
    if (id.startsWith(QLatin1String("group:")) && id.size() > 6) tokens.insert(id.mid(6));
  }
  const QString slot = resolveBinanceSpotTriggerLogicalSlotToken(row);
  if (!slot.isEmpty()) tokens.insert(slot);
  return tokens;
}

// The trigger price is not part of the slot, so moving the trigger keeps it, while a new quantity
// or limit price changes it. A BUY STOP_LOSS_LIMIT of 0.5 without a limit price ends in
// "BUY:STOP_LOSS_LIMIT:0.500000000000:0".
QString OrderTradeLineRows::resolveBinanceSpotTriggerLogicalSlotToken(const Value& row) {
  if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BINANCE") ||
      !isBinanceSpotTriggerTradeLineRow(row)) {
    return {};
  }
  QString symbol = OrderRows::text(row.value(QStringLiteral("symbol")));
  if (symbol.isEmpty()) symbol = OrderRows::text(row.value(QStringLiteral("rawSymbol")));
  symbol = GeneralUtils::normalizeSymbolPair(symbol).toUpper();
  if (symbol.isEmpty()) return {};
  // Positive numbers with 12 fixed decimals, anything else "0".
  const auto slotNumber = [](double value) { return value > 0 ? num::toStringAsFixed(value, 12) : QStringLiteral("0"); };
  const QString type = typeOf(row);
  return QStringList{QStringLiteral("binance-spot-trigger-slot"), symbol,
                     OrderRows::upperText(row.value(QStringLiteral("side"))),
                     type.isEmpty() ? QStringLiteral("TRIGGER") : type,
                     slotNumber(firstPositive(row, {"baseQty", "qty", "origQty", "quantity", "inputQuantity"})),
                     slotNumber(firstPositive(row, {"price", "orderPrice", "orderPx", "ordPx", "px"}))}
      .join(u':');
}

// Needs at least one id on both sides, so a row without ids is never reported as different. Algo
// ids and groupKey are not consulted.
bool OrderTradeLineRows::hasDifferentBinanceSpotTriggerServerIdentity(const Value& a, const Value& b) {
  const auto ids = [](const Value& row) {
    QSet<QString> out;
    for (const char* key : {"orderId", "ordId", "clientOrderId", "clOrdId"}) {
      const QString id = trimmed(row.value(QString::fromLatin1(key)));
      if (!id.isEmpty()) out.insert(id);
    }
    return out;
  };
  const QSet<QString> first = ids(a);
  const QSet<QString> second = ids(b);
  return !first.isEmpty() && !second.isEmpty() && first != second;
}

}  // namespace kw
