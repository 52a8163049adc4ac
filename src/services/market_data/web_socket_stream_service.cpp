// The hub's start-up, shutdown, settings and exchange look-ups.
#include "services/market_data/web_socket_stream_service.h"

#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "services/market_data/market_stream_keys.h"
#include "services/settings/config_service.h"
#include "common/utils/trade_platform.h"
#include "common/utils/utility_service_bridge.h"
#include "foundation/async.h"
#include "foundation/errors.h"

namespace kw {

WebSocketStreamService::WebSocketStreamService() = default;

WebSocketStreamService::~WebSocketStreamService() {
  for (TimerHandle* timer : {&klineWatchdogTimer_, &klineReconnectTimer_, &futuresMarketFallbackTimer_,
                             &futuresKlineFallbackTimer_, &klineFlushTimer_, &tickerFlushTimer_}) {
    timer->cancel();
  }
  clearWindowState();
}

QCoro::Task<void> WebSocketStreamService::initInBackground() {
  if (started_) co_return;
  ConfigService& config = ConfigService::to();
  if (!watchingSymbolListReady_) {
    watchingSymbolListReady_ = true;
    config.symbolListReady().changes(
        [this](const bool& ready) {
          if (ready) spawn(connectMarketWsIfNeeded());
        },
        settingsWatchers_);
  }
  spawn(connectMarketWsIfNeeded());
  if (!watchingSettings_) {
    watchingSettings_ = true;
    config.defaultDataSource().changes([this](const QString&) { spawn(handleMarketSettingsChanged()); },
                                       settingsWatchers_);
    config.marketMode().changes([this](const QString&) { spawn(handleMarketSettingsChanged()); },
                                settingsWatchers_);
  }
  spawn(connectKlineWsIfNeeded());
  // Nothing runs beside the loop: the flag alone marks the start.
  started_ = true;
}

void WebSocketStreamService::onClose() {
  stopBinanceFuturesFallbackTimers();
  settingsWatchers_.release();
  watchingSymbolListReady_ = false;
  watchingSettings_ = false;
  spotTickerSubscription_.release();
  futuresTickerSubscription_.release();
  spotKlineSubscription_.release();
  futuresKlineSubscription_.release();
  klineStreamReady_ = false;
  tickerFlushTimer_.cancel();
  klineFlushTimer_.cancel();
  depthBuffer_.clear();
  frameReaders_.clear();
  klineReconnectTimer_.cancel();
  klineWatchdogTimer_.cancel();
  klineBuffer_.clear();
  clearRealtimeKlineState();
  lastKlinePacketAtMs_.clear();
  klineSubscribedAtMs_.clear();
  staleResubscribeCounts_.clear();
  lastKlineSocketMessageAtMs_ = 0;
  lastTickerAtMs_ = 0;
  lastHardReconnectAtMs_ = 0;
  aggTrades_.close();
  klinePayloads_.close();
  depths_.close();
  started_ = false;
  // Work still waiting on a socket or a reply ends where it resumes.
  lifetime_.release();
}

int WebSocketStreamService::klineRefCount(const QString& symbol, const QString& interval) const {
  const auto it = klineRefCounts_.find(market_streams::klineStreamKey(symbol, interval));
  return it == klineRefCounts_.end() ? 0 : it->second;
}

std::vector<QString> WebSocketStreamService::pendingKlineStreams() const {
  return {pendingKlineStreams_.begin(), pendingKlineStreams_.end()};
}

QString WebSocketStreamService::marketMode() {
  if (ConfigService* config = tryFind<ConfigService>()) return config->marketMode().current();
  return QStringLiteral("Futures");
}

QString WebSocketStreamService::dataSource() { return TradePlatform::dataSourceSetting(); }

WebSocketStreamService::Exchange WebSocketStreamService::currentExchange() {
  TradePlatformService& service = TradePlatform::getTradePlatformService();
  return Exchange{&service, TradePlatform::normalizePlatformName(dataSource())};
}

std::vector<WebSocketStreamService::Exchange> WebSocketStreamService::registeredExchanges() {
  std::vector<Exchange> out;
  for (const TradePlatformRegistration& registration : TradePlatformRouter::registrations()) {
    if (TradePlatformService* service = UtilityServiceBridge::tradePlatformService(registration.platform)) {
      out.push_back(Exchange{service, registration.platform});
    }
  }
  return out;
}

WebSocketStreamService::Exchange WebSocketStreamService::klineFrameTarget() {
  return isFuturesMode() ? currentExchange() : resolveSpotKlineService();
}

void WebSocketStreamService::clearRealtimeKlineState() {
  clearWindowState();
  lastSpotRepairAtMs_.clear();
  realtimeKlines_.clear();
  tradeBuiltKlines_.clear();
}

qint64 WebSocketStreamService::now() const { return clock().nowMs(); }

std::function<void()> WebSocketStreamService::guardedTimerCallback(std::function<void()> callback) {
  return [guard = lifetime_.guard(), callback = std::move(callback)] {
    if (!guard) return;
    try {
      callback();
    } catch (...) {
      reportZoneError(std::current_exception());
    }
  };
}

}  // namespace kw
