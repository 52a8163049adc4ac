/*
 * Turns loosely keyed order rows into the prices, order kinds and quantities a move needs, and
 * writes moved take-profit and stop-loss prices back into them. The small helpers on top set the
 * reading rules, chiefly whether the first positive or the first present key answers, and the
 * exchange tests are built on them. Binance spot triggers also get id and slot tokens, which the
 * collapse uses to find rows of one order, score them and keep the best. No state is kept between
 * calls; the writers change just the row handed to them.
 */
#include "services/platform/rows/order_trade_line_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "common/models/order_rows.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace kw {

namespace {

// A real boolean is required: the text "true" or the number 1 reads as false.
bool isTrue(const Value& value) { return value.isBool() && value.toBool(); }

QString trimmed(const Value& value) { return OrderRows::text(value).trimmed(); }

const Value& field(const Value& row, const char* key) { return row.get(literalKey(key)); }

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

// A row number that is no finite number reads as 0.
double finiteNumber(const Value& value) {
  const double number = OrderTradeLineRows::number(value);
  return std::isfinite(number) ? number : 0;
}

// Key order is precedence, but a key holding 0, a negative or no number is passed over. With
// "tpOrdPx" 0 and "tpTriggerPx" 65000 the answer is 65000.
double firstPositive(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double price = OrderTradeLineRows::number(field(row, key));
    if (isPositive(price)) return price;
  }
  return 0;
}

// The value of the first key the row has, as a row number; 0 for none.
double firstPresent(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    // Presence decides here, not the value: "triggerPrice" 0 beside "stopPrice" 60000 gives 0,
    // where firstPositive would go on to 60000.
    if (row.contains(literalKey(key))) return finiteNumber(field(row, key));
  }
  return 0;
}

QString platformOf(const Value& row) { return OrderRows::upperText(field(row, "platform")); }

// Either mark is enough, whatever its text; a row with both blank is taken as spot.
bool isFuturesRow(const Value& row) {
  return !trimmed(field(row, "productType")).isEmpty() || !trimmed(field(row, "mode")).isEmpty();
}

QString slotSymbolOf(const Value& row) {
  QString symbol = OrderRows::text(field(row, "symbol"));
  if (symbol.isEmpty()) symbol = OrderRows::text(field(row, "rawSymbol"));
  return GeneralUtils::normalizeSymbolPair(symbol).toUpper();
}

// Two rows without ids share nothing, so empty sets do not match each other.
bool intersects(const QSet<QString>& a, const QSet<QString>& b) { return !a.isEmpty() && a.intersects(b); }

// The attached entries are searched when none of the row's own keys holds a positive price. Among
// them the first entry with a usable price wins, and entries that are no map are skipped.
double inlinePrice(const Value& row, std::initializer_list<const char*> own, std::initializer_list<const char*> attached) {
  if (const double price = firstPositive(row, own); price > 0) return price;
  const Value& orders = field(row, "attachAlgoOrds");
  if (!orders.isList()) return 0;
  for (const Value& order : orders.asList()) {
    if (!order.isMap()) continue;
    if (const double price = firstPositive(order, attached); price > 0) return price;
  }
  return 0;
}

bool isClosing(const Value& row) { return isTrue(field(row, "reduceOnly")) || isTrue(field(row, "closePosition")); }

// "clientOrderId" is read when "clientAlgoId" is blank, so a filled algo id hides it. Lower case
// lets the suffix tests accept "_TP" as well as "_tp".
QString clientIdLower(const Value& row) {
  QString id = trimmed(field(row, "clientAlgoId"));
  if (id.isEmpty()) id = trimmed(field(row, "clientOrderId"));
  return id.toLower();
}

QString typeOf(const Value& row) {
  const QString type = OrderRows::upperText(field(row, "type"));
  return type.isEmpty() ? OrderRows::upperText(field(row, "orderType")) : type;
}

}  // namespace

double OrderTradeLineRows::number(const Value& value) { return OrderRows::toDouble(value); }

// An explicit kind decides before any price is looked at. Without one the prices tell: order price
// 65000 with trigger 0 is a limit take profit, while order price "-1" reads as -1 and is not.
bool OrderTradeLineRows::isOkxLimitTpForLocalUpdate(const Value& row) {
  const QString kind = trimmed(field(row, "tpOrdKind")).toLower();
  if (kind == QLatin1String("limit")) return true;
  if (kind == QLatin1String("condition")) return false;
  return number(field(row, "tpOrdPx")) > 0 && !(number(field(row, "tpTriggerPx")) > 0);
}

// "-1" is OKX's order price for execution at market. It fails the test for a positive number, so
// it is compared as text.
bool OrderTradeLineRows::hasOkxTpAttachForLocalUpdate(const Value& entry) {
  return !trimmed(entry.value(QStringLiteral("tpOrdKind"))).isEmpty() ||
         number(entry.value(QStringLiteral("tpTriggerPx"))) > 0 || number(entry.value(QStringLiteral("tpOrdPx"))) > 0 ||
         trimmed(entry.value(QStringLiteral("tpOrdPx"))) == QLatin1String("-1");
}

// Besides the prices, a filled "amendPxOnTriggerType" alone marks the entry as carrying a stop
// loss.
bool OrderTradeLineRows::hasOkxSlAttachForLocalUpdate(const Value& entry) {
  return number(entry.value(QStringLiteral("slTriggerPx"))) > 0 || number(entry.value(QStringLiteral("slOrdPx"))) > 0 ||
         trimmed(entry.value(QStringLiteral("slOrdPx"))) == QLatin1String("-1") ||
         !trimmed(entry.value(QStringLiteral("amendPxOnTriggerType"))).isEmpty();
}

void OrderTradeLineRows::applyTakeProfitPriceToAttachedEntry(Value& entry, double price) {
  if (!std::isfinite(price)) return;  // no number: the leg stays as it is
  // Clearing has to happen before writeTakeProfitLeg, which would store 0 as a price;
  // writeStopLossLeg clears by itself.
  if (!(price > 0)) {
    entry.insert(QStringLiteral("tpOrdPx"), 0);
    entry.insert(QStringLiteral("tpTriggerPx"), 0);
    return;
  }
  writeTakeProfitLeg(entry, price);
}

void OrderTradeLineRows::applyStopLossPriceToAttachedEntry(Value& entry, double price) {
  if (!std::isfinite(price)) return;
  writeStopLossLeg(entry, price);
  // OKX's "last" makes the last traded price fire the stop. A type already in the entry is kept,
  // and a cleared stop gets none.
  if (price > 0 && !entry.contains(QStringLiteral("slTriggerPxType"))) entry.insert(QStringLiteral("slTriggerPxType"), QStringLiteral("last"));
}

void OrderTradeLineRows::writeTakeProfitLeg(Value& row, double price) {
  const QString ordPx = QStringLiteral("tpOrdPx");
  const QString triggerPx = QStringLiteral("tpTriggerPx");
  // An OKX limit take profit is its order price; the trigger follows only
  // where one was set.
  if (isOkxLimitTpForLocalUpdate(row)) {
    // With kind "limit", order price 65000 and trigger 64900, a move to 66000 sets both to 66000.
    // With trigger 0 just the order price moves, so the take profit does not turn into a triggered
    // one.
    const bool triggerSet = number(row.value(triggerPx)) > 0;
    row.insert(ordPx, price);
    if (triggerSet) row.insert(triggerPx, price);
    return;
  }
  row.insert(triggerPx, price);
  // An order price already in the row stays; a missing one becomes "-1", so the leg executes at
  // market once triggered.
  if (!row.contains(ordPx)) row.insert(ordPx, QStringLiteral("-1"));
}

double OrderTradeLineRows::resolveInlineTakeProfitPrice(const Value& row) {
  return inlinePrice(row, {"takeProfitPrice", "tpOrdPx", "tpTriggerPx", "tp"}, {"tpOrdPx", "tpTriggerPx"});
}

double OrderTradeLineRows::resolveInlineStopLossPrice(const Value& row) {
  // The trigger comes before the order price, the reverse of the take profit: "slTriggerPx" 60000
  // with "slOrdPx" 59900 gives 60000.
  return inlinePrice(row, {"stopLossPrice", "slTriggerPx", "slOrdPx", "sl"}, {"slTriggerPx", "slOrdPx"});
}

void OrderTradeLineRows::applyTakeProfitPriceToOpenOrderRow(Value& row, double price) {
  // A price that is no number leaves the leg as it is.
  if (!std::isfinite(price)) return;
  // resolveInlineTakeProfitPrice reads "takeProfitPrice" first and "tp" last, so both change
  // together with the OKX keys; otherwise an old price could show through after a clear. Entries
  // in "attachAlgoOrds" are not touched here and need applyTakeProfitPriceToAttachedEntry.
  row.insert(QStringLiteral("takeProfitPrice"), price);
  row.insert(QStringLiteral("tp"), price);
  if (price <= 0) {
    row.insert(QStringLiteral("tpOrdPx"), 0);
    row.insert(QStringLiteral("tpTriggerPx"), 0);
    return;
  }
  writeTakeProfitLeg(row, price);
}

void OrderTradeLineRows::applyStopLossPriceToOpenOrderRow(Value& row, double price) {
  if (!std::isfinite(price)) return;
  row.insert(QStringLiteral("stopLossPrice"), price);
  row.insert(QStringLiteral("sl"), price);
  // Zero and negative prices go through as well, since this call does the clearing for the stop
  // loss.
  writeStopLossLeg(row, price);
}

void OrderTradeLineRows::writeStopLossLeg(Value& row, double price) {
  // The negated comparison also sends NaN here, so a leg cannot be written with it.
  if (!(price > 0)) {
    row.insert(QStringLiteral("slTriggerPx"), 0);
    row.insert(QStringLiteral("slOrdPx"), 0);
    return;
  }
  row.insert(QStringLiteral("slTriggerPx"), price);
  if (!row.contains(QStringLiteral("slOrdPx"))) row.insert(QStringLiteral("slOrdPx"), QStringLiteral("-1"));
}

// The row must close a position before anything else counts. The price clause needs a take profit
// without a stop loss; a row carrying both is judged by type and client id. The platform is not
// checked, which lets the Bitget test reuse this.
bool OrderTradeLineRows::isBinanceTpProtectiveOrder(const Value& row) {
  if (!isClosing(row)) return false;
  return OrderRows::upperText(field(row, "type")).contains(QLatin1String("TAKE_PROFIT")) ||
         clientIdLower(row).endsWith(QLatin1String("_tp")) ||
         (resolveInlineTakeProfitPrice(row) > 0 && !(resolveInlineStopLossPrice(row) > 0));
}

bool OrderTradeLineRows::isBinanceSlProtectiveOrder(const Value& row) {
  if (!isClosing(row)) return false;
  const QString type = OrderRows::upperText(field(row, "type"));
  // The prefix covers STOP, STOP_MARKET and STOP_LOSS_LIMIT alike; the second test finds STOP_LOSS
  // further inside a type.
  return type.startsWith(QLatin1String("STOP")) || type.contains(QLatin1String("STOP_LOSS")) ||
         clientIdLower(row).endsWith(QLatin1String("_sl")) ||
         (resolveInlineStopLossPrice(row) > 0 && !(resolveInlineTakeProfitPrice(row) > 0));
}

bool OrderTradeLineRows::isBinanceSpotTriggerTradeLineRow(const Value& row) {
  // Order list rows are turned away first, because their legs can have the same types as single
  // trigger orders.
  if (isTrue(field(row, "binanceSpotOrderList"))) return false;
  static const QSet<QString> triggerTypes{QStringLiteral("STOP_MARKET"),     QStringLiteral("TAKE_PROFIT_MARKET"),
                                          QStringLiteral("STOP_LOSS"),       QStringLiteral("TAKE_PROFIT"),
                                          QStringLiteral("STOP_LOSS_LIMIT"), QStringLiteral("TAKE_PROFIT_LIMIT")};
  // A listed type is enough without a trigger price. Other types need both a trigger price and a
  // plan or algo mark.
  if (triggerTypes.contains(typeOf(row))) return true;
  if (!(resolveTradeLineOpenOrderTriggerPriceForModify(row) > 0)) return false;
  return isTrue(field(row, "isPlan")) || isTrue(field(row, "isAlgo"));
}

// Ids from all these keys go into one set, so an id under "ordId" in one row matches the same id
// under "orderId" in another. Comparison is case-sensitive.
QSet<QString> OrderTradeLineRows::resolveBinanceSpotTriggerIdentityTokens(const Value& row) {
  QSet<QString> tokens;
  for (const char* key : {"groupKey", "clientAlgoId", "algoClOrdId", "clOrdId", "clientOrderId", "algoId", "ordId",
                          "orderId"}) {
    const QString id = trimmed(field(row, key));
    if (id.isEmpty()) continue;
    tokens.insert(id);
    // "group:abc" is stored whole and as "abc", so it meets rows that carry the bare id. The
    // length test keeps a lone "group:" from adding an empty token that unrelated rows would
    // share.
    if (id.startsWith(QLatin1String("group:")) && id.size() > 6) tokens.insert(id.mid(6));
  }
  const QString slot = resolveBinanceSpotTriggerLogicalSlotToken(row);
  if (!slot.isEmpty()) tokens.insert(slot);
  return tokens;
}

// A BTCUSDT buy of 0.5 as STOP_LOSS_LIMIT at 60000 gives
// "binance-spot-trigger-slot:BTCUSDT:BUY:STOP_LOSS_LIMIT:0.500000000000:60000.000000000000". The
// fields are joined by position, and a missing quantity or price holds its place as "0".
QString OrderTradeLineRows::resolveBinanceSpotTriggerLogicalSlotToken(const Value& row) {
  if (platformOf(row) != QLatin1String("BINANCE") || !isBinanceSpotTriggerTradeLineRow(row)) {
    return {};
  }
  const QString symbol = slotSymbolOf(row);
  if (symbol.isEmpty()) return {};
  const QString type = typeOf(row);
  const double quantity = firstPositiveBinanceSpotTriggerNumber(
      {field(row, "baseQty"), field(row, "qty"), field(row, "origQty"), field(row, "quantity"), field(row, "inputQuantity")});
  return QStringList{QStringLiteral("binance-spot-trigger-slot"),
                     symbol,
                     OrderRows::upperText(field(row, "side")),
                     type.isEmpty() ? QStringLiteral("TRIGGER") : type,
                     formatBinanceSpotTriggerSlotNumber(quantity),
                     formatBinanceSpotTriggerSlotNumber(resolveTradeLineOpenOrderPriceForModify(row))}
      .join(u':');
}

// The whole sets are compared, so {"1"} and {"1", "abc"} differ although they share an id. This is
// therefore not the opposite of sharesAnyBinanceSpotTriggerServerIdentity. If either row has no
// id, the answer is false.
bool OrderTradeLineRows::hasDifferentBinanceSpotTriggerServerIdentity(const Value& a, const Value& b) {
  const QSet<QString> first = resolveBinanceSpotTriggerServerIdentityTokens(a);
  const QSet<QString> second = resolveBinanceSpotTriggerServerIdentityTokens(b);
  return !first.isEmpty() && !second.isEmpty() && first != second;
}

// Algo ids, the group key and the slot token are left out, as a replaced order and its successor
// may share those.
QSet<QString> OrderTradeLineRows::resolveBinanceSpotTriggerServerIdentityTokens(const Value& row) {
  QSet<QString> out;
  for (const char* key : {"orderId", "ordId", "clientOrderId", "clOrdId"}) {
    const QString id = trimmed(field(row, key));
    if (!id.isEmpty()) out.insert(id);
  }
  return out;
}

QString OrderTradeLineRows::formatBinanceSpotTriggerSlotNumber(double value) {
  // Fixed decimals give equal numbers equal text, so 0.5 and "0.50" land in the same slot.
  return isPositive(value) ? num::toStringAsFixed(value, 12) : QStringLiteral("0");
}

double OrderTradeLineRows::firstPositiveBinanceSpotTriggerNumber(const ValueList& values) {
  for (const Value& value : values) {
    if (const double n = number(value); isPositive(n)) return n;
  }
  return 0;
}

// The symbol must already be in the form slotSymbolOf returns, since it is compared exactly.
// Sharing a token is not enough if the row is no trigger row or has another symbol.
bool OrderTradeLineRows::isSameBinanceSpotTriggerTradeLineSlot(const Value& row, const QSet<QString>& tokens,
                                                               const QString& symbol) {
  return platformOf(row) == QLatin1String("BINANCE") && slotSymbolOf(row) == symbol &&
         isBinanceSpotTriggerTradeLineRow(row) && intersects(resolveBinanceSpotTriggerIdentityTokens(row), tokens);
}

bool OrderTradeLineRows::sharesAnyBinanceSpotTriggerIdentity(const Value& row, const Value& reference) {
  return intersects(resolveBinanceSpotTriggerIdentityTokens(row), resolveBinanceSpotTriggerIdentityTokens(reference));
}

bool OrderTradeLineRows::sharesAnyBinanceSpotTriggerServerIdentity(const Value& row, const Value& reference) {
  return intersects(resolveBinanceSpotTriggerServerIdentityTokens(row),
                    resolveBinanceSpotTriggerServerIdentityTokens(reference));
}

// A server id is also an identity token, so sharing one brings 500,000 and 100,000 together. An
// amended row with the reference's id scores 1,600,000 plus time, a plain row with that id 600,000
// plus time, and a resubmit row sharing just the slot -150,000 plus time.
qint64 OrderTradeLineRows::scoreBinanceSpotTriggerTradeLineWinner(const Value& row, const Value& reference) {
  const bool sharesServerId = sharesAnyBinanceSpotTriggerServerIdentity(row, reference);
  qint64 score = 0;
  if (isTrue(field(row, "__localOptimisticAmend"))) score += 1'000'000;
  if (sharesServerId) score += 500'000;
  if (isTrue(field(row, "__preserveDuringTradeLineResubmit")) && !sharesServerId) score -= 250'000;
  if (sharesAnyBinanceSpotTriggerIdentity(row, reference)) score += 100'000;
  // The clamp bounds what time can add. Time values of 999,999 or more add the same amount, which
  // leaves the flags and ids to decide between such rows.
  return score + std::clamp<qint64>(OrderRows::resolveTimeValue(row), 0, 999'999);
}

std::optional<ValueList> OrderTradeLineRows::collapseBinanceSpotTriggerRowsByTradeLineSlot(
    const ValueList& spotOpenOrders, const QString& accountKey, const Value& newRow, const Value& oldRow,
    const QString& groupKey) {
  // Tokens of both the old and the new row are needed: a replacement may bring new ids, and the
  // rows to collapse can go by either set.
  QSet<QString> tokens = resolveBinanceSpotTriggerIdentityTokens(oldRow) | resolveBinanceSpotTriggerIdentityTokens(newRow);
  if (!groupKey.trimmed().isEmpty()) tokens.insert(groupKey.trimmed());
  const QString account = accountKey.trimmed();
  if (account.isEmpty() || tokens.isEmpty()) return std::nullopt;
  const QString symbol = slotSymbolOf(newRow);
  if (symbol.isEmpty()) return std::nullopt;
  ValueList candidates;
  // Rows of other accounts are dropped here and are absent from the result, so it replaces this
  // account's rows and not the whole list passed in.
  for (const Value& row : spotOpenOrders) {
    if (OrderRows::text(field(row, "accountKey")) == account) candidates.push_back(row);
  }
  std::vector<std::size_t> matched;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (isSameBinanceSpotTriggerTradeLineSlot(candidates.at(i), tokens, symbol)) matched.push_back(i);
  }
  // With one match or none there is nothing to remove, and the empty result tells the caller to
  // keep its list.
  if (matched.size() < 2) return std::nullopt;
  std::size_t winner = matched.front();
  qint64 best = scoreBinanceSpotTriggerTradeLineWinner(candidates.at(winner), newRow);
  for (std::size_t i : matched) {
    const qint64 score = scoreBinanceSpotTriggerTradeLineWinner(candidates.at(i), newRow);
    // The strict comparison leaves a tie to the row that comes first in the list.
    if (score > best) {
      best = score;
      winner = i;
    }
  }
  ValueList kept;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Unmatched rows and the winner keep their places: from A, B, C, D with B and D matched and D
    // winning, A, C, D remain.
    if (i == winner || std::find(matched.begin(), matched.end(), i) == matched.end()) kept.push_back(candidates.at(i));
  }
  debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-trigger-collapse] accountKey=") + account +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" matched=") + QString::number(matched.size()) +
             QStringLiteral(" removed=") + QString::number(matched.size() - 1U) + QStringLiteral(" group=") + groupKey);
  return kept;
}

double OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(const Value& row) {
  return firstPositive(row, {"price", "orderPrice", "orderPx", "ordPx", "px"});
}

double OrderTradeLineRows::resolveTradeLineOpenOrderTriggerPriceForModify(const Value& row) {
  if (const double trigger = firstPositive(row, {"stopPrice", "triggerPrice"}); trigger > 0) return trigger;
  const double tp = resolveInlineTakeProfitPrice(row);
  const double sl = resolveInlineStopLossPrice(row);
  // True when neither or both are set. With both there is no telling which one is the trigger, so
  // the answer is 0 and no side is guessed.
  if ((tp > 0) == (sl > 0)) return 0;
  return tp > 0 ? tp : sl;
}

double OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(const Value& row) {
  return firstPresent(row, {"triggerPrice", "stopPrice"});
}

double OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(const Value& row, double fallback,
                                                                            const LastCloseLookup& lastClose) {
  if (const double current = firstPositive(row, {"currentPrice"}); current > 0) return current;
  const QString symbol = OrderRows::upperText(field(row, "symbol"));
  if (!symbol.isEmpty() && lastClose) {
    // An empty answer, zero or a number that is not finite counts as no close, and the limit price
    // is tried next.
    if (const std::optional<double> close = lastClose(symbol); close && isPositive(*close)) return *close;
  }
  if (const double limit = resolveTradeLineOpenOrderPriceForModify(row); limit > 0) return limit;
  return isPositive(fallback) ? fallback : 0;
}

OrderTypeKind OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(bool isTriggerOrder,
                                                                             const QString& orderType,
                                                                             const Value& row) {
  if (!isTriggerOrder) return OrderTypeKind::limit;
  const QString type = orderType.trimmed().toUpper();
  const QString algoType = OrderRows::upperText(field(row, "algoOrderType"));
  const QString label = trimmed(field(row, "typeLabel"));
  const auto labelHas = [&label](const char* key) {
    const QString word = tr(QString::fromLatin1(key));
    // The keyword is translated, so the match follows the current language. An empty translation
    // is refused because any label contains the empty text.
    return !word.isEmpty() && label.contains(word);
  };
  const bool looksMarket = type.contains(QLatin1String("MARKET")) || algoType.contains(QLatin1String("MARKET")) ||
                           labelHas("market_keyword");
  const bool looksLimit = type.contains(QLatin1String("LIMIT")) || algoType.contains(QLatin1String("LIMIT")) ||
                          labelHas("limit_keyword");
  // One clear hint settles the kind. With hints for both or for neither, the limit price decides:
  // type "TRIGGER" with "price" 60000 and no label gives limitStopLoss.
  if (looksLimit && !looksMarket) return OrderTypeKind::limitStopLoss;
  if (looksMarket && !looksLimit) return OrderTypeKind::marketStopLoss;
  if (firstPresent(row, {"price", "orderPrice", "orderPx", "ordPx", "px"}) > 0) return OrderTypeKind::limitStopLoss;
  // "LIMIT" in the type reaches this point just when a market hint contradicted it and the row
  // gave no positive price; then the type has the last word.
  return type.contains(QLatin1String("LIMIT")) ? OrderTypeKind::limitStopLoss : OrderTypeKind::marketStopLoss;
}

// The trigger must be written on the row itself; an attached take profit or stop loss does not
// make the order a stop.
OrderTypeKind OrderTradeLineRows::resolveTradeLineSpotOpenOrderTypeKindForModify(const Value& row) {
  const bool trigger = resolveTradeLineSpotExplicitTriggerPriceForModify(row) > 0;
  const bool limit = resolveTradeLineOpenOrderPriceForModify(row) > 0;
  if (trigger) return limit ? OrderTypeKind::limitStopLoss : OrderTypeKind::marketStopLoss;
  return limit ? OrderTypeKind::limit : OrderTypeKind::market;
}

double OrderTradeLineRows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(const Value& row) {
  const double quantity = finiteNumber(field(row, "qty"));
  const double executed = firstPresent(row, {"executedQty", "filledQty"});
  // Quantity 1 with 0.4 filled leaves 0.6. When the rest is within 1e-8 of zero, or more is filled
  // than ordered, the whole quantity is returned, so the result does not show that an order is
  // fully filled.
  if (quantity - executed > 1e-8) return quantity - executed;
  return quantity > 0 ? quantity : 0;
}

// Other position sides, such as Binance's "BOTH" in one-way mode, fall through to the order side,
// where BUY gives "LONG" and SELL "SHORT".
QString OrderTradeLineRows::resolvePositionKeySide(const QString& positionSide, const QString& orderSide) {
  const QString position = positionSide.trimmed().toUpper();
  if (position == QLatin1String("LONG") || position == QLatin1String("SHORT")) return position;
  const QString side = orderSide.trimmed().toUpper();
  if (side == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (side == QLatin1String("SELL")) return QStringLiteral("SHORT");
  return {};
}

bool OrderTradeLineRows::isBinanceSpotOrderListRow(const Value& row) {
  // Binance answers -1 for an order outside any list.
  static const QRegularExpression listId(QStringLiteral("^\\d{1,20}$"));
  const QString list = trimmed(field(row, "orderListId"));
  // The digits-only pattern refuses "-1" and blank text; "0" would match it and has to be excluded
  // by name.
  if (list != QLatin1String("0") && listId.match(list).hasMatch()) return true;
  if (!trimmed(field(row, "listClientOrderId")).isEmpty()) return true;
  const Value grouped = field(row, "groupedOrders");
  return grouped.isList() && !grouped.asList().empty();
}

bool OrderTradeLineRows::isBinanceSpotTriggerMainOrderForTradeLine(const Value& row) {
  const QString platform = platformOf(row);
  // A row without a platform passes as Binance here, unlike in the tests for the other exchanges,
  // which need their name.
  if (!platform.isEmpty() && platform != QLatin1String("BINANCE")) return false;
  if (isFuturesRow(row) || isTrue(field(row, "binanceSpotOrderList"))) return false;
  if (isBinanceSpotOrderListRow(row)) return false;
  static const QSet<QString> kinds{QStringLiteral("STOP_LOSS"),         QStringLiteral("TAKE_PROFIT"),
                                   QStringLiteral("STOP_LOSS_LIMIT"),   QStringLiteral("TAKE_PROFIT_LIMIT"),
                                   QStringLiteral("STOP_MARKET"),       QStringLiteral("TAKE_PROFIT_MARKET")};
  if (!kinds.contains(typeOf(row))) return false;
  // The type alone does not suffice. As the first present key answers, "triggerPrice" 0 fails the
  // row even if "stopPrice" is set.
  return resolveTradeLineSpotExplicitTriggerPriceForModify(row) > 0;
}

bool OrderTradeLineRows::isOkxSpotTriggerMainOrderForTradeLine(const Value& row) {
  if (platformOf(row) != QLatin1String("OKX") || isFuturesRow(row)) return false;
  const QString plan = trimmed(field(row, "planType")).toLower();
  bool kind = false;
  // Words are searched inside the plan type, so a longer name containing "trigger" counts too.
  for (const char* word : {"trigger", "conditional", "oco", "move_order_stop"}) kind = kind || plan.contains(QLatin1String(word));
  return kind && resolveTradeLineSpotExplicitTriggerPriceForModify(row) > 0;
}

bool OrderTradeLineRows::isBybitSpotTriggerMainOrderForTradeLine(const Value& row) {
  if (platformOf(row) != QLatin1String("BYBIT")) return false;
  QString id = trimmed(field(row, "clientOrderId"));
  if (id.isEmpty()) id = trimmed(field(row, "orderLinkId"));
  id = id.toLower();
  // A client id ending in "_tp" or "_sl", or the "isTpSl" mark, shows a protective leg, which may
  // have a trigger price like a main order and so must be sorted out first.
  if (id.endsWith(QLatin1String("_tp")) || id.endsWith(QLatin1String("_sl")) || isTrue(field(row, "isTpSl"))) {
    return false;
  }
  return resolveTradeLineSpotExplicitTriggerPriceForModify(row) > 0;
}

bool OrderTradeLineRows::isHtxSpotTriggerMainOrderForTradeLine(const Value& row) {
  return platformOf(row) == QLatin1String("HTX") && !isFuturesRow(row) &&
         resolveTradeLineSpotExplicitTriggerPriceForModify(row) > 0;
}

bool OrderTradeLineRows::isBitgetProtectiveTpSlOrder(const Value& row) {
  // The Binance tests do the work, so a change to their types, suffixes or price rules changes
  // Bitget rows as well.
  return platformOf(row) == QLatin1String("BITGET") && (isBinanceTpProtectiveOrder(row) || isBinanceSlProtectiveOrder(row));
}

bool OrderTradeLineRows::isBitgetTriggerMainOrder(const Value& row) {
  // Protective rows must leave before the trigger marks are read, since a closing stop can carry
  // "stopPrice" or a plan mark too.
  if (platformOf(row) != QLatin1String("BITGET") || isBitgetProtectiveTpSlOrder(row)) return false;
  return isTrue(field(row, "isAlgo")) || isTrue(field(row, "isPlan")) || firstPositive(row, {"stopPrice", "triggerPrice"}) > 0;
}

double OrderTradeLineRows::htxContractCountOf(const Value& row) {
  const auto numberOf = [&row](const char* key) {
    const double value = OrderRows::toDouble(field(row, key));
    return std::isfinite(value) ? value : 0;
  };
  double size = numberOf("htxContractSize");
  if (!(size > 0)) size = numberOf("contractSize");
  const Value unitFlag = field(row, "htxQuantityInContract");
  // The flag has to be a real false to mean base units; a missing flag leaves the quantity counted
  // in contracts.
  const bool countsBase = OrderRows::text(field(row, "qtyUnit")).trimmed().toLower() == QLatin1String("base") ||
                          (unitFlag.isBool() && !unitFlag.toBool());
  // The sign is dropped, so a quantity of -5 counts as 5 contracts.
  const double qty = std::abs(numberOf("qty"));
  if (qty > 0) {
    if (!countsBase) return qty;
    // A base quantity of 0.02 with contract size 0.001 gives 20 contracts. Without a size the
    // result is 0, so a base amount is not passed off as a contract count.
    return size > 0 ? qty / size : 0;
  }
  const double base = numberOf("baseQty");
  return base > 0 && size > 0 ? base / size : 0;
}

}  // namespace kw
