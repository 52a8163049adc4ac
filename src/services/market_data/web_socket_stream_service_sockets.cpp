// The hub's two sockets: connecting and listening, the spot candle service,
// disconnecting, and following the data source and the market mode.
#include "services/market_data/web_socket_stream_service.h"

#include "common/utils/utility_service_bridge.h"
#include "foundation/async.h"
#include "services/market_data/chart_window_directory.h"
#include "services/platform/trade_platform_service.h"
#include "services/settings/config_service.h"

namespace kw {
namespace {

QCoro::Task<void> nothing() { co_return; }

// An entry of a subscription probe as trimmed text; empty when absent.
QString probeText(const Value& probe, const QString& key) {
  const Value entry = probe.value(key);
  if (entry.isNull()) return {};
  return (entry.isString() ? entry.stringRef() : textForm(entry)).trimmed();
}

}  // namespace

QCoro::Task<void> WebSocketStreamService::connectMarketWsIfNeeded() {
  if (marketWsStarted_) co_return;
  marketWsStarted_ = true;
  ensureBinanceFuturesFallbackTimers();
  const LifetimeGuard guard = lifetime_.guard();
  try {
    const Exchange exchange = currentExchange();
    if (isFuturesMode()) {
      co_await exchange.service->connectFuturesWs();
      if (!guard) co_return;
      subscribeTickerStream(exchange.service->futuresStream(), futuresTickerSubscription_, exchange.name);
    } else {
      co_await exchange.service->connectMarketWs();
      if (!guard) co_return;
      subscribeTickerStream(exchange.service->marketStream(), spotTickerSubscription_, exchange.name);
    }
  } catch (...) {
    // Silent: the next symbol-list ready or settings change tries again.
    if (guard) marketWsStarted_ = false;
  }
}

void WebSocketStreamService::subscribeTickerStream(const std::shared_ptr<WebSocketFrameStream>& stream,
                                                   Lifetime& listener, const QString& exchange) {
  listener.release();
  if (!stream) return;
  stream->listen(
      WebSocketFrameStream::Listener{
          guardedFrameListener([this, exchange](const WebSocketFrame& frame) { handleTickerMessage(frame, exchange); }),
          [](std::exception_ptr) {},
          {},
      },
      listener);
}

QCoro::Task<void> WebSocketStreamService::connectKlineWsIfNeeded() {
  // A pending reconnect opens the socket itself when its delay is over;
  // until then subscriptions only queue.
  if (klineWsStarted_ || klineReconnectTimer_.isActive()) co_return;
  klineWsStarted_ = true;
  ensureBinanceFuturesFallbackTimers();
  const LifetimeGuard guard = lifetime_.guard();
  try {
    const bool futures = isFuturesMode();
    const Exchange exchange = futures ? currentExchange() : resolveSpotKlineService();
    TradePlatformService::OnConnected onConnected = [this, guard] {
      return guard ? handleKlineSocketConnected() : nothing();
    };
    if (futures) {
      co_await exchange.service->connectFuturesKlineWs(std::move(onConnected));
    } else {
      co_await exchange.service->connectKlineWs(std::move(onConnected));
    }
    if (!guard) co_return;
    subscribeKlineStream(exchange, futures);
  } catch (...) {
    // Silent (an exchange without candle sockets lands here): the next
    // subscription, settings change or reconnect tries again.
    if (guard) klineWsStarted_ = false;
  }
}

void WebSocketStreamService::subscribeKlineStream(const Exchange& exchange, bool futures) {
  Lifetime& listener = futures ? futuresKlineSubscription_ : spotKlineSubscription_;
  listener.release();
  const std::shared_ptr<WebSocketFrameStream> stream =
      futures ? exchange.service->futuresKlineStream() : exchange.service->kLineStream();
  if (!stream) {
    // Connected but nothing to listen to: not ready, and try again.
    klineStreamReady_ = false;
    scheduleKlineReconnect();
    return;
  }
  const QString name = exchange.name;
  stream->listen(WebSocketFrameStream::Listener{
                     guardedFrameListener([this, name](const WebSocketFrame& frame) { handleKlineMessage(frame, name); }),
                     [this](std::exception_ptr) { scheduleKlineReconnect(); },
                     [this] {
                       klineStreamReady_ = false;
                       scheduleKlineReconnect();
                     },
                 },
                 listener);
  klineStreamReady_ = true;
  lastKlineSocketMessageAtMs_ = now();
  spawn(flushKlinePending());
}

WebSocketStreamService::Exchange WebSocketStreamService::resolveSpotKlineService() {
  const Exchange current = currentExchange();
  if (current.name == QLatin1String("OKX") && marketMode() == QLatin1String("Spot")) return current;
  if (supportsSpotKlineWs(*current.service)) return current;
  // Binance carries the spot candles of an exchange that streams none.
  const QString binance = QStringLiteral("Binance");
  if (TradePlatformService* service = UtilityServiceBridge::tradePlatformService(binance);
      service && supportsSpotKlineWs(*service)) {
    return Exchange{service, binance};
  }
  return current;
}

bool WebSocketStreamService::supportsSpotKlineWs(TradePlatformService& service) {
  try {
    const Value probe = service.buildKlineSubscribe(QStringLiteral("15m"), QStringLiteral("probe"),
                                                    QStringLiteral("BTCUSDT"));
    if (!probe.isMap()) return false;
    QString method = probeText(probe, QStringLiteral("method"));
    if (!probe.contains(QStringLiteral("method"))) method = probeText(probe, QStringLiteral("op"));
    Value list = probe.value(QStringLiteral("params"));
    if (!probe.contains(QStringLiteral("params"))) list = probe.value(QStringLiteral("args"));
    const qsizetype entries = list.isList() ? list.size() : 0;
    if (!method.isEmpty() && entries > 0) return true;
    return !probeText(probe, QStringLiteral("sub")).isEmpty();
  } catch (...) {
    return false;
  }
}

QCoro::Task<void> WebSocketStreamService::handleKlineSocketConnected() {
  lastKlineSocketMessageAtMs_ = now();
  const LifetimeGuard guard = lifetime_.guard();
  try {
    if (!klineRefCounts_.empty()) restoreKlineSubscriptions();
    // Ready means the socket came back by itself under the same listener:
    // no listen follows to send the restored keys, so send them here.
    if (klineStreamReady_) {
      co_await flushKlinePending();
      if (!guard) co_return;
      scheduleActiveSpotSnapshotRepair();
    }
  } catch (...) {
  }
}

QCoro::Task<void> WebSocketStreamService::disconnectMarketWs() {
  spotTickerSubscription_.release();
  futuresTickerSubscription_.release();
  marketWsStarted_ = false;
  lastTickerAtMs_ = 0;
  stopBinanceFuturesFallbackTimers();
  co_await closeOnEveryExchange(&TradePlatformService::closeSpotWs, &TradePlatformService::closeFuturesWs);
}

QCoro::Task<void> WebSocketStreamService::disconnectKlineWs() {
  spotKlineSubscription_.release();
  futuresKlineSubscription_.release();
  klineReconnectTimer_.cancel();
  klineFlushTimer_.cancel();
  klineBuffer_.clear();
  clearRealtimeKlineState();
  lastKlineSocketMessageAtMs_ = 0;
  klineWsStarted_ = false;
  klineStreamReady_ = false;
  stopBinanceFuturesFallbackTimers();
  co_await closeOnEveryExchange(&TradePlatformService::closeKlineWs, &TradePlatformService::closeFuturesKlineWs);
}

QCoro::Task<void> WebSocketStreamService::closeOnEveryExchange(CloseRole spot, CloseRole futures) {
  std::vector<QCoro::Task<void>> tasks;
  for (const Exchange& exchange : registeredExchanges()) {
    tasks.push_back((exchange.service->*spot)());
    tasks.push_back((exchange.service->*futures)());
  }
  // Every close has started; wait for all, then report the first failure.
  std::exception_ptr failure;
  for (QCoro::Task<void>& task : tasks) {
    try {
      co_await std::move(task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> WebSocketStreamService::handleMarketSettingsChanged() {
  resetKlineSubscriptionState();
  lastKlineCloses_.clear();
  const LifetimeGuard guard = lifetime_.guard();
  co_await disconnectMarketWs();
  if (!guard) co_return;
  co_await disconnectKlineWs();
  if (!guard) co_return;
  co_await connectMarketWsIfNeeded();
  if (!guard) co_return;
  co_await connectKlineWsIfNeeded();
  if (!guard) co_return;
  // The board reopens its charts, which subscribe again.
  if (ChartWindowDirectory* bridge = chartWindowDirectory()) {
    co_await bridge->resetChartsForMode();
  }
}

QCoro::Task<void> WebSocketStreamService::switchMarketModeWs() {
  const LifetimeGuard guard = lifetime_.guard();
  co_await disconnectMarketWs();
  if (!guard) co_return;
  co_await disconnectKlineWs();
  if (!guard) co_return;
  ConfigService* config = tryFind<ConfigService>();
  if (config && config->symbolListReady().current()) {
    co_await connectMarketWsIfNeeded();
    if (!guard) co_return;
  }
  co_await connectKlineWsIfNeeded();
}

void WebSocketStreamService::resetKlineSubscriptionState() {
  klineRefCounts_.clear();
  noteRefCountKeysChanged();
  pendingKlineStreams_.clear();
  aggTradeRefCounts_.clear();
  lastAggTradeAtMs_.clear();
  lastKlinePacketAtMs_.clear();
  klineSubscribedAtMs_.clear();
  firstPacketRetried_.clear();
  staleResubscribeCounts_.clear();
  clearRealtimeKlineState();
  lastKlineCloses_.clear();
  lastKlineSocketMessageAtMs_ = 0;
  lastHardReconnectAtMs_ = 0;
  stopKlineWatchdogIfIdle();
}

}  // namespace kw
