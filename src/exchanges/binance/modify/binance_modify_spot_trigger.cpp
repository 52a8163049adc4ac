/*
 * Keeps the list row of a Binance spot trigger order in step with a trade-line move, and picks the
 * move up again when its cancel meets an unknown order. While a resubmit runs, the row is
 * overwritten with the new trigger and flagged as preserved; the restore call sends the earlier
 * trigger through the same writer with the flags off. The retry watches the spot open-order list
 * for a newer order of the same slot, then either reports the move as already done or resubmits it
 * once against that order. Both halves share that list behind port_ and recognise rows by identity
 * tokens and symbol, because ids change when an order is replaced.
 */
#include "exchanges/binance/modify/binance_modify_paths.h"

#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <cmath>

namespace kw {

namespace {

// Before each look for the newer order of the slot: three short waits, then
// five longer ones, 2.35 s in all.
constexpr qint64 kNewerOrderWaitsMs[] = {200, 200, 200, 350, 350, 350, 350, 350};

// The trade-line group a spot trigger order keeps across its replacements:
// its "groupKey", else its first id.
QString slotSymbolOf(const Value& row, const QString& fallback = {}) {
  // The fallback counts only when the row fills neither field. Callers test the result for empty
  // before they match a slot by it.
  QString symbol = OrderRows::firstText(row, {"symbol", "rawSymbol"});
  if (symbol.isEmpty()) symbol = fallback;
  return GeneralUtils::normalizeSymbolPair(symbol).toUpper();
}

// Only these two kinds get a recomputed reference price in the retry context.
bool isStopKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::limitStopLoss || kind == OrderTypeKind::marketStopLoss;
}

// Twelve significant digits, so 0.1 prints as 0.1 without a binary tail. Used for log lines only,
// not for prices that are sent.
QString number(double value) { return QString::number(value, 'g', 12); }

}  // namespace

// Lays the trigger over a copy of the old row, then merges that into the first matching list row
// or appends it when none matches. The preserve argument decides whether the row is flagged or its
// flags are cleared, which lets patch and restore share this path.
void BinanceModifyPaths::upsertBinanceSpotTriggerOpenOrderPreserveRow(const TradeLineLimitModifyContext& context,
                                                                bool preserve, double triggerPrice) {
  const QString& accountKey = context.accountKey;
  const Value& old = context.order;
  const QString groupKey = port_.resolveSpotTriggerMainTradeLineGroupKey(old);
  const qint64 now = clock().nowMs();
  // The edits go to a copy because the old row is still needed below, for its tokens, its order
  // key and the amended-price record.
  Value row = old.shallowCopy();
  row.insert(QStringLiteral("accountKey"), accountKey);
  row.insert(QStringLiteral("platform"), context.platform);
  if (!groupKey.isEmpty()) row.insert(QStringLiteral("groupKey"), groupKey);
  // A market stop has no limit price, so its price fields are written as 0; other kinds keep the
  // price resolved from the old order.
  const double price = context.typeKind == OrderTypeKind::marketStopLoss
                           ? 0.0
                           : OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(old);
  // The aliases are all written together, so a reader of one name cannot find an older price than
  // a reader of another.
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) row.insert(QString::fromLatin1(key), price);
  for (const char* key : {"stopPrice", "triggerPrice", "explicitTriggerPrice"}) {
    row.insert(QString::fromLatin1(key), triggerPrice);
  }
  row.insert(QStringLiteral("isPlan"), true);
  row.insert(QStringLiteral("isAlgo"), true);
  // Written when false too: the merge below only overwrites keys the row carries, so a restore has
  // to bring the flag along to clear the one an earlier patch set.
  row.insert(QStringLiteral("__localOptimisticAmend"), preserve);
  row.insert(QStringLiteral("__preserveDuringTradeLineResubmit"), preserve);
  // The list keeps a preserved row for 20 s by the row's time, read from
  // "time" before "updateTime": both are stamped, or an exchange row's
  // creation time would age the preserve row at once.
  row.insert(QStringLiteral("updateTime"), now);
  row.insert(QStringLiteral("time"), now);

  const QString symbol = slotSymbolOf(old);
  // The edited row may hold a group key that the old one lacked, so tokens are drawn from both and
  // the key itself is added.
  QSet<QString> tokens = OrderTradeLineRows::resolveBinanceSpotTriggerIdentityTokens(old) |
                         OrderTradeLineRows::resolveBinanceSpotTriggerIdentityTokens(row);
  if (!groupKey.isEmpty()) tokens.insert(groupKey);
  const QString oldKey = OrderRows::resolveOrderKey(old);
  ValueList candidates = port_.currentAccountOrders(OrderRowList::spotOpenOrders, accountKey);
  bool replaced = false;
  // Stops at the first match. A candidate qualifies by slot or, failing that, by having the old
  // order's key; the second test still works when no symbol could be resolved.
  for (Value& candidate : candidates) {
    const bool sameSlot =
        !symbol.isEmpty() && OrderTradeLineRows::isSameBinanceSpotTriggerTradeLineSlot(candidate, tokens, symbol);
    if (!sameSlot && OrderRows::resolveOrderKey(candidate) != oldKey) continue;
    // Fields that only the list row has survive the merge; shared ones take the edited value.
    Value merged = candidate.shallowCopy();
    for (const auto& [key, value] : row.asMap()) merged.insert(key, value);
    candidate = std::move(merged);
    replaced = true;
    break;
  }
  if (!replaced) candidates.push_back(row);
  debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-trigger-preserve] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" trigger=") + number(triggerPrice) +
             QStringLiteral(" preserve=") + (preserve ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(" replaced=") + (replaced ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(" group=") + groupKey);
  // Both records are made before the list is replaced, so whatever reacts to the replacement finds
  // them in place.
  port_.rememberRecentAmendedOpenOrderPrice(accountKey, old, triggerPrice);
  port_.markLatestWsOpenOrderUpdate(accountKey, now);
  port_.replaceByAccount(OrderRowList::spotOpenOrders, accountKey, candidates);
}

// A positive newTriggerPrice wins, otherwise newPrice serves as the trigger: 0 and 101.5 write
// 101.5. With no positive price (NaN included) or a blank account key the list stays untouched.
void BinanceModifyPaths::patchBinanceSpotTriggerOpenOrderDuringResubmit(const TradeLineLimitModifyContext& context) {
  const double trigger = context.newTriggerPrice > 0 ? context.newTriggerPrice : context.newPrice;
  if (!(trigger > 0) || context.accountKey.trimmed().isEmpty()) return;
  upsertBinanceSpotTriggerOpenOrderPreserveRow(context, true, trigger);
}

// Writes back the trigger held in the context, or the one read from the order when the context has
// none. With neither above 0 nothing is written, so the row keeps its preserve flags.
void BinanceModifyPaths::restoreBinanceSpotTriggerOpenOrderAfterPreserveFailed(const TradeLineLimitModifyContext& context) {
  const double trigger = context.triggerPrice > 0
                             ? context.triggerPrice
                             : OrderTradeLineRows::resolveTradeLineOpenOrderTriggerPriceForModify(context.order);
  if (!(trigger > 0) || context.accountKey.trimmed().isEmpty()) return;
  upsertBinanceSpotTriggerOpenOrderPreserveRow(context, false, trigger);
}

// Looks through the message and the raw reply together, ignoring case; either the code or the
// phrase is enough. A result with neither text gives false.
bool BinanceModifyPaths::isBinanceSpotUnknownOrderCancelFailure(const OrderResult& cancel) {
  const QString raw = cancel.raw && !cancel.raw->isNull() ? cancel.raw->debugString() : QString();
  const QString text = (cancel.message.value_or(QString()) + u' ' + raw).toLower();
  return text.contains(QLatin1String("-2011")) || text.contains(QLatin1String("unknown order"));
}

// An empty result means that no newer order appeared or that the service closed during a wait. The
// context is taken by value because the coroutine outlives the call that started it.
QCoro::Task<std::optional<OrderResult>> BinanceModifyPaths::retryBinanceSpotTriggerResubmitAfterUnknownOrder(
    TradeLineLimitModifyContext context) {
  const double target = context.newTriggerPrice > 0 ? context.newTriggerPrice : context.newPrice;
  debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-trigger-unknown-order][wait] accountKey=") +
             context.accountKey + QStringLiteral(" symbol=") + context.symbol + QStringLiteral(" oldOrderId=") +
             OrderRows::firstText(context.order, {"orderId", "ordId"}) + QStringLiteral(" target=") + number(target));
  // Taken before the first wait and tested right after each one, before any member is used again.
  const LifetimeGuard guard = port_.lifetimeGuard();
  std::optional<Value> newer;
  int attempt = 0;
  // The user may move, cancel or refresh meanwhile: each look reads the
  // list as it stands then.
  for (const qint64 waitMs : kNewerOrderWaitsMs) {
    co_await scheduler().delay(waitMs);
    if (!guard) co_return std::nullopt;
    newer = resolveLatestBinanceSpotTriggerOrderForUnknownOrderRetry(context);
    if (newer) break;
    // Counts the looks that found nothing: an order found at the third look, after 600 ms, logs
    // attempt=2.
    ++attempt;
  }
  if (!newer) {
    debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-trigger-unknown-order][miss] accountKey=") +
               context.accountKey + QStringLiteral(" symbol=") + context.symbol);
    co_return std::nullopt;
  }
  const double trigger = OrderTradeLineRows::resolveTradeLineOpenOrderTriggerPriceForModify(*newer);
  // The newer order already stands at the target, so sending the move again would only replace it
  // with its equal. Success is reported with the target as the new price.
  if (trigger > 0 && isBinanceSpotTriggerRetryPriceNear(trigger, target)) {
    debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-trigger-unknown-order][already-updated] accountKey=") +
               context.accountKey + QStringLiteral(" symbol=") + context.symbol + QStringLiteral(" target=") +
               number(target) + QStringLiteral(" orderId=") + OrderRows::firstText(*newer, {"orderId", "ordId"}));
    const OrderResult done =
        OrderResult::ok(context.platform, Value::object({{QStringLiteral("__localNewPrice"), target}}),
                        QStringLiteral("binance-spot-trigger-already-updated"));
    co_return done;
  }
  TradeLineLimitModifyContext retry = buildBinanceSpotTriggerRetryContext(context, *newer);
  debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-trigger-unknown-order][retry] accountKey=") +
             context.accountKey + QStringLiteral(" symbol=") + context.symbol + QStringLiteral(" attempt=") +
             QString::number(attempt) + QStringLiteral(" newOrderId=") +
             OrderRows::firstText(*newer, {"orderId", "ordId"}) + QStringLiteral(" newClientOrderId=") +
             OrderRows::firstText(*newer, {"clientOrderId", "clOrdId"}));
  // Once only: an unknown order again ends the move with that failure.
  QCoro::Task<OrderResult> resubmit = port_.modifyTradeLineLimitOrderByResubmit(std::move(retry), false);
  OrderResult result = co_await std::move(resubmit);
  co_return result;
}

// Returns the highest-scoring newer order of the slot for this account. Without server ids of the
// old order a newer one could not be told apart from it, so that case gives up at once.
std::optional<Value> BinanceModifyPaths::resolveLatestBinanceSpotTriggerOrderForUnknownOrderRetry(
    const TradeLineLimitModifyContext& context) const {
  const Value& old = context.order;
  const QString symbol = slotSymbolOf(old, context.symbol);
  if (symbol.isEmpty()) return std::nullopt;
  const QSet<QString> tokens = OrderTradeLineRows::resolveBinanceSpotTriggerIdentityTokens(old);
  const QSet<QString> oldServerIds = OrderTradeLineRows::resolveBinanceSpotTriggerServerIdentityTokens(old);
  if (tokens.isEmpty() || oldServerIds.isEmpty()) return std::nullopt;
  const QString accountKey = context.accountKey.trimmed();
  std::optional<Value> best;
  // Starting at -1 lets a score of 0 win; the strict comparison below keeps the earlier row on a
  // tie.
  qint64 bestScore = -1;
  for (const Value& listed : port_.rows(OrderRowList::spotOpenOrders).items()) {
    if (OrderRows::text(listed.value(QStringLiteral("accountKey"))).trimmed() != accountKey) continue;
    // Normalised before matching, and returned in that form, so the retry context and the log
    // lines find the ids under their usual names.
    const Value row = normalizeBinanceSpotTriggerRetryOrderIdentity(listed);
    if (!OrderTradeLineRows::isSameBinanceSpotTriggerTradeLineSlot(row, tokens, symbol)) continue;
    // Another order of the slot: an id of its own, not only the old order's.
    const QSet<QString> serverIds = OrderTradeLineRows::resolveBinanceSpotTriggerServerIdentityTokens(row);
    // With old ids {7}, a row holding {7} is skipped, while {9} or {7, 9} counts as newer.
    if (serverIds.isEmpty() || oldServerIds.contains(serverIds)) continue;
    const qint64 score = OrderTradeLineRows::scoreBinanceSpotTriggerTradeLineWinner(row, old);
    if (score > bestScore) {
      bestScore = score;
      best = row;
    }
  }
  return best;
}

// Fills a blank orderId from ordId and a blank clientOrderId from clOrdId. Ids already present are
// kept, and the given row is not changed.
Value BinanceModifyPaths::normalizeBinanceSpotTriggerRetryOrderIdentity(const Value& row) {
  Value copy = row.shallowCopy();
  const QString ordId = OrderRows::firstText(row, {"ordId"});
  if (OrderRows::firstText(row, {"orderId"}).isEmpty() && !ordId.isEmpty())
    copy.insert(QStringLiteral("orderId"), ordId);
  const QString clOrdId = OrderRows::firstText(row, {"clOrdId"});
  if (OrderRows::firstText(row, {"clientOrderId"}).isEmpty() && !clOrdId.isEmpty()) {
    copy.insert(QStringLiteral("clientOrderId"), clOrdId);
  }
  return copy;
}

// The tolerance is a millionth of the price plus a tiny fixed part. At 50000 it is about 0.05, so
// a target of 50000.04 is near and 50000.06 is not. The fixed part keeps very small prices from
// needing exact equality.
bool BinanceModifyPaths::isBinanceSpotTriggerRetryPriceNear(double price, double target) {
  return std::abs(price - target) <= std::abs(price) * 0.000001 + 0.00000001;
}

// Keeps the targets of the move and swaps in the newer row as the order to replace. The trigger
// must follow that row, as it is the value a restore from this context would write back; it stays
// as it was when the row yields none.
TradeLineLimitModifyContext BinanceModifyPaths::buildBinanceSpotTriggerRetryContext(
    const TradeLineLimitModifyContext& context, const Value& row) const {
  TradeLineLimitModifyContext retry = context;
  retry.order = row;
  const double trigger = OrderTradeLineRows::resolveTradeLineOpenOrderTriggerPriceForModify(row);
  if (trigger > 0) retry.triggerPrice = trigger;
  if (isStopKind(context.typeKind)) {
    retry.referencePrice = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
        row, context.newPrice, [this](const QString& symbol) { return port_.lastKlineClose(symbol); });
  }
  return retry;
}

}  // namespace kw
