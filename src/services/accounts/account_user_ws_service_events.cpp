#include "services/accounts/account_user_ws_service.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/accounts/account_balance_lists.h"
#include "services/accounts/account_user_events.h"
#include "services/platform/trade_platform_service.h"

namespace kw {
namespace {

bool is(const QString& exchange, const char* name) { return exchange == QLatin1String(name); }

}  // namespace

void AccountUserWsService::bindUserWsStream(bool flag, TradePlatformService* service, const SessionPtr& session,
                                            const QString& key) {
  session->userWsSubscription.release();
  const std::shared_ptr<WebSocketFrameStream> stream = ports_->stream(key);
  if (!stream) return;
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = session->generation;
  std::weak_ptr<AccountUserSession> weak = session;
  const auto live = [this, guard, generation, weak]() -> SessionPtr {
    SessionPtr s = weak.lock();
    return guard && s && isCurrent(s, generation) ? s : nullptr;
  };
  // Binance streams come back through their own socket's reconnects; the
  // other exchanges' sessions log in again.
  const auto reconnect = [this, live] {
    if (const SessionPtr s = live(); s && s->exchange() != QLatin1String("binance")) scheduleReconnect(s);
  };
  stream->listen({[this, live, flag, service, key](const WebSocketFrame& frame) {
                    if (const SessionPtr s = live()) handleUserWsFrame(flag, service, s, key, frame);
                  },
                  [reconnect](std::exception_ptr) { reconnect(); }, reconnect},
                 session->userWsSubscription);
}

void AccountUserWsService::handleUserWsFrame(bool flag, TradePlatformService* service, const SessionPtr& session,
                                             const QString& key, const WebSocketFrame& frame) {
  const QString exchange = session->exchange();
  const bool spot = !flag;
  // Decoded once here; the exchange and order services decode the frame
  // as received themselves.
  const Value decoded = (is(exchange, "htx") ? AccountUserEvents::decodeHtxWsPayload(frame)
                                             : AccountUserEvents::decodeWsPayload(frame))
                            .value_or(Value());
  try {
    if (is(exchange, "htx")) {
      if (std::optional<Value> reply = AccountUserEvents::htxHeartbeatReply(decoded, clock().nowMs())) {
        ports_->send(key, *reply);
        return;
      }
      if (spot && AccountUserEvents::isHtxSpotOrderOrTradePayload(decoded)) {
        runFastSync(session, &AccountUserSession::htxBalanceSync, kBalanceFastSyncWindowMs,
                    [this, session, service] { return refreshBalanceTextOnce(session, service, false); });
      }
    }
    if (is(exchange, "bybit") && spot && AccountUserEvents::isBybitSpotOrderOrExecPayload(decoded)) {
      runFastSync(session, &AccountUserSession::bybitBalanceSync, kBalanceFastSyncWindowMs,
                  [this, session, service] { return refreshBalanceTextOnce(session, service, false); });
    }
    if (is(exchange, "okx") && spot && AccountUserEvents::isOkxSpotOrderPayload(decoded)) {
      runFastSync(session, &AccountUserSession::okxBalanceSync, kBalanceFastSyncWindowMs,
                  [this, session, service, key] { return okxSpotBalanceSync(session, service, key); });
    }
    if (is(exchange, "binance")) {
      if (AccountUserEvents::isBinanceBalanceAffectingPayload(decoded, flag)) {
        runFastSync(session, &AccountUserSession::binanceBalanceSync, kBalanceFastSyncWindowMs,
                    [this, session, service, flag] { return refreshBalanceTextOnce(session, service, flag); });
      }
      // A new listen key comes with the reconnect; the frame goes nowhere.
      if (AccountUserEvents::isBinanceListenKeyExpiredEvent(decoded, session->listenKey.value_or(QString()))) {
        debugPrint(QStringLiteral("[AccountUserWs][listen key expired] account=") + session->accountKey +
                   QStringLiteral(" socket=") + key);
        scheduleReconnect(session);
        return;
      }
    }
    if (is(exchange, "bitget") && spot &&
        AccountUserEvents::hasMissingBitgetSpotOpenOrder(session->accountKey, decoded, ports_->spotOpenOrders())) {
      runFastSync(session, &AccountUserSession::bitgetOpenOrderSync, kOpenOrderFastSyncWindowMs,
                  [this, session] { return spotOpenOrderFastRefresh(session); });
    }
    if (const std::optional<ValueList> list = service->parseUserBalanceList(frame);
        list && (!list->empty() || is(exchange, "binance"))) {
      if (is(exchange, "binance") || is(exchange, "bybit") || is(exchange, "bitget") || is(exchange, "htx") ||
          is(exchange, "okx")) {
        AccountBalanceLists::mergeBalanceList(ports_->accountList(), session->accountKey, Value(*list));
      } else {
        AccountBalanceLists::updateBalanceList(ports_->accountList(), session->accountKey, Value(*list));
      }
    }
    if (is(exchange, "binance") && flag) {
      if (const std::optional<double> pnl = AccountUserEvents::parseBinanceFuturesFloatingPnl(decoded)) {
        AccountBalanceLists::updateFloatingPnl(ports_->accountList(), session->accountKey, *pnl);
      }
    }
  } catch (...) {
    // A frame that breaks a reader is reported and still reaches the order
    // service, which catches its own failures.
    debugPrint(QStringLiteral("[AccountUserWs][frame] account=") + session->accountKey + QStringLiteral(" socket=") +
               key + QStringLiteral(" error=") + describeException(std::current_exception()));
  }
  ports_->ingestUserWsEvent(session->accountKey, frame, flag, session->platform);
  if (is(exchange, "binance") && spot && AccountUserEvents::isBinanceSpotOrderPayload(decoded)) {
    runFastSync(session, &AccountUserSession::binanceOpenOrderSync, kOpenOrderFastSyncWindowMs,
                [this, session] { return spotOpenOrderFastRefresh(session); });
  }
}

void AccountUserWsService::runFastSync(const SessionPtr& session,
                                       AccountUserSession::FastSync AccountUserSession::*mark, qint64 windowMs,
                                       std::function<QCoro::Task<void>()> action) {
  AccountUserSession::FastSync& sync = (*session).*mark;
  const qint64 now = clock().nowMs();
  if (sync.running || (sync.at > 0 && now - sync.at < windowMs)) return;
  sync = {now, true};
  spawn(fastSyncRun(session, mark, std::move(action)));
}

QCoro::Task<void> AccountUserWsService::fastSyncRun(SessionPtr session,
                                                    AccountUserSession::FastSync AccountUserSession::*mark,
                                                    std::function<QCoro::Task<void>()> action) {
  try {
    auto run = action();
    co_await std::move(run);
  } catch (...) {
  }
  ((*session).*mark).running = false;
}

QCoro::Task<void> AccountUserWsService::okxSpotBalanceSync(SessionPtr session, TradePlatformService* service,
                                                           QString key) {
  const LifetimeGuard guard = lifetime_.guard();
  auto request = service->requestUserBalance(session->apiKey, session->apiPassphrase, session->apiSecret, false, key);
  co_await std::move(request);
  if (!guard) co_return;
  auto refresh = refreshBalanceTextOnce(session, service, false);
  co_await std::move(refresh);
}

QCoro::Task<void> AccountUserWsService::spotOpenOrderFastRefresh(SessionPtr session) {
  RefreshOptions options;
  options.includeHistory = false;
  options.skipPositions = true;
  options.allowEmptyOpenOrders = false;
  options.bypassGlobalLimiter = true;
  auto refresh = ports_->refreshOrders(session->orderAccount(), false, options);
  co_await std::move(refresh);
}

}  // namespace kw
