// Taking an order row out of a list, the cue for an order the exchange
// cancelled by itself, and the marks that keep a just-cancelled order and
// its chart lines from coming back.
#include "common/i18n/translation.h"
#include "foundation/literal_key.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/trade_line_rule_support.h"
#include "services/order/order_service.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"

#include <QSet>

#include <algorithm>

namespace kw {

namespace {

// Takes order rows out of an account's list and settles what follows from it. A removal copies the
// account's rows, drops the matches and writes the rest back; cue and event follow only if a row
// really went. A fresh Binance spot trigger row that is being resubmitted blocks its own removal,
// and it is recognised by shared ids, symbol and age. For a cancelled order the other half works
// out which chart lines it had and marks each under a key made of account, label, type, market,
// mode and symbol.
constexpr qint64 kPreservedResubmitRowWindowMs = 20000;

// Missing, zero and negative values are passed over, so 0 means that no price was found. A price
// of 0 with an orderPrice of 25 gives 25.
double firstPositive(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double number = OrderRows::toDouble(row.value(literalKey(key)));
    if (number > 0) return number;
  }
  return 0;
}

// The limit, trigger and attached take-profit/stop-loss prices a chart line
// of the row is drawn at.
double openOrderPrice(const Value& row) { return firstPositive(row, {"price", "orderPrice", "orderPx", "ordPx", "px"}); }
double triggerPrice(const Value& row) { return firstPositive(row, {"triggerPrice", "stopPrice", "triggerPx"}); }
double inlineTakeProfit(const Value& row) { return firstPositive(row, {"takeProfitPrice", "tpTriggerPx", "takeProfit"}); }
double inlineStopLoss(const Value& row) { return firstPositive(row, {"stopLossPrice", "slTriggerPx", "stopLoss"}); }

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words) {
  for (const char16_t* word : words) {
    if (text.contains(QString::fromUtf16(word), Qt::CaseInsensitive)) return true;
  }
  return false;
}
// Labels may be English or Chinese, so these tests look for the words of both.
bool hasLimitText(const QString& label) { return containsAny(label, {u"limit", u"限价"}); }
bool hasConditionalText(const QString& label) { return containsAny(label, {u"conditional", u"trigger", u"条件", u"触发"}); }
bool hasTpSlText(const QString& label) {
  return containsAny(label, {u"TP", u"SL", u"take profit", u"stop loss", u"止盈", u"止损"});
}
bool hasPlanText(const QString& label) { return containsAny(label, {u"plan", u"计划"}); }

}  // namespace

bool OrderService::isTrueFlag(const Value& value) { return OrderRows::isTrueFlag(value); }

// Rows of an order list are ruled out first, whatever their type. After that a known trigger type
// is enough; any other type needs a trigger price and a plan or algo flag. A LIMIT row with
// stopPrice 95 and isAlgo set is a trigger row, the same row without a flag is not.
bool OrderService::isBinanceSpotTriggerRow(const Value& row) {
  if (isTrueFlag(row.value(QStringLiteral("binanceSpotOrderList")))) return false;
  static const QSet<QString> kTriggerTypes{QStringLiteral("STOP_MARKET"), QStringLiteral("TAKE_PROFIT_MARKET"),
                                           QStringLiteral("STOP_LOSS"),   QStringLiteral("TAKE_PROFIT"),
                                           QStringLiteral("STOP_LOSS_LIMIT"), QStringLiteral("TAKE_PROFIT_LIMIT")};
  if (kTriggerTypes.contains(OrderRows::firstText(row, {"type", "orderType"}).trimmed().toUpper())) return true;
  if (!(triggerPrice(row) > 0)) return false;
  return isTrueFlag(row.value(QStringLiteral("isPlan"))) || isTrueFlag(row.value(QStringLiteral("isAlgo")));
}

// Collects the ids a row can be known by. Two rows count as the same order when their sets share
// one token, since different sources may fill different fields.
QSet<QString> OrderService::binanceSpotTriggerIdentityTokens(const Value& row) {
  QSet<QString> tokens;
  for (const char* key : {"groupKey", "clientAlgoId", "algoClOrdId", "clOrdId", "clientOrderId", "algoId", "ordId", "orderId"}) {
    const QString token = OrderRows::text(row.value(literalKey(key))).trimmed();
    if (token.isEmpty()) continue;
    tokens.insert(token);
    // "group:abc" is stored as it is and as "abc", so it also meets a row that carries the bare
    // id.
    if (token.startsWith(QLatin1String("group:"))) tokens.insert(token.mid(6));
  }
  return tokens;
}

// The symbol must come normalised and in upper case, as the caller prepares it; the row's own
// symbol is brought to that form here.
bool OrderService::isSameBinanceSpotTriggerSlot(const Value& row, const QSet<QString>& tokens, const QString& symbol) {
  if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BINANCE")) return false;
  if (GeneralUtils::normalizeSymbolPair(OrderRows::firstText(row, {"symbol", "rawSymbol"})).toUpper() != symbol) return false;
  return isBinanceSpotTriggerRow(row) && binanceSpotTriggerIdentityTokens(row).intersects(tokens);
}

void OrderService::removeOrderByAccount(ObservableList<Value>& list, const QString& accountKey, const Value& order) {
  ValueList accountRows;
  for (const Value& row : list.items()) {
    const Value key = row.value(QStringLiteral("accountKey"));
    if (!key.isNull() && OrderRows::text(key) == accountKey) accountRows.push_back(row.shallowCopy());
  }
  const QString platform = OrderRows::upperText(order.value(QStringLiteral("platform")));
  const QString orderKey = OrderRows::resolveOrderKey(order);
  // Asked before anything changes: a kept row leaves list, cue and event alone.
  if (shouldKeepPreservedSpotTriggerRowOnRemove(accountKey, accountRows, order, list)) {
    debugPrint(QStringLiteral("[OrderService][spot][binance-trigger-preserve-remove] accountKey=") + accountKey +
              QStringLiteral(" orderId=") + OrderRows::firstText(order, {"orderId", "ordId"}));
    return;
  }
  const auto before = accountRows.size();
  accountRows.erase(std::remove_if(accountRows.begin(), accountRows.end(), [&](const Value& row) {
    if (OrderRows::hasOrderKey(row, orderKey)) return true;
    // Other platforms are matched by order key alone. For HTX and OKX the hook may still recognise
    // the order when the keys differ; without the hook the key decides there too.
    if (platform != QLatin1String("HTX") && platform != QLatin1String("OKX")) return false;
    return hooks_.isSameOrderIdentity && hooks_.isSameOrderIdentity(platform, row, order);
  }), accountRows.end());
  const bool removed = accountRows.size() < before;
  // Written before cue and event, so whoever reacts to them finds the row already gone.
  writeAccountRowsAsTheyAre(list, accountKey, accountRows);
  // Removing the same order a second time finds no row and therefore stays silent.
  if (!removed) return;
  maybePlayOpenOrderCancelCue(accountKey, order, list);
  emitRuntimeEvent(accountKey, OrderServiceRuntimeEventKind::orderRemoved, marketOfList(list), order,
                   OrderRows::text(order.value(QStringLiteral("platform"))));
}

// Puts the new rows where the account's first old row stood and leaves the rows of other accounts
// in their order. With A1, B1, A2, C1 in the list and only A2 left for account A, the result is
// A2, B1, C1.
void OrderService::writeAccountRowsAsTheyAre(ObservableList<Value>& list, const QString& accountKey,
                                             const ValueList& rows) {
  if (accountKey.isEmpty()) return;
  std::vector<Value> next;
  next.reserve(list.size() + rows.size());
  bool placed = false;
  for (const Value& row : list.items()) {
    if (OrderRows::text(row.value(QStringLiteral("accountKey"))) != accountKey) {
      next.push_back(row);
    } else if (!placed) {
      next.insert(next.end(), rows.begin(), rows.end());
      placed = true;
    }
  }
  // An account that had no row in the list gets its rows at the end.
  if (!placed) next.insert(next.end(), rows.begin(), rows.end());
  list.assign(std::move(next));
}

OrderMarketType OrderService::marketOfList(const ObservableList<Value>& list) const {
  return isSpotList(list) ? OrderMarketType::spot : OrderMarketType::futures;
}

void OrderService::maybePlayOpenOrderCancelCue(const QString& accountKey, const Value& order,
                                               const ObservableList<Value>& list) {
  // Each test below can only silence the cue, so the sound needs all of them to pass.
  if (!isOpenOrderList(list) || accountKey.isEmpty()) return;
  if (shouldSkipWsAudioCue(accountKey, list, &order)) return;
  if (shouldSuppressRecentOpenOrder(accountKey, order, list)) return;
  const QString status = OrderRows::upperText(order.value(QStringLiteral("status")));
  if (!status.contains(QLatin1String("CANCEL")) && !status.contains(QLatin1String("FAIL"))) return;
  // This uses up the mark of a local cancel, so it stands behind the status test. An update that
  // is no cancel would otherwise spend the mark, and the user's own cancel would sound after all.
  if (consumeRecentLocalOpenOrderCancel(accountKey, order)) return;
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) return;
  // One of the two is enough: a status of "1" or being the default account.
  if (OrderRows::text(account->value(QStringLiteral("status"))) != QLatin1String("1") &&
      OrderRows::text(account->value(QStringLiteral("isDefault"))) != QLatin1String("1")) {
    return;
  }
  // The audio service is optional; without it the cue is skipped.
  if (AudioService* audio = tryFind<AudioService>()) audio->playClosePosition();
}

bool OrderService::consumeRecentLocalOpenOrderCancel(const QString& accountKey, const Value& order) {
  const QStringList keys = OrderRows::lifecycleKeys(accountKey, order);
  if (!recentLocalCancels_.find(keys, clock().nowMs())) return false;
  // All keys of the order are forgotten together, so one local cancel silences one cue.
  recentLocalCancels_.forget(keys);
  return true;
}

// Tells whether a removal must be held back because a marked row for the same trigger order is
// waiting for its resubmit. It applies to the spot open orders of Binance only.
bool OrderService::shouldKeepPreservedSpotTriggerRowOnRemove(const QString& accountKey, const ValueList& accountRows,
                                                             const Value& order, const ObservableList<Value>& list) {
  // Compares addresses: it must be this very list, not one with equal content.
  if (&list != &spotOpenOrders || accountKey.trimmed().isEmpty()) return false;
  // Lets a caller force the removal in spite of a preserved row.
  if (isTrueFlag(order.value(QStringLiteral("forceRemovePreservedTradeLineResubmit")))) return false;
  if (OrderRows::upperText(order.value(QStringLiteral("platform"))) != QLatin1String("BINANCE") ||
      !isBinanceSpotTriggerRow(order)) {
    return false;
  }
  const QString symbol = GeneralUtils::normalizeSymbolPair(OrderRows::firstText(order, {"symbol", "rawSymbol"})).toUpper();
  const QSet<QString> tokens = binanceSpotTriggerIdentityTokens(order);
  // Without a symbol or an id the order cannot be matched to a preserved row, so the removal goes
  // ahead.
  if (symbol.isEmpty() || tokens.isEmpty()) return false;
  const qint64 now = clock().nowMs();
  for (const Value& row : accountRows) {
    if (!isTrueFlag(row.value(QStringLiteral("__preserveDuringTradeLineResubmit")))) continue;
    const qint64 at = OrderRows::resolveTimeValue(row);
    // A row stamped 100000 is kept at 115000, as 15000 is below the window of 20000. At 120000 the
    // difference equals the window and the row may go. A row without a time is never kept.
    if (at > 0 && now - at < kPreservedResubmitRowWindowMs && isSameBinanceSpotTriggerSlot(row, tokens, symbol)) {
      return true;
    }
  }
  return false;
}

// Joins label and side, so "Limit" and "Buy" give "Limit(Buy)". The result becomes part of the key
// of a cancelled line, so a change in this form changes the key as well.
QString OrderService::formatTradeLineDisplayLabel(const QString& label, const QString& sideTag) {
  return sideTag.isEmpty() ? label : label + u'(' + sideTag + u')';
}

// The row's own mode text decides first, and the symbol is asked only when that says nothing.
// "USDC-FUTURES" gives "USDT" and "COIN-FUTURES" gives "COIN".
QString OrderService::resolveTradeLineModeForCancel(const Value& row) {
  const QString mode = OrderRows::firstText(row, {"mode", "productType"}).trimmed().toUpper();
  if (mode.contains(QLatin1String("USDT")) || mode.contains(QLatin1String("USDC"))) return QStringLiteral("USDT");
  if (mode.contains(QLatin1String("COIN")) || mode.contains(QLatin1String("INVERSE"))) return QStringLiteral("COIN");
  const QString symbol = GeneralUtils::normalizeSymbolPair(OrderRows::firstText(row, {"symbol", "rawSymbol", "instId"})).toUpper();
  // Linear contracts, USDT- or USDC-margined, share the "USDT" line token.
  return normalizeTradeLineModeToken(TradePlatform::futuresMarginFamily(symbol));
}

// Tells whether the main line of a spot order stands at its trigger price. Rows without a trigger
// price and closing or take-profit/stop-loss rows are out at once; the rest is decided by a rule
// for each platform, and an unlisted platform gives false.
bool OrderService::usesTriggerAsPrimarySpotOpenOrderLineForCancel(const Value& row) {
  if (!(triggerPrice(row) > 0)) return false;
  if (TradeLineRuleSupport::isCloseLikeOrder(row) || isTrueFlag(row.value(QStringLiteral("isTpSl")))) return false;
  const QString type = OrderRows::firstText(row, {"type", "orderType"}).trimmed().toUpper();
  const QString label = OrderRows::text(row.value(QStringLiteral("typeLabel"))).trimmed();
  const QString plan = OrderRows::text(row.value(QStringLiteral("planType"))).trimmed().toLower();
  const bool flagged = isTrueFlag(row.value(QStringLiteral("isPlan"))) || isTrueFlag(row.value(QStringLiteral("isAlgo")));
  // Three signs of a limit order must all be missing: the type, the label and a positive order
  // price. The OKX and HTX rules build on this.
  const bool notLimit = !type.contains(QLatin1String("LIMIT")) && !hasLimitText(label) && !(openOrderPrice(row) > 0);
  // A filled productType or mode rules the row out for OKX and HTX.
  const bool noMarketKind = OrderRows::text(row.value(QStringLiteral("productType"))).isEmpty() &&
                            OrderRows::text(row.value(QStringLiteral("mode"))).isEmpty();
  const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
  if (platform == QLatin1String("OKX")) {
    const bool planKind = plan.contains(QLatin1String("trigger")) || plan.contains(QLatin1String("conditional")) ||
                          plan.contains(QLatin1String("oco")) || plan.contains(QLatin1String("move_order_stop"));
    return noMarketKind && planKind && notLimit;
  }
  if (platform == QLatin1String("HTX")) {
    return noMarketKind && (flagged || hasConditionalText(label) || hasTpSlText(label)) && notLimit;
  }
  if (platform == QLatin1String("BITGET")) {
    const bool planKind = flagged || !plan.isEmpty() || hasTpSlText(label) || hasPlanText(label);
    // The type must be exactly one of these two, so a row without a type does not pass even with a
    // plan flag.
    return planKind && (type == QLatin1String("MARKET") || type == QLatin1String("LIMIT"));
  }
  if (platform == QLatin1String("BINANCE")) {
    static const QSet<QString> kTypes{QStringLiteral("STOP_MARKET"), QStringLiteral("TAKE_PROFIT_MARKET"),
                                      QStringLiteral("STOP_LOSS"),   QStringLiteral("TAKE_PROFIT"),
                                      QStringLiteral("STOP_LOSS_LIMIT"), QStringLiteral("TAKE_PROFIT_LIMIT")};
    return kTypes.contains(type);
  }
  if (platform == QLatin1String("BYBIT")) return type == QLatin1String("MARKET");
  return false;
}

// Sets up to three marks for one cancelled order: its main line, its take profit and its stop
// loss.
void OrderService::rememberRecentCanceledTradeLineOverrides(const QString& accountKey, bool futures, const Value& order) {
  const QString symbol = GeneralUtils::normalizeSymbolPair(
      OrderRows::firstText(order, {"symbol", "rawSymbol", "instId", "contractCode", "contract_code"}));
  // Account and symbol are both part of the key, so without either no mark is set.
  if (accountKey.isEmpty() || symbol.isEmpty()) return;
  const QString market = futures ? QStringLiteral("FUTURES") : QStringLiteral("SPOT");
  // Spot lines carry an empty mode, since the margin kind matters for futures only.
  const QString mode = futures ? resolveTradeLineModeForCancel(order) : QString();
  const QString tag = TradeLineRuleSupport::resolveSideTag(order);
  const auto mark = [&](const char* labelKey, JovTradeLineType type) {
    const QString label = formatTradeLineDisplayLabel(tr(QString::fromLatin1(labelKey)), tag);
    rememberRecentCanceledTradeLine(resolveCanceledTradeLineOverrideKey(accountKey, label, type, market, mode, symbol));
  };
  // A Binance spot STOP_LOSS row that is not a closing order, with stopPrice 95 and no order
  // price, gets its main mark through the trigger rule. The same row as a futures order gets none
  // here, as only an order price counts there.
  if (openOrderPrice(order) > 0 || (!futures && usesTriggerAsPrimarySpotOpenOrderLineForCancel(order))) {
    mark(TradeLineRuleSupport::isCloseLikeOrder(order) ? "close_order_label" : "limit_order_label", JovTradeLineType::limitOrder);
  }
  // The attached prices are judged apart from the main line: an order with price 100 and
  // takeProfitPrice 110 leaves two marks.
  if (inlineTakeProfit(order) > 0) mark("take_profit_order_label", JovTradeLineType::takeProfit);
  if (inlineStopLoss(order) > 0) mark("stop_loss_order_label", JovTradeLineType::stopLoss);
}

}  // namespace kw
