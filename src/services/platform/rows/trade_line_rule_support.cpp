/*
 * Turns loosely keyed order and position rows into prices, side tags, group keys and styled chart
 * lines, with rules that differ by platform. Field lookups answer 0 or an empty string for "not
 * found", which lets resolvers be chained until one has an answer; resolveOrderPrice is the
 * longest such chain. Group keys tie an order to its protective legs and decide in putSpotLine
 * whether a new line replaces an earlier one. The state carried between calls is the caller's
 * TradeLineMap, a list of lines plus an index from key to list position, and the two have to
 * change together.
 */
#include "services/platform/rows/trade_line_rule_support.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/service_registry.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/settings/config_service.h"

#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

// Key order is priority: the first price above zero wins, and 0 means that no key held one. The
// row has to be a map, which resolveLegPrice checks for itself and for attached legs.
double firstPositive(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double price = OrderTradeLineRows::number(row.value(literalKey(key)));
    if (price > 0) return price;
  }
  return 0;
}

// Where one leg's price may be found: keys on the row itself, the ending of a Bybit client id, and
// keys inside an attached order. The suffix must be lower case, because it is compared with a
// lowered id.
struct LegKeys {
  std::initializer_list<const char*> own;
  const char* bybitSuffix;
  std::initializer_list<const char*> attached;
};

// Tries the row's own keys, then the Bybit id suffix, then the attached orders, and stops at the
// first source that applies. A result of 0 means the row has no such leg.
double resolveLegPrice(const Value& row, const LegKeys& keys) {
  if (!row.isMap()) return 0;
  const double own = firstPositive(row, keys.own);
  if (own > 0) return own;
  if (OrderRows::upperText(row.value(QStringLiteral("platform"))) == QLatin1String("BYBIT")) {
    for (const char* idKey : {"clientOrderId", "clOrdId", "orderLinkId"}) {
      const QString id = OrderRows::text(row.value(QString::fromLatin1(idKey))).trimmed().toLower();
      if (id.isEmpty()) continue;
      // A Bybit leg order carries its price as its trigger, even when that is 0.
      if (id.endsWith(QLatin1String(keys.bybitSuffix))) return firstPositive(row, {"triggerPrice", "stopPrice", "price"});
      // The first non-blank id settles the matter. With clientOrderId "x1" and orderLinkId
      // "x1_tp", the second is not looked at and the search moves on to the attached orders.
      break;
    }
  }
  const Value legs = row.value(QStringLiteral("attachAlgoOrds"));
  if (!legs.isList()) return 0;
  // List order decides between several attached legs: the first with a positive price is used, and
  // entries that are not maps are passed over.
  for (const Value& leg : legs.asList()) {
    if (!leg.isMap()) continue;
    const double price = firstPositive(leg, keys.attached);
    if (price > 0) return price;
  }
  return 0;
}

using Keys = std::initializer_list<const char*>;

// Gives a null value for a row that is not a map, so the helpers built on it can be called without
// checking the row first.
Value field(const Value& row, const char* key) { return row.isMap() ? row.value(literalKey(key)) : Value(); }
QString textOf(const Value& row, const char* key) { return OrderRows::text(field(row, key)).trimmed(); }
QString upperOf(const Value& row, const char* key) { return textOf(row, key).toUpper(); }
QString lowerOf(const Value& row, const char* key) { return textOf(row, key).toLower(); }
bool flagOf(const Value& row, const char* key) { return OrderRows::isTrue(field(row, key)); }
bool anyFlag(const Value& row, Keys keys) {
  for (const char* key : keys) {
    if (flagOf(row, key)) return true;
  }
  return false;
}

// The value of the first key that is not null, blank or not.
Value firstPresent(const Value& row, Keys keys) {
  for (const char* key : keys) {
    Value value = field(row, key);
    if (!value.isNull()) return value;
  }
  return {};
}

// Reads a number or numeric text and folds everything unusable into 0: "12.5" gives 12.5, while
// "abc", "-3" and null give 0. The finite check matters for text too, since Qt parses "inf" and
// "nan" successfully.
double positiveNumber(const Value& value) {
  double number = 0;
  if (value.isNumber()) {
    number = value.toDouble();
  } else if (!value.isNull()) {
    bool ok = false;
    number = OrderRows::text(value).trimmed().toDouble(&ok);
    if (!ok) number = 0;
  }
  return std::isfinite(number) && number > 0 ? number : 0;
}

// Skips zero and unreadable values instead of stopping at the first key present: with price 0 and
// orderPx "101.5" the result is 101.5. Callers rely on this when they list keys from preferred to
// fallback.
double firstPositiveOf(const Value& row, Keys keys) {
  for (const char* key : keys) {
    const double number = positiveNumber(field(row, key));
    if (number > 0) return number;
  }
  return 0;
}

double triggerOf(const Value& row) { return firstPositiveOf(row, {"triggerPrice", "stopPrice"}); }

// Ignores case on both sides. Blank keywords are skipped because every string contains the empty
// string, so one blank translation would otherwise make any non-blank text match.
bool containsAny(const QString& text, std::initializer_list<QString> keywords) {
  const QString haystack = text.trimmed().toUpper();
  if (haystack.isEmpty()) return false;
  for (const QString& keyword : keywords) {
    const QString needle = keyword.trimmed().toUpper();
    if (!needle.isEmpty() && haystack.contains(needle)) return true;
  }
  return false;
}

// Case-sensitive, so the caller must pass text already in the case of the words: upperOf or
// orderTypeText with upper-case words, lowerOf with lower-case ones.
bool containsAnyLatin(const QString& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.contains(QLatin1String(word))) return true;
  }
  return false;
}

// Compares the whole text, so "STOP_LOSS" does not match "STOP_LOSS_LIMIT" here, whereas
// containsAnyLatin would accept it. Case has to agree as well.
bool equalsAnyLatin(const QString& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text == QLatin1String(word)) return true;
  }
  return false;
}

QString platformOf(const Value& row) { return upperOf(row, "platform"); }
// A non-blank productType or mode marks a futures row. The spot rules below treat a row with
// neither as spot, so filling one of these fields switches those rules off.
bool isFuturesMarked(const Value& row) { return !textOf(row, "productType").isEmpty() || !textOf(row, "mode").isEmpty(); }

// The first non-blank of the type keys, upper-cased.
QString orderTypeText(const Value& row) {
  // Blank values are passed over, unlike in firstPresent: a row with type "" and ordType "market"
  // yields "MARKET".
  for (const char* key : {"type", "orderType", "order-type", "ordType", "order_type", "algoType", "planType"}) {
    const QString type = upperOf(row, key);
    if (!type.isEmpty()) return type;
  }
  return {};
}

QString orderTypeLabel(const Value& row) { return textOf(row, "typeLabel"); }

QString bybitClientId(const Value& row) {
  return OrderRows::text(firstPresent(row, {"clientOrderId", "clOrdId", "orderLinkId"})).trimmed().toLower();
}

// Expects an id that is already in lower case; "A7_TP" would not match.
bool endsWithProtectiveSuffix(const QString& lowerId) {
  return lowerId.endsWith(QLatin1String("_tp")) || lowerId.endsWith(QLatin1String("_sl"));
}

bool isNonEmptyList(const Value& value) { return value.isList() && !value.asList().empty(); }

// Matched against the whole upper-cased type, which is why the limit variants are listed
// separately.
constexpr std::initializer_list<const char*> kBinanceTriggerTypes = {
    "STOP_MARKET", "TAKE_PROFIT_MARKET", "STOP_LOSS", "TAKE_PROFIT", "STOP_LOSS_LIMIT", "TAKE_PROFIT_LIMIT"};
// Searched for as parts of upper-cased text, so a longer type that contains one of these words
// also counts.
constexpr std::initializer_list<const char*> kTriggerPlanWords = {"CONDITIONAL", "OCO", "TRIGGER", "MOVE_ORDER_STOP"};

// Shows an HTX spot order at its trigger when a plan or algo flag, or the wording of its label,
// marks it as conditional. Returning 0 passes the row on to the next reader in resolveOrderPrice.
double htxSpotPrimaryTriggerDisplayPrice(const Value& row) {
  if (platformOf(row) != QLatin1String("HTX") || isFuturesMarked(row)) return 0;
  const double trigger = triggerOf(row);
  if (trigger <= 0) return 0;
  const QString label = orderTypeLabel(row);
  if (anyFlag(row, {"isPlan", "isAlgo"}) || TradeLineRuleSupport::hasConditionalSemanticText(label) ||
      TradeLineRuleSupport::hasTpSlSemanticText(label)) {
    return trigger;
  }
  return 0;
}

double okxSpotPrimaryTriggerDisplayPrice(const Value& row) {
  if (platformOf(row) != QLatin1String("OKX") || isFuturesMarked(row)) return 0;
  const double trigger = triggerOf(row);
  if (trigger <= 0) return 0;
  // The plan type is lowered first, so these words are in lower case, unlike kTriggerPlanWords.
  if (!containsAnyLatin(lowerOf(row, "planType"), {"trigger", "conditional", "oco", "move_order_stop"})) return 0;
  const QString type = orderTypeText(row);
  const QString label = orderTypeLabel(row);
  // Market is tested before limit and before the explicit price, so a triggered market order is
  // shown at its trigger even if a price field is filled. A triggered limit order gets 0 instead:
  // with trigger 100 and price 99, resolveOrderPrice goes on to the price keys and finds 99.
  if (type.contains(QLatin1String("MARKET")) || TradeLineRuleSupport::hasMarketSemanticText(label)) return trigger;
  if (type.contains(QLatin1String("LIMIT")) || TradeLineRuleSupport::hasLimitSemanticText(label) ||
      TradeLineRuleSupport::resolveSpotExplicitOrderPrice(row) > 0) {
    return 0;
  }
  return trigger;
}

// Covers futures as well as spot rows, since there is no futures check. Closing and TP/SL orders
// are turned away first; the rest need a trigger and some sign of a plan in the flags, planType or
// label.
double bitgetPrimaryTriggerDisplayPrice(const Value& row) {
  if (platformOf(row) != QLatin1String("BITGET") || anyFlag(row, {"reduceOnly", "closePosition", "isTpSl"})) return 0;
  const double trigger = triggerOf(row);
  if (trigger <= 0) return 0;
  const QString label = orderTypeLabel(row);
  if (anyFlag(row, {"isPlan", "isAlgo"}) || !lowerOf(row, "planType").isEmpty() ||
      TradeLineRuleSupport::hasTpSlSemanticText(label) || TradeLineRuleSupport::hasPlanSemanticText(label)) {
    return trigger;
  }
  return 0;
}

// Accepts ASCII digits alone, so a sign, a space or a decimal point fails. Text longer than 20
// characters is refused too.
bool isDecimalDigits(const QString& text) {
  if (text.isEmpty() || text.size() > 20) return false;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

double binanceSpotPrimaryTriggerDisplayPrice(const Value& row) {
  if (platformOf(row) != QLatin1String("BINANCE") || isFuturesMarked(row) || flagOf(row, "binanceSpotOrderList")) {
    return 0;
  }
  const QString listId = textOf(row, "orderListId");
  // Orders that belong to a list are left to other rules. An orderListId of "12345" ends here,
  // while "0" and "-1" count as no list, the latter because the minus sign is not a digit.
  if (!listId.isEmpty() && listId != QLatin1String("0") && isDecimalDigits(listId)) return 0;
  if (!textOf(row, "listClientOrderId").isEmpty() || isNonEmptyList(field(row, "groupedOrders"))) return 0;
  if (!equalsAnyLatin(orderTypeText(row), kBinanceTriggerTypes)) return 0;
  return firstPositiveOf(row, {"triggerPrice", "stopPrice", "explicitTriggerPrice"});
}

// Last resort of resolveOrderPrice, reached when neither the trigger readers nor the price keys
// gave a positive value. Closing and TP/SL orders get 0, as do platforms without a branch here.
double conditionalTriggerDisplayPrice(const Value& row) {
  const QString platform = platformOf(row);
  const QString type = OrderRows::upperText(firstPresent(row, {"type", "orderType"}));
  const QString label = orderTypeLabel(row);
  if (anyFlag(row, {"reduceOnly", "closePosition", "isTpSl"})) return 0;
  if (platform == QLatin1String("BINANCE")) {
    // The limit variants are absent from this list, so a Binance STOP_LOSS_LIMIT without a price
    // gets no trigger from this fallback.
    if (!equalsAnyLatin(type, {"STOP_MARKET", "TAKE_PROFIT_MARKET", "STOP_LOSS", "TAKE_PROFIT"})) return 0;
    return firstPositiveOf(row, {"triggerPrice", "stopPrice", "tpTriggerPrice", "slTriggerPrice"});
  }
  if (platform == QLatin1String("HTX")) {
    if (!anyFlag(row, {"isPlan", "isAlgo"}) && triggerOf(row) <= 0) return 0;
    if (type.contains(QLatin1String("LIMIT")) || TradeLineRuleSupport::hasLimitSemanticText(label)) return 0;
    if (firstPositiveOf(row, {"price", "orderPrice", "orderPx", "ordPx", "px"}) > 0) return 0;
    return triggerOf(row);
  }
  if (platform == QLatin1String("BITGET")) {
    const double trigger = triggerOf(row);
    if (trigger <= 0) return 0;
    if (!anyFlag(row, {"isPlan", "isAlgo"}) && lowerOf(row, "planType").isEmpty() &&
        !TradeLineRuleSupport::hasTpSlSemanticText(label) && !TradeLineRuleSupport::hasPlanSemanticText(label)) {
      return 0;
    }
    return type == QLatin1String("MARKET") || type == QLatin1String("LIMIT") ? trigger : 0;
  }
  if (platform == QLatin1String("BYBIT")) {
    if (!flagOf(row, "isPlan") && triggerOf(row) <= 0) return 0;
    // A conditional Bybit order borrows its trigger when its type is exactly MARKET; a limit order
    // without a price stays at 0.
    return type == QLatin1String("MARKET") ? triggerOf(row) : 0;
  }
  return 0;
}

// Identity of a line for putLine. The price goes in with 8 decimals, so prices that agree to that
// precision share a key, while a different side tag or group keeps lines apart at the same price.
QString tradeLineKey(JovTradeLineType type, double price, const QString& sideTag, const QString& groupKey) {
  return enumName(type) + u'|' + num::toStringAsFixed(price, 8) + u'|' + sideTag.trimmed() + u'|' +
         groupKey.trimmed();
}

// Compares whole texts, ignoring case and outer spaces, so a longer phrase that merely contains
// "LONG" is not taken for a side tag. Blank text and blank keywords do not match.
bool matchesExactKeyword(const QString& text, std::initializer_list<QString> keywords) {
  const QString wanted = text.trimmed().toUpper();
  if (wanted.isEmpty()) return false;
  for (const QString& keyword : keywords) {
    const QString candidate = keyword.trimmed().toUpper();
    if (!candidate.isEmpty() && candidate == wanted) return true;
  }
  return false;
}

}  // namespace

QString TradeLineRuleSupport::longSideTagLabel() { return tr(QStringLiteral("long_side_tag_label")); }
QString TradeLineRuleSupport::shortSideTagLabel() { return tr(QStringLiteral("short_side_tag_label")); }

// Accepts the translated label as well as fixed Chinese and English words, so tags from
// resolveSideTag and raw values are both recognised.
bool TradeLineRuleSupport::isLongSideTag(const QString& text) {
  return matchesExactKeyword(text, {longSideTagLabel(), QStringLiteral("多"), QStringLiteral("LONG")});
}

bool TradeLineRuleSupport::isShortSideTag(const QString& text) {
  return matchesExactKeyword(text, {shortSideTagLabel(), QStringLiteral("空"), QStringLiteral("SHORT")});
}

bool TradeLineRuleSupport::isCloseLikeOrder(const Value& row) {
  return row.isMap() && (OrderRows::isTrueFlag(row.value(QStringLiteral("reduceOnly"))) ||
                         OrderRows::isTrueFlag(row.value(QStringLiteral("closePosition"))));
}

// Names the side of the position an order concerns, as a translated label. An explicit LONG or
// SHORT positionSide wins; other values, such as "BOTH", fall back to the order side.
QString TradeLineRuleSupport::resolveSideTag(const Value& row) {
  if (!row.isMap()) return {};
  const QString positionSide = OrderRows::upperText(row.value(QStringLiteral("positionSide")));
  const QString side = OrderRows::upperText(row.value(QStringLiteral("side")));
  if (positionSide == QLatin1String("LONG")) return longSideTagLabel();
  if (positionSide == QLatin1String("SHORT")) return shortSideTagLabel();
  const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
  // On these platforms a closing order trades against its position, so the tag is turned round: a
  // reduce-only SELL on Binance belongs to a long position and gets the long label. Without the
  // closing flag the same SELL gets the short label.
  const bool closeFlips = isCloseLikeOrder(row) && (platform == QLatin1String("BINANCE") ||
                                                    platform == QLatin1String("BYBIT") ||
                                                    platform == QLatin1String("BITGET"));
  if (side == QLatin1String("BUY")) return closeFlips ? shortSideTagLabel() : longSideTagLabel();
  if (side == QLatin1String("SELL")) return closeFlips ? longSideTagLabel() : shortSideTagLabel();
  return {};
}

// For attached orders the take profit's order price is tried before its trigger, the reverse of
// the stop-loss lookup. An order price of -1 is not positive, so the search goes on to the
// trigger.
double TradeLineRuleSupport::resolveTakeProfitPrice(const Value& row) {
  return resolveLegPrice(row, {{"takeProfitPrice", "tpOrdPx", "tp", "tpTriggerPrice", "tpTriggerPx"}, "_tp",
                               {"tpOrdPx", "tpTriggerPx", "takeProfit", "tpPx"}});
}

double TradeLineRuleSupport::resolveStopLossPrice(const Value& row) {
  return resolveLegPrice(row, {{"stopLossPrice", "slOrdPx", "sl", "slTriggerPrice", "slTriggerPx"}, "_sl",
                               {"slTriggerPx", "slOrdPx", "stopLoss", "slPx"}});
}

// Numbers are cut towards zero, so 12.9 becomes 12 and -12.9 becomes -12. Text must be a whole
// number: the string "12.9" fails to parse and gives 0.
qint64 TradeLineRuleSupport::toInt(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) {
    const double number = value.toDouble();
    return std::isfinite(number) ? static_cast<qint64>(std::trunc(number)) : 0;
  }
  bool ok = false;
  const qint64 parsed = OrderRows::text(value).trimmed().toLongLong(&ok);
  return ok ? parsed : 0;
}

double TradeLineRuleSupport::firstPositiveDouble(const ValueList& values) {
  for (const Value& value : values) {
    const double number = positiveNumber(value);
    if (number > 0) return number;
  }
  return 0;
}

// The first time key that is not null decides. If it cannot be read as a number the time is 0, and
// later keys are not tried.
qint64 TradeLineRuleSupport::resolveTradeLineRowTime(const Value& row) {
  return toInt(firstPresent(row, {"time", "updatedTime", "uTime", "createdTime", "cTime"}));
}

// Average fill prices come before the plain price, which is used when no average is positive.
double TradeLineRuleSupport::resolveEntryPrice(const Value& row) {
  return firstPositiveOf(row, {"openAvgPrice", "avgPrice", "entryPrice", "price"});
}

// The row's symbol is normalised here but the argument is not, so the caller has to pass one that
// went through the same normalisation.
bool TradeLineRuleSupport::matchesSymbol(const Value& row, const QString& normalizedSymbol) {
  const Value symbol =
      firstPresent(row, {"symbol", "rawSymbol", "instId", "contractCode", "contract_code", "orderSymbol"});
  return GeneralUtils::normalizeSymbolPair(Value(OrderRows::text(symbol).trimmed())) == normalizedSymbol;
}

// Reduces a row to "USDT", "COIN" or an empty string for unknown. USDC counts as "USDT". The mode
// text is asked first and the symbol second: mode "LINEAR" says nothing here, so "BTCUSDC" gives
// "USDT" and "BTCUSD" gives "COIN".
QString TradeLineRuleSupport::resolveFuturesMode(const Value& row) {
  const QString mode = OrderRows::upperText(firstPresent(row, {"mode", "productType"}));
  if (mode.contains(QLatin1String("USDT")) || mode.contains(QLatin1String("USDC"))) return QStringLiteral("USDT");
  if (mode.contains(QLatin1String("COIN")) || mode.contains(QLatin1String("INVERSE"))) return QStringLiteral("COIN");
  const QString symbol = upperOf(row, "symbol");
  if (symbol.contains(QLatin1String("USDT")) || symbol.contains(QLatin1String("USDC"))) return QStringLiteral("USDT");
  if (!symbol.isEmpty()) return QStringLiteral("COIN");
  return {};
}

// Unknown matches: an empty wanted mode accepts every row, and a row whose mode cannot be told is
// kept instead of being filtered out.
bool TradeLineRuleSupport::matchesFuturesMode(const Value& row, const QString& mode) {
  if (mode.isEmpty()) return true;
  const QString own = resolveFuturesMode(row);
  return own.isEmpty() || own == mode;
}

// Falls from the explicit key to the id and then to platform and name. The forms stay
// distinguishable: id 7 gives "id:7", platform "OKX" with name "main" gives "OKX::main", and a
// name alone gives "::main".
QString TradeLineRuleSupport::resolveAccountKey(const Value& accountOrRow) {
  const QString accountKey = textOf(accountOrRow, "accountKey");
  if (!accountKey.isEmpty()) return accountKey;
  const QString id = textOf(accountOrRow, "id");
  if (!id.isEmpty()) return QStringLiteral("id:") + id;
  const QString platform = textOf(accountOrRow, "platform");
  const QString name = OrderRows::text(firstPresent(accountOrRow, {"name", "account"})).trimmed();
  if (!platform.isEmpty() || !name.isEmpty()) return platform + QStringLiteral("::") + name;
  return {};
}

// The translated label is tried beside fixed Chinese and English wordings, so labels written in
// another display language are still recognised.
bool TradeLineRuleSupport::hasTpSlSemanticText(const QString& text) {
  return containsAny(text, {tr(QStringLiteral("market_take_profit_stop_loss_label")), QStringLiteral("止盈止损"),
                            QStringLiteral("TP/SL"), QStringLiteral("TAKE PROFIT / STOP LOSS"),
                            QStringLiteral("TAKE-PROFIT/STOP-LOSS")});
}

bool TradeLineRuleSupport::hasPlanSemanticText(const QString& text) {
  return containsAny(text, {tr(QStringLiteral("plan_keyword")), QStringLiteral("计划"), QStringLiteral("PLAN")});
}

bool TradeLineRuleSupport::hasLimitSemanticText(const QString& text) {
  return containsAny(text, {tr(QStringLiteral("limit_label")), tr(QStringLiteral("limit_keyword")),
                            QStringLiteral("限价"), QStringLiteral("LIMIT")});
}

bool TradeLineRuleSupport::hasMarketSemanticText(const QString& text) {
  return containsAny(text, {tr(QStringLiteral("market_label")), tr(QStringLiteral("market_keyword")),
                            QStringLiteral("市价"), QStringLiteral("MARKET")});
}

// Both full order labels and the bare keyword are tried, since a translated label need not contain
// the translated keyword.
bool TradeLineRuleSupport::hasConditionalSemanticText(const QString& text) {
  return containsAny(text, {tr(QStringLiteral("conditional_limit_order_label")),
                            tr(QStringLiteral("conditional_market_order_label")),
                            tr(QStringLiteral("conditional_keyword")), QStringLiteral("条件"),
                            QStringLiteral("CONDITIONAL")});
}

// A combined label such as "止盈止损" matches both this test and the take-profit one, so a match does
// not prove that the order is a stop loss alone. The English words are separated by a space;
// underscored order types are tested elsewhere.
bool TradeLineRuleSupport::hasStopLossSemanticText(const QString& text) {
  return containsAny(text, {QStringLiteral("止损"), QStringLiteral("STOP LOSS")});
}

bool TradeLineRuleSupport::hasTakeProfitSemanticText(const QString& text) {
  return containsAny(text, {QStringLiteral("止盈"), QStringLiteral("TAKE PROFIT")});
}

// "STOP_MARKET" counts as well, because the type is searched for the word MARKET.
// isSpotPrimaryMarketOrder therefore takes the protective legs out again.
bool TradeLineRuleSupport::isSpotMarketLikeOrder(const Value& row) {
  return orderTypeText(row).contains(QLatin1String("MARKET")) || hasMarketSemanticText(orderTypeLabel(row));
}

bool TradeLineRuleSupport::isSpotProtectiveMarketLeg(const Value& row) {
  // An order that carries attached orders is the parent, not a leg, so this test must come before
  // the flags and suffixes below.
  if (isNonEmptyList(field(row, "attachAlgoOrds"))) return false;
  if (anyFlag(row, {"reduceOnly", "closePosition", "isTpSl"})) return true;
  const QString clientId =
      OrderRows::text(firstPresent(row, {"clientOrderId", "clOrdId", "orderLinkId", "clientAlgoId", "algoClOrdId"}))
          .trimmed()
          .toLower();
  if (endsWithProtectiveSuffix(clientId) || clientId.endsWith(QLatin1String("-tp")) ||
      clientId.endsWith(QLatin1String("-sl"))) {
    return true;
  }
  const QString type = orderTypeText(row);
  // Any type containing TAKE_PROFIT or STOP_LOSS counts, limit variants included. STOP_MARKET
  // contains neither word and needs the exact comparison.
  return containsAnyLatin(type, {"TAKE_PROFIT", "STOP_LOSS"}) ||
         equalsAnyLatin(type, {"STOP_MARKET", "TAKE_PROFIT_MARKET"});
}

bool TradeLineRuleSupport::isSpotPrimaryMarketOrder(const Value& row) {
  return isSpotMarketLikeOrder(row) && !isSpotProtectiveMarketLeg(row);
}

// One sign is enough: a flag, a plan type, a positive trigger, a word in the order type or the
// wording of the label. A row with a stopPrice of 95 is plan-like even if its type is plain LIMIT.
bool TradeLineRuleSupport::isSpotPlanLikeOrder(const Value& row) {
  if (anyFlag(row, {"isPlan", "isAlgo"}) || !upperOf(row, "planType").isEmpty() || triggerOf(row) > 0) return true;
  if (containsAnyLatin(orderTypeText(row), {"TRIGGER", "CONDITIONAL", "PLAN", "STOP", "TAKE_PROFIT", "STOP_LOSS", "OCO",
                                            "MOVE_ORDER_STOP"})) {
    return true;
  }
  const QString label = orderTypeLabel(row);
  return hasConditionalSemanticText(label) || hasPlanSemanticText(label) || hasTakeProfitSemanticText(label) ||
         hasStopLossSemanticText(label);
}

// Rules out both protective legs and orders waiting for a trigger, which leaves market orders
// meant to execute at once.
bool TradeLineRuleSupport::isSpotImmediateMarketOrder(const Value& row) {
  return isSpotPrimaryMarketOrder(row) && !isSpotPlanLikeOrder(row);
}

// Average prices are left out on purpose of the result: a positive answer means that the order
// itself names a price, which okxSpotPrimaryTriggerDisplayPrice uses to tell limit from market.
// resolveOrderPrice has a wider list.
double TradeLineRuleSupport::resolveSpotExplicitOrderPrice(const Value& row) {
  return firstPositiveOf(row, {"price", "orderPrice", "orderPx", "ordPx", "px", "order-price"});
}

// Handles a spot row that holds its own trigger together with a take-profit or stop-loss price.
// With triggerPrice 100, tpTriggerPx 120 and planType "oco" the answer is 100; without either
// protective price it is 0.
double TradeLineRuleSupport::resolveSpotTpSlTriggerDisplayPrice(const Value& row) {
  if (!row.isMap() || isFuturesMarked(row)) return 0;
  const double trigger = triggerOf(row);
  if (trigger <= 0) return 0;
  if (firstPositiveOf(row, {"takeProfitPrice", "tpOrdPx", "tpTriggerPx"}) <= 0 &&
      firstPositiveOf(row, {"stopLossPrice", "slOrdPx", "slTriggerPx"}) <= 0) {
    return 0;
  }
  if (!isSpotPlanLikeOrder(row)) return 0;
  if (containsAnyLatin(upperOf(row, "planType"), kTriggerPlanWords) ||
      containsAnyLatin(orderTypeText(row), kTriggerPlanWords)) {
    return trigger;
  }
  return 0;
}

double TradeLineRuleSupport::resolveOrderPrice(const Value& row) {
  if (!row.isMap()) return 0;
  using Reader = double (*)(const Value&);
  // Trigger readers run before the price keys, because a waiting order may hold both values. A
  // Binance spot STOP_LOSS_LIMIT with stopPrice 95 and price 94 is placed at 95. Putting the plain
  // price first would move such lines to 94.
  for (Reader reader : {Reader(&resolveSpotTpSlTriggerDisplayPrice), Reader(&htxSpotPrimaryTriggerDisplayPrice),
                        Reader(&okxSpotPrimaryTriggerDisplayPrice), Reader(&bitgetPrimaryTriggerDisplayPrice),
                        Reader(&binanceSpotPrimaryTriggerDisplayPrice)}) {
    const double price = reader(row);
    if (price > 0) return price;
  }
  const double price =
      firstPositiveOf(row, {"price", "orderPrice", "orderPx", "ordPx", "px", "avgPrice", "avgPx", "order-price"});
  return price > 0 ? price : conditionalTriggerDisplayPrice(row);
}

// Reduces the ids of an order and its legs to one shared token: "group:order:a7_TP" and "a7_main"
// both become "a7". Prefixes are matched by case, suffixes are not.
QString TradeLineRuleSupport::normalizeConstraintGroupToken(const QString& text) {
  QString token = text.trimmed();
  while (token.startsWith(QLatin1String("group:")) || token.startsWith(QLatin1String("order:"))) {
    // Both prefixes are six characters long, so one cut serves either. The loop removes stacked
    // prefixes.
    token = token.mid(6).trimmed();
  }
  for (const char* suffix : {"_tp", "_sl", "_main"}) {
    if (token.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
      token.chop(static_cast<qsizetype>(qstrlen(suffix)));
      // At most one suffix is removed, so "a7_main_tp" becomes "a7_main".
      break;
    }
  }
  return token.trimmed();
}

// A known trigger type is enough even without a trigger price. Other types need a plan or algo
// flag together with a positive trigger.
bool TradeLineRuleSupport::shouldUseSlotKeyForBinanceSpotTrigger(const Value& row) {
  if (platformOf(row) != QLatin1String("BINANCE") || flagOf(row, "binanceSpotOrderList") || isFuturesMarked(row)) {
    return false;
  }
  if (equalsAnyLatin(OrderRows::upperText(firstPresent(row, {"type", "orderType"})), kBinanceTriggerTypes)) return true;
  return anyFlag(row, {"isPlan", "isAlgo"}) &&
         firstPositiveOf(row, {"triggerPrice", "stopPrice", "explicitTriggerPrice"}) > 0;
}

// Describes the order by its content instead of its id, so an order placed again under a new id
// keeps its key while symbol, side, type, quantity and price stay the same. The trigger price is
// not part of the key, so moving it leaves the key unchanged. Two orders alike in these fields
// share one slot.
QString TradeLineRuleSupport::resolveBinanceSpotTriggerLogicalConstraintGroupKey(const Value& row) {
  if (!shouldUseSlotKeyForBinanceSpotTrigger(row)) return {};
  const QString symbol =
      GeneralUtils::normalizeSymbolPair(Value(OrderRows::text(firstPresent(row, {"symbol", "rawSymbol"})).trimmed()))
          .toUpper();
  if (symbol.isEmpty()) return {};
  QString type = OrderRows::upperText(firstPresent(row, {"type", "orderType"}));
  // A row admitted by its plan flag may have no type; the placeholder keeps that part of the key
  // from being blank.
  if (type.isEmpty()) type = QStringLiteral("TRIGGER");
  const double quantity = firstPositiveOf(row, {"baseQty", "qty", "origQty", "quantity", "inputQuantity"});
  const double price = firstPositiveOf(row, {"price", "orderPrice", "orderPx", "ordPx", "px"});
  return QStringList{QStringLiteral("group"), QStringLiteral("binance-spot-trigger-slot"), symbol,
                     upperOf(row, "side"), type, OrderTradeLineRows::formatBinanceSpotTriggerSlotNumber(quantity),
                     OrderTradeLineRows::formatBinanceSpotTriggerSlotNumber(price)}
      .join(u':');
}

QString TradeLineRuleSupport::resolveTradeLineConstraintGroupKey(const Value& row) {
  if (!row.isMap()) return {};
  // The slot key has to come first, since an id or groupKey would otherwise give a re-placed
  // Binance trigger order a new group.
  const QString slot = resolveBinanceSpotTriggerLogicalConstraintGroupKey(row);
  if (!slot.isEmpty()) return slot;
  const QString group = textOf(row, "groupKey");
  QString token;
  if (!group.isEmpty()) {
    // A non-blank groupKey rules out the ids, even when nothing is left of it after normalising;
    // "group:" alone therefore gives an empty key.
    token = normalizeConstraintGroupToken(group);
  } else {
    // Client ids are tried before the plain order ids because their suffixes link the legs:
    // clOrdId "a7_sl" and "a7_main" both lead to "group:a7". The first non-blank id is used.
    for (const QString& id : {OrderRows::text(firstPresent(row, {"clientAlgoId", "algoClOrdId"})).trimmed(),
                              textOf(row, "clOrdId"), textOf(row, "clientOrderId"), textOf(row, "algoId"),
                              textOf(row, "ordId"), textOf(row, "orderId")}) {
      if (id.isEmpty()) continue;
      token = normalizeConstraintGroupToken(id);
      break;
    }
  }
  return token.isEmpty() ? QString() : QStringLiteral("group:") + token;
}

QString TradeLineRuleSupport::resolvePositionTradeLineConstraintGroupKey(const Value& row) {
  const QString symbol = GeneralUtils::normalizeSymbolPair(Value(textOf(row, "symbol"))).toUpper();
  if (symbol.isEmpty()) return {};
  const QString tag = resolveSideTag(row).trimmed();
  // The translated side label is turned back into a fixed word, so the key does not depend on the
  // display language. A row without a known side gets a key of the symbol alone.
  const QString token = isLongSideTag(tag)    ? QStringLiteral("LONG")
                        : isShortSideTag(tag) ? QStringLiteral("SHORT")
                                              : tag.toUpper();
  return token.isEmpty() ? QStringLiteral("position:") + symbol : QStringLiteral("position:") + symbol + u':' + token;
}

// Reads the chart settings at each call and falls back to default settings when no ConfigService
// is registered. The caller still has to add the line with putLine or putSpotLine.
JovTradeLine TradeLineRuleSupport::buildLine(const QString& groupKey, const QString& label, JovTradeLineType type,
                                             double price) {
  ConfigService* config = tryFind<ConfigService>();
  const AppChartSettings settings = config ? config->chartSettings().current() : AppChartSettings{};
  JovTradeLine line;
  line.price = price;
  line.type = type;
  line.label = label;
  line.groupKey = groupKey;
  switch (type) {
    case JovTradeLineType::entry:
      line.color = settings.entryTradeLineColor;
      break;
    case JovTradeLineType::takeProfit:
      line.color = settings.takeProfitTradeLineColor;
      break;
    case JovTradeLineType::stopLoss:
      line.color = settings.stopLossTradeLineColor;
      break;
    case JovTradeLineType::limitOrder:
      line.color = settings.limitOrderTradeLineColor;
      break;
  }
  line.strokeWidth = 1.0;
  line.strokeStyle = type == JovTradeLineType::limitOrder ? JovTradeLineStrokeStyle::dashed
                                                          : JovTradeLineStrokeStyle::solid;
  // Entry lines stay fixed, while take-profit, stop-loss and limit lines can be dragged.
  line.draggable = type != JovTradeLineType::entry;
  line.visible = true;
  line.opacity = 1.0;
  return line;
}

// The first line under a key wins and later duplicates are dropped. The key uses the type and
// price passed in, not those stored in the line, so callers should keep them in step.
void TradeLineRuleSupport::putLine(TradeLineMap& lines, const JovTradeLine& line, const QString& sideTag,
                                   JovTradeLineType type, double price) {
  const QString key = tradeLineKey(type, price, sideTag, line.groupKey);
  if (lines.indexByKey.contains(key)) return;
  // The size before the append is the new line's position, so the index entry must be written
  // before push_back. Removing or reordering lines elsewhere would make these positions wrong.
  lines.indexByKey.insert(key, lines.lines.size());
  lines.lines.push_back(line);
}

// Keeps one line per type and group for OKX rows and Binance trigger orders, and leaves the rest
// to putLine. If an OKX group has a limit line at 100 and then one at 101, the later one remains;
// keyed by price, both would be drawn.
void TradeLineRuleSupport::putSpotLine(const JovTradeLine& line, const Value& row, const QString& sideTag,
                                       TradeLineMap& lines, JovTradeLineType type, double price) {
  const QString group = line.groupKey.trimmed();
  if (group.isEmpty() || (platformOf(row) != QLatin1String("OKX") && !shouldUseSlotKeyForBinanceSpotTrigger(row))) {
    putLine(lines, line, sideTag, type, price);
    return;
  }
  // Price and side tag are left out of this key so that a changed price finds the earlier line.
  // The "slot:" prefix sets it apart from putLine's keys in the same index.
  const QString key = QStringLiteral("slot:") + enumName(type) + u'|' + group;
  const auto found = lines.indexByKey.constFind(key);
  if (found != lines.indexByKey.constEnd()) {
    // Overwriting in place keeps the line's position, so the stored index stays valid.
    lines.lines[*found] = line;
    return;
  }
  lines.indexByKey.insert(key, lines.lines.size());
  lines.lines.push_back(line);
}

// Recognises a spot algo order created from another order's attachment. It needs an algo or plan
// flag, no attachments of its own, a TP/SL label or fitting plan type, and an id ending in "att".
bool TradeLineRuleSupport::isOkxAttachedSpotProtectiveAlgoChild(const Value& row) {
  if (platformOf(row) != QLatin1String("OKX") || isFuturesMarked(row)) return false;
  if (!anyFlag(row, {"isAlgo", "isPlan"}) || isNonEmptyList(field(row, "attachAlgoOrds"))) return false;
  if (!hasTpSlSemanticText(orderTypeLabel(row)) &&
      !containsAnyLatin(lowerOf(row, "planType"), {"oco", "conditional", "trigger", "move_order_stop"})) {
    return false;
  }
  // Each of these fields is tried, not just the first that is filled, so an "att" ending in
  // groupKey counts even when clOrdId ends otherwise.
  for (const char* key : {"clientAlgoId", "algoClOrdId", "clientOrderId", "clOrdId", "groupKey"}) {
    if (lowerOf(row, key).endsWith(QLatin1String("att"))) return true;
  }
  return false;
}

bool TradeLineRuleSupport::shouldSuppressProtectiveOrderLimitLine(const Value& row, double stopLossPrice,
                                                                  double takeProfitPrice) {
  const QString platform = platformOf(row);
  // For Bybit the id suffix alone decides; the two prices are used in the Bitget branch below.
  if (platform == QLatin1String("BYBIT")) return endsWithProtectiveSuffix(bybitClientId(row));
  if (platform == QLatin1String("OKX")) return isOkxAttachedSpotProtectiveAlgoChild(row);
  if (platform == QLatin1String("BITGET")) {
    if (!anyFlag(row, {"reduceOnly", "closePosition", "isTpSl"})) return false;
    // Without a take-profit or stop-loss price there is no protective line to stand in for the
    // order, so its limit line stays.
    if (stopLossPrice <= 0 && takeProfitPrice <= 0) return false;
    // These plan types keep their limit line. A reduce-only row with a take profit of 120 is
    // suppressed when planType is blank, but not when it is "normal_plan".
    return !equalsAnyLatin(lowerOf(row, "planType"), {"profit_loss", "normal_plan", "pl"});
  }
  return false;
}

// Drops an order's protective line when the protection map already marks that leg for the same
// side. If tp is set and sl is not, the take-profit line goes and the stop-loss line stays.
bool TradeLineRuleSupport::shouldSuppressProtectiveOrderTpSlLine(bool isTakeProfit,
                                                                 const TradeLineProtectionMap& protection,
                                                                 const Value& row, const QString& sideTag) {
  const QString platform = platformOf(row);
  if (platform != QLatin1String("BYBIT") && platform != QLatin1String("BITGET")) return false;
  if (!anyFlag(row, {"reduceOnly", "closePosition", "isTpSl"})) return false;
  // The side tag is looked up exactly as given, so the map must be filled with the same label
  // spelling. A side that is not found suppresses nothing.
  const auto found = protection.constFind(sideTag);
  if (found == protection.constEnd()) return false;
  return isTakeProfit ? found->tp : found->sl;
}

}  // namespace kw
