#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/market/okx_market_values.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/scheduler.h"
#include "services/settings/config_service.h"
#include "exchanges/shared/public_sockets.h"
#include "services/transport/web_socket_service.h"

#include <QSet>

namespace kw {

namespace {

const QString kSubscribe = QStringLiteral("subscribe");
const QString kUnsubscribe = QStringLiteral("unsubscribe");
const QString kOkx = QStringLiteral("OKX");

Value channelArg(const QString& channel, const QString& instId) {
  return Value::object({{QStringLiteral("channel"), channel}, {QStringLiteral("instId"), instId}});
}

Value channelFrame(const QString& op, ValueList args) {
  return Value::object({{QStringLiteral("op"), op}, {QStringLiteral("args"), std::move(args)}});
}

// The id of a candle or trades frame: the settings' market mode, not the
// socket the frame goes to, picks the kind.
QString realtimeInstId(const QString& symbol) {
  const bool futures = ConfigService::to().marketMode().current() == QLatin1String("Futures");
  return okx::resolveMarketInstId(symbol, futures ? QStringLiteral("Futures") : QStringLiteral("Spot"));
}

Value klineFrame(const QString& op, const QString& interval, const QString& symbol) {
  const std::optional<QString> bar = okx::barOf(interval);
  if (!bar) return {};
  return channelFrame(op, {channelArg(QStringLiteral("candle") + *bar, realtimeInstId(symbol))});
}


void appendUnique(QStringList& ids, QSet<QString>& seen, const QString& id) {
  if (id.isEmpty() || seen.contains(id)) return;
  seen.insert(id);
  ids.append(id);
}

// The OKX rows of a catalog of the type, resolved as kind.
QStringList catalogInstIds(const ObservableList<Value>& catalog, const char* type, const QString& kind) {
  QStringList ids;
  QSet<QString> seen;
  for (const Value& row : catalog.items()) {
    if (value_readers::valueText(row.get(QStringLiteral("platform"))).trimmed() != kOkx) continue;
    if (value_readers::valueText(row.get(QStringLiteral("type"))).trimmed().toUpper() != QLatin1String(type)) continue;
    appendUnique(ids, seen, okx::resolveMarketInstId(value_readers::valueText(row.get(QStringLiteral("symbol"))), kind));
  }
  return ids;
}

QStringList tickerInstIds(const ValueList& tickers, const QString& kind) {
  QStringList ids;
  QSet<QString> seen;
  for (const Value& ticker : tickers) {
    appendUnique(ids, seen, okx::resolveMarketInstId(value_readers::valueText(ticker.get(QStringLiteral("symbol"))), kind));
  }
  return ids;
}

// The service's public sockets by role.
const exchange_shared::PublicSockets& publicSockets() {
  static const exchange_shared::PublicSockets sockets(
      OkxService::kSpotMarketWsKey, OkxService::kFuturesMarketWsKey, OkxService::kSpotKlineWsKey,
      OkxService::kFuturesKlineWsKey);
  return sockets;
}

}  // namespace

const QString& OkxService::socketKey(SocketRole role) { return publicSockets().keyOf(role); }

QCoro::Task<void> OkxService::connectSocket(SocketRole role, OnConnected onConnected) {
  if (!isCandleSocket(role)) {
    const bool futures = isFuturesSocket(role);
    onConnected = [this, guard = lifetime_.guard(), futures] { return subscribeTickers(this, guard, futures); };
  }
  // OKX's own row, whichever exchange is the data source: a caller that
  // reaches this service by name must not open OKX's channels on another
  // exchange's address.
  const QString url = TradePlatform::getPlatformValue(socketUrlKey(role), kOkx);
  auto connecting = publicSockets().connect(role, url, std::move(onConnected));
  co_await std::move(connecting);
}

std::shared_ptr<WebSocketFrameStream> OkxService::socketStream(SocketRole role) {
  return publicSockets().stream(role);
}

QCoro::Task<void> OkxService::sendOnSocket(SocketRole role, Value payload) {
  auto sending = publicSockets().send(role, std::move(payload));
  co_await std::move(sending);
}

QCoro::Task<void> OkxService::closeSocket(SocketRole role) {
  auto closing = publicSockets().close(role);
  co_await std::move(closing);
}

Value OkxService::buildKlineSubscribe(const QString& interval, const QString&, const QString& symbol) {
  return klineFrame(kSubscribe, interval, symbol);
}

Value OkxService::buildKlineUnsubscribe(const QString& interval, const QString&, const QString& symbol) {
  return klineFrame(kUnsubscribe, interval, symbol);
}

Value OkxService::buildAggTradeSubscribe(const QString&, const QString& symbol) {
  return channelFrame(kSubscribe, {channelArg(QStringLiteral("trades"), realtimeInstId(symbol))});
}

Value OkxService::buildAggTradeUnsubscribe(const QString&, const QString& symbol) {
  return channelFrame(kUnsubscribe, {channelArg(QStringLiteral("trades"), realtimeInstId(symbol))});
}

QCoro::Task<void> OkxService::depthSubscribe(QString mode, QString symbol, QString marketType) {
  co_await sendDepthFrame(kSubscribe, std::move(symbol), std::move(mode), std::move(marketType));
}

QCoro::Task<void> OkxService::depthUnsubscribe(QString mode, QString symbol, QString marketType) {
  co_await sendDepthFrame(kUnsubscribe, std::move(symbol), std::move(mode), std::move(marketType));
}

QCoro::Task<void> OkxService::sendDepthFrame(QString op, QString symbol, QString, QString marketType) {
  Value frame = channelFrame(op, {channelArg(QStringLiteral("books"), okx::resolveMarketInstId(symbol, marketType))});
  // The candle socket of the market type carries the book pushes too.
  const QString& key = marketType == QLatin1String("Futures") ? kFuturesKlineWsKey : kSpotKlineWsKey;
  co_await WebSocketService::to().send(key, std::move(frame));
}

QCoro::Task<QStringList> OkxService::resolveSpotInstIds() {
  co_return co_await resolveTickerInstIds(false);
}

QCoro::Task<QStringList> OkxService::resolveFuturesInstIds() {
  co_return co_await resolveTickerInstIds(true);
}

QCoro::Task<QStringList> OkxService::resolveTickerInstIds(bool futures) {
  const QString kind = futures ? QStringLiteral("Futures") : QStringLiteral("Spot");
  ConfigService& config = ConfigService::to();
  QStringList ids = futures ? catalogInstIds(config.futuresSymbolCatalog(), "FUTURES", kind)
                            : catalogInstIds(config.spotSymbolCatalog(), "SPOT", kind);
  if (!ids.isEmpty()) co_return ids;
  auto fetching = fetchTickerList(futures ? QStringLiteral("SWAP") : QStringLiteral("SPOT"));
  const ValueList tickers = co_await std::move(fetching);
  co_return tickerInstIds(tickers, kind);
}

QCoro::Task<void> OkxService::subscribeTickers(OkxService* self, LifetimeGuard guard, bool futures) {
  if (!guard) co_return;
  auto resolving = futures ? self->resolveFuturesInstIds() : self->resolveSpotInstIds();
  const QStringList ids = co_await std::move(resolving);
  if (!guard) co_return;
  auto sending = sendTickerBatches(ids, futures ? kFuturesMarketWsKey : kSpotMarketWsKey);
  co_await std::move(sending);
}

QCoro::Task<void> OkxService::sendTickerBatches(QStringList instIds, QString wsKey) {
  for (qsizetype start = 0; start < instIds.size(); start += kTickerBatchSize) {
    if (start > 0) co_await kw::scheduler().delay(kTickerPauseMs);
    // The socket service may have ended during the pause.
    WebSocketService* sockets = ServiceRegistry::instance().tryFind<WebSocketService>();
    if (!sockets) co_return;
    ValueList args;
    for (qsizetype i = start; i < std::min(instIds.size(), start + kTickerBatchSize); ++i) {
      args.push_back(channelArg(QStringLiteral("tickers"), instIds[i]));
    }
    auto sending = sockets->send(wsKey, channelFrame(kSubscribe, std::move(args)));
    co_await std::move(sending);
  }
}

}  // namespace kw
