#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

#include <QCoreApplication>

namespace kw {

OrderWsSession& HtxService::futuresOrderWs() {
  if (!futuresOrderWs_) {
    futuresOrderWs_ = std::make_unique<OrderWsSession>(
        WebSocketService::to(),
        OrderWsSessionFormat{.replyId = htx::extractOrderWsCid, .decode = htx::decodeTradeFrame});
  }
  return *futuresOrderWs_;
}

void HtxService::ensureFuturesOrderWsGuard(const QString& key) {
  // The one listener that sees every frame of the key: it answers pings and
  // prints what HTX sent, once each. Only received frames are printed, and
  // not the answer to "auth"; nothing the terminal sends ever is.
  htx::ensureTradeSocketGuard(futuresOrderWsGuards_, key, [](const Value& frame, qint64 nowMs) {
    std::optional<Value> pong = htx::pingAnswer(frame, nowMs);
    if (!pong && !htx::isAuthAnswer(frame)) debugPrint(QStringLiteral("[HTX][WS][order][raw] ") + json::writeText(frame));
    return pong;
  });
}

QCoro::Task<bool> HtxService::authenticateFuturesOrderWs(QString key, SecretText apiKey, SecretText apiSecret,
                                                         QString url) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  ensureFuturesOrderWsGuard(key);
  htx::TradeSocketLogin login{key, htx::buildOrderWsAuthPayload(apiKey, apiSecret, url), htx::isAuthAnswer,
                              htx::isAuthAccepted};
  auto loggingIn = htx::logInTradeSocket(std::move(login), alive);
  co_return co_await std::move(loggingIn);
}

QCoro::Task<std::optional<QString>> HtxService::warmupFuturesOrderWs(OrderAccount account) {
  const SecretText apiKey(account.apiKey.reveal().trimmed());
  const SecretText apiSecret(account.apiSecret.reveal().trimmed());
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return std::nullopt;
  const QString url = htx::resolveFuturesOrderWsUrl();
  const QString key = htx::buildOrderWsKey(account);
  const LifetimeGuard alive = tradeLifetime_.guard();
  try {
    OrderWsSession::Login login{
        [this, key, apiKey, apiSecret, url]() { return authenticateFuturesOrderWs(key, apiKey, apiSecret, url); }};
    auto opening = futuresOrderWs().open(key, url, WebSocketConnectOptions{}, std::move(login));
    co_await std::move(opening);
    if (!alive) co_return std::nullopt;
    ensureFuturesOrderWsGuard(key);
    co_return key;
  } catch (...) {
    debugPrint(QStringLiteral("[HTX][WS][order][warmup] failed: ") + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> HtxService::ensureFuturesOrderWs(OrderAccount account) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto warming = warmupFuturesOrderWs(std::move(account));
  const std::optional<QString> key = co_await std::move(warming);
  if (!key || !alive) co_return std::nullopt;
  auto login = futuresOrderWs().ensureLoggedIn(*key);
  const bool ready = co_await std::move(login);
  if (!ready || !alive) co_return std::nullopt;
  co_return key;
}

QCoro::Task<OrderWsSessionExchange> HtxService::sendFuturesOrderWs(QString key, Value frame, QString requestId,
                                                                   qint64 timeoutMs) {
  auto exchanging = futuresOrderWs().exchange(std::move(key), std::move(frame), std::move(requestId), {}, timeoutMs);
  co_return co_await std::move(exchanging);
}

void HtxService::onClose() {
  stopAllTpSlPolling();
  disposeSpotOrderRuntime();
  futuresOrderWsGuards_.clear();
  relationTpSlCache_.clear();
}

QCoro::Task<void> HtxService::preloadFuturesOrderContext(OrderAccount account, QString symbol) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto warming = warmupFuturesOrderWs(std::move(account));
  co_await std::move(warming);
  if (!alive) co_return;
  const QString upper = symbol.trimmed().toUpper();
  if (upper.isEmpty()) co_return;
  const bool isUsdt = htx::isUsdtSymbol(upper);
  const QString code = htx::resolveContractCode(upper, isUsdt);
  if (code.isEmpty()) co_return;
  try {
    resolveContractMeta(code, isUsdt);
  } catch (...) {
    debugPrint(QStringLiteral("[HTX][preload][futures-order-context] ") + describeException(std::current_exception()));
  }
}

}  // namespace kw
