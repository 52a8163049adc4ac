// HtxService: the private user sockets of spot and swap accounts. The
// user-stream sessions open, read and reconnect them; this is their
// address and key, their authentication and the channels subscribed.
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/signing/htx_trade_socket_guard.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "exchanges/htx/user_streams/htx_user_sockets.h"
#include "exchanges/shared/private_socket_login.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"

#include <algorithm>

namespace kw {

namespace {

htx::SpotCatalogSymbol spotCatalogSymbol() {
  return [](const QString& candidate) -> std::optional<QString> {
    const ConfigService* config = tryFind<ConfigService>();
    if (!config) return std::nullopt;
    const std::optional<Value> row = config->findSymbolCatalogItem(false, QStringLiteral("HTX"), candidate);
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("symbol")).toString();
  };
}

QStringList chartSymbolsNow() {
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return {};
  QStringList symbols;
  for (const QString& symbol : config->chartSymbols().items()) symbols << symbol;
  return symbols;
}

QCoro::Task<void> sendChannelQuietly(QString wsKey, QString action, QString channel) {
  try {
    auto sending = WebSocketService::to().send(
        std::move(wsKey), Value::object({{QStringLiteral("action"), std::move(action)}, {QStringLiteral("ch"), std::move(channel)}}));
    co_await std::move(sending);
  } catch (...) {
    // One channel that could not leave does not stop the others.
  }
}

}  // namespace

QString HtxService::buildUserWsUrl(bool isFutures, const QString&) { return htx::userWsUrl(isFutures); }

QString HtxService::buildUserWsKey(const QString& accountKey, bool isFutures) {
  return htx::userWsKey(accountKey, isFutures);
}

QCoro::Task<void> HtxService::initUserWs(SecretText apiKey, SecretText, SecretText apiSecret, bool isFutures,
                                         QString wsKey) {
  if (isFutures) {
    auto starting = initFuturesUserWs(std::move(apiKey), std::move(apiSecret), std::move(wsKey));
    co_await std::move(starting);
    co_return;
  }
  wsKey = wsKey.trimmed();
  spotUserWsAuthed_[wsKey] = false;
  auto authenticating = ensureSpotUserWsAuthed(apiKey, apiSecret, wsKey);
  if (!co_await std::move(authenticating)) co_return;
  // A new authentication holds no channels: every one is subscribed again.
  clearSpotOrderSubscriptions(wsKey);
  clearSpotTradeClearingSubscriptions(wsKey);
  const QString accounts = QStringLiteral("accounts.update#2");
  auto subscribing = exchange_shared::sendAndAwaitReply(
      WebSocketService::to(), wsKey,
      Value::object({{QStringLiteral("action"), QStringLiteral("sub")}, {QStringLiteral("ch"), accounts}}),
      [accounts](const Value& message) { return htx::isSpotSubAnswer(message, accounts); }, htx::kUserWsAnswerWaitMs,
      &htx::decodeWsPayload);
  const exchange_shared::WsReplyOutcome subscribed = co_await std::move(subscribing);
  if (subscribed.reply && !htx::isSpotSubSuccess(*subscribed.reply))
    debugPrint(QStringLiteral("[HTX][WS][user][sub][fail][") + wsKey + QStringLiteral("] ") + accounts + u' ' +
               htx::userWsAnswerMessage(*subscribed.reply));
  try {
    auto sending = WebSocketService::to().send(
        wsKey, Value::object({{QStringLiteral("action"), QStringLiteral("sub")},
                              {QStringLiteral("ch"), QStringLiteral("orders.update")}}));
    co_await std::move(sending);
  } catch (...) {
  }
  const QStringList symbols = chartSymbolsNow();
  auto orders = syncSpotOrderSubscriptions(symbols, wsKey);
  co_await std::move(orders);
  auto clearing = syncSpotTradeClearingSubscriptions(symbols, wsKey);
  co_await std::move(clearing);
}

QCoro::Task<void> HtxService::initFuturesUserWs(SecretText apiKey, SecretText apiSecret, QString wsKey) {
  // The answer is awaited: a refused key fails the set-up, which the
  // session reports and retries, and nothing is subscribed after it.
  auto authenticating = exchange_shared::sendAndAwaitReply(
      WebSocketService::to(), wsKey, htx::swapNotificationAuthFrame(apiKey, apiSecret, htx::userWsUrl(true)),
      &htx::isSwapAuthAnswer, htx::kUserWsAnswerWaitMs, &htx::decodeWsPayload);
  const exchange_shared::WsReplyOutcome answer = co_await std::move(authenticating);
  if (answer.noStream) throw Error(QStringLiteral("HTX swap notification socket is not connected"));
  if (!answer.reply) throw Error(QStringLiteral("HTX swap notification authentication got no answer"));
  if (!htx::isSwapAuthSuccess(*answer.reply)) {
    throw Error(QStringLiteral("HTX swap notification authentication refused: ") +
                htx::userWsAnswerMessage(*answer.reply));
  }
  for (const htx::SwapNotificationTopic& topic : htx::kSwapNotificationTopics) {
    const QString cid = QString::number(kw::clock().nowMs()) + QLatin1String(topic.cidSuffix);
    auto sending = WebSocketService::to().send(wsKey, Value::object({{QStringLiteral("op"), QStringLiteral("sub")},
                                                                     {QStringLiteral("topic"), QString::fromLatin1(topic.topic)},
                                                                     {QStringLiteral("cid"), cid}}));
    co_await std::move(sending);
  }
}

QCoro::Task<bool> HtxService::ensureSpotUserWsAuthed(SecretText apiKey, SecretText apiSecret, QString wsKey) {
  if (spotUserWsAuthed_[wsKey]) co_return true;
  if (auto waiting = spotUserWsAuthWaiters_.find(wsKey); waiting != spotUserWsAuthWaiters_.end()) {
    const std::shared_ptr<SpotAuthFlight> flight = waiting->second;
    co_await flight->done.wait();
    const bool accepted = flight->accepted;
    co_return accepted;
  }
  const auto flight = std::make_shared<SpotAuthFlight>();
  spotUserWsAuthWaiters_[wsKey] = flight;
  const LifetimeGuard guard = userWsLifetime_.guard();
  bool accepted = false;
  try {
    auto asking = htx::logInTradeSocket({.key = wsKey,
                                         .authFrame = htx::spotUserAuthFrame(apiKey, apiSecret, htx::userWsUrl(false)),
                                         .isAnswer = &htx::isSpotAuthAnswer,
                                         .isAccepted = &htx::isSpotAuthAccepted,
                                         .describeRefusal = &htx::userWsAnswerMessage,
                                         .failureTag = QStringLiteral("[HTX][WS][user][auth][fail][") + wsKey +
                                                       QStringLiteral("] ")},
                                        guard);
    accepted = co_await std::move(asking);
  } catch (...) {
    debugPrint(QStringLiteral("[HTX][WS][user][auth][error][") + wsKey + QStringLiteral("] ") +
               describeException(std::current_exception()));
  }
  flight->accepted = accepted;
  if (guard) {
    spotUserWsAuthed_[wsKey] = accepted;
    spotUserWsAuthWaiters_.erase(wsKey);
  }
  flight->done.complete();
  co_return accepted;
}

QCoro::Task<void> HtxService::syncSpotChannels(std::map<QString, std::set<QString>>& records, QString wsKey,
                                               std::set<QString> wanted) {
  wsKey = wsKey.trimmed();
  if (wsKey.isEmpty() || !spotUserWsAuthed_[wsKey]) co_return;
  const LifetimeGuard guard = userWsLifetime_.guard();
  const std::set<QString> held = records[wsKey];
  records[wsKey] = wanted;
  std::vector<QString> leaving, joining;
  std::set_difference(held.begin(), held.end(), wanted.begin(), wanted.end(), std::back_inserter(leaving));
  std::set_difference(wanted.begin(), wanted.end(), held.begin(), held.end(), std::back_inserter(joining));
  for (const QString& channel : leaving) {
    auto leave = sendChannelQuietly(wsKey, QStringLiteral("unsub"), channel);
    co_await std::move(leave);
    if (!guard) co_return;
  }
  for (const QString& channel : joining) {
    auto join = sendChannelQuietly(wsKey, QStringLiteral("sub"), channel);
    co_await std::move(join);
    if (!guard) co_return;
  }
}

QCoro::Task<void> HtxService::syncSpotOrderSubscriptions(QStringList symbols, QString wsKey) {
  auto syncing = syncSpotChannels(spotOrderChannelsByKey_, std::move(wsKey),
                                  htx::spotOrderChannels(symbols, spotCatalogSymbol()));
  co_await std::move(syncing);
}

QCoro::Task<void> HtxService::syncSpotTradeClearingSubscriptions(QStringList symbols, QString wsKey) {
  auto syncing = syncSpotChannels(spotTradeClearingChannelsByKey_, std::move(wsKey),
                                  htx::spotTradeClearingChannels(symbols, spotCatalogSymbol()));
  co_await std::move(syncing);
}

void HtxService::clearSpotOrderSubscriptions(const QString& wsKey) {
  if (!wsKey.trimmed().isEmpty()) spotOrderChannelsByKey_.erase(wsKey.trimmed());
}

void HtxService::clearSpotTradeClearingSubscriptions(const QString& wsKey) {
  if (!wsKey.trimmed().isEmpty()) spotTradeClearingChannelsByKey_.erase(wsKey.trimmed());
}

}  // namespace kw
