#include "services/accounts/account_user_ws_service.h"

#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/accounts/account_balance_lists.h"
#include "services/platform/user_socket_extensions.h"
#include "services/platform/trade_platform_service.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kw {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

bool is(const QString& exchange, const char* name) { return exchange == QLatin1String(name); }

// The user socket's options per exchange: OKX and Bitget keep their own
// text pings, Bybit waits longer before reconnecting.
WebSocketConnectOptions userSocketOptions(const QString& exchange) {
  WebSocketConnectOptions options;
  options.reconnectBaseDelay = is(exchange, "bybit") ? milliseconds(3000) : milliseconds(2000);
  if (is(exchange, "okx") || is(exchange, "bitget")) {
    options.appPingMessage = QStringLiteral("ping");
    options.appPongMessage = QStringLiteral("pong");
    options.appPingInterval = is(exchange, "okx") ? milliseconds(seconds(25)) : milliseconds(seconds(30));
    options.appPongTimeout = milliseconds(seconds(40));
  }
  return options;
}

WebSocketConnectOptions okxBusinessOptions() {
  WebSocketConnectOptions options;
  options.reconnectBaseDelay = milliseconds(3000);
  options.appPingMessage = QStringLiteral("ping");
  options.appPongMessage = QStringLiteral("pong");
  options.appPingInterval = milliseconds(seconds(25));
  options.appPongTimeout = milliseconds(seconds(40));
  return options;
}

void logFailure(const QString& scope, const QString& accountKey) {
  debugPrint(QStringLiteral("[AccountUserWs][") + scope + QStringLiteral("] account=") + accountKey +
             QStringLiteral(" error=") + describeException(std::current_exception()));
}

}  // namespace

QCoro::Task<void> closeUserSessionSocket(std::shared_ptr<AccountUserSessionPorts> ports, QString key) {
  try {
    auto close = ports->close(key);
    co_await std::move(close);
  } catch (...) {
  }
}

qint64 AccountUserWsService::reconnectDelayMs(int attempts) { return std::clamp(2 * attempts, 2, 30) * 1000LL; }

std::function<void()> AccountUserWsService::whileCurrent(const SessionPtr& session,
                                                         std::function<void(const SessionPtr&)> action) {
  return [this, guard = lifetime_.guard(), generation = session->generation,
          weak = std::weak_ptr<AccountUserSession>(session), action = std::move(action)] {
    const SessionPtr s = weak.lock();
    if (guard && s && isCurrent(s, generation)) action(s);
  };
}

void AccountUserWsService::closeLateSocket(const SessionPtr& session, const QString& key) {
  if (key.isEmpty()) return;
  if (const SessionPtr now = sessionPtr(session->accountKey)) {
    if (now->userWsKey == key || now->businessWsKey == key || now->orderWsKey == key) return;
  }
  spawn(closeUserSessionSocket(ports_, key));
}

QCoro::Task<void> AccountUserWsService::connectSession(SessionPtr session) {
  if (session->connecting) co_return;
  session->connecting = true;
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  TradePlatformService* service = nullptr;
  try {
    service = &ports_->exchange(session->platform);
  } catch (...) {
    session->connecting = false;
    logFailure(QStringLiteral("connect"), session->accountKey);
    co_return;
  }
  const bool flag = marketFlag();
  bool failed = false;
  try {
    auto steps = connectSessionSteps(session, service, flag);
    co_await std::move(steps);
  } catch (...) {
    failed = true;
    if (guard) logFailure(QStringLiteral("connect"), session->accountKey);
  }
  session->connecting = false;
  if (!failed || !guard || !isCurrent(session, generation)) co_return;
  const bool futures = marketFlag();
  if (session->exchange() == QLatin1String("htx") && !futures) {
    // HTX spot keeps its lists current by polling while the socket is down.
    spawn(refreshBalanceTextOnce(session, service, false));
    startBalancePolling(session, service, false);
    startOrderPolling(session, false);
  }
  scheduleReconnect(session);
}

QCoro::Task<void> AccountUserWsService::connectSessionSteps(SessionPtr session, TradePlatformService* service,
                                                            bool flag) {
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  const auto gone = [&] { return !guard || !isCurrent(session, generation); };
  const QString exchange = session->exchange();

  session->balancePollTimer.cancel();
  session->orderPollTimer.cancel();

  auto create = service->createUserListenKey(session->apiKey, flag);
  const std::optional<QString> listenKey = co_await std::move(create);
  if (gone()) co_return;
  session->listenKey = listenKey && !listenKey->isEmpty() ? listenKey : std::nullopt;
  if (!session->listenKey) {
    if (!is(exchange, "binance") || flag) {
      scheduleReconnect(session);
      co_return;
    }
    // Binance spot without a listen key: polling stands in for the socket,
    // and no reconnect is scheduled.
    session->keepAliveTimer.cancel();
    session->userWsSubscription.release();
    if (session->userWsKey) {
      const QString old = *std::exchange(session->userWsKey, std::nullopt);
      auto close = ports_->close(old);
      co_await std::move(close);
      if (gone()) co_return;
    }
    auto balance = refreshBalanceTextOnce(session, service, false);
    co_await std::move(balance);
    if (gone()) co_return;
    startBalancePolling(session, service, false);
    scheduleOrderSnapshotRefresh(true, false, session, true);
    startOrderPolling(session, false);
    co_return;
  }

  const QString url = service->buildUserWsUrl(flag, *session->listenKey);
  if (url.isEmpty()) co_return;
  const QString key = service->buildUserWsKey(session->accountKey, flag);
  if (session->userWsKey && *session->userWsKey != key) {
    const QString old = *session->userWsKey;
    if (auto* htx = dynamic_cast<UserSocketChannelSubscriptions*>(service)) {
      htx->clearSpotOrderSubscriptions(old);
      htx->clearSpotTradeClearingSubscriptions(old);
    }
    session->userWsSubscription.release();
    auto close = ports_->close(old);
    co_await std::move(close);
    if (gone()) co_return;
  }
  session->userWsKey = key;
  auto connect = ports_->connect(key, url, userSocketOptions(exchange));
  co_await std::move(connect);
  if (gone()) {
    closeLateSocket(session, key);
    co_return;
  }
  bindUserWsStream(flag, service, session, key);
  auto login = service->initUserWs(session->apiKey, session->apiPassphrase, session->apiSecret, flag, key);
  co_await std::move(login);
  if (gone()) {
    closeLateSocket(session, key);
    co_return;
  }
  scheduleOrderSnapshotRefresh(!flag, flag, session, false, is(exchange, "bybit") && flag);

  // Started together; none of them stops the others or the connect.
  std::vector<QCoro::Task<void>> startup;
  startup.push_back(runSessionStartupTask(syncHtxSpotTradeClearingForSession(flag, session)));
  startup.push_back(runSessionStartupTask(warmupOrderWsForSession(session, flag)));
  startup.push_back(runSessionStartupTask(
      service->requestUserBalance(session->apiKey, session->apiPassphrase, session->apiSecret, flag, key)));
  if (is(exchange, "okx")) {
    std::weak_ptr<AccountUserSession> weak = session;
    startup.push_back(runSessionStartupTask(
        connectOkxBusinessWs(flag, service, session), [this, weak, guard](std::exception_ptr) -> QCoro::Task<void> {
          if (!guard) co_return;
          if (const SessionPtr s = weak.lock()) scheduleReconnect(s);
        }));
  }
  for (QCoro::Task<void>& task : startup) co_await std::move(task);
  if (gone()) {
    closeLateSocket(session, key);
    co_return;
  }

  startKeepAlive(session, service, flag);
  if (is(exchange, "binance") || is(exchange, "bitget") || is(exchange, "bybit") || is(exchange, "htx")) {
    spawn(refreshBalanceTextOnce(session, service, flag));
  }
  if (is(exchange, "bybit") && !flag) startOrderPolling(session, false);
  if (!is(exchange, "binance")) {
    auto hook = installReconnectHook(flag, service, session, url, key);
    co_await std::move(hook);
    if (gone()) co_return;
  }
  session->reconnectAttempts = 0;
}

QCoro::Task<void> AccountUserWsService::connectOkxBusinessWs(bool flag, TradePlatformService* service,
                                                             SessionPtr session) {
  auto* okx = dynamic_cast<SecondUserSocket*>(service);
  if (!okx) throw Error(QStringLiteral("[AccountUserWs][okx business] the OKX business socket is not available"));
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  const auto gone = [&] { return !guard || !isCurrent(session, generation); };

  const QString key = okx->buildUserBusinessWsKey(session->accountKey, flag);
  if (session->businessWsKey && *session->businessWsKey != key) {
    const QString old = *session->businessWsKey;
    session->businessWsSubscription.release();
    auto close = ports_->close(old);
    co_await std::move(close);
    if (gone()) co_return;
  }
  session->businessWsKey = key;
  // The business address is the exchange table's OKX candle socket.
  const QString url = TradePlatform::getPlatformValue(QStringLiteral("spot_kline_ws"), QStringLiteral("OKX"));
  auto connect = ports_->connect(key, url, okxBusinessOptions());
  co_await std::move(connect);
  if (gone()) {
    closeLateSocket(session, key);
    co_return;
  }
  session->businessWsSubscription.release();
  if (const auto stream = ports_->stream(key)) {
    std::weak_ptr<AccountUserSession> weak = session;
    const auto reconnect = [this, weak, guard] {
      if (!guard) return;
      if (const SessionPtr s = weak.lock()) scheduleReconnect(s);
    };
    const QString accountKey = session->accountKey;
    const QString platform = session->platform;
    stream->listen({[this, accountKey, platform, flag](const WebSocketFrame& frame) {
                      ports_->ingestUserWsEvent(accountKey, frame, flag, platform);
                    },
                    [reconnect](std::exception_ptr) { reconnect(); }, reconnect},
                   session->businessWsSubscription);
  }
  auto login = okx->initUserBusinessWs(session->apiKey, session->apiPassphrase, session->apiSecret, flag, key);
  co_await std::move(login);
  if (gone()) co_return;
  auto hook = installOkxBusinessReconnectHook(flag, service, session, key);
  co_await std::move(hook);
}

QCoro::Task<void> AccountUserWsService::installReconnectHook(bool flag, TradePlatformService* service,
                                                             SessionPtr session, QString url, QString key) {
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  std::weak_ptr<AccountUserSession> weak = session;
  WebSocketConnectOptions options = userSocketOptions(session->exchange());
  options.onConnected = [this, guard, generation, weak, flag, service, key]() -> QCoro::Task<void> {
    return [](AccountUserWsService* self, LifetimeGuard guard, quint64 generation,
              std::weak_ptr<AccountUserSession> weak, bool flag, TradePlatformService* service,
              QString key) -> QCoro::Task<void> {
      const SessionPtr s = weak.lock();
      if (!guard || !s || !self->isCurrent(s, generation)) co_return;
      auto run = self->runReconnectHook(flag, service, s, key);
      co_await std::move(run);
    }(this, guard, generation, weak, flag, service, key);
  };
  try {
    auto connect = ports_->connect(key, url, std::move(options));
    co_await std::move(connect);
  } catch (...) {
  }
}

QCoro::Task<void> AccountUserWsService::runReconnectHook(bool flag, TradePlatformService* service,
                                                         SessionPtr session, QString key) {
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  const auto gone = [&] { return !guard || !isCurrent(session, generation); };
  const QString exchange = session->exchange();
  try {
    auto login = service->initUserWs(session->apiKey, session->apiPassphrase, session->apiSecret, flag, key);
    co_await std::move(login);
    if (gone()) co_return;
    auto balance = service->requestUserBalance(session->apiKey, session->apiPassphrase, session->apiSecret, flag, key);
    co_await std::move(balance);
    if (gone() || is(exchange, "bybit")) co_return;
    if (is(exchange, "htx")) {
      auto clearing = syncHtxSpotTradeClearingForSession(flag, session);
      co_await std::move(clearing);
      if (gone()) co_return;
    }
    scheduleOrderSnapshotRefresh(false, flag, session, true);
    spawn(refreshBalanceTextOnce(session, service, flag));
  } catch (...) {
    if (guard) logFailure(QStringLiteral("reconnect hook"), session->accountKey);
  }
}

QCoro::Task<void> AccountUserWsService::installOkxBusinessReconnectHook(bool flag, TradePlatformService* service,
                                                                        SessionPtr session, QString key) {
  auto* okx = dynamic_cast<SecondUserSocket*>(service);
  if (!okx) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  std::weak_ptr<AccountUserSession> weak = session;
  WebSocketConnectOptions options = okxBusinessOptions();
  options.onConnected = [this, guard, generation, weak, flag, okx, key]() -> QCoro::Task<void> {
    return [](AccountUserWsService* self, LifetimeGuard guard, quint64 generation,
              std::weak_ptr<AccountUserSession> weak, bool flag, SecondUserSocket* okx,
              QString key) -> QCoro::Task<void> {
      const SessionPtr s = weak.lock();
      if (!guard || !s || !self->isCurrent(s, generation)) co_return;
      try {
        auto login = okx->initUserBusinessWs(s->apiKey, s->apiPassphrase, s->apiSecret, flag, key);
        co_await std::move(login);
      } catch (...) {
        if (guard) logFailure(QStringLiteral("okx business hook"), s->accountKey);
      }
    }(this, guard, generation, weak, flag, okx, key);
  };
  try {
    const QString url = TradePlatform::getPlatformValue(QStringLiteral("spot_kline_ws"), QStringLiteral("OKX"));
    auto connect = ports_->connect(key, url, std::move(options));
    co_await std::move(connect);
  } catch (...) {
  }
}

void AccountUserWsService::startKeepAlive(const SessionPtr& session, TradePlatformService* service, bool flag) {
  session->keepAliveTimer.cancel();
  session->keepAliveTimer = scheduler().periodic(kKeepAliveMs, whileCurrent(session, [this, service, flag](const SessionPtr& s) {
    if (s->listenKey) spawn(keepAliveOnce(s, service, flag));
  }));
}

QCoro::Task<void> AccountUserWsService::keepAliveOnce(SessionPtr session, TradePlatformService* service, bool flag) {
  const LifetimeGuard guard = lifetime_.guard();
  try {
    auto extend = service->keepAliveUserListenKey(session->apiKey, flag, session->listenKey.value_or(QString()));
    co_await std::move(extend);
  } catch (...) {
    if (guard) logFailure(QStringLiteral("keep-alive"), session->accountKey);
  }
}

void AccountUserWsService::scheduleReconnect(const SessionPtr& session) {
  if (session->reconnectTimer.isActive()) return;
  session->reconnectAttempts += 1;
  session->reconnectTimer = scheduler().singleShot(reconnectDelayMs(session->reconnectAttempts),
                                                   whileCurrent(session, [this](const SessionPtr& s) {
                                                     s->reconnectTimer = TimerHandle();
                                                     spawn(connectSession(s));
                                                   }));
}

void AccountUserWsService::startOrderPolling(const SessionPtr& session, bool flag) {
  session->orderPollTimer.cancel();
  const QString exchange = session->exchange();
  const qint64 period = is(exchange, "binance") && !flag ? 3000 : is(exchange, "bybit") && !flag ? 5000 : 10000;
  session->orderPollTimer = scheduler().periodic(period, whileCurrent(session, [this, flag](const SessionPtr& s) {
    scheduleOrderSnapshotRefresh(false, flag, s, true);
  }));
}

void AccountUserWsService::startBalancePolling(const SessionPtr& session, TradePlatformService* service, bool flag) {
  session->balancePollTimer.cancel();
  const qint64 period = is(session->exchange(), "binance") && !flag ? 5000 : 60000;
  session->balancePollTimer = scheduler().periodic(period, whileCurrent(session, [this, service, flag](const SessionPtr& s) {
    spawn(refreshBalanceTextOnce(s, service, flag));
  }));
}

void AccountUserWsService::scheduleOrderSnapshotRefresh(bool includeHistory, bool flag, const SessionPtr& session,
                                                        bool force, bool skipPositions) {
  const qint64 now = clock().nowMs();
  const qint64 previous = session->lastSnapshotRefreshAt;
  const qint64 previousHistory = session->lastHistoryRefreshAt;
  if (!force) {
    if (!includeHistory && previous > 0 && now - previous < kSnapshotSpacingMs) return;
    if (includeHistory && previousHistory > 0 && now - previousHistory < kSnapshotSpacingMs) return;
  }
  session->lastSnapshotRefreshAt = now;
  if (includeHistory) session->lastHistoryRefreshAt = now;
  RefreshOptions options;
  options.includeHistory = includeHistory;
  options.skipPositions = skipPositions;
  // The first futures refresh of a session skips the global limit.
  options.bypassGlobalLimiter = flag && (previous <= 0 || (includeHistory && previousHistory <= 0));
  spawn(ports_->refreshOrders(session->orderAccount(), flag, options));
}

QCoro::Task<void> AccountUserWsService::refreshBalanceTextOnce(SessionPtr session, TradePlatformService* service,
                                                               bool flag) {
  const bool bitget = is(session->exchange(), "bitget");
  if (bitget) {
    AccountUserSession::FastSync& mark = session->bitgetBalanceRefresh;
    const qint64 now = clock().nowMs();
    if (mark.running || (mark.at > 0 && now - mark.at < kBitgetBalanceSpacingMs)) co_return;
    mark = {now, true};
  }
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  try {
    auto fetch = service->fetchUserBalanceList(session->apiKey, session->apiPassphrase, session->apiSecret, flag);
    const ValueList list = co_await std::move(fetch);
    if (guard && isCurrent(session, generation) && !list.empty()) {
      AccountBalanceLists::updateBalanceList(ports_->accountList(), session->accountKey, Value(list));
    }
  } catch (...) {
  }
  if (bitget) session->bitgetBalanceRefresh.running = false;
}

QCoro::Task<void> AccountUserWsService::warmupOrderWsForSession(SessionPtr session, bool flag) {
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  const std::optional<QString> previous = session->orderWsKey;
  auto warmup = ports_->warmupOrderWs(session->orderAccount(), flag ? OrderMarketType::futures : OrderMarketType::spot);
  const std::optional<QString> key = co_await std::move(warmup);
  if (!guard) co_return;
  if (!isCurrent(session, generation)) {
    if (key) closeLateSocket(session, *key);
    co_return;
  }
  if (previous && !previous->isEmpty() && previous != key) {
    auto close = ports_->close(*previous);
    co_await std::move(close);
    if (!guard) co_return;
    if (!isCurrent(session, generation)) {
      if (key) closeLateSocket(session, *key);
      co_return;
    }
  }
  session->orderWsKey = key;
}

QCoro::Task<void> AccountUserWsService::runSessionStartupTask(QCoro::Task<void> task, ErrorHandler onError) {
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error || !onError) co_return;
  try {
    auto handled = onError(error);
    co_await std::move(handled);
  } catch (...) {
  }
}

QCoro::Task<void> AccountUserWsService::syncHtxSpotSymbolSubscriptions() {
  const bool flag = marketFlag();
  std::vector<QCoro::Task<void>> runs;
  for (const auto& entry : sessions_) runs.push_back(runSessionStartupTask(syncHtxSpotTradeClearingForSession(flag, entry.second)));
  for (QCoro::Task<void>& run : runs) co_await std::move(run);
}

QCoro::Task<void> AccountUserWsService::syncHtxSpotTradeClearingForSession(bool flag, SessionPtr session) {
  if (flag || session->exchange() != QLatin1String("htx")) co_return;
  const QString key = session->userWsKey.value_or(QString()).trimmed();
  if (key.isEmpty()) co_return;
  auto* htx = dynamic_cast<UserSocketChannelSubscriptions*>(&ports_->exchange(session->platform));
  if (!htx) co_return;
  QStringList symbols;
  if (const ObservableList<QString>* chart = ports_->spotChartSymbols()) {
    for (const QString& symbol : chart->items()) symbols.push_back(symbol);
  }
  const LifetimeGuard guard = lifetime_.guard();
  auto orders = htx->syncSpotOrderSubscriptions(symbols, key);
  co_await std::move(orders);
  if (!guard) co_return;
  auto clearing = htx->syncSpotTradeClearingSubscriptions(symbols, key);
  co_await std::move(clearing);
}

QCoro::Task<void> AccountUserWsService::reconnectAllSessionsByMarketMode() {
  // One run at a time, on its own: a caller destroyed while it waits leaves
  // the others waiting for the same run, never for ever.
  const Completion run = reconnectAll_.join([this] { return reconnectAllSessionsByMarketModeInternal(); });
  try {
    co_await run.wait();
  } catch (...) {
  }
}

QCoro::Task<void> AccountUserWsService::reconnectAllSessionsByMarketModeInternal() {
  std::vector<QCoro::Task<void>> runs;
  const auto sessions = sessions_;
  for (const auto& entry : sessions) {
    entry.second->reconnectTimer.cancel();
    entry.second->reconnectTimer = TimerHandle();
    runs.push_back(connectSession(entry.second));
  }
  for (QCoro::Task<void>& run : runs) co_await std::move(run);
}

}  // namespace kw
