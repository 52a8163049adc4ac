// HtxService: what follows a successful swap submission. The order shows
// at once as an optimistic row, the account's open orders of its kind are
// pulled until it is seen, and the position an order opened gets the
// order's creation time as its open time.
#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/futures/htx_swap_submit.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/key_check_answers.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

#include <QCryptographicHash>

#include <cmath>

namespace kw {

namespace {

using value_readers::valueText;

// A pull asks up to three times and waits 250 ms before the second and third tries, so the waits
// add at most 500 ms to the time the requests take.
constexpr int kPullAttempts = 3;
constexpr qint64 kPullSpacingMs = 250;

// Decides whether a normal order gets an open-orders pull; a market order fails this test and
// skips it.
bool isLimitKind(OrderTypeKind type) { return type == OrderTypeKind::limit || type == OrderTypeKind::limitStopLoss; }

// The symbol is upper-cased before it is resolved and the result again after, because the code is
// compared as is with the upper-cased symbols of the position rows.
QString contractCodeOf(const OrderRequest& request) {
  return htx::resolveContractCode(request.symbol.trimmed().toUpper(), htx::isUsdtContract(request)).toUpper();
}

// The trigger upsert passes one row and takes front() of the result, so it relies on one row in
// giving at least one row out.
ValueList decorate(const UserStreamOrderPort& orders, const ValueList& rows, const QString& accountKey) {
  return orders.decorateRows(rows, accountKey, QStringLiteral("HTX"));
}

// Used for the debug line of the optimistic position: up to 12 significant digits, without
// trailing zeros.
QString number(double value) { return QString::number(value, 'g', 12); }

}  // namespace

// Gives the string that the created-time cache, the open-time hints and the position patch share,
// so all three must get it from here. Without an account key it is "api:" plus the first 16 hex
// digits of the SHA-256 of the trimmed API key. The same key thus yields the same scope each time
// without being readable in it.
QString HtxService::accountScope(const OrderAccount& account) {
  const QString key = account.accountKey.trimmed();
  if (!key.isEmpty()) return key;
  const QByteArray digest = QCryptographicHash::hash(account.apiKey.reveal().trimmed().toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("api:") + QString::fromLatin1(digest.toHex().left(16));
}

// Runs after the submit answer and does nothing for a failed order. The optimistic row goes in
// first, then the slower work is spawned, so this task ends without waiting for HTX. The
// parameters are taken by value because the spawned tasks outlive the caller's request.
QCoro::Task<void> HtxService::handleFuturesSubmitFollowups(OrderAccount account, bool isTrigger, OrderRequest request,
                                                           OrderResult result) {
  if (!result.success) co_return;
  const QString accountKey = account.accountKey.trimmed();
  // The id may be empty, when there is no raw answer or it holds no id. The pull then accepts the
  // first rows it gets, and the open-time lookup is skipped.
  const QString orderId = result.raw ? htx::extractOrderIdFromResultRaw(*result.raw).value_or(QString()) : QString();
  // Rows are filed under the account key, so this part needs one. The open-time lookup further
  // down stands outside the condition, since its scope can also come from the API key.
  if (!accountKey.isEmpty() && UserStreamOrderPort::installed()) {
    const bool isTpSl = htx::isTpSlOrderRequest(request);
    const bool hasAttached = htx::hasAttachedTpSlInNormalOrder(request);
    // A TP/SL order gets no optimistic row; it reaches the list through the TP/SL pull in
    // syncAfterSubmitSuccess.
    if (isTrigger && !isTpSl) upsertOptimisticTriggerOpenOrderAfterSubmitSuccess(accountKey, request, result);
    // A position row is put in early just for a market order that opens. For a limit order,
    // success says that it was accepted, not that it was filled.
    if (!isTrigger && request.type == OrderTypeKind::market && htx::resolveOffset(request) == u"open" &&
        !request.reduceOnly.value_or(false))
      upsertOptimisticPositionAfterNormalMarketSubmitSuccess(accountKey, request);
    // Account and request are copied here, because the open-time task below moves both away.
    // Swapping the two spawns would hand this one emptied values.
    spawn(syncAfterSubmitSuccess(account, accountKey, orderId, hasAttached, isTpSl, isTrigger, request));
  }
  if (!orderId.isEmpty()) spawn(resolveAndApplyOpenTimeAfterOrderSuccess(std::move(account), orderId, std::move(request)));
}

// Picks the pulls by the kind of order. A normal limit order pulls normal orders, a trigger order
// that is not TP/SL pulls trigger orders, and a TP/SL order or one with TP/SL attached pulls TP/SL
// orders. A limit order with attached TP/SL therefore runs two pulls, one after the other, and a
// plain market order runs none.
QCoro::Task<void> HtxService::syncAfterSubmitSuccess(OrderAccount account, QString accountKey, QString orderId,
                                                     bool hasAttached, bool isTpSl, bool isTrigger,
                                                     OrderRequest request) {
  if (!UserStreamOrderPort::installed()) co_return;
  // Taken before the first wait and tested after each one, since the service can go away while a
  // pull is suspended and its members must not be touched then.
  const LifetimeGuard alive = tradeLifetime_.guard();
  const bool limit = isLimitKind(request.type);
  try {
    bool normalSeen = false, triggerSeen = false;
    if (!isTrigger && limit) {
      auto pulling = pullAndApplyNormalOpenOrdersNow(account, accountKey, orderId, request);
      normalSeen = co_await std::move(pulling);
    }
    if (!alive) co_return;
    if (isTrigger && !isTpSl) {
      auto pulling = pullAndApplyTriggerOpenOrdersNow(account, accountKey, orderId, request);
      triggerSeen = co_await std::move(pulling);
    }
    if (!alive) co_return;
    if (isTpSl || hasAttached) {
      // For a TP/SL order the scope is narrowed to its side. For an order that merely carries
      // TP/SL, scoped is false and the side stays empty. The mode falls back to the "mode" entry
      // of the extras when the request has none.
      htx::TpSlPullScope scope{.symbol = request.symbol,
                               .mode = request.mode ? *request.mode : valueText(request.extra.get(QStringLiteral("mode"))),
                               .scoped = isTpSl,
                               .side = isTpSl ? htx::resolveTpSlOrderSide(request) : QString()};
      auto pulling = pullAndApplyCrossTpSlOpenOrdersNow(account, accountKey, std::move(scope));
      co_await std::move(pulling);
      if (!alive) co_return;
    }
    // The port is looked up again rather than kept from the start, because it may have been
    // uninstalled during the waits.
    UserStreamOrderPort* orders = UserStreamOrderPort::installed();
    if (!orders) co_return;
    // Runs for each kind of order that gets this far, a plain market order included, so the
    // positions' TP/SL is synced even when nothing was pulled.
    orders->apply(SyncPositionsTpSl{accountKey});
    if (!isTrigger && limit && !normalSeen) orders->apply(ScheduleFuturesOpenOrdersRefresh{accountKey, false});
    if (isTrigger && !isTpSl && !triggerSeen) orders->apply(ScheduleFuturesOpenOrdersRefresh{accountKey, false});
  } catch (...) {
    if (!alive) co_return;
    debugPrint(QStringLiteral("[HTX][submit][followup] error: ") + describeException(std::current_exception()));
  }
  // Reached after a pull that threw as well, so a failed follow-up still ends in a scheduled
  // refresh. A plain market order with nothing attached schedules none, as it has no open order to
  // list.
  if (!alive) co_return;
  if (limit || isTrigger || isTpSl || hasAttached) {
    if (UserStreamOrderPort* orders = UserStreamOrderPort::installed())
      orders->apply(ScheduleFuturesOpenOrdersRefresh{accountKey, false});
  }
}

// Shared by the normal and the trigger pull. It reports three things: the rows of the last
// attempt, whether the order was among them, and whether the service still lives. With no port, an
// empty key or secret, or a contract that is not USDT, it returns without asking and with no rows,
// which both callers turn into false.
QCoro::Task<HtxService::OpenOrdersPull> HtxService::pullOpenOrdersUntilSeen(OrderAccount account, QString orderId,
                                                                              OrderRequest request, bool trigger) {
  OpenOrdersPull pull;
  const SecretText key(account.apiKey.reveal().trimmed()), secret(account.apiSecret.reveal().trimmed());
  if (!UserStreamOrderPort::installed() || key.isEmpty() || secret.isEmpty() || !htx::isUsdtContract(request))
    co_return pull;
  const LifetimeGuard alive = tradeLifetime_.guard();
  // Trigger orders are read from a list of paths, normal ones from a single path. The rows of all
  // paths in one attempt are gathered together.
  const QStringList paths = trigger ? htx::triggerOpenOrderPaths() : QStringList{htx::kCrossOpenOrdersPath};
  const QString id = orderId.trimmed();
  for (int attempt = 0; attempt < kPullAttempts; ++attempt) {
    if (attempt > 0) co_await scheduler().delay(kPullSpacingMs);
    if (!alive) co_return OpenOrdersPull{};
    // Each attempt starts afresh, so the result is one recent reading and not a sum of several. If
    // the first attempt finds A and the second finds A and B, both rows come from the second, and
    // an order that has gone since the first is not carried over.
    pull.rows.clear();
    // With no id to look for, seen starts true and the loop stops at the first attempt that
    // returns a row. It can then be true with no rows at all, which is why the callers also test
    // for empty rows.
    pull.seen = id.isEmpty();
    QSet<QString> ids;
    for (const QString& path : paths) {
      try {
        auto asking = fetchHtxOpenOrdersAnswer(key, secret, htx::resolveFuturesBase(true), Value::map(), path);
        const std::optional<Value> answer = co_await std::move(asking);
        if (!alive) co_return OpenOrdersPull{};
        // A path without an answer is passed over, and the remaining paths still count for this
        // attempt.
        if (!answer) continue;
        const ValueList records =
            trigger ? htx::extractList(*answer, {"orders", "trigger_orders", "triggerOrders", "list", "data", "rows"})
                    : htx::extractList(*answer, {"orders", "list", "data", "rows"});
        for (const Value& record : records) {
          // The record is mapped first, so the id is compared in the one orderId field whatever
          // the path called it. The comparison has to come before the merge, which moves the row
          // away.
          Value row = htx::mapFuturesOrder(record, {.algo = trigger});
          if (!id.isEmpty() && valueText(row.get(QStringLiteral("orderId"))).trimmed() == id) pull.seen = true;
          htx::mergeOrderById(pull.rows, ids, std::move(row));
        }
      } catch (...) {
        // A read that failed finds nothing this time.
        if (!alive) co_return OpenOrdersPull{};
      }
    }
    // If the order is still missing after the last attempt, the loop simply ends and the rows go
    // back with seen false. What to do with them is left to the caller.
    if (!pull.rows.empty() && pull.seen) break;
  }
  pull.alive = bool(alive);
  co_return pull;
}

// Rows are upserted one by one instead of replacing the account's list, so an order absent from
// the pull is not removed here. The position sync comes last, so that it works on the new rows.
void HtxService::applyPulledOpenOrders(const QString& accountKey, const ValueList& rows) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders) return;
  for (const Value& row : decorate(*orders, rows, accountKey))
    orders->apply(UpsertOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
  orders->apply(SyncPositionsTpSl{accountKey, true});
}

// Returns whether the order was seen, not whether rows were applied. Rows can be applied and false
// returned, and syncAfterSubmitSuccess then schedules a refresh.
QCoro::Task<bool> HtxService::pullAndApplyNormalOpenOrdersNow(OrderAccount account, QString accountKey,
                                                              QString orderId, OrderRequest request) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  // Must be read before the account is moved into the pull on the next line; the TP/SL attach step
  // needs them afterwards.
  const SecretText key(account.apiKey.reveal().trimmed()), secret(account.apiSecret.reveal().trimmed());
  auto pulling = pullOpenOrdersUntilSeen(std::move(account), std::move(orderId), std::move(request), false);
  OpenOrdersPull pull = co_await std::move(pulling);
  if (!alive || !pull.alive || pull.rows.empty()) co_return false;
  // Rows found are applied even when the order was not among them.
  auto attaching = attachRelationTpSlToPrimaryOrders(key, secret, std::move(pull.rows), 0, htx::resolveFuturesBase(true),
                                                     true, 1500);
  const ValueList attached = co_await std::move(attaching);
  if (!alive) co_return false;
  applyPulledOpenOrders(accountKey, attached);
  co_return pull.seen;
}

// Stricter than the normal pull: when the order is not found, the other rows are dropped and the
// optimistic trigger row stays as it was. With an empty order id, seen is true for whatever rows
// came, and they are applied.
QCoro::Task<bool> HtxService::pullAndApplyTriggerOpenOrdersNow(OrderAccount account, QString accountKey,
                                                               QString orderId, OrderRequest request) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto pulling = pullOpenOrdersUntilSeen(std::move(account), std::move(orderId), std::move(request), true);
  const OpenOrdersPull pull = co_await std::move(pulling);
  // Trigger rows are applied only once the order is among them.
  if (!alive || !pull.alive || pull.rows.empty() || !pull.seen) co_return false;
  applyPulledOpenOrders(accountKey, pull.rows);
  co_return true;
}

// Learns when the order was created and uses that as the open time of its position. Orders outside
// futures, orders that do not open and reduce-only orders leave at once, since they start no
// position.
QCoro::Task<void> HtxService::resolveAndApplyOpenTimeAfterOrderSuccess(OrderAccount account, QString orderId,
                                                                       OrderRequest request) {
  if (request.marketType != OrderMarketType::futures || htx::resolveOffset(request) != u"open" ||
      request.reduceOnly.value_or(false))
    co_return;
  if (request.symbol.trimmed().isEmpty()) co_return;
  // Positions are listed under their contract code, so the hint is too.
  const QString code = contractCodeOf(request);
  if (code.isEmpty()) co_return;
  const QString scope = accountScope(account);
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto asking = queryOrderCreatedAtByOrderInfo(scope, account.apiKey, account.apiSecret, code, orderId);
  // Zero stands for an unknown time, after a failed read as well as after an answer without one,
  // and then nothing is stored or patched.
  const qint64 createdAt = co_await std::move(asking);
  if (!alive || createdAt <= 0) co_return;
  // Closing orders were turned away above, so the order side settles the position side: a buy
  // opens LONG, a sell opens SHORT.
  const QString side = request.side == OrderSide::buy ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  // The position may not be listed yet, or may be listed already. The hint is kept for the first
  // case, and the patch below handles the second.
  if (const QString hint = htx::buildAccountPositionHintKey(scope, side, code); !hint.isEmpty())
    positionOpenTimeHints_[hint] = createdAt;
  patchLivePositionOpenTimeIfExists(scope, createdAt, side, code);
}

// Answers from the cache when it can and otherwise asks HTX, giving 0 when no time is found. The
// parameters are by value because the task suspends while they are in use.
QCoro::Task<qint64> HtxService::queryOrderCreatedAtByOrderInfo(QString scope, SecretText apiKey, SecretText apiSecret,
                                                               QString contractCode, QString orderId) {
  debugPrint(QStringLiteral("[HTX][order_info] query created_at"));
  orderId = orderId.trimmed();
  contractCode = contractCode.trimmed().toUpper();
  if (orderId.isEmpty() || contractCode.isEmpty()) co_return 0;
  // The same order id under another account or contract gets its own entry, for example
  // "acc1|BTC-USDT|123".
  const QString cacheKey = scope + u'|' + contractCode + u'|' + orderId;
  if (const auto cached = orderCreatedAtCache_.find(cacheKey); cached != orderCreatedAtCache_.end() && cached->second >= 1) {
    const qint64 createdAt = cached->second;
    co_return createdAt;
  }
  // Picks both the base address and the path. BTC-USDT and BTC-USDC count as USDT contracts;
  // BTC-USD does not, since it holds neither suffix in full.
  const bool usdt = contractCode.contains(u"-USDT") || contractCode.contains(u"-USDC");
  const LifetimeGuard alive = tradeLifetime_.guard();
  try {
    auto posting = signedRead(std::move(apiKey), std::move(apiSecret), htx::resolveFuturesBase(usdt),
                              Value::object({{QStringLiteral("contract_code"), contractCode},
                                             {QStringLiteral("order_id"), orderId}}),
                              usdt ? htx::kCrossOrderInfoPath : QStringLiteral("/swap-api/v1/swap_cross_order_info"));
    const Value answer = exchange_shared::mapAnswerBody(co_await std::move(posting));
    // The lifetime test has to come before the cache is written below, as the cache belongs to the
    // service.
    if (!alive || !answer.isMap() || !htx::isOkResponse(answer)) co_return 0;
    const qint64 createdAt = extractOrderCreatedAtFromOrderInfoResponse(answer);
    // Just positive times are cached, so an order whose time was not known yet is asked for again
    // on the next call.
    if (createdAt > 0) orderCreatedAtCache_[cacheKey] = createdAt;
    co_return createdAt;
  } catch (...) {
  }
  // Reached when the read threw. The error ends here as 0 and does not spread to the caller.
  co_return 0;
}

// Accepts a list of orders, of which the first is used, or a single order under data. The query
// names one order id, so the first entry is the one asked for.
qint64 HtxService::extractOrderCreatedAtFromOrderInfoResponse(const Value& answer) {
  const ValueList listed = htx::extractList(answer, {"orders", "list", "data", "rows"});
  Value order;
  if (!listed.empty()) {
    order = listed.front();
  } else {
    const Value& data = answer.get(QStringLiteral("data"));
    if (!data.isMap()) return 0;
    const Value& info = data.get(QStringLiteral("order_info"));
    // With data {order_info: {created_at: 1700000000000}} the inner map is read; when order_info
    // is missing, data itself is taken as the order.
    order = info.isMap() ? info : data;
  }
  return htx::toInt(exchange_shared::firstPresent(order, {"created_at", "create_date", "create_time", "createTime", "cTime"}));
}

// Fills in the open time of a position already shown. The account's whole list is rebuilt and
// replaced, so unchanged rows have to be collected too or they would vanish.
void HtxService::patchLivePositionOpenTimeIfExists(const QString& scope, qint64 openTime, const QString& side,
                                                   const QString& contractCode) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (openTime <= 0 || !orders) return;
  const QString account = scope.trimmed();
  const QString code = contractCode.trimmed().toUpper();
  const QString wanted = htx::normalizePositionSide(side);
  ValueList rows;
  bool changed = false;
  for (const Value& held : orders->rowsOf(OrderRowList::futuresPositions)) {
    if (valueText(held.get(QStringLiteral("accountKey"))).trimmed() != account) continue;
    // The inserts below go to a copy, so the row held by the port changes through the replace
    // command alone.
    Value row = held.shallowCopy();
    // positionSide decides when the row has one; otherwise the plain side is normalized to the
    // same form.
    const Value* positionSide = row.find(QStringLiteral("positionSide"));
    // A row matches on contract and side, and must lack an open time. An openTime of 1 or more is
    // kept, so calling this again changes nothing.
    if (valueText(row.get(QStringLiteral("symbol"))).trimmed().toUpper() == code &&
        htx::normalizePositionSide(positionSide ? *positionSide : row.get(QStringLiteral("side"))) == wanted &&
        htx::toInt(row.get(QStringLiteral("openTime"))) < 1) {
      row.insert(QStringLiteral("openTime"), openTime);
      if (htx::toInt(row.get(QStringLiteral("time"))) < 1) row.insert(QStringLiteral("time"), openTime);
      changed = true;
    }
    rows.push_back(std::move(row));
  }
  // Without a match nothing is applied, which spares the listeners a needless replacement.
  if (changed) orders->apply(ReplaceAccountRows{OrderRowList::futuresPositions, account, rows});
}

// Shows the position a market order should have opened before HTX reports it. The row is built
// from the request, the contract's meta and the last candle, and is left out when a position of
// that contract and side is already held.
void HtxService::upsertOptimisticPositionAfterNormalMarketSubmitSuccess(const QString& accountKey,
                                                                       const OrderRequest& request) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders || htx::isStopOrder(request) || htx::resolveOffset(request).trimmed().toUpper() != u"OPEN") return;
  const bool usdt = htx::isUsdtContract(request);
  const QString code = contractCodeOf(request);
  if (code.isEmpty()) return;
  const bool buy = request.side == OrderSide::buy;
  const QString positionSide = buy ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  ValueList rows;
  // Starts from copies of the account's present positions and later appends the new row, so the
  // apply call at the end receives the full list.
  for (const Value& row : orders->rowsOf(OrderRowList::futuresPositions))
    if (valueText(row.get(QStringLiteral("accountKey"))) == accountKey) rows.push_back(row.shallowCopy());
  // A held position with a quantity keeps its own figures, as adding to it would need a new
  // average price. A row with quantity 0 does not count as held; the absolute value lets a
  // negative quantity count.
  for (const Value& row : rows) {
    const Value* side = row.find(QStringLiteral("positionSide"));
    if (valueText(row.get(QStringLiteral("symbol"))).trimmed().toUpper() == code &&
        htx::normalizePositionSide(side ? *side : row.get(QStringLiteral("side"))) == positionSide &&
        std::fabs(htx::toDouble(row.get(QStringLiteral("qty")))) > 0)
      return;
  }
  const std::optional<htx::ContractMeta> meta = resolveContractMeta(code, usdt);
  const htx::VolumeCheck check = htx::checkOrderVolume(meta ? &*meta : nullptr, request);
  // The checked volume in contracts is preferred. A valid check of 5 gives 5; a failed check with
  // a requested quantity of -2 gives 2. The test below is written as a negation so that NaN is
  // turned away along with 0.
  const double qty = check.valid && check.volume > 0 ? double(check.volume) : std::fabs(request.quantity);
  if (!(qty > 0)) return;
  const htx::ContractMeta* metaPtr = meta ? &*meta : nullptr;
  // A missing or negative price becomes 0 and skips the rounding. The meta pointer may be null
  // here, when the contract is not known.
  const auto onTick = [&](double price) { return price > 0 ? htx::normalizePriceByMeta(metaPtr, price) : 0.0; };
  const double tp = onTick(htx::readExtraDouble(request.extra, {"tp_trigger_price", "tpTriggerPrice", "tpTriggerPx"}));
  const double sl = onTick(htx::readExtraDouble(request.extra, {"sl_trigger_price", "slTriggerPrice", "slTriggerPx"}));
  double openPrice = onTick(request.referencePrice.value_or(0));
  // The candle is looked up by contract code first, then by the symbol as the request wrote it.
  double current = orders->lastCandleClose(code).value_or(0);
  if (!(current > 0)) current = orders->lastCandleClose(request.symbol).value_or(0);
  // The two prices stand in for each other. With a reference of 100 and no candle both are 100;
  // with no reference and a candle at 101 both are 101. With neither, both stay 0 and the row is
  // still added.
  if (!(current > 0)) current = openPrice;
  if (!(openPrice > 0)) openPrice = current;
  const qint64 now = kw::clock().nowMs();
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), code);
  row.insert(QStringLiteral("side"), buy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  row.insert(QStringLiteral("positionSide"), positionSide);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("qtyUnit"), QStringLiteral("contract"));
  row.insert(QStringLiteral("quantityInContract"), true);
  row.insert(QStringLiteral("htxQuantityInContract"), true);
  // An unknown contract size leaves both fields out, so readers can tell it from a size of zero.
  if (meta && meta->contractSize > 0) {
    row.insert(QStringLiteral("contractSize"), meta->contractSize);
    row.insert(QStringLiteral("htxContractSize"), meta->contractSize);
  }
  row.insert(QStringLiteral("openAvgPrice"), openPrice);
  row.insert(QStringLiteral("currentPrice"), current);
  row.insert(QStringLiteral("leverage"), double(htx::resolveLeverage(request)));
  row.insert(QStringLiteral("marginType"), QStringLiteral("CROSS"));
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(code)));
  row.insert(QStringLiteral("mode"), QStringLiteral("USDT-M"));
  row.insert(QStringLiteral("takeProfitPrice"), tp);
  row.insert(QStringLiteral("stopLossPrice"), sl);
  // This is the local clock, not the order's creation time, which is not known at this point.
  row.insert(QStringLiteral("openTime"), now);
  row.insert(QStringLiteral("time"), now);
  rows.push_back(std::move(row));
  applyDecoratedHtxPositions(accountKey, *orders, rows);
  debugPrint(QStringLiteral("[HTX][WS][position][optimistic-submit-upsert] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + code + QStringLiteral(" side=") + positionSide + QStringLiteral(" qty=") +
             number(qty) + QStringLiteral(" openAvg=") + number(openPrice) + QStringLiteral(" tp=") + number(tp) +
             QStringLiteral(" sl=") + number(sl));
}

// Shows a trigger order as waiting before HTX lists it. The row carries the field names of a
// pulled order, so that a later upsert can take its place.
void HtxService::upsertOptimisticTriggerOpenOrderAfterSubmitSuccess(const QString& accountKey,
                                                                   const OrderRequest& request,
                                                                   const OrderResult& result) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders) return;
  const QString orderId = result.raw ? htx::extractOrderIdFromResultRaw(*result.raw).value_or(QString()) : QString();
  // The client id the order carried to HTX, so HTX's row merges into this
  // one.
  QString clientId = result.raw ? valueText(result.raw->get(QStringLiteral("clientOrderId"))).trimmed() : QString();
  if (clientId.isEmpty()) clientId = htx::normalizeClientOrderId(request.clientOrderId);
  // Without either id a later HTX row could not be matched to this one, and the order would show
  // twice.
  if (orderId.isEmpty() && clientId.isEmpty()) return;
  const bool usdt = htx::isUsdtContract(request);
  const QString code = contractCodeOf(request);
  if (code.isEmpty()) return;
  const std::optional<htx::ContractMeta> meta = resolveContractMeta(code, usdt);
  const htx::ContractMeta* metaPtr = meta ? &*meta : nullptr;
  const htx::VolumeCheck check = htx::checkOrderVolume(metaPtr, request);
  // Unlike the optimistic position, the fallback here is the requested quantity as it stands, sign
  // included, and a zero does not stop the row.
  const double qty = check.valid && check.volume > 0 ? double(check.volume) : request.quantity;
  const bool buy = request.side == OrderSide::buy;
  const QString offset = htx::resolveOffset(request).toUpper();
  // A buy that opens is LONG, while a buy that closes is SHORT, because it buys back a short
  // position. An offset that is neither leaves the side empty.
  const QString positionSide = offset == u"OPEN"    ? (buy ? QStringLiteral("LONG") : QStringLiteral("SHORT"))
                               : offset == u"CLOSE" ? (buy ? QStringLiteral("SHORT") : QStringLiteral("LONG"))
                                                    : QString();
  const QString type = htx::resolveTriggerOrderPriceType(request).toUpper();
  const auto onTick = [&](double price) { return price > 0 ? htx::normalizePriceByMeta(metaPtr, price) : 0.0; };
  const qint64 now = kw::clock().nowMs();
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), code);
  row.insert(QStringLiteral("side"), buy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  row.insert(QStringLiteral("positionSide"), positionSide);
  row.insert(QStringLiteral("type"), type);
  // The row keeps the type in upper case, but the label lookup is given lower case.
  row.insert(QStringLiteral("typeLabel"), htx::resolveOrderTypeLabel(type.toLower(), true, false));
  row.insert(QStringLiteral("price"), onTick(request.price.value_or(0)));
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("executedQty"), 0.0);
  row.insert(QStringLiteral("stopPrice"), onTick(request.triggerPrice.value_or(0)));
  row.insert(QStringLiteral("triggerType"), htx::resolveTriggerType(request));
  row.insert(QStringLiteral("takeProfitPrice"), 0.0);
  row.insert(QStringLiteral("stopLossPrice"), 0.0);
  row.insert(QStringLiteral("status"), QStringLiteral("NEW"));
  row.insert(QStringLiteral("statusLabel"), tr(QStringLiteral("waiting_execution_label")));
  row.insert(QStringLiteral("time"), now);
  row.insert(QStringLiteral("updateTime"), now);
  // Each id is written under both its order name and its algo name, so the row can be found by
  // either. An empty id is left out, as a blank value could match other rows without one.
  if (!orderId.isEmpty()) row.insert(QStringLiteral("orderId"), orderId);
  if (!clientId.isEmpty()) row.insert(QStringLiteral("clientOrderId"), clientId);
  if (!orderId.isEmpty()) row.insert(QStringLiteral("algoId"), orderId);
  if (!clientId.isEmpty()) row.insert(QStringLiteral("clientAlgoId"), clientId);
  row.insert(QStringLiteral("algoSubType"), QStringLiteral("TRIGGER"));
  // The three TP/SL marks must agree, or the row could be taken for a TP/SL order instead of a
  // plain trigger order.
  row.insert(QStringLiteral("isTpSl"), false);
  row.insert(QStringLiteral("htxHasTpSl"), false);
  row.insert(QStringLiteral("is_tpsl"), 0);
  row.insert(QStringLiteral("reduceOnly"), request.reduceOnly.value_or(false));
  row.insert(QStringLiteral("isAlgo"), true);
  row.insert(QStringLiteral("isPlan"), true);
  row.insert(QStringLiteral("marginType"), QStringLiteral("CROSS"));
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(code)));
  // Marks the row as made here and not read from HTX, along with the time it was made.
  row.insert(QStringLiteral("__localOptimisticSubmit"), true);
  row.insert(QStringLiteral("__localOptimisticSubmitAt"), now);
  orders->apply(
      UpsertOrderRow{OrderRowList::futuresOpenOrders, accountKey, decorate(*orders, {row}, accountKey).front()});
}

}  // namespace kw
