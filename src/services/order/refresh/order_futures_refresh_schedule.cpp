// OrderService: the futures refreshes that pushes and local changes ask for,
// folded so that a burst of requests runs one refresh and one follow-up.
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "services/order/order_service.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

namespace kw {

namespace {

const QString kOpenPrefix = QStringLiteral("open:");

}  // namespace

void OrderService::wsScheduleFuturesOpenOrdersRefresh(const QString& accountKey, bool allowEmptyOpenOrders) {
  if (accountKey.isEmpty()) return;
  const QString key = kOpenPrefix + accountKey;
  if (wsFuturesRefreshInFlight_.contains(key)) {
    // The running refresh serves a plain request; only an empty-allowing
    // one needs a run of its own.
    if (allowEmptyOpenOrders) wsOpenOrdersRefreshAgainAllowEmpty_.insert(key);
    return;
  }
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) return;
  wsFuturesRefreshInFlight_.insert(key);
  spawn(runScheduledFuturesRefresh(toOrderAccount(accountKey, *account),
                                   RefreshOptions{.skipOpenOrders = false,
                                                  .skipPositions = true,
                                                  .allowEmptyOpenOrders = allowEmptyOpenOrders,
                                                  .includeHistory = false},
                                   key));
}

void OrderService::scheduleFuturesSnapshotRefresh(const QString& accountKey, bool allowEmptyPositions,
                                                  bool skipPositions) {
  if (accountKey.isEmpty()) return;
  if (wsFuturesRefreshInFlight_.contains(accountKey)) {
    if (!skipPositions) wsSnapshotRefreshAgain_.insert(accountKey);
    if (allowEmptyPositions) wsSnapshotRefreshAgainAllowEmpty_.insert(accountKey);
    return;
  }
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) return;
  wsFuturesRefreshInFlight_.insert(accountKey);
  spawn(runScheduledFuturesRefresh(toOrderAccount(accountKey, *account),
                                   RefreshOptions{.skipOpenOrders = true,
                                                  .skipPositions = skipPositions,
                                                  .allowEmptyPositions = allowEmptyPositions,
                                                  .includeHistory = false},
                                   accountKey));
}

QCoro::Task<void> OrderService::runScheduledFuturesRefresh(OrderAccount account, RefreshOptions options,
                                                           QString inFlightKey) {
  const LifetimeGuard guard = lifetime_.guard();
  // The refresh never fails and each of its fetches times out, so the key
  // is always freed.
  QCoro::Task<void> refresh = refreshOrdersForAccount(std::move(account), true, options);
  co_await std::move(refresh);
  if (!guard) co_return;
  wsFuturesRefreshInFlight_.remove(inFlightKey);
  if (inFlightKey.startsWith(kOpenPrefix)) {
    if (wsOpenOrdersRefreshAgainAllowEmpty_.remove(inFlightKey)) {
      wsScheduleFuturesOpenOrdersRefresh(inFlightKey.mid(kOpenPrefix.size()), true);
    }
    co_return;
  }
  const bool allowEmpty = wsSnapshotRefreshAgainAllowEmpty_.remove(inFlightKey);
  if (wsSnapshotRefreshAgain_.remove(inFlightKey)) scheduleFuturesSnapshotRefresh(inFlightKey, allowEmpty, false);
}

void OrderService::scheduleFuturesPositionFastRefresh(const QString& accountKey, bool allowEmptyPositions) {
  if (accountKey.isEmpty() || fastPositionRefreshInFlight_.contains(accountKey)) return;
  fastPositionRefreshInFlight_.insert(accountKey);
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) {
    fastPositionRefreshInFlight_.remove(accountKey);
    return;
  }
  spawn(runFastPositionRefresh(toOrderAccount(accountKey, *account), allowEmptyPositions));
}

QCoro::Task<void> OrderService::runFastPositionRefresh(OrderAccount account, bool allowEmptyPositions) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString accountKey = account.accountKey;
  QCoro::Task<void> refresh = refreshFuturesPositionsOnlyFast(std::move(account), allowEmptyPositions);
  co_await std::move(refresh);
  if (guard) fastPositionRefreshInFlight_.remove(accountKey);
}

QCoro::Task<void> OrderService::refreshFuturesPositionsOnlyFast(OrderAccount account, bool allowEmptyPositions) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString accountKey = account.accountKey.trimmed();
  if (accountKey.isEmpty()) co_return;
  const qint64 startedAt = clock().nowMs();
  try {
    TradePlatformService& service = TradePlatformRouter::getService(account.platform);
    const QString label = resolveAccountLabel(accountKey);
    const QString platform = normalizePlatformKey(account.platform);
    QCoro::Task<FetchOutcome> fetch = startFetch(service, account, &TradePlatformService::fetchFuturesPositions,
                                                 platform + QStringLiteral("::") + accountKey +
                                                     QStringLiteral("::futures-fast:positions"));
    const FetchOutcome outcome = co_await std::move(fetch);
    if (!guard) co_return;
    // A failed fetch is no answer: the rows stand.
    if (outcome.keepsOldRows()) co_return;
    // A push that came in meanwhile is newer than this answer.
    if (latestWsPositionAtMs_.value(accountKey) > startedAt) co_return;
    const ValueList next = buildDecoratedFuturesPositions(outcome.rows, accountKey, label, account.platform);
    if (shouldSkipRecentFuturesPositionRestWrite(accountKey, allowEmptyPositions, QStringLiteral("fast-positions"),
                                                 next, startedAt)) {
      co_return;
    }
    if (!allowEmptyPositions && next.empty() && hasAccountItems(futuresPositions, accountKey)) co_return;
    replaceByAccount(futuresPositions, accountKey, next);
    // The new rows take their take-profit and stop-loss from the open orders.
    syncPositionsTpSl(accountKey, preservesPositionTpSlWhenMissing(account.platform));
  } catch (...) {
    if (!guard) co_return;
    debugPrint(QStringLiteral("[OrderService][FAST_POSITIONS][") + accountKey + QStringLiteral("] 刷新异常: ") +
               describeException(std::current_exception()));
  }
}

QCoro::Task<bool> OrderService::refreshFuturesByAccountKey(QString accountKey) {
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) co_return false;
  QCoro::Task<void> refresh = refreshOrdersForAccount(toOrderAccount(accountKey, *account), true,
                                                      RefreshOptions{.skipOpenOrders = false,
                                                                     .skipPositions = true,
                                                                     .allowEmptyOpenOrders = false,
                                                                     .includeHistory = true});
  co_await std::move(refresh);
  co_return true;
}

}  // namespace kw
