// OrderService: coalesced REST refreshes of an account's lists.
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_enrichment.h"
#include "services/transport/http_service.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <cmath>
#include <utility>

namespace kw {

namespace {

constexpr qint64 kRecentPushWindowMs = 12'000;
const QString kOkx = QStringLiteral("OKX");
const QString kBitget = QStringLiteral("BITGET");

QString joinedStatuses(const QList<int>& statuses) {
  QStringList parts;
  for (const int status : statuses) parts.push_back(QString::number(status));
  return parts.join(u',');
}

}  // namespace

AccountRefreshDemand AccountRefreshDemand::merge(const AccountRefreshDemand& pending,
                                                 const AccountRefreshDemand& incoming) {
  const RefreshOptions& a = pending.options;
  const RefreshOptions& b = incoming.options;
  return AccountRefreshDemand{pending.isFutures,
                              RefreshOptions{
                                  .skipOpenOrders = a.skipOpenOrders && b.skipOpenOrders,
                                  .skipPositions = a.skipPositions && b.skipPositions,
                                  .allowEmptyOpenOrders = a.allowEmptyOpenOrders || b.allowEmptyOpenOrders,
                                  .allowEmptyPositions = a.allowEmptyPositions || b.allowEmptyPositions,
                                  .includeHistory = a.includeHistory || b.includeHistory,
                                  .bypassGlobalLimiter = a.bypassGlobalLimiter || b.bypassGlobalLimiter,
                              }};
}

void OrderService::onClose() {
  lifetime_.release();
  // Refreshes still queued never run: their loops, waiting on them, end now.
  RefreshLimiter queued = std::exchange(refreshLimiter_, RefreshLimiter());
  for (RefreshTask& task : queued.queue) task.completion.complete();
  drainingRefreshKeys_.clear();
  refreshDemands_.clear();
  refreshAccounts_.clear();
  for (std::vector<Completion>& waiters : std::exchange(refreshWaiters_, {})) {
    for (Completion& waiter : waiters) waiter.complete();
  }
}

QString OrderService::resolveRefreshTaskKey(const OrderAccount& account, bool isFutures) {
  const QString suffix = isFutures ? QStringLiteral("|F") : QStringLiteral("|S");
  const QString accountKey = account.accountKey.trimmed();
  if (!accountKey.isEmpty()) return accountKey + suffix;
  return normalizePlatformKey(account.platform) + QStringLiteral("::") + account.apiKey.reveal().trimmed() + suffix;
}

QCoro::Task<void> OrderService::refreshOrdersForAccount(OrderAccount account, bool isFutures, RefreshOptions options) {
  const AccountRefreshDemand demand{isFutures, options};
  const QString key = resolveRefreshTaskKey(account, isFutures);
  refreshAccounts_.insert(key, std::move(account));
  const auto pending = refreshDemands_.find(key);
  if (pending != refreshDemands_.end()) {
    *pending = AccountRefreshDemand::merge(*pending, demand);
  } else {
    refreshDemands_.insert(key, demand);
  }
  const Completion waiter;
  refreshWaiters_[key].push_back(waiter);
  if (!drainingRefreshKeys_.contains(key)) {
    drainingRefreshKeys_.insert(key);
    spawn(drainAccountRefreshQueue(key));
  }
  co_await waiter.wait();
}

QCoro::Task<void> OrderService::drainAccountRefreshQueue(QString taskKey) {
  const LifetimeGuard guard = lifetime_.guard();
  try {
    for (;;) {
      const auto pending = refreshDemands_.find(taskKey);
      if (pending == refreshDemands_.end()) break;
      const AccountRefreshDemand demand = *pending;
      refreshDemands_.erase(pending);
      const auto account = refreshAccounts_.constFind(taskKey);
      if (account == refreshAccounts_.cend()) continue;
      if (demand.options.bypassGlobalLimiter) {
        QCoro::Task<void> direct = refreshOrdersForAccountDirect(*account, demand);
        co_await std::move(direct);
      } else {
        RefreshTask task{[this, account = *account, demand] { return refreshOrdersForAccountDirect(account, demand); },
                         Completion()};
        const Completion done = task.completion;
        refreshLimiter_.queue.push_back(std::move(task));
        drainRefreshLimiter();
        co_await done.wait();
      }
      if (!guard) co_return;
    }
  } catch (...) {
    if (!guard) co_return;
    debugPrint(QStringLiteral("[OrderService] 拉取订单异常: ") + describeException(std::current_exception()));
  }
  drainingRefreshKeys_.remove(taskKey);
  refreshAccounts_.remove(taskKey);
  // A waiter resumed here may ask again at once; it starts a loop of its own.
  for (Completion& waiter : refreshWaiters_.take(taskKey)) waiter.complete();
  if (!guard) co_return;
  if (refreshDemands_.contains(taskKey) && !drainingRefreshKeys_.contains(taskKey)) {
    drainingRefreshKeys_.insert(taskKey);
    spawn(drainAccountRefreshQueue(taskKey));
  }
}

void OrderService::drainRefreshLimiter() {
  while (refreshLimiter_.running < RefreshLimiter::maxConcurrent && !refreshLimiter_.queue.empty()) {
    RefreshTask task = std::move(refreshLimiter_.queue.front());
    refreshLimiter_.queue.pop_front();
    ++refreshLimiter_.running;
    // A later turn, so a burst of requests never runs inside its caller.
    // Should the turn never run the refresh (the service closed first, or the
    // turn was dropped with its timer), its loop still ends.
    struct Turn {
      RefreshTask task;
      bool started = false;
      ~Turn() {
        if (!started) task.completion.complete();
      }
    };
    auto turn = std::make_shared<Turn>();
    turn->task = std::move(task);
    scheduler().post([this, guard = lifetime_.guard(), turn] {
      if (!guard) return;
      turn->started = true;
      spawn(runLimitedRefreshTask(std::move(turn->task)));
    });
  }
}

QCoro::Task<void> OrderService::runLimitedRefreshTask(RefreshTask task) {
  const LifetimeGuard guard = lifetime_.guard();
  std::exception_ptr error;
  try {
    QCoro::Task<void> action = task.action();
    co_await std::move(action);
  } catch (...) {
    error = std::current_exception();
  }
  if (!guard) {
    task.completion.complete(error);  // the closed service's loop still waits on it
    co_return;
  }
  --refreshLimiter_.running;
  task.completion.complete(error);
  if (guard) drainRefreshLimiter();
}

QCoro::Task<void> OrderService::refreshOrdersForAccountDirect(OrderAccount account, AccountRefreshDemand demand) {
  try {
    TradePlatformService& service = TradePlatformRouter::getService(account.platform);
    QCoro::Task<void> refresh = demand.isFutures ? refreshFutures(std::move(account), demand, service)
                                                 : refreshSpot(std::move(account), demand, service);
    co_await std::move(refresh);
  } catch (...) {
    debugPrint(QStringLiteral("[OrderService] 拉取订单异常: ") + describeException(std::current_exception()));
  }
}

QCoro::Task<OrderService::FetchOutcome> OrderService::safeFetch(Fetch fetch, QString scope) {
  struct State {
    Completion done;
    FetchOutcome outcome;
    QString error;
  };
  auto state = std::make_shared<State>();
  auto run = [](Fetch fetch, std::shared_ptr<State> state) -> QCoro::Task<void> {
    try {
      // Named, not temporaries of the awaited expression: g++ 12 destroys
      // those twice.
      auto action = [fetch](CallContext context) { return fetch(std::move(context)); };
      std::function<void(const QList<int>&)> onStatuses = [state](const QList<int>& statuses) {
        if (!state->done.isDone()) state->outcome.httpStatuses = statuses;
      };
      QCoro::Task<ValueList> probed = HttpService::runWithHttpStatusErrorProbe(std::move(action), std::move(onStatuses));
      ValueList rows = co_await std::move(probed);
      if (state->done.isDone()) co_return;
      state->outcome.rows = std::move(rows);
    } catch (...) {
      if (state->done.isDone()) co_return;
      state->outcome.failed = true;
      state->error = describeException(std::current_exception());
    }
    state->done.complete();
  };
  spawn(run(std::move(fetch), state));
  // A fetch that never answers must not hold its account's refresh.
  TimerHandle timeout = scheduler().singleShot(kRefreshFetchTimeoutMs, [state] {
    if (state->done.isDone()) return;
    state->outcome.failed = true;
    state->error = QStringLiteral("no answer within ") + QString::number(kRefreshFetchTimeoutMs) + QStringLiteral(" ms");
    state->done.complete();
  });
  co_await state->done.wait();
  timeout.cancel();
  const QString prefix = QStringLiteral("[OrderService][") + scope + QStringLiteral("] ");
  const QString statuses = joinedStatuses(state->outcome.httpStatuses);
  if (state->outcome.failed) {
    debugPrint(prefix + QStringLiteral("拉取异常: ") + state->error);
  }
  if (!statuses.isEmpty()) {
    debugPrint(prefix + QStringLiteral("命中 HTTP 状态错误(") + statuses + QStringLiteral(")，本轮保留旧数据"));
  }
  const FetchOutcome outcome = state->outcome;
  co_return outcome;
}

QCoro::Task<OrderService::FetchOutcome> OrderService::startFetch(TradePlatformService& service,
                                                                const OrderAccount& account, FetchMember member,
                                                                QString scope) {
  return safeFetch(
      [&service, account, member](CallContext context) {
        return (service.*member)(account.apiKey, account.apiPassphrase, account.apiSecret, std::move(context));
      },
      std::move(scope));
}

ValueList OrderService::buildDecoratedFuturesPositions(const ValueList& rows, const QString& accountKey,
                                                       const QString& label, const QString& platform) {
  const QString key = normalizePlatformKey(platform);
  // HTX positions bring their own marks.
  const bool followPrices = key != QLatin1String("HTX");
  const PositionTpSlCapture capture =
      preservesPositionTpSlWhenMissing(platform)
          ? OrderPositionTpSl::captureExistingPositionTpSlByKey(currentAccountOrders(futuresPositions, accountKey))
          : PositionTpSlCapture{};
  ValueList out = OrderRows::decorateOrders(rows, accountKey, label, platform);
  for (Value& row : out) {
    const QString symbol = OrderRows::text(row.value(QStringLiteral("symbol")));
    if (!symbol.isEmpty() && followPrices) {
      ensurePositionKlineSubscribed(platform, symbol);
      const std::optional<double> price = lastKlineClose(symbol);
      if (price && *price > 0) OrderRows::applyPriceToPosition(row, *price);
    }
    applyEquityMarginRatio(row, accountKey);
  }
  if (!capture.isEmpty()) restoreExistingPositionTpSlIfMissing(accountKey, out, capture);
  return out;
}

bool OrderService::shouldSkipRecentFuturesPositionRestWrite(const QString& accountKey, bool allowEmptyPositions,
                                                            const QString& source, const ValueList& next,
                                                            qint64 startedAt) {
  const qint64 latestPush = latestWsPositionAtMs_.value(accountKey);
  const qint64 now = clock().nowMs();
  if (accountKey.trimmed().isEmpty() || latestPush <= 0 || startedAt < latestPush || now - latestPush > kRecentPushWindowMs) {
    return false;
  }
  const ValueList current = currentAccountOrders(futuresPositions, accountKey);
  QString reason;
  QString detail;
  if (current.empty()) {
    if (next.empty()) return false;
    reason = QStringLiteral("reappear-after-clear");
  } else if (next.empty()) {
    if (allowEmptyPositions) return false;
    reason = QStringLiteral("transient-empty");
  } else {
    const auto quantities = [](const ValueList& rows) {
      QHash<QString, double> out;
      for (const Value& row : rows) {
        const QString key = OrderRows::positionKey(row);
        if (!key.isEmpty()) out.insert(key, std::abs(OrderRows::toDouble(row.value(QStringLiteral("qty")))));
      }
      return out;
    };
    const QHash<QString, double> before = quantities(current);
    const QHash<QString, double> after = quantities(next);
    for (const Value& row : current) {
      const QString key = OrderRows::positionKey(row);
      if (key.isEmpty()) continue;
      const auto found = after.constFind(key);
      if (found == after.cend()) {
        reason = QStringLiteral("missing-current-key");
      } else if (std::abs(*found - before.value(key)) > 1e-8) {
        reason = QStringLiteral("qty-regression");
      } else {
        continue;
      }
      detail = QStringLiteral(" key=") + key + QStringLiteral(" currentQty=") + QString::number(before.value(key)) +
               QStringLiteral(" nextQty=") + (found == after.cend() ? QStringLiteral("none") : QString::number(*found));
      break;
    }
    if (reason.isEmpty()) return false;
  }
  debugPrint(QStringLiteral("[OrderService][positions-skip-recent-rest] accountKey=") + accountKey +
             QStringLiteral(" source=") + source + QStringLiteral(" reason=") + reason + detail +
             QStringLiteral(" latestPush=") + QString::number(latestPush));
  return true;
}

void OrderService::writeFuturesPositions(const QString& accountKey, const QString& platform,
                                         const AccountRefreshDemand& demand, const ValueList& next,
                                         const QString& source, qint64 startedAt) {
  const qint64 latestPush = latestWsPositionAtMs_.value(accountKey);
  if (startedAt < latestPush ||
      shouldSkipRecentFuturesPositionRestWrite(accountKey, demand.options.allowEmptyPositions, source, next, startedAt)) {
    debugPrint(QStringLiteral("[OrderService][positions-skip-rest-after-ws] accountKey=") + accountKey +
               QStringLiteral(" source=") + source + QStringLiteral(" startedAt=") + QString::number(startedAt) +
               QStringLiteral(" latestPush=") + QString::number(latestPush) + QStringLiteral(" rows=") +
               QString::number(next.size()));
    return;
  }
  if (demand.options.allowEmptyPositions || !next.empty() || !hasAccountItems(futuresPositions, accountKey) ||
      (!demand.options.skipOpenOrders && normalizePlatformKey(platform) != kBitget)) {
    replaceByAccount(futuresPositions, accountKey, next);
  }
}

ValueList OrderService::filterRecentSuppressedOpenOrdersSnapshot(const QString& accountKey, const QString& scope,
                                                                 const ValueList& rows,
                                                                 const ObservableList<Value>& list) {
  if (rows.empty() || accountKey.isEmpty()) return rows;
  ValueList kept;
  kept.reserve(rows.size());
  for (const Value& row : rows) {
    if (!shouldSuppressRecentOpenOrder(accountKey, row, list)) kept.push_back(row.shallowCopy());
  }
  if (kept.size() != rows.size()) {
    debugPrint(QStringLiteral("[OrderService][refresh][drop-suppressed-open-orders] scope=") + scope +
               QStringLiteral(" accountKey=") + accountKey + QStringLiteral(" dropped=") +
               QString::number(rows.size() - kept.size()) + QStringLiteral(" raw=") + QString::number(rows.size()) +
               QStringLiteral(" kept=") + QString::number(kept.size()));
  }
  return kept;
}

bool OrderService::shouldKeepBybitSpotOpenOrdersOnTransientEmpty(const QString& accountKey, bool allowEmpty,
                                                                 const ValueList& snapshot) {
  if (accountKey.isEmpty()) return false;
  const QString key = QStringLiteral("BYBIT::") + accountKey;
  if (!allowEmpty && snapshot.empty() && hasAccountItems(spotOpenOrders, accountKey)) {
    const int streak = bybitSpotOpenOrderEmptySnapshotStreak_.value(key) + 1;
    if (streak < 2) {
      bybitSpotOpenOrderEmptySnapshotStreak_.insert(key, streak);
      debugPrint(QStringLiteral("[OrderService][spot][bybit-empty-snapshot-guard] accountKey=") + accountKey +
                 QStringLiteral(" streak=") + QString::number(streak) + QStringLiteral(" action=keep-current"));
      return true;
    }
  }
  bybitSpotOpenOrderEmptySnapshotStreak_.remove(key);
  return false;
}

void OrderService::writeOpenOrderSnapshot(ObservableList<Value>& target, const QString& accountKey,
                                          const QString& platform, bool allowEmpty, const ValueList& snapshot,
                                          bool keepOnEmpty) {
  const bool recentPush = clock().nowMs() - latestWsOpenOrderAtMs_.value(accountKey) < kRecentPushWindowMs;
  const bool hasRows = hasAccountItems(target, accountKey);
  if (!allowEmpty && hasRows && snapshot.empty()) {
    // An empty answer is often an exchange hiccup: only some exchanges'
    // empty answers clear the rows, and OKX's not right after a push.
    if (keepOnEmpty || (normalizePlatformKey(platform) == kOkx && recentPush)) return;
  } else if (!allowEmpty && hasRows && recentPush) {
    mergeRecentWsOpenOrdersByAccount(target, accountKey, snapshot);
    return;
  }
  replaceByAccount(target, accountKey, snapshot);
}

QCoro::Task<void> OrderService::refreshFutures(OrderAccount account, AccountRefreshDemand demand,
                                               TradePlatformService& service) {
  const LifetimeGuard guard = lifetime_.guard();
  const qint64 startedAt = clock().nowMs();
  const QString accountKey = account.accountKey;
  const QString label = resolveAccountLabel(accountKey);
  const QString platform = normalizePlatformKey(account.platform);
  const QString scope = platform + QStringLiteral("::") + accountKey + QStringLiteral("::futures");
  const auto start = [&](FetchMember member, const char* suffix) {
    return startFetch(service, account, member, scope + QString::fromLatin1(suffix));
  };
  // All four start at once; they are applied in a fixed order.
  std::optional<QCoro::Task<FetchOutcome>> positionsTask;
  std::optional<QCoro::Task<FetchOutcome>> openOrdersTask;
  std::optional<QCoro::Task<FetchOutcome>> historyOrdersTask;
  std::optional<QCoro::Task<FetchOutcome>> historyPositionsTask;
  if (!demand.options.skipPositions) positionsTask.emplace(start(&TradePlatformService::fetchFuturesPositions, ":positions"));
  if (!demand.options.skipOpenOrders) openOrdersTask.emplace(start(&TradePlatformService::fetchFuturesOpenOrders, ":open-orders"));
  if (demand.options.includeHistory) {
    historyOrdersTask.emplace(start(&TradePlatformService::fetchFuturesOrderHistory, ":history-orders"));
    historyPositionsTask.emplace(start(&TradePlatformService::fetchFuturesPositionHistory, ":history-positions"));
  }

  FetchOutcome positions;
  if (positionsTask) {
    positions = co_await std::move(*positionsTask);
    if (!guard) co_return;
  } else {
    positions.rows = currentAccountOrders(futuresPositions, accountKey);
  }
  const bool positionsFailed = positionsTask && positions.keepsOldRows();
  if (!positionsFailed) {
    writeFuturesPositions(accountKey, platform, demand,
                          buildDecoratedFuturesPositions(positions.rows, accountKey, label, account.platform),
                          QStringLiteral("refresh.stage1"), startedAt);
  }

  FetchOutcome openOrders;
  if (openOrdersTask) {
    openOrders = co_await std::move(*openOrdersTask);
    if (!guard) co_return;
  }
  FetchOutcome historyOrders;
  FetchOutcome historyPositions;
  if (historyOrdersTask) {
    historyOrders = co_await std::move(*historyOrdersTask);
    if (!guard) co_return;
    historyPositions = co_await std::move(*historyPositionsTask);
    if (!guard) co_return;
  }

  const bool openOrdersFailed = openOrdersTask && openOrders.keepsOldRows();
  if (!demand.options.skipPositions && !positionsFailed) {
    ValueList projected;
    projected.reserve(positions.rows.size());
    for (const Value& row : positions.rows) projected.push_back(row.isMap() ? row.shallowCopy() : row);
    OrderPositionTpSl::applyFuturesTpSlFromOpenOrders(
        projected, openOrdersTask && !openOrdersFailed ? openOrders.rows : currentAccountOrders(futuresOpenOrders, accountKey));
    writeFuturesPositions(accountKey, platform, demand,
                          buildDecoratedFuturesPositions(projected, accountKey, label, account.platform),
                          QStringLiteral("refresh.stage2"), startedAt);
  }

  if (openOrdersTask && !openOrders.keepsOldRows()) {
    const ValueList snapshot = filterRecentSuppressedOpenOrdersSnapshot(
        accountKey, QStringLiteral("futures"), OrderRows::decorateOrders(openOrders.rows, accountKey, label, account.platform),
        futuresOpenOrders);
    writeOpenOrderSnapshot(futuresOpenOrders, accountKey, platform, demand.options.allowEmptyOpenOrders, snapshot,
                           platform != kOkx);
  }
  if (openOrdersTask && (demand.options.skipPositions || positionsFailed)) {
    syncPositionsTpSl(accountKey, preservesPositionTpSlWhenMissing(platform));
  }

  if (demand.options.includeHistory) {
    // A rate limit anywhere in this refresh makes its history answers
    // suspect too.
    const bool rateLimited = positions.httpStatuses.contains(429) || openOrders.httpStatuses.contains(429) ||
                             historyOrders.httpStatuses.contains(429) || historyPositions.httpStatuses.contains(429);
    if (!rateLimited && !historyOrders.keepsOldRows()) {
      replaceByAccount(futuresHistoryOrders, accountKey,
                       OrderRows::decorateOrders(OrderRows::filterHistoryOrders(historyOrders.rows), accountKey, label,
                                                 account.platform));
    }
    if (!rateLimited && !historyPositions.keepsOldRows()) {
      replaceByAccount(futuresHistoryPositions, accountKey,
                       OrderRows::decorateOrders(historyPositions.rows, accountKey, label, account.platform));
    }
  }
}

QCoro::Task<void> OrderService::refreshSpot(OrderAccount account, AccountRefreshDemand demand,
                                            TradePlatformService& service) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString accountKey = account.accountKey;
  const QString label = resolveAccountLabel(accountKey);
  const QString platform = normalizePlatformKey(account.platform);
  const QString scope = platform + QStringLiteral("::") + accountKey + QStringLiteral("::spot");
  const auto start = [&](FetchMember member, const char* suffix) {
    return startFetch(service, account, member, scope + QString::fromLatin1(suffix));
  };
  QCoro::Task<FetchOutcome> openOrdersTask = start(&TradePlatformService::fetchSpotOpenOrders, ":open-orders");
  std::optional<QCoro::Task<FetchOutcome>> historyOrdersTask;
  std::optional<QCoro::Task<FetchOutcome>> tradesTask;
  if (demand.options.includeHistory) {
    historyOrdersTask.emplace(start(&TradePlatformService::fetchSpotOrderHistory, ":history-orders"));
    tradesTask.emplace(start(&TradePlatformService::fetchSpotTradeHistory, ":history-trades"));
  }
  const FetchOutcome openOrders = co_await std::move(openOrdersTask);
  if (!guard) co_return;
  FetchOutcome historyOrders;
  FetchOutcome trades;
  if (historyOrdersTask) {
    historyOrders = co_await std::move(*historyOrdersTask);
    if (!guard) co_return;
    trades = co_await std::move(*tradesTask);
    if (!guard) co_return;
  }

  const bool openOrdersFailed = openOrders.keepsOldRows();
  if (!openOrdersFailed) {
    const ValueList snapshot = filterRecentSuppressedOpenOrdersSnapshot(
        accountKey, QStringLiteral("spot"), OrderRows::decorateOrders(openOrders.rows, accountKey, label, account.platform),
        spotOpenOrders);
    const bool bybitKeeps = platform == QLatin1String("BYBIT") &&
                            shouldKeepBybitSpotOpenOrdersOnTransientEmpty(accountKey, demand.options.allowEmptyOpenOrders, snapshot);
    if (!bybitKeeps) {
      writeOpenOrderSnapshot(spotOpenOrders, accountKey, platform, demand.options.allowEmptyOpenOrders, snapshot,
                             platform == kBitget);
    }
  }

  if (!demand.options.includeHistory) co_return;
  const bool rateLimited = openOrders.httpStatuses.contains(429) || historyOrders.httpStatuses.contains(429) ||
                           trades.httpStatuses.contains(429);
  const bool keepHistory = rateLimited || historyOrders.keepsOldRows();
  const ValueList historyRows = keepHistory ? currentAccountOrders(spotHistoryOrders, accountKey)
                                            : OrderRows::filterHistoryOrders(historyOrders.rows);
  if (!keepHistory) {
    replaceByAccount(spotHistoryOrders, accountKey,
                     OrderRows::decorateOrders(historyRows, accountKey, label, account.platform));
  }
  if (rateLimited || trades.keepsOldRows()) co_return;
  const ValueList openRows = openOrdersFailed ? currentAccountOrders(spotOpenOrders, accountKey) : openOrders.rows;
  const ValueList completed = OrderTradeEnrichment::enrichSpotTradeRowsWithOrderMeta(historyRows, trades.rows, openRows);
  replaceByAccount(spotHistoryTrades, accountKey, OrderRows::decorateOrders(completed, accountKey, label, account.platform));
}

}  // namespace kw
