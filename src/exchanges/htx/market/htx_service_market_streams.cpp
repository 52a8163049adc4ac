#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/settings/config_service.h"
#include "exchanges/shared/public_sockets.h"
#include "services/transport/web_socket_service.h"

#include <QSet>

#include <exception>

namespace kw {

namespace {

const QString kSub = QStringLiteral("sub");
const QString kUnsub = QStringLiteral("unsub");

bool futuresMode() { return ConfigService::to().marketMode().current() == QLatin1String("Futures"); }

Value topicFrame(const QString& op, const QString& topic, const QString& id) {
  return Value::object({{op, topic}, {QStringLiteral("id"), id}});
}

QString topicOf(const QString& symbol, bool isFutures, const QString& tail) {
  return QStringLiteral("market.") + htx::resolveWsSymbol(symbol, isFutures) + tail;
}

Value klineFrame(const QString& op, const QString& interval, const QString& id, const QString& symbol) {
  const std::optional<QString> period = htx::resolvePeriod(interval);
  if (!period) return {};
  return topicFrame(op, topicOf(symbol, futuresMode(), QStringLiteral(".kline.") + *period), id);
}

Value tradeFrame(const QString& op, const QString& id, const QString& symbol) {
  return topicFrame(op, topicOf(symbol, futuresMode(), QStringLiteral(".trade.detail")), id);
}

// The detail subscriptions run beside the connection; a failure prints.
QCoro::Task<void> subscribeDetails(QString wsKey, QString idPrefix, QStringList topics) {
  try {
    co_await HtxService::sendTopics(std::move(wsKey), std::move(idPrefix), std::move(topics));
  } catch (...) {
    debugPrint(QStringLiteral("HTX detail subscribe error: ") + describeException(std::current_exception()));
  }
}

void appendUnique(QStringList& out, QSet<QString>& seen, const QString& text) {
  if (text.isEmpty() || seen.contains(text)) return;
  seen.insert(text);
  out.append(text);
}

// The market type argument, not the settings' mode, picks the symbol form
// and the candle socket that carries the book.
QCoro::Task<void> sendDepthTopic(QString op, QString idPrefix, QString symbol, QString marketType) {
  const bool futures = marketType == QLatin1String("Futures");
  Value frame = topicFrame(op, topicOf(symbol, futures, QStringLiteral(".depth.step0")), idPrefix + symbol.toUpper());
  const QString& key = futures ? HtxService::kFuturesKlineWsKey : HtxService::kSpotKlineWsKey;
  co_await WebSocketService::to().send(key, std::move(frame));
}

QString symbolText(const Value& row) { return value_readers::valueText(row.get(QStringLiteral("symbol"))).trimmed(); }

// The service's public sockets by role.
const exchange_shared::PublicSockets& publicSockets() {
  static const exchange_shared::PublicSockets sockets(
      HtxService::kSpotTickerWsKey, HtxService::kFuturesTickerWsKey, HtxService::kSpotKlineWsKey,
      HtxService::kFuturesKlineWsKey);
  return sockets;
}

}  // namespace

QStringList HtxService::spotDetailTopics() {
  QStringList topics;
  QSet<QString> seen;
  for (const Value& row : ConfigService::to().spotSymbolCatalog().items()) {
    const QString symbol = symbolText(row).toLower();
    if (!symbol.isEmpty()) appendUnique(topics, seen, QStringLiteral("market.") + symbol + QStringLiteral(".detail"));
  }
  return topics;
}

QStringList HtxService::futuresDetailTopics() {
  QStringList topics;
  QSet<QString> seen;
  for (const Value& row : ConfigService::to().futuresSymbolCatalog().items()) {
    if (value_readers::valueText(row.get(QStringLiteral("mode"))).trimmed().toUpper() == QLatin1String("COIN")) continue;
    const QString symbol = symbolText(row);
    if (symbol.isEmpty()) continue;
    const QString code = htx::resolveContractCode(symbol, true).toUpper();
    appendUnique(topics, seen, QStringLiteral("market.") + code + QStringLiteral(".detail"));
  }
  return topics;
}

QCoro::Task<void> HtxService::sendTopics(QString wsKey, QString idPrefix, QStringList topics) {
  for (qsizetype i = 0; i < topics.size(); ++i) {
    if (i > 0 && i % kTopicBurst == 0) co_await kw::scheduler().delay(kTopicPauseMs);
    // The socket service may have ended during a pause.
    WebSocketService* sockets = ServiceRegistry::instance().tryFind<WebSocketService>();
    if (!sockets) co_return;
    auto sending = sockets->send(wsKey, topicFrame(kSub, topics[i], idPrefix + QLatin1Char('_') + QString::number(i)));
    co_await std::move(sending);
  }
}

QCoro::Task<void> HtxService::sendPayload(QString wsKey, Value payload) {
  for (const char* listKey : {"subs", "unsubs"}) {
    const Value list = payload.value(QString::fromLatin1(listKey));
    if (!list.isList() || list.size() == 0) continue;
    for (const Value& element : list.asList()) {
      WebSocketService* sockets = ServiceRegistry::instance().tryFind<WebSocketService>();
      if (!sockets) co_return;
      auto sending = sockets->send(wsKey, element);
      co_await std::move(sending);
    }
    co_return;
  }
  co_await WebSocketService::to().send(wsKey, std::move(payload));
}

const QString& HtxService::socketKey(SocketRole role) { return publicSockets().keyOf(role); }

QCoro::Task<void> HtxService::connectSocket(SocketRole role, OnConnected onConnected) {
  if (role == SocketRole::market) {
    onConnected = []() -> QCoro::Task<void> {
      spawn(subscribeDetails(kSpotTickerWsKey, QStringLiteral("htx_market"), spotDetailTopics()));
      co_return;
    };
  } else if (role == SocketRole::futuresMarket) {
    onConnected = []() -> QCoro::Task<void> {
      spawn(subscribeDetails(kFuturesTickerWsKey, QStringLiteral("htx_futures_market"), futuresDetailTopics()));
      co_return;
    };
  }
  const QString url = TradePlatform::getTradePlatformUrl(socketUrlKey(role));
  auto connecting = publicSockets().connect(role, url, std::move(onConnected));
  co_await std::move(connecting);
}

std::shared_ptr<WebSocketFrameStream> HtxService::socketStream(SocketRole role) {
  return publicSockets().stream(role);
}

QCoro::Task<void> HtxService::sendOnSocket(SocketRole role, Value payload) {
  auto sending = sendPayload(socketKey(role), std::move(payload));
  co_await std::move(sending);
}

QCoro::Task<void> HtxService::closeSocket(SocketRole role) {
  auto closing = publicSockets().close(role);
  co_await std::move(closing);
}

Value HtxService::buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) {
  return klineFrame(kSub, interval, requestId, symbol);
}

Value HtxService::buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) {
  return klineFrame(kUnsub, interval, requestId, symbol);
}

Value HtxService::buildAggTradeSubscribe(const QString& requestId, const QString& symbol) {
  return tradeFrame(kSub, requestId, symbol);
}

Value HtxService::buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) {
  return tradeFrame(kUnsub, requestId, symbol);
}

QCoro::Task<void> HtxService::depthSubscribe(QString, QString symbol, QString marketType) {
  auto sending = sendDepthTopic(kSub, QStringLiteral("depth_sub_"), std::move(symbol), std::move(marketType));
  co_await std::move(sending);
}

QCoro::Task<void> HtxService::depthUnsubscribe(QString, QString symbol, QString marketType) {
  auto sending = sendDepthTopic(kUnsub, QStringLiteral("depth_unsub_"), std::move(symbol), std::move(marketType));
  co_await std::move(sending);
}

}  // namespace kw
