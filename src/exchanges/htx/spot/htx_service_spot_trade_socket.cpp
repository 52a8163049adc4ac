// HtxService: the spot trade socket on "/ws/trade", one per account,
// logged in with signature 2.1 after every connection.
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

namespace kw {

OrderWsSession& HtxService::spotOrderWs() {
  if (!spotOrderWs_) {
    spotOrderWs_ = std::make_unique<OrderWsSession>(
        WebSocketService::to(),
        OrderWsSessionFormat{.replyId = htx::extractSpotOrderWsCid, .decode = htx::decodeTradeFrame});
  }
  return *spotOrderWs_;
}

void HtxService::ensureSpotOrderWsGuard(const QString& key) {
  htx::ensureTradeSocketGuard(spotOrderWsGuards_, key, htx::spotPingAnswer);
}

QCoro::Task<bool> HtxService::authenticateSpotOrderWs(QString key, SecretText apiKey, SecretText apiSecret,
                                                      QString url) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  ensureSpotOrderWsGuard(key);
  htx::TradeSocketLogin login{key,
                              htx::buildSpotOrderWsAuthPayload(apiKey, apiSecret, url),
                              htx::isSpotAuthAnswer,
                              htx::isSpotAuthAccepted,
                              htx::extractSpotOrderWsMessage,
                              QStringLiteral("[HTX][WS][spot-order][auth][fail] ")};
  auto loggingIn = htx::logInTradeSocket(std::move(login), alive);
  co_return co_await std::move(loggingIn);
}

QCoro::Task<std::optional<QString>> HtxService::warmupSpotOrderWs(OrderAccount account) {
  const SecretText apiKey(account.apiKey.reveal().trimmed());
  const SecretText apiSecret(account.apiSecret.reveal().trimmed());
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return std::nullopt;
  const QString url = htx::resolveSpotOrderWsUrl();
  if (url.isEmpty()) co_return std::nullopt;
  const QString key = htx::buildSpotOrderWsKey(account);
  const LifetimeGuard alive = tradeLifetime_.guard();
  try {
    OrderWsSession::Login login{
        [this, key, apiKey, apiSecret, url]() { return authenticateSpotOrderWs(key, apiKey, apiSecret, url); }};
    auto opening = spotOrderWs().open(key, url, WebSocketConnectOptions{}, std::move(login));
    co_await std::move(opening);
    if (!alive) co_return std::nullopt;
    ensureSpotOrderWsGuard(key);
    co_return key;
  } catch (...) {
    debugPrint(QStringLiteral("[HTX][WS][spot-order][warmup] failed: ") + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> HtxService::ensureSpotOrderWs(OrderAccount account) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto warming = warmupSpotOrderWs(std::move(account));
  const std::optional<QString> key = co_await std::move(warming);
  if (!key || !alive) co_return std::nullopt;
  auto login = spotOrderWs().ensureLoggedIn(*key);
  const bool ready = co_await std::move(login);
  if (!ready || !alive) co_return std::nullopt;
  co_return key;
}

QCoro::Task<OrderWsSessionExchange> HtxService::sendSpotOrderWs(QString key, Value frame, QString requestId,
                                                                qint64 timeoutMs) {
  auto exchanging = spotOrderWs().exchange(std::move(key), std::move(frame), std::move(requestId), {}, timeoutMs);
  co_return co_await std::move(exchanging);
}

void HtxService::disposeSpotOrderRuntime() {
  spotOrderWsGuards_.clear();
  spotSymbolMetaCache_.clear();
  spotAccountIdCache_.clear();
}

}  // namespace kw
